#include "GridSetupDialog.h"
#include "ConfigView.h"

#include "GridMarks.h"

#include "SaveGridDialog.h"
#include "grid/GridCheck.h"
#include "grid/GridFile.h"
#include "grid/GridOverlay.h"
#include "grid/GridSlots.h"
#include "paths.h"
#include "ui_TolvaneGridSetup.h"
#include "ui_TolvaneSaveGrid.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QDoubleValidator>
#include <QFile>
#include <QMessageBox>
#include <QScreen>

#include <cmath>

using namespace tolvane;

namespace {

constexpr const char *kScreenKeys[5] = {"screenUL", "screenUR", "screenLL", "screenLR", "screenCk"};
constexpr const char *kSurveyKeys[5] = {"surveyUL", "surveyUR", "surveyLL", "surveyLR", "surveyCk"};

const QString kSurveyStyle = QStringLiteral("background-color: white; color: black; border: 1px solid black");
const QString kScreenStyle = QStringLiteral("background-color: black; color: white; border: 1px solid black");
const QString kGreen = QStringLiteral("background-color: green");
const QString kRed = QStringLiteral("background-color: red");
const QString kBoxStyle = QStringLiteral("background-color: rgb(240, 240, 240)");

// Numbers as the operator reads them: reals like 100.0 or 12.5, screen pixels from clicks as 740.
QString shortNumber(double value, bool whole = false)
{
    if (whole && value == std::trunc(value) && std::abs(value) < 1e15) return QString::number(static_cast<long long>(value));
    return QString::fromStdString(formatJsonDouble(value));
}

bool isWhole(const GridCoordinates &gc, std::string_view key)
{
    for (const auto &e : gc.entries())
        if (e.key == key) return e.whole;
    return false;
}

// The angle at the camera between the outermost buoys on the screen, in degrees to one decimal;
// nothing when the camera has no position.
std::optional<double> fieldOfView(const GridCoordinates &gc)
{
    const std::vector<double> &cam = gc.values("surveyCm");
    if (cam.size() != 3 || cam[0] == 0.0 || cam[1] == 0.0) return std::nullopt;
    int left = 0, right = 0;
    for (int i = 1; i < 5; ++i) {
        const double x = gc.point(kScreenKeys[i])[0];
        if (x < gc.point(kScreenKeys[left])[0]) left = i;   // on equal x the earlier stays left
        if (x >= gc.point(kScreenKeys[right])[0]) right = i; // and the later becomes right
    }
    const auto l = gc.point(kSurveyKeys[left]);
    const auto r = gc.point(kSurveyKeys[right]);
    const double a[3] = {l[0] - cam[0], l[1] - cam[1], -cam[2]};
    const double b[3] = {r[0] - cam[0], r[1] - cam[1], -cam[2]};
    const double na = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    const double nb = std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]);
    if (na == 0.0 || nb == 0.0) return 0.0; // the camera sits on a buoy
    const double cosine = std::clamp((a[0] * b[0] + a[1] * b[1] + a[2] * b[2]) / (na * nb), -1.0, 1.0);
    return std::round(std::acos(cosine) * 180.0 / M_PI * 10.0) / 10.0;
}

QString indicatorStyle()
{
    return QStringLiteral(
        "QRadioButton::indicator { width: 14px; height: 14px; border-radius: 9px; background-color: white;"
        " border: 2px solid #888888; outline: 1px solid #888888; }"
        "QRadioButton::indicator:checked { width: 10px; height: 10px; border-radius: 9px; background-color: #4285F4;"
        " border: 4px solid white; outline: 1px solid #4285F4; }");
}

QString lockIndicatorStyle(const QString &checkmark)
{
    return QStringLiteral("QCheckBox::indicator { width: 14px; height: 14px; background-color: white;"
                          " border: 2px solid #888888; }"
                          "QCheckBox::indicator:checked { image: url(%1); }")
        .arg(QDir::fromNativeSeparators(checkmark));
}

void showGridError(GridError error)
{
    // Raised above the setup dialog, which stays on top of every window.
    QMessageBox box(QMessageBox::Warning, QString::fromLatin1(kGridErrorTitle), gridErrorText(error), QMessageBox::Ok);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.exec();
}

} // namespace

QString GridSetupDialog::ensureCheckmark(const QString &folder)
{
    const QString path = folder + QDir::separator() + QStringLiteral("checkmark.svg");
    if (!QFile::exists(path)) {
        // A program folder that cannot be written leaves the box without its tick picture.
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 14 14\">"
                       "<path d=\"M1 7L5 11L13 3\" stroke=\"black\" stroke-width=\"2\" fill=\"none\"/></svg>\n");
    }
    return path;
}

GridSetupDialog::GridSetupDialog(Port port, GridInForce &grid)
    : QDialog(port.window), m_ui(std::make_unique<Ui::GridSetup>()), m_port(std::move(port)), m_grid(grid),
      m_homeFolder(get_paths())
{
    // 1. Form, always on top, indicator styles.
    m_ui->setupUi(this);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    for (QRadioButton *r : {m_ui->radbtnUL, m_ui->radbtnUR, m_ui->radbtnLL, m_ui->radbtnLR, m_ui->radbtnCheck,
                            m_ui->radbtnSurvey, m_ui->radbtnScreen})
        r->setStyleSheet(indicatorStyle());
    // 2. The tick of the "Lock Grid" box.
    m_ui->chkboxLockGridBuoys->setStyleSheet(lockIndicatorStyle(ensureCheckmark(m_homeFolder)));
    // 3. Title and icon.
    setWindowTitle(QStringLiteral("Grid Setup"));
    setWindowIcon(QIcon(programFile(QStringLiteral("TolvaneIconSmall.ico"))));

    // 4. Buttons, buoy choice, coordinate view and every field edit.
    connect(m_ui->btnCheck, &QPushButton::clicked, this, &GridSetupDialog::checkGridFromButton);
    connect(m_ui->btnSave, &QPushButton::clicked, this, &GridSetupDialog::saveGrid);
    connect(m_ui->btnExit, &QPushButton::clicked, this, &QWidget::close);
    connect(m_ui->radbtnUL, &QRadioButton::clicked, this, &GridSetupDialog::gridUL);
    connect(m_ui->radbtnUR, &QRadioButton::clicked, this, &GridSetupDialog::gridUR);
    connect(m_ui->radbtnLL, &QRadioButton::clicked, this, &GridSetupDialog::gridLL);
    connect(m_ui->radbtnLR, &QRadioButton::clicked, this, &GridSetupDialog::gridLR);
    connect(m_ui->radbtnCheck, &QRadioButton::clicked, this, &GridSetupDialog::gridCk);
    connect(m_ui->radbtnSurvey, &QRadioButton::clicked, this, &GridSetupDialog::switchCoords);
    connect(m_ui->radbtnScreen, &QRadioButton::clicked, this, &GridSetupDialog::switchCoords);
    for (const SurveyField &f : surveyFields())
        connect(f.field, &QLineEdit::textEdited, this, &GridSetupDialog::getSurveyCoords);

    // 5. The validator judges typed text; it is not attached, so a refused key still beeps.
    m_validator = new QDoubleValidator(-150.0, 150.0, 3, this);
    m_validator->setNotation(QDoubleValidator::StandardNotation);
    m_validator->setLocale(QLocale::c());

    // 6-7. The record's values, the survey view and the tab order.
    m_ui->radbtnSurvey->setChecked(true);
    fillFields();
    setSetupTabOrder(true);

    // 8. The main window gives its clicks and arrows to the setup.
    m_port.prepareForGridSetup();

    // 9-10. Green for a grid in force; the field of view.
    if (m_grid.isSetup) setStyleSheet(kGreen);
    setFOV();

    // 11. Beside the video, at the right of the screen.
    const QScreen *screen = QGuiApplication::primaryScreen();
    const int screenWidth = screen ? screen->size().width() : 1920;
    move(static_cast<int>(screenWidth - 1.25 * width()), m_port.vidWindow->y());
    show();
}

GridSetupDialog::~GridSetupDialog() = default;

std::array<GridSetupDialog::SurveyField, 15> GridSetupDialog::surveyFields() const
{
    const Ui::GridSetup *u = m_ui.get();
    return {{{u->txtSurveyULX, "surveyUL", 0}, {u->txtSurveyULY, "surveyUL", 1},
             {u->txtSurveyURX, "surveyUR", 0}, {u->txtSurveyURY, "surveyUR", 1},
             {u->txtSurveyLLX, "surveyLL", 0}, {u->txtSurveyLLY, "surveyLL", 1},
             {u->txtSurveyLRX, "surveyLR", 0}, {u->txtSurveyLRY, "surveyLR", 1},
             {u->txtSurveyCkX, "surveyCk", 0}, {u->txtSurveyCkY, "surveyCk", 1},
             {u->txtSurveyRpX, "surveyRp", 0}, {u->txtSurveyRpY, "surveyRp", 1},
             {u->txtSurveyCmX, "surveyCm", 0}, {u->txtSurveyCmY, "surveyCm", 1},
             {u->txtSurveyCmZ, "surveyCm", 2}}};
}

QRadioButton *GridSetupDialog::slotButton(int slot) const
{
    return slot >= 1 && slot <= 4 ? m_port.slotButtons[static_cast<std::size_t>(slot - 1)] : nullptr;
}

void GridSetupDialog::fillFields()
{
    for (const SurveyField &f : surveyFields()) {
        const std::vector<double> &v = m_grid.gc.values(f.key);
        f.field->setText(shortNumber(static_cast<std::size_t>(f.index) < v.size() ? v[f.index] : 0.0));
    }
}

void GridSetupDialog::gridUL() { _selectRadio(QStringLiteral("UL")); }
void GridSetupDialog::gridUR() { _selectRadio(QStringLiteral("UR")); }
void GridSetupDialog::gridLL() { _selectRadio(QStringLiteral("LL")); }
void GridSetupDialog::gridLR() { _selectRadio(QStringLiteral("LR")); }
void GridSetupDialog::gridCk() { _selectRadio(QStringLiteral("Check")); }

void GridSetupDialog::_selectRadio(const QString &which)
{
    const std::pair<QRadioButton *, const char *> buttons[] = {{m_ui->radbtnUL, "UL"}, {m_ui->radbtnUR, "UR"},
                                                               {m_ui->radbtnLL, "LL"}, {m_ui->radbtnLR, "LR"},
                                                               {m_ui->radbtnCheck, "Check"}};
    for (const auto &[button, name] : buttons) button->setChecked(which == QLatin1String(name));
}

int GridSetupDialog::selectedBuoy() const
{
    const QRadioButton *buttons[] = {m_ui->radbtnUL, m_ui->radbtnUR, m_ui->radbtnLL, m_ui->radbtnLR, m_ui->radbtnCheck};
    for (int i = 0; i < 5; ++i)
        if (buttons[i]->isChecked()) return i;
    return 0;
}

bool GridSetupDialog::isGridLocked() const { return m_ui->chkboxLockGridBuoys->isChecked(); }

bool GridSetupDialog::showsScreenCoords() const { return m_ui->radbtnScreen->isChecked(); }

void GridSetupDialog::switchCoords()
{
    const bool screen = showsScreenCoords();
    const auto fields = surveyFields();
    for (int i = 0; i < 10; ++i) {
        const SurveyField &f = fields[static_cast<std::size_t>(i)];
        // Screen positions come from the video; typing cannot change them.
        f.field->setReadOnly(screen);
        f.field->setStyleSheet(screen ? kScreenStyle : kSurveyStyle);
        if (screen) showScreenPosition(i / 2);
        else f.field->setText(shortNumber(m_grid.gc.values(f.key)[static_cast<std::size_t>(f.index)]));
    }
}

void GridSetupDialog::showScreenPosition(int buoy)
{
    if (!showsScreenCoords() || buoy < 0 || buoy > 4) return;
    const auto fields = surveyFields();
    const char *key = kScreenKeys[buoy];
    const auto p = m_grid.gc.point(key);
    const bool whole = isWhole(m_grid.gc, key);
    fields[static_cast<std::size_t>(2 * buoy)].field->setText(shortNumber(p[0], whole));
    fields[static_cast<std::size_t>(2 * buoy + 1)].field->setText(shortNumber(p[1], whole));
}

void GridSetupDialog::getSurveyCoords()
{
    const auto fields = surveyFields();
    // 1. Thousands separators and blanks have no place in a coordinate.
    for (const SurveyField &f : fields) {
        QString text = f.field->text();
        text.remove(QLatin1Char(',')).remove(QLatin1Char(' '));
        if (text != f.field->text()) f.field->setText(text);
    }
    // 2. Every field that shows a survey value feeds its coordinate.
    const bool screen = showsScreenCoords();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (screen && i < 10) continue;
        std::optional<double> value;
        fixValidation(fields[i].field, &value);
        if (!value) continue; // the coordinate keeps its value
        std::vector<double> values = m_grid.gc.values(fields[i].key);
        values[static_cast<std::size_t>(fields[i].index)] = *value;
        m_grid.gc.setSurvey(fields[i].key, values);
    }
    // 3. The camera or the outer buoys may have moved.
    setFOV();
}

GridSetupDialog::Verdict GridSetupDialog::fixValidation(QLineEdit *field, std::optional<double> *value)
{
    const auto judge = [this](QString text, std::optional<double> *out) {
        int pos = 0;
        const QValidator::State state = m_validator->validate(text, pos);
        if (state == QValidator::Acceptable) {
            bool ok = false;
            const double v = QLocale::c().toDouble(text, &ok);
            if (ok) *out = v;
        }
        return state;
    };
    switch (judge(field->text(), value)) {
    case QValidator::Acceptable: return Verdict::Acceptable;
    case QValidator::Intermediate: return Verdict::Intermediate;
    case QValidator::Invalid: break;
    }
    QApplication::beep();
    field->setText(field->text().chopped(1));
    // What stays in the field is what the coordinate holds when it is a number ("1000" leaves 100).
    judge(field->text(), value);
    return Verdict::Invalid;
}

void GridSetupDialog::setFOV()
{
    const std::optional<double> fov = fieldOfView(m_grid.gc);
    if (!fov) {
        m_ui->txtFOV->setText(QStringLiteral("0.0"));
        return;
    }
    m_ui->txtFOV->setText(shortNumber(*fov));
    m_ui->txtFOV->setStyleSheet(*fov > 30.0 ? QStringLiteral("background-color: yellow")
                                            : QStringLiteral("background-color: lightgray"));
}

bool GridSetupDialog::checkGridSetup()
{
    setFOV();
    const GridCheck check = tolvane::checkGridSetup(m_grid.gc);
    if (check.solution.error != GridError::None) showGridError(check.solution.error);
    // A failed computation leaves the grid without coefficients.
    m_grid.img2grd = check.solution.img2grd.value_or(Img2Grd{});
    // A shown overlay follows the coefficients it describes.
    m_port.redrawShownOverlay();

    if (check.passed) {
        m_grid.isSetup = true;
        m_ui->chkboxLockGridBuoys->setChecked(false);
        m_port.writeSetupToLog();
        setStyleSheet(kGreen);
        m_port.showHomoLevel->setChecked(true);
        m_grid.isSaved = false;
        m_port.marks->hideCheckArrow();
        m_ui->btnSave->setEnabled(true);
    } else {
        m_grid.isSetup = false;
        setStyleSheet(kRed);
        m_port.showHomoLevel->setChecked(false);
    }
    return check.passed;
}

void GridSetupDialog::checkGridFromButton()
{
    if (!checkGridSetup()) checkArrow();
}

void GridSetupDialog::checkArrow()
{
    setStyleSheet(kRed);
    const auto ck = m_grid.gc.point("surveyCk");
    // Without coefficients there is no place to point at; the arrow stays hidden.
    if (!hasCoefficients(m_grid.img2grd)) return;
    if (const auto p = getImageCoords(m_grid.img2grd, ck[0], ck[1])) m_port.marks->placeCheckArrow(*p);
}

void GridSetupDialog::setSetupTabOrder(bool on)
{
    const auto fields = surveyFields();
    for (const SurveyField &f : fields) f.field->setFocusPolicy(on ? Qt::StrongFocus : Qt::ClickFocus);
    if (!on) return;
    for (std::size_t i = 1; i < fields.size(); ++i) QWidget::setTabOrder(fields[i - 1].field, fields[i].field);
}

void GridSetupDialog::markNotSetUp()
{
    setStyleSheet(kRed);
    m_ui->btnSave->setEnabled(false);
    m_grid.isSetup = false;
}

void GridSetupDialog::saveGrid()
{
    if (!m_grid.isSetup) {
        QMessageBox::warning(this, QStringLiteral("Cannot Save"), QStringLiteral("Grid must be set up before saving."));
        return;
    }
    const ConfigView config(*m_port.config);
    int slot = config.gridCurrent();
    if (slot < 1 || slot > 4) slot = 1;
    m_saveDialog = new SaveGridDialog(slot, config.gridDescription(slot), config.gridFileName(slot),
                                      m_port.gridsFolder, this);
    connect(m_saveDialog, &QDialog::accepted, this, &GridSetupDialog::acceptSaveGrid);
    m_saveDialog->exec();
    delete m_saveDialog;
}

void GridSetupDialog::acceptSaveGrid()
{
    if (!m_saveDialog) return;
    tolvane::ConfigRecord &config = *m_port.config;
    const auto *form = m_saveDialog->ui();
    const int slot = form->spinboxGridNum->value();
    const QByteArray n = QByteArray::number(slot);

    GridFile grid;
    grid.gridNum = slot;
    grid.gridDescription = gridDescriptionForSave(form->txtGridDescription->text());
    grid.gridFileName = resolveGridFileName(form->txtGridFileName->text(), ConfigView(config).gridsDirectory());
    grid.gridCoordinates = m_grid.gc;
    grid.img2grd = m_grid.img2grd;

    const auto failed = [this](const QString &why) { QMessageBox::warning(this, QStringLiteral("Save Failed"), why); };
    // The slot is pointed at the new file only once the file is there, so a failed save never
    // leaves the configuration naming a file that does not hold this grid.
    QString error;
    if (grid.gridFileName.isEmpty()) return failed(QStringLiteral("No file name was given."));
    if (!writeGridFile(grid, &error)) return failed(error);

    const QByteArray fileKey = "gridFileName" + n;
    const QByteArray descriptionKey = "gridDescription" + n;
    const OrderedJson oldFile = config.value(fileKey.constData(), OrderedJson(""));
    const OrderedJson oldDescription = config.value(descriptionKey.constData(), OrderedJson(""));
    config[fileKey.constData()] = grid.gridFileName.toStdString();
    config[descriptionKey.constData()] = grid.gridDescription.toStdString();
    error = m_port.saveConfiguration();
    if (!error.isEmpty()) {
        config[fileKey.constData()] = oldFile;
        config[descriptionKey.constData()] = oldDescription;
        return failed(error);
    }

    if (QRadioButton *button = slotButton(slot)) {
        button->setText(slotText(slot, grid.gridDescription));
        button->setChecked(true); // no click: the current slot stays as it was
    }
    m_grid.description = grid.gridDescription;
    m_port.showGridDescription(grid.gridDescription);
    m_grid.isSaved = true;

    QMessageBox box(QMessageBox::Information, QStringLiteral("Grid Saved"),
                    QStringLiteral("Grid %1 Was Successfully Saved!").arg(slot), QMessageBox::Ok, this);
    box.setWindowIcon(QIcon(programFile(QStringLiteral("TolvaneIconSmall.ico"))));
    box.setStyleSheet(kBoxStyle);
    box.exec();
}

void GridSetupDialog::reject() {}

void GridSetupDialog::keyPressEvent(QKeyEvent *event)
{
    // Arrow keys that no field takes move the markers, as they do over the main window.
    if (m_port.handleSetupKey(event->key())) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void GridSetupDialog::closeEvent(QCloseEvent *event)
{
    if (m_closing) {
        event->ignore();
        return;
    }
    m_closing = true;
    const QIcon icon(programFile(QStringLiteral("TolvaneIconSmall.ico")));

    // 1. A new grid that is not in a file yet.
    if (m_grid.isSetup && !m_grid.isSaved) {
        QMessageBox ask(QMessageBox::Warning, QStringLiteral("Save Grid?"),
                        QStringLiteral("Do you want to save this grid setup?"), QMessageBox::Yes | QMessageBox::No, this);
        ask.setWindowIcon(icon);
        ask.setStyleSheet(kBoxStyle);
        if (ask.exec() == QMessageBox::Yes) saveGrid();
    }

    if (m_grid.isSetup) {
        // 2. The grid on screen is the one in force.
        m_port.getReadyToJump();
    } else {
        // 3. Back to the grid that was in force before.
        QMessageBox info(QMessageBox::Information, QStringLiteral("Grid Not Setup"),
                         QStringLiteral("The grid is not setup.  The grid prior to entering Setup will be restored."),
                         QMessageBox::Ok, this);
        info.setWindowIcon(icon);
        info.setStyleSheet(kBoxStyle);
        info.exec();
        // Out of the way of whatever the reload has to say.
        hide();
        m_port.vidWindow->setStyleSheet(QStringLiteral("border-color: green; border-style: solid; border-width: 4px"));
        m_grid.isSetup = true;
        const int slot = ConfigView(*m_port.config).gridCurrent();
        const QString file = ConfigView(*m_port.config).gridFileName(slot);
        if (m_port.getGridData(file, slot, false, true)) m_port.getReadyToJump();
    }

    // 4. Setup mode ends. The slot buttons come back even when the old grid could not be restored,
    // so the operator can still switch to another slot.
    m_port.marks->hideCheckArrow();
    m_port.setInSetupMode(false);
    m_port.gridSlots->setEnabled(true);
    event->accept();
    QDialog::done(QDialog::Accepted);
}
