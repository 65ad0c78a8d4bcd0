#include "SkierBoxes.h"
#include "ConfigView.h"

#include "CustomCombo.h"

#include "names/NamesFile.h"
#include "names/NamesImport.h"
#include "names/NamesMessages.h"
#include "names/PassNumber.h"
#include "names/SkierNames.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>

using namespace tolvane;

namespace {

const QString kLockedLook = QStringLiteral("background-color: black; color: white;");
// The form's look of the jump and round boxes; the name box has none of its own.
const QString kNumberBoxLook = QStringLiteral("background-color: white; color: black;");

NameSource nameSource(const QString &source)
{
    if (source == QLatin1String("start_list")) return NameSource::StartList;
    if (source == QLatin1String("pass_data")) return NameSource::PassData;
    if (source == QLatin1String("loadSkierNames")) return NameSource::LoadSkierNames;
    return NameSource::EnterSkierName;
}

// Names and first fields come from files and the scoring link: never read as markup.
void showPlainWarning(QWidget *parent, const MessageText &message)
{
    QMessageBox box(QMessageBox::Warning, message.title, message.text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

FileTypeAnswer askFileType(QWidget *parent, const QString &firstField)
{
    const MessageText question = fileTypeQuestion(firstField);
    QMessageBox box(QMessageBox::Question, question.title, question.text, QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    QList<QAbstractButton *> buttons;
    const QStringList texts = fileTypeButtons();
    for (int i = 0; i < texts.size(); ++i)
        buttons << box.addButton(texts[i], i + 1 == texts.size() ? QMessageBox::RejectRole : QMessageBox::ActionRole);
    box.setEscapeButton(buttons.last());
    box.exec();
    const auto chosen = buttons.indexOf(box.clickedButton());
    return chosen < 0 ? FileTypeAnswer::Cancel : static_cast<FileTypeAnswer>(chosen);
}

} // namespace

SkierBoxes::SkierBoxes(QWidget *window, Boxes boxes, QString namesFile, QString dailyLogFile,
                       const ConfigRecord &config, std::function<bool()> linkUp, std::function<bool()> gridSwitched)
    : QObject(window),
      m_window(window),
      m_boxes(boxes),
      m_namesFile(std::move(namesFile)),
      m_dailyLogFile(std::move(dailyLogFile)),
      m_config(config),
      m_linkUp(std::move(linkUp)),
      m_gridSwitched(std::move(gridSwitched)),
      m_skierNames{QString()}
{
    // The box keeps the form's width: sizing it to its longest name would measure every name in the
    // list at the first show (seconds for a list of 100,000).
    m_boxes.name->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // Typed (Enter) names; a new name proposes its jump number, and a changed jump or round number
    // hands the keyboard back to the main button.
    connect(m_boxes.name, &CustomCombo::enter_pressed, this, &SkierBoxes::enterSkierName);
    connect(m_boxes.name, &QComboBox::currentIndexChanged, this, &SkierBoxes::updatePassNumber);
    connect(m_boxes.jump, &QSpinBox::valueChanged, this, &SkierBoxes::namesHandled);
    // Another round of the skier shown carries on from that round's jumps of today (1 when none).
    connect(m_boxes.round, &QSpinBox::valueChanged, this, &SkierBoxes::updatePassNumber);
    connect(m_boxes.name, &QComboBox::editTextChanged, this, &SkierBoxes::shownSkierChanged);
    connect(m_boxes.name, &QComboBox::currentIndexChanged, this, &SkierBoxes::shownSkierChanged);
    connect(m_boxes.jump, &QSpinBox::valueChanged, this, &SkierBoxes::shownSkierChanged);
    connect(m_boxes.round, &QSpinBox::valueChanged, this, &SkierBoxes::shownSkierChanged);
}

void SkierBoxes::loadNamesList()
{
    const NamesFileLoad load = loadNamesFile(m_namesFile);
    m_skierNames = load.skierNames;
    {
        const QSignalBlocker blocker(m_boxes.name);
        m_boxes.name->addItems(m_skierNames.mid(1));
    }
    // The first name shown proposes its jump number like any name picked, the empty name of an empty
    // list too: after a restart in the middle of a skier's jumps the number carries on from today's
    // log and clips instead of 1.
    {
        const QSignalBlocker blocker(m_boxes.jump);
        if (const auto proposed = tolvane::updatePassNumber(ConfigView(m_config).saveDirectoryCaps(), m_dailyLogFile,
                                                            m_boxes.name->currentText(), m_boxes.round->value(),
                                                            m_linkUp(), m_gridSwitched()))
            m_boxes.jump->setValue(*proposed);
    }
    if (!load.error.isEmpty()) showPlainWarning(m_window, {QStringLiteral("Names List"), load.error});
}

SkierOfJump SkierBoxes::shownSkier() const
{
    return {m_boxes.name->currentText(), m_boxes.round->value(), m_boxes.jump->value(), std::nullopt};
}

// ---- The list, the box and the file ----

void SkierBoxes::showSkierNames(const QStringList &skierNames, int currentIndex, const QString &typedText)
{
    m_skierNames = skierNames;
    {
        // One proposal of the jump number follows the update, not one per step of the refill.
        const QSignalBlocker blocker(m_boxes.name);
        m_boxes.name->clear();
        m_boxes.name->addItems(m_skierNames);
        m_boxes.name->setCurrentIndex(currentIndex);
        if (!typedText.isNull()) m_boxes.name->setEditText(typedText);
    }
    emit shownSkierChanged();
    saveSkierNamesFile();
}

bool SkierBoxes::saveSkierNamesFile()
{
    QString error;
    if (saveNamesFile(m_namesFile, m_skierNames, &error)) {
        m_namesFileFailing = false;
        return true;
    }
    // The list in memory stays whole; the operator is told once, not at every name of a start list.
    if (!m_namesFileFailing)
        showPlainWarning(m_window, {QStringLiteral("Names List Not Saved"),
                                QStringLiteral("The Master Names List could not be written:\n%1\n%2\n\n"
                                               "The names stay in the name box until the program closes.")
                                    .arg(QDir::toNativeSeparators(m_namesFile), error)});
    m_namesFileFailing = true;
    return false;
}

bool SkierBoxes::updateSkierNames(const QString &name, bool appendFlag, const QString &source, int roundNumber,
                                  int passNumber)
{
    if (source == QLatin1String("start_list")) {
        if (appendFlag) addStartList({name});
        return false;
    }
    const SkierNamesUpdate update = tolvane::updateSkierNames(m_skierNames, name, appendFlag, nameSource(source),
                                                              m_linkUp(), roundNumber, passNumber);
    showSkierNames(update.skierNames, update.currentIndex);
    if (update.lockFromPassData) {
        m_boxes.jump->setValue(update.passNumber);
        m_boxes.round->setValue(update.roundNumber);
        setSkierBoxesLocked(true);
    } else if (update.proposePassNumber) {
        m_boxes.jump->setValue(getPassNumber());
    }
    emit namesHandled();
    return update.lockFromPassData;
}

void SkierBoxes::addStartList(const QStringList &athletes)
{
    // The operator did nothing: the entry shown, a name half typed, the numbers and the keyboard stay.
    const int shown = m_boxes.name->currentIndex();
    const SkierNamesUpdate update = addStartListNames(m_skierNames, athletes,
                                                      shown >= 0 ? m_boxes.name->itemText(shown) : QString());
    showSkierNames(update.skierNames, update.currentIndex, m_boxes.name->currentText());
}

void SkierBoxes::enterSkierName()
{
    const SkierNamesUpdate update =
        tolvane::enterSkierName(m_skierNames, m_boxes.name->currentText(), m_linkUp());
    showSkierNames(update.skierNames, update.currentIndex);
    if (update.proposePassNumber) m_boxes.jump->setValue(getPassNumber());
    emit namesHandled();
}

void SkierBoxes::clearNamesList()
{
    const MessageText question = clearNamesQuestion();
    if (QMessageBox::question(m_window, question.title, question.text, QMessageBox::Ok | QMessageBox::Cancel) !=
        QMessageBox::Ok)
        return;
    {
        const QSignalBlocker blocker(m_boxes.name);
        m_boxes.name->clear();
    }
    m_skierNames = clearedSkierNames();
    QString error;
    if (!clearNamesFile(m_namesFile, &error))
        showPlainWarning(m_window, {QStringLiteral("Names List Not Cleared"),
                                QStringLiteral("The Master Names List could not be emptied:\n%1\n%2")
                                    .arg(QDir::toNativeSeparators(m_namesFile), error)});
    updatePassNumber();
}

void SkierBoxes::loadSkierNames()
{
    const MessageText info = importNamesInfo();
    QMessageBox::information(m_window, info.title, info.text);
    const QString path =
        QFileDialog::getOpenFileName(m_window, importNamesDialogTitle(), QDir::rootPath(), importNamesFilters());
    if (path.isEmpty()) return;

    NamesImport import;
    if (isXmlNamesFile(path)) {
        import = loadXMLSkierNames(path);
    } else {
        const TextNamesImport text = readTextNamesImport(path);
        if (!text.error.isEmpty()) {
            import.error = text.error;
        } else {
            const FileTypeAnswer answer = askFileType(m_window, text.firstFields.first());
            if (answer == FileTypeAnswer::Cancel) return;
            import = namesForFileType(text, answer, path);
        }
    }
    if (!import.error.isEmpty()) {
        showPlainWarning(m_window, namesNotImported(import.error));
        return;
    }
    const SkierNamesUpdate update = importSkierNames(m_skierNames, import.names, m_linkUp());
    showSkierNames(update.skierNames, update.currentIndex);
    if (update.proposePassNumber) m_boxes.jump->setValue(getPassNumber());
    emit namesHandled();
}

// ---- Jump and round numbers ----

int SkierBoxes::getPassNumber() const
{
    return tolvane::getPassNumber(ConfigView(m_config).saveDirectoryCaps(), m_dailyLogFile,
                                  m_boxes.name->currentText(), m_boxes.round->value());
}

void SkierBoxes::updatePassNumber()
{
    if (const auto proposed = tolvane::updatePassNumber(ConfigView(m_config).saveDirectoryCaps(), m_dailyLogFile,
                                                        m_boxes.name->currentText(),
                                                        m_boxes.round->value(), m_linkUp(), m_gridSwitched()))
        m_boxes.jump->setValue(*proposed);
    emit namesHandled();
    emit passNumberUpdated();
}

void SkierBoxes::setSkierBoxesLocked(bool locked)
{
    m_boxes.name->setEnabled(!locked);
    m_boxes.jump->setEnabled(!locked);
    m_boxes.round->setEnabled(!locked);
    m_boxes.name->setStyleSheet(locked ? kLockedLook : QString());
    m_boxes.jump->setStyleSheet(locked ? kLockedLook : kNumberBoxLook);
    m_boxes.round->setStyleSheet(locked ? kLockedLook : kNumberBoxLook);
}

bool SkierBoxes::skierBoxesLocked() const
{
    return !m_boxes.name->isEnabled();
}

// ---- The jump-number questions (both only while notifyExceed3 is on) ----

bool SkierBoxes::msgJumpExceeds3()
{
    const int jump = m_boxes.jump->value();
    if (jump <= 3 || m_linkUp() || !ConfigView(m_config).notifyExceed3()) return true;
    const MessageText question = jumpExceeds3Question(jump);
    return QMessageBox::question(m_window, question.title, question.text, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

bool SkierBoxes::passExceeds4()
{
    const int jump = m_boxes.jump->value();
    if (jump + 1 <= 4 || m_linkUp() || m_gridSwitched() || !ConfigView(m_config).notifyExceed3())
        return true;
    const MessageText question = passExceeds4Question(jump);
    QMessageBox box(QMessageBox::Question, question.title, question.text, QMessageBox::Yes | QMessageBox::No, m_window);
    box.setTextFormat(Qt::RichText);
    box.setStyleSheet(QStringLiteral("QLabel { min-width: 500px; }"));
    return box.exec() == QMessageBox::Yes;
}
