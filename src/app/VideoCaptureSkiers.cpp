// Skier names, rounds and passes in the main window: the name box and the names file, typed, imported
// and received names, the proposed jump number, the locking by pass data and the two jump-number
// questions. The list's rules live in the core (names/).
#include "VideoCapture.h"

#include "names/NamesFile.h"
#include "names/NamesImport.h"
#include "names/NamesMessages.h"
#include "names/PassNumber.h"
#include "names/SkierNames.h"
#include "ui_TolvaneLayout.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>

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

// ---- The list, the box and the file ----

void VideoCapture::showSkierNames(const QStringList &skierNames, int currentIndex)
{
    m_skierNames = skierNames;
    {
        // One proposal of the jump number follows the update, not one per step of the refill.
        const QSignalBlocker blocker(m_ui->cboxSkierNames);
        m_ui->cboxSkierNames->clear();
        m_ui->cboxSkierNames->addItems(m_skierNames);
        m_ui->cboxSkierNames->setCurrentIndex(currentIndex);
    }
    saveSkierNamesFile();
}

bool VideoCapture::saveSkierNamesFile()
{
    QString error;
    if (saveNamesFile(m_context.paths.namesFile(), m_skierNames, &error)) {
        m_namesFileFailing = false;
        return true;
    }
    // The list in memory stays whole; the operator is told once, not at every name of a start list.
    if (!m_namesFileFailing)
        showPlainWarning(this, {QStringLiteral("Names List Not Saved"),
                                QStringLiteral("The Master Names List could not be written:\n%1\n%2\n\n"
                                               "The names stay in the name box until the program closes.")
                                    .arg(QDir::toNativeSeparators(m_context.paths.namesFile()), error)});
    m_namesFileFailing = true;
    return false;
}

void VideoCapture::updateSkierNames(const QString &name, bool appendFlag, const QString &source, int roundNumber,
                                    int passNumber)
{
    const SkierNamesUpdate update = tolvane::updateSkierNames(m_skierNames, name, appendFlag, nameSource(source),
                                                              wscConnection, roundNumber, passNumber);
    showSkierNames(update.skierNames, update.currentIndex);
    if (update.lockFromPassData) {
        m_ui->spinBoxPass->setValue(update.passNumber);
        m_ui->spinBoxRound->setValue(update.roundNumber);
        setSkierBoxesLocked(true);
        // The skier on the water now is this one, even over a picture open for marking; a clip being
        // captured is finished first (it opens for frame selection as usual).
        if (!m_cycle.isCapturing()) goLive(false);
    } else if (update.proposePassNumber) {
        m_ui->spinBoxPass->setValue(getPassNumber());
    }
    focusMainButtonAfterNames();
}

void VideoCapture::enterSkierName()
{
    const SkierNamesUpdate update =
        tolvane::enterSkierName(m_skierNames, m_ui->cboxSkierNames->currentText(), wscConnection);
    showSkierNames(update.skierNames, update.currentIndex);
    if (update.proposePassNumber) m_ui->spinBoxPass->setValue(getPassNumber());
    focusMainButtonAfterNames();
}

void VideoCapture::clearNamesList()
{
    const MessageText question = clearNamesQuestion();
    if (QMessageBox::question(this, question.title, question.text, QMessageBox::Ok | QMessageBox::Cancel) !=
        QMessageBox::Ok)
        return;
    {
        const QSignalBlocker blocker(m_ui->cboxSkierNames);
        m_ui->cboxSkierNames->clear();
    }
    m_skierNames = clearedSkierNames();
    QString error;
    if (!clearNamesFile(m_context.paths.namesFile(), &error))
        showPlainWarning(this, {QStringLiteral("Names List Not Cleared"),
                                QStringLiteral("The Master Names List could not be emptied:\n%1\n%2")
                                    .arg(QDir::toNativeSeparators(m_context.paths.namesFile()), error)});
    updatePassNumber();
}

void VideoCapture::loadSkierNames()
{
    const MessageText info = importNamesInfo();
    QMessageBox::information(this, info.title, info.text);
    const QString path =
        QFileDialog::getOpenFileName(this, importNamesDialogTitle(), QDir::rootPath(), importNamesFilters());
    if (path.isEmpty()) return;

    NamesImport import;
    if (isXmlNamesFile(path)) {
        import = loadXMLSkierNames(path);
    } else {
        const TextNamesImport text = readTextNamesImport(path);
        if (!text.error.isEmpty()) {
            import.error = text.error;
        } else {
            const FileTypeAnswer answer = askFileType(this, text.firstFields.first());
            if (answer == FileTypeAnswer::Cancel) return;
            import = namesForFileType(text, answer, path);
        }
    }
    if (!import.error.isEmpty()) {
        showPlainWarning(this, namesNotImported(import.error));
        return;
    }
    const SkierNamesUpdate update = importSkierNames(m_skierNames, import.names, wscConnection);
    showSkierNames(update.skierNames, update.currentIndex);
    if (update.proposePassNumber) m_ui->spinBoxPass->setValue(getPassNumber());
    focusMainButtonAfterNames();
}

// ---- Jump and round numbers ----

int VideoCapture::getPassNumber()
{
    return tolvane::getPassNumber(configString(m_config, "saveDirectoryCaps"), m_ui->cboxSkierNames->currentText(),
                                  m_ui->spinBoxRound->value());
}

void VideoCapture::updatePassNumber()
{
    if (const auto proposed = tolvane::updatePassNumber(configString(m_config, "saveDirectoryCaps"),
                                                        m_ui->cboxSkierNames->currentText(),
                                                        m_ui->spinBoxRound->value(), wscConnection, m_cycle.gridSwitchedFlag()))
        m_ui->spinBoxPass->setValue(*proposed);
    focusMainButtonAfterNames();
    if (distDisplayExists) _updateDistDisplay();
}

void VideoCapture::focusMainButtonAfterNames()
{
    setBtnHitRampFocus();
}

void VideoCapture::setSkierBoxesLocked(bool locked)
{
    m_ui->cboxSkierNames->setEnabled(!locked);
    m_ui->spinBoxPass->setEnabled(!locked);
    m_ui->spinBoxRound->setEnabled(!locked);
    m_ui->cboxSkierNames->setStyleSheet(locked ? kLockedLook : QString());
    m_ui->spinBoxPass->setStyleSheet(locked ? kLockedLook : kNumberBoxLook);
    m_ui->spinBoxRound->setStyleSheet(locked ? kLockedLook : kNumberBoxLook);
}

bool VideoCapture::skierBoxesLocked() const
{
    return !m_ui->cboxSkierNames->isEnabled();
}

// ---- The jump-number questions (both only while notifyExceed3 is on) ----

bool VideoCapture::msgJumpExceeds3()
{
    const int jump = m_ui->spinBoxPass->value();
    if (jump <= 3 || wscConnection || !configBool(m_config, "notifyExceed3", true)) return true;
    const MessageText question = jumpExceeds3Question(jump);
    return QMessageBox::question(this, question.title, question.text, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

bool VideoCapture::passExceeds4()
{
    const int jump = m_ui->spinBoxPass->value();
    if (jump + 1 <= 4 || wscConnection || m_cycle.gridSwitchedFlag() || !configBool(m_config, "notifyExceed3", true))
        return true;
    const MessageText question = passExceeds4Question(jump);
    QMessageBox box(QMessageBox::Question, question.title, question.text, QMessageBox::Yes | QMessageBox::No, this);
    box.setTextFormat(Qt::RichText);
    box.setStyleSheet(QStringLiteral("QLabel { min-width: 500px; }"));
    return box.exec() == QMessageBox::Yes;
}
