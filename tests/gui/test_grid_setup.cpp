// The grid setup dialog driven as an operator drives it: survey values typed into the fields,
// buoys clicked on the video, nudged with the arrows, checked, saved into a slot, closed.
#include "GridMarks.h"
#include "GridSetupDialog.h"
#include "MainWindowFixture.h"
#include "operator_hands.h"
#include "ModalHelper.h"
#include "SaveGridDialog.h"
#include "grid/GridFile.h"
#include "paths.h"
#include "ui_TolvaneGridSetup.h"
#include "ui_TolvaneLayout.h"
#include "ui_TolvaneSaveGrid.h"

#include <QClipboard>
#include <QFileDialog>
#include <QDir>
#include <QtTest>

#include <functional>

using namespace tolvane;

namespace {

// The demonstration course, as the operator reads it off the survey sheet and the picture.
struct Buoy {
    const char *name;
    QPoint screen;
    const char *x;
    const char *y;
};
const Buoy kUL{"UL", {219, 123}, "100", "15"};
const Buoy kUR{"UR", {1248, 123}, "0", "15"};
const Buoy kLL{"LL", {50, 803}, "100", "-10"};
const Buoy kLR{"LR", {1430, 803}, "0", "-10"};
const Buoy kCk{"Check", {740, 803}, "50", "-10"};

// Starts the window on a changed configuration; `failingLoad` answers the "Setup Grid?" offer.
VideoCapture *startWith(MainWindowFixture &f, const std::function<void(ConfigRecord &)> &change, SeenBox *offer = nullptr)
{
    getConfigData(f.context.paths, {});
    ConfigRecord config;
    readConfigFile(f.context.paths.configFile(), &config);
    change(config);
    saveConfig(config, f.context.paths.configFile());
    if (offer) answerNextBox(offer, QMessageBox::No);
    VideoCapture *w = f.start();
    if (!QTest::qWaitForWindowExposed(w)) return nullptr;
    return w;
}

// Slot 2 is current and has no file: the window starts with no grid, as before a first survey.
VideoCapture *startWithoutGrid(MainWindowFixture &f, SeenBox *offer)
{
    return startWith(f, [](ConfigRecord &c) {
        c["numGrids"] = 2;
        c["gridCurrent"] = 2;
        c["gridFileName2"] = "";
    }, offer);
}

void type(QLineEdit *field, const QString &text)
{
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, text);
}

void clickOnVideo(VideoCapture *w, QPoint windowPos)
{
    QLabel *video = hands::videoArea(w);
    QTest::mouseClick(video, Qt::LeftButton, {}, video->mapFrom(w, windowPos));
}

QRadioButton *radioOf(GridSetupDialog *d, const Buoy &b)
{
    const QString n = QLatin1String(b.name);
    return n == "UL" ? d->ui()->radbtnUL : n == "UR" ? d->ui()->radbtnUR : n == "LL" ? d->ui()->radbtnLL
         : n == "LR" ? d->ui()->radbtnLR : d->ui()->radbtnCheck;
}

void typeSurvey(GridSetupDialog *d)
{
    Ui::GridSetup *u = d->ui();
    const std::pair<QLineEdit *, const char *> values[] = {
        {u->txtSurveyULX, kUL.x}, {u->txtSurveyULY, kUL.y}, {u->txtSurveyURX, kUR.x}, {u->txtSurveyURY, kUR.y},
        {u->txtSurveyLLX, kLL.x}, {u->txtSurveyLLY, kLL.y}, {u->txtSurveyLRX, kLR.x}, {u->txtSurveyLRY, kLR.y},
        {u->txtSurveyCkX, kCk.x}, {u->txtSurveyCkY, kCk.y}, {u->txtSurveyRpX, "0"},   {u->txtSurveyRpY, "0"}};
    for (const auto &[field, value] : values) type(field, QLatin1String(value));
}

void place(VideoCapture *w, GridSetupDialog *d, const Buoy &b, QPoint offset = {})
{
    QTest::mouseClick(radioOf(d, b), Qt::LeftButton);
    clickOnVideo(w, b.screen + offset);
}

// Where Tab goes from `w`: the next widget in the focus chain that takes focus by Tab.
QWidget *nextTabStop(QWidget *w)
{
    QWidget *next = w->nextInFocusChain();
    while (next != w && !(next->focusPolicy() & Qt::TabFocus)) next = next->nextInFocusChain();
    return next;
}

QPoint markerCentre(VideoCapture *w, int buoy) { return w->gridMarks()->markerCentre(buoy); }

QPoint screenOf(VideoCapture *w, const char *key)
{
    const auto p = w->grid().gc.point(key);
    return {static_cast<int>(p[0]), static_cast<int>(p[1])};
}

bool isGreen(GridSetupDialog *d) { return d->styleSheet().contains("background-color: green"); }
bool isRed(GridSetupDialog *d) { return d->styleSheet().contains("background-color: red") || d->styleSheet().contains("rgb(255, 0, 0)"); }


// Answers every message box that closing brings up (No where it is a question) while it lives.
struct BoxAnswerer {
    QTimer timer;
    QStringList titles;
    BoxAnswerer()
    {
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box) return;
            titles << box->windowTitle();
            QAbstractButton *no = box->button(QMessageBox::No);
            (no ? no : box->button(QMessageBox::Ok))->click();
        });
        timer.start();
    }
};

void closeSetup(GridSetupDialog *d)
{
    BoxAnswerer answerer;
    d->close();
}

struct ProgramDirOverride {
    explicit ProgramDirOverride(const QString &dir) { qputenv("TOLVANE_PROGRAM_DIR", dir.toUtf8()); }
    ~ProgramDirOverride() { qunsetenv("TOLVANE_PROGRAM_DIR"); }
};

void saveScreenshot(const QString &name)
{
    const QString dir = QCoreApplication::applicationDirPath() + "/screenshots";
    QDir().mkpath(dir);
    QGuiApplication::primaryScreen()->grabWindow(0).save(dir + "/" + name);
}

} // namespace

class TestGridSetup : public QObject {
    Q_OBJECT
private slots:
    void openingPreparesDialogAndWindow();
    void surveyEntryJudgesEachKeystroke();
    void fieldOfViewFromTheCamera();
    void operatorSetsUpSavesAndCloses();
    void lockedGridMovesWhole();
    void cornerMovesAndCheckBuoyClicks();
    void failedCheckShowsTheArrow();
    void unusableSurveyGivesGridError();
    void saveNeedsASetUpGrid();
    void failedSaveKeepsTheSlot();
    void saveDialogFindsAFile();
    void closingOffersToSaveANewGrid();
    void closingWithoutGridRestoresTheSlot();
    void closingWhenTheSlotCannotBeRestored();
    void escapeKeepsTheDialogOpen();
    void setupGridWaitsForTheDialog();
};

void TestGridSetup::openingPreparesDialogAndWindow()
{
    QTemporaryDir programDir;
    QFile::copy(programFile("TolvaneIconSmall.ico"), programDir.filePath("TolvaneIconSmall.ico"));
    QFile::link(programFile("tolvane"), programDir.filePath("tolvane")); // the pipeline's workers
    ProgramDirOverride programDirOverride(programDir.path());
    MainWindowFixture f;
    VideoCapture *w = f.start();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QVERIFY(w->grid().isSetup); // the demonstration grid

    GridSetupDialog *d = w->openGridSetup();
    QVERIFY(QTest::qWaitForWindowExposed(d));
    QVERIFY(w->isInSetupMode());
    QCOMPARE(d->windowTitle(), QStringLiteral("Grid Setup"));
    QCOMPARE(d->size(), QSize(417, 489));
    QVERIFY(d->windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(!d->isModal());
    QVERIFY(isGreen(d));
    QCOMPARE(d->pos(), QPoint(1398, hands::videoArea(w)->y())); // 1920 - 1.25 x 417, cut

    // The record's values in their shortest form; the survey view; the upper-left buoy chosen.
    QCOMPARE(d->ui()->txtSurveyULX->text(), QStringLiteral("100.0"));
    QCOMPARE(d->ui()->txtSurveyLRY->text(), QStringLiteral("-10.0"));
    QCOMPARE(d->ui()->txtSurveyCmZ->text(), QStringLiteral("0.0"));
    QCOMPARE(d->ui()->txtFOV->text(), QStringLiteral("0.0"));
    QVERIFY(d->ui()->radbtnSurvey->isChecked() && d->ui()->radbtnUL->isChecked());

    // Focus stays with the main window's arrows; the fields run in survey-sheet order.
    for (QWidget *nf : {static_cast<QWidget *>(d->ui()->radbtnUL), static_cast<QWidget *>(d->ui()->radbtnCheck),
                        static_cast<QWidget *>(d->ui()->chkboxLockGridBuoys), static_cast<QWidget *>(d->ui()->btnCheck)})
        QCOMPARE(nf->focusPolicy(), Qt::NoFocus);
    QCOMPARE(d->ui()->txtSurveyULX->focusPolicy(), Qt::StrongFocus);
    QCOMPARE(nextTabStop(d->ui()->txtSurveyURY), d->ui()->txtSurveyLLX);
    QCOMPARE(nextTabStop(d->ui()->txtSurveyRpY), d->ui()->txtSurveyCmX);
    QCOMPARE(nextTabStop(d->ui()->txtSurveyCmY), d->ui()->txtSurveyCmZ);

    // The tick of "Lock Grid" is written into the program folder.
    QCOMPARE(TempHome::read(programDir.filePath("checkmark.svg")),
             QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 14 14\">"
                        "<path d=\"M1 7L5 11L13 3\" stroke=\"black\" stroke-width=\"2\" fill=\"none\"/></svg>\n"));
    QVERIFY(d->ui()->chkboxLockGridBuoys->styleSheet().contains(programDir.path() + "/checkmark.svg"));
    QVERIFY(d->ui()->radbtnLR->styleSheet().contains("#4285F4"));

    // The window hands its clicks and arrows to the setup.
    QVERIFY(!hands::mainEnabled(w));
    // The look of the window during setup: which controls are off and which are on.
    Ui::MainWindow *m = w->ui();
    QCOMPARE(m->btnHitRamp->styleSheet(), QStringLiteral("background-color: light gray; border: 1px solid black; color: gray"));
    QCOMPARE(hands::border(w), QStringLiteral("border-color: red; border-style: solid; border-width: 4px"));
    for (QWidget *off : std::initializer_list<QWidget *>{m->btnCapFrame, m->btnReselectFrame, m->btnPassFall, m->btnReset,
                                                         m->groupBoxGrids, m->cboxSkierNames, m->spinBoxPass, m->spinBoxRound})
        QVERIFY2(!off->isEnabled(), qPrintable(off->objectName()));
    for (QWidget *on : std::initializer_list<QWidget *>{m->btnClickUp, m->btnClickDown, m->btnClickLeft, m->btnClickRight,
                                                        m->groupBoxGridInfo})
        QVERIFY2(on->isEnabled(), qPrintable(on->objectName()));
    QVERIFY(hands::overlayOn(w, hands::HomologationGrid)); // the box keeps its state, its figures are hidden
    QVERIFY(!w->gridMarks()->overlayShown());

    QTest::qWait(150);
    saveScreenshot("grid_setup_dialog.png");
    d->grab().save(QCoreApplication::applicationDirPath() + "/screenshots/grid_setup_dialog_only.png");

    // The grid in force is saved: closing asks nothing and readies the window.
    QTest::mouseClick(d->ui()->btnExit, Qt::LeftButton);
    QVERIFY(!w->isInSetupMode());
    QVERIFY(hands::mainEnabled(w));
    QTRY_VERIFY(!w->gridSetupDialog());
}

void TestGridSetup::surveyEntryJudgesEachKeystroke()
{
    MainWindowFixture f;
    VideoCapture *w = f.start();
    QVERIFY(w);
    GridSetupDialog *d = w->openGridSetup();
    QLineEdit *field = d->ui()->txtSurveyULX;
    // Typed a key at a time over the selected text; the value is surveyUL's X afterwards.
    const struct {
        const char *typed;
        const char *shown;
        double value;
    } cases[] = {
        {"12.5", "12.5", 12.5},
        {"1,5", "15", 15.0}, // the comma goes, the digits stay
        {"1 5 0", "150", 150.0},
        {"151", "151", 15.0},          // out of range but could become a number: "15" stays in force
        {"1000", "100", 100.0},        // a fourth digit cannot: refused
        {"12.3456", "12.345", 12.345}, // nor can a fourth decimal
        {"7x", "7", 7.0},
        {"-", "-", 7.0},               // not a number yet: the last one stays
        {"-7", "-7", -7.0},
    };
    for (const auto &c : cases) {
        type(field, QLatin1String(c.typed));
        QCOMPARE(field->text(), QString(c.shown));
        QCOMPARE(w->grid().gc.point("surveyUL")[0], c.value);
    }
    // Typing never checks the grid: the demonstration grid is still the one in force.
    QVERIFY(w->grid().isSetup);
    QVERIFY(isGreen(d));

    // A pasted 1000 keeps what the field is left showing.
    QApplication::clipboard()->setText("1000");
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(field->text(), QStringLiteral("100"));
    QCOMPARE(w->grid().gc.point("surveyUL")[0], 100.0);

    // The screen view shows the markers' pixels; those fields cannot be typed into, the ramp still can.
    QTest::mouseClick(d->ui()->radbtnScreen, Qt::LeftButton);
    QCOMPARE(field->text(), QStringLiteral("219"));
    QCOMPARE(d->ui()->txtSurveyULY->text(), QStringLiteral("123"));
    QVERIFY(field->styleSheet().contains("background-color: black; color: white"));
    type(field, "5");
    QCOMPARE(field->text(), QStringLiteral("219"));
    QCOMPARE(w->grid().gc.point("surveyUL")[0], 100.0);
    QCOMPARE(w->grid().gc.point("screenUL")[0], 219.0);
    type(d->ui()->txtSurveyRpX, "3.5");
    QCOMPARE(w->grid().gc.point("surveyRp")[0], 3.5);
    QTest::mouseClick(d->ui()->radbtnSurvey, Qt::LeftButton);
    QCOMPARE(field->text(), QStringLiteral("100.0"));
    QVERIFY(field->styleSheet().contains("background-color: white; color: black"));
    QVERIFY(!field->isReadOnly());
    closeSetup(d);
}

void TestGridSetup::fieldOfViewFromTheCamera()
{
    MainWindowFixture f;
    VideoCapture *w = f.start();
    QVERIFY(w);
    GridSetupDialog *d = w->openGridSetup();
    Ui::GridSetup *u = d->ui();
    // The outermost buoys on the screen are LL (100, -10) and LR (0, -10). A camera 200 m out cannot
    // be typed (the fields take -150 to 150), but a grid file can hold it.
    const struct {
        std::vector<double> camera;
        const char *shown, *style;
    } cases[] = {
        {{50, -200, 8}, "29.5", "background-color: lightgray"},
        {{50, -40, 10}, "115.4", "background-color: yellow"},
        {{0, -40, 10}, "0.0", "background-color: yellow"}, // no camera position: the colour stays
        {{50, 0, 10}, "0.0", "background-color: yellow"},
    };
    for (const auto &c : cases) {
        w->grid().gc.setSurvey("surveyCm", c.camera);
        d->setFOV();
        QCOMPARE(u->txtFOV->text(), QString(c.shown));
        QCOMPARE(u->txtFOV->styleSheet(), QString(c.style));
    }
    // Typing into the camera fields refreshes the figure at every key.
    type(u->txtSurveyCmX, "50");
    type(u->txtSurveyCmY, "-200"); // refused as out of range: Y stays at -20
    type(u->txtSurveyCmZ, "8");
    QCOMPARE(w->grid().gc.values("surveyCm"), (std::vector<double>{50.0, -20.0, 8.0}));
    type(u->txtSurveyCmY, "-40");
    type(u->txtSurveyCmZ, "10");
    QCOMPARE(u->txtFOV->text(), QStringLiteral("115.4"));
    QCOMPARE(w->grid().gc.values("surveyCm"), (std::vector<double>{50.0, -40.0, 10.0}));
    closeSetup(d);
}

void TestGridSetup::operatorSetsUpSavesAndCloses()
{
    MainWindowFixture f;
    SeenBox offer;
    VideoCapture *w = startWithoutGrid(f, &offer);
    QVERIFY(w);
    QVERIFY(offer.seen && !w->grid().isSetup);

    GridSetupDialog *d = w->openGridSetup();
    QVERIFY(QTest::qWaitForWindowExposed(d));
    QVERIFY(isRed(d));
    typeSurvey(d);
    QCOMPARE(w->grid().gc.point("surveyLL")[0], 100.0);

    for (const Buoy &b : {kUL, kUR, kLL, kLR}) place(w, d, b);
    QCOMPARE(screenOf(w, "screenLR"), kLR.screen);
    QCOMPARE(markerCentre(w, 3), kLR.screen);
    QVERIFY(w->gridMarks()->marker(3)->isVisible());
    QVERIFY(!w->grid().isSetup && isRed(d));

    // The check buoy clicked off its place fails the check; on its place the grid passes.
    const QByteArray logBefore = f.logText();
    place(w, d, kCk, {0, -60});
    QVERIFY(!w->grid().isSetup && isRed(d));
    QVERIFY(!hands::overlayOn(w, hands::HomologationGrid));
    place(w, d, kCk);
    QVERIFY(w->grid().isSetup);
    QVERIFY(isGreen(d));
    QVERIFY(!w->grid().isSaved);
    QVERIFY(d->ui()->btnSave->isEnabled());
    QVERIFY(hands::overlayOn(w, hands::HomologationGrid));
    QCOMPARE(w->gridMarks()->figures()->figures().size(), 308);
    QVERIFY(f.logText().size() > logBefore.size()); // the Setup entry

    // Nudges: the arrow buttons and keys move the chosen buoy a pixel and check again.
    QTest::mouseClick(d->ui()->radbtnUL, Qt::LeftButton);
    hands::press(w, hands::ArrowRight);
    QCOMPARE(screenOf(w, "screenUL"), kUL.screen + QPoint(1, 0));
    QCOMPARE(markerCentre(w, 0), kUL.screen + QPoint(1, 0));
    hands::press(w, hands::ArrowUp);
    QCOMPARE(screenOf(w, "screenUL"), kUL.screen + QPoint(1, -1));
    QTest::keyClick(w, Qt::Key_Left);
    QTest::keyClick(w, Qt::Key_Down);
    QCOMPARE(screenOf(w, "screenUL"), kUL.screen);
    QCOMPARE(markerCentre(w, 0), kUL.screen);
    QTest::keyClick(d, Qt::Key_Down); // the dialog passes the arrows on
    QCOMPARE(screenOf(w, "screenUL"), kUL.screen + QPoint(0, 1));
    hands::press(w, hands::ArrowUp);
    QVERIFY(w->grid().isSetup && isGreen(d));

    QTest::mouseClick(d->ui()->radbtnScreen, Qt::LeftButton);
    QTest::mouseClick(d->ui()->chkboxLockGridBuoys, Qt::LeftButton);
    QTest::qWait(150);
    saveScreenshot("grid_setup_passed.png");
    d->grab().save(QCoreApplication::applicationDirPath() + "/screenshots/grid_setup_passed_dialog.png");
    QTest::mouseClick(d->ui()->chkboxLockGridBuoys, Qt::LeftButton);
    QTest::mouseClick(d->ui()->radbtnSurvey, Qt::LeftButton);

    // Save into slot 3 under a bare name: it lands in the grids folder with ".json".
    onNextModal<SaveGridDialog>([&f](SaveGridDialog *save) {
        QCOMPARE(save->windowTitle(), QStringLiteral("Save Current Grid"));
        QCOMPARE(save->ui()->spinboxGridNum->value(), 2);
        // Slot 2 has no file yet: the grids folder under the data folder is offered.
        QCOMPARE(save->ui()->txtGridFileName->text(), f.home.file("Grids") + QDir::separator());
        save->ui()->spinboxGridNum->setValue(3);
        save->ui()->txtGridDescription->setText("Course B");
        save->ui()->txtGridFileName->setText("Course B");
        save->ui()->buttonBox->button(QDialogButtonBox::Ok)->click();
    });
    SeenBox saved;
    answerNextBox(&saved, QMessageBox::Ok);
    QTest::mouseClick(d->ui()->btnSave, Qt::LeftButton);
    QCOMPARE(saved.title, QStringLiteral("Grid Saved"));
    QCOMPARE(saved.text, QStringLiteral("Grid 3 Was Successfully Saved!"));
    const QString path = QDir(configString(w->config(), "gridsDirectory")).filePath("Course B.json");
    const GridFileLoad load = readGridFile(path);
    QVERIFY2(load.grid, qPrintable(load.error));
    QCOMPARE(load.grid->gridNum, 3);
    QCOMPARE(load.grid->gridDescription, QStringLiteral("Course B"));
    QCOMPARE(load.grid->gridCoordinates.point("screenUL"), w->grid().gc.point("screenUL"));
    QCOMPARE(load.grid->img2grd, w->grid().img2grd);
    ConfigRecord onDisk;
    QVERIFY(readConfigFile(f.context.paths.configFile(), &onDisk));
    QCOMPARE(configString(onDisk, "gridFileName3"), path);
    QCOMPARE(configString(onDisk, "gridDescription3"), QStringLiteral("Course B"));
    QCOMPARE(configInt(onDisk, "gridCurrent", 0), 2);
    QCOMPARE(hands::gridSlot(w, 3)->text(), QStringLiteral("3:  Course B"));
    QVERIFY(hands::gridSlotPicked(w, 3));
    QVERIFY(w->grid().isSaved);

    // Saved: closing asks nothing and the window is ready for a jump.
    QTest::mouseClick(d->ui()->btnExit, Qt::LeftButton);
    QVERIFY(!w->isInSetupMode());
    QVERIFY(hands::mainEnabled(w) && hands::gridSlotsEnabled(w));
    QVERIFY(hands::border(w).contains("rgb(0, 255, 0)"));
    QVERIFY(!w->gridMarks()->checkArrow()->isVisible());
}

void TestGridSetup::lockedGridMovesWhole()
{
    MainWindowFixture f;
    VideoCapture *w = f.start();
    QVERIFY(w);
    GridSetupDialog *d = w->openGridSetup();
    QTest::mouseClick(d->ui()->radbtnScreen, Qt::LeftButton);
    QTest::mouseClick(d->ui()->chkboxLockGridBuoys, Qt::LeftButton);
    QVERIFY(d->isGridLocked());
    const QByteArray logBefore = f.logText();

    place(w, d, kLL, {10, 0});
    const char *keys[] = {"screenUL", "screenUR", "screenLL", "screenLR", "screenCk"};
    const Buoy *buoys[] = {&kUL, &kUR, &kLL, &kLR, &kCk};
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(screenOf(w, keys[i]), buoys[i]->screen + QPoint(10, 0));
        QCOMPARE(markerCentre(w, i), buoys[i]->screen + QPoint(10, 0));
        QVERIFY(w->gridMarks()->marker(i)->isVisible());
    }
    QCOMPARE(d->ui()->txtSurveyURX->text(), QStringLiteral("1258"));
    QCOMPARE(f.logText(), logBefore); // no check ran
    QVERIFY(w->grid().isSetup && isGreen(d));

    // Locked nudges move all five and check nothing either.
    hands::press(w, hands::ArrowDown);
    QCOMPARE(screenOf(w, "screenCk"), kCk.screen + QPoint(10, 1));
    QCOMPARE(f.logText(), logBefore);

    // A passing check releases the lock.
    QTest::mouseClick(d->ui()->btnCheck, Qt::LeftButton);
    QVERIFY(w->grid().isSetup);
    QVERIFY(!d->isGridLocked());
    closeSetup(d);
}

void TestGridSetup::cornerMovesAndCheckBuoyClicks()
{
    MainWindowFixture f;
    VideoCapture *w = f.start();
    QVERIFY(w);
    GridSetupDialog *d = w->openGridSetup();
    QTest::mouseClick(d->ui()->btnCheck, Qt::LeftButton);
    QVERIFY(w->grid().isSetup && isGreen(d) && d->ui()->btnSave->isEnabled());

    // The check buoy clicked while the grid is set up moves its marker and checks nothing.
    const QByteArray logBefore = f.logText();
    place(w, d, kCk, {0, -200});
    QVERIFY(w->grid().isSetup && isGreen(d));
    QCOMPARE(f.logText(), logBefore);

    // A corner moved: not set up, red, nothing to save until the next check.
    place(w, d, kUR, {3, 0});
    QVERIFY(!w->grid().isSetup);
    QVERIFY(isRed(d));
    QVERIFY(!d->ui()->btnSave->isEnabled());
    closeSetup(d);
}

void TestGridSetup::failedCheckShowsTheArrow()
{
    MainWindowFixture f;
    VideoCapture *w = f.start();
    QVERIFY(w);
    GridSetupDialog *d = w->openGridSetup();
    place(w, d, kUR); // not set up any more, so the check buoy's click checks
    place(w, d, kCk, {0, -100});
    QVERIFY(!w->grid().isSetup);
    QVERIFY(!w->gridMarks()->checkArrow()->isVisible()); // a click's failed check shows no arrow

    QTest::mouseClick(d->ui()->btnCheck, Qt::LeftButton);
    QVERIFY(isRed(d));
    QLabel *arrow = w->gridMarks()->checkArrow();
    QVERIFY(arrow->isVisible());
    QCOMPARE(arrow->size(), QSize(100, 31));
    // The head's tip sits next to where the surveyed check buoy belongs, near (740, 803).
    const auto p = getImageCoords(w->grid().img2grd, 50.0, -10.0);
    QVERIFY(p);
    QCOMPARE(arrow->pos(), QPoint(static_cast<int>(p->x + 2), static_cast<int>(p->y - 16)));
    QVERIFY((arrow->pos() - QPoint(742, 787)).manhattanLength() <= 2);
    const QObjectList &stack = w->children();
    QVERIFY(stack.indexOf(w->gridMarks()->marker(4)) > stack.indexOf(arrow));
    QTest::qWait(100);
    saveScreenshot("grid_setup_check_arrow.png");

    place(w, d, kLL); // any placement without the lock hides it
    QVERIFY(!arrow->isVisible());
    closeSetup(d);
}

void TestGridSetup::unusableSurveyGivesGridError()
{
    MainWindowFixture f;
    SeenBox offer;
    VideoCapture *w = startWithoutGrid(f, &offer);
    QVERIFY(w);
    GridSetupDialog *d = w->openGridSetup();
    hands::setOverlay(w, hands::GridAccuracy, true);
    SeenBox error;
    answerNextBox(&error, QMessageBox::Ok);
    QTest::mouseClick(d->ui()->btnCheck, Qt::LeftButton);
    QCOMPARE(error.title, QStringLiteral("Grid Error"));
    QCOMPARE(error.text, QString::fromUtf8("Cannot set up grid \xe2\x80\x94 check survey values."));
    QVERIFY(!w->grid().isSetup && isRed(d));
    QCOMPARE(w->grid().img2grd, Img2Grd{});
    QVERIFY(!w->gridMarks()->checkArrow()->isVisible()); // nowhere to point without coefficients
    QVERIFY(w->gridMarks()->figures()->figures().isEmpty()); // and no figures to show
    closeSetup(d);
}

void TestGridSetup::saveNeedsASetUpGrid()
{
    MainWindowFixture f;
    VideoCapture *w = f.start();
    QVERIFY(w);
    GridSetupDialog *d = w->openGridSetup();
    place(w, d, kLR, {5, 0});
    SeenBox seen;
    answerNextBox(&seen, QMessageBox::Ok);
    QTest::mouseClick(d->ui()->btnSave, Qt::LeftButton); // disabled: nothing happens
    d->saveGrid();
    QCOMPARE(seen.title, QStringLiteral("Cannot Save"));
    QCOMPARE(seen.text, QStringLiteral("Grid must be set up before saving."));
    QVERIFY(!d->saveDialog());
    closeSetup(d);
}

void TestGridSetup::failedSaveKeepsTheSlot()
{
    MainWindowFixture f;
    VideoCapture *w = f.start();
    QVERIFY(w);
    GridSetupDialog *d = w->openGridSetup();
    QTest::mouseClick(d->ui()->btnCheck, Qt::LeftButton);
    QVERIFY(w->grid().isSetup);
    const QString demoFile = configString(w->config(), "gridFileName1");
    const QByteArray demoBytes = TempHome::read(demoFile);

    // A folder that cannot hold the file: the save fails and slot 1 still names its old file.
    QTemporaryDir dir;
    QFile blocker(dir.filePath("not a folder"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    onNextModal<SaveGridDialog>([&](SaveGridDialog *save) {
        QCOMPARE(save->ui()->txtGridFileName->text(), demoFile);
        QCOMPARE(save->ui()->txtGridDescription->text(), QStringLiteral("Not a Real Grid"));
        save->ui()->txtGridFileName->setText(QDir::toNativeSeparators(dir.filePath("not a folder/grid.json")));
        save->accept();
    });
    SeenBox failed;
    answerNextBox(&failed, QMessageBox::Ok);
    QTest::mouseClick(d->ui()->btnSave, Qt::LeftButton);
    QCOMPARE(failed.title, QStringLiteral("Save Failed"));
    QVERIFY(!failed.text.isEmpty());
    QCOMPARE(configString(w->config(), "gridFileName1"), demoFile);
    QCOMPARE(TempHome::read(demoFile), demoBytes);
    QVERIFY(!w->grid().isSaved);

    // An empty description is saved as "(no description)"; slot 4 takes it while hidden.
    onNextModal<SaveGridDialog>([&](SaveGridDialog *save) {
        save->ui()->spinboxGridNum->setValue(4);
        save->ui()->txtGridDescription->clear();
        save->ui()->txtGridFileName->setText(QDir::toNativeSeparators(dir.filePath("fourth")));
        save->accept();
    });
    SeenBox saved;
    answerNextBox(&saved, QMessageBox::Ok);
    QTest::mouseClick(d->ui()->btnSave, Qt::LeftButton);
    QCOMPARE(saved.title, QStringLiteral("Grid Saved"));
    QCOMPARE(hands::gridSlot(w, 4)->text(), QStringLiteral("4:  (no description)"));
    QVERIFY(!hands::gridSlot(w, 4)->isVisible());
    QVERIFY(QFile::exists(dir.filePath("fourth.json")));
    closeSetup(d);
}

void TestGridSetup::saveDialogFindsAFile()
{
    // Qt's own chooser, which the test can answer, rather than the desktop's.
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QTemporaryDir dir;
    SaveGridDialog save(4, "North", "", QDir::toNativeSeparators(dir.path()) + QDir::separator());
    QVERIFY(save.isVisible());
    QCOMPARE(save.size(), QSize(743, 245));
    QCOMPARE(save.ui()->spinboxGridNum->minimum(), 1);
    QCOMPARE(save.ui()->spinboxGridNum->maximum(), 4);
    QCOMPARE(save.ui()->spinboxGridNum->value(), 4);
    QCOMPARE(save.ui()->txtGridDescription->text(), QStringLiteral("North"));

    QString title;
    onNextModal<QFileDialog>([&](QFileDialog *chooser) {
        title = chooser->windowTitle();
        // Typed into the folder offered.
        if (auto *name = chooser->findChild<QLineEdit *>("fileNameEdit")) name->setText("Course C.json");
        static_cast<QDialog *>(chooser)->accept();
    });
    QTest::mouseClick(save.ui()->btnGet, Qt::LeftButton);
    QCOMPARE(title, QStringLiteral("Get File Name"));
    QCOMPARE(save.ui()->txtGridFileName->text(), QDir::toNativeSeparators(dir.filePath("Course C.json")));

    onNextModal<QFileDialog>([](QFileDialog *chooser) { chooser->reject(); });
    QTest::mouseClick(save.ui()->btnGet, Qt::LeftButton);
    QCOMPARE(save.fname(), QDir::toNativeSeparators(dir.filePath("Course C.json")));
    save.reject();
}

void TestGridSetup::closingOffersToSaveANewGrid()
{
    for (const auto answer : {QMessageBox::No, QMessageBox::Yes}) {
        MainWindowFixture f;
        VideoCapture *w = f.start();
        QVERIFY(w);
        GridSetupDialog *d = w->openGridSetup();
        QTest::mouseClick(d->ui()->btnCheck, Qt::LeftButton);
        QVERIFY(w->grid().isSetup && !w->grid().isSaved);
        SeenBox ask;
        answerNextBox(&ask, answer);
        bool saveOffered = false;
        if (answer == QMessageBox::Yes)
            onNextModal<SaveGridDialog>([&](SaveGridDialog *save) {
                saveOffered = true;
                save->reject();
            });
        QTest::mouseClick(d->ui()->btnExit, Qt::LeftButton);
        QCOMPARE(ask.title, QStringLiteral("Save Grid?"));
        QCOMPARE(ask.text, QStringLiteral("Do you want to save this grid setup?"));
        QCOMPARE(saveOffered, answer == QMessageBox::Yes);
        QVERIFY(!w->isInSetupMode());
        QVERIFY(w->grid().isSetup);
        QVERIFY(hands::mainEnabled(w));
    }
}

void TestGridSetup::closingWithoutGridRestoresTheSlot()
{
    MainWindowFixture f;
    VideoCapture *w = f.start();
    QVERIFY(w);
    GridSetupDialog *d = w->openGridSetup();
    place(w, d, kUL, {40, 40});
    type(d->ui()->txtSurveyRpX, "12");
    QVERIFY(!w->grid().isSetup);
    SeenBox info;
    answerNextBox(&info, QMessageBox::Ok);
    QTest::mouseClick(d->ui()->btnExit, Qt::LeftButton);
    QCOMPARE(info.title, QStringLiteral("Grid Not Setup"));
    QCOMPARE(info.text, QStringLiteral("The grid is not setup.  The grid prior to entering Setup will be restored."));
    QVERIFY(w->grid().isSetup && w->grid().isSaved && !w->isInSetupMode());
    QCOMPARE(screenOf(w, "screenUL"), kUL.screen);
    QCOMPARE(w->grid().gc.point("surveyRp")[0], 0.0);
    QVERIFY(hands::mainEnabled(w));
    QVERIFY(hands::border(w).contains("rgb(0, 255, 0)"));
}

void TestGridSetup::closingWhenTheSlotCannotBeRestored()
{
    MainWindowFixture f;
    VideoCapture *w = f.start();
    QVERIFY(w);
    GridSetupDialog *d = w->openGridSetup();
    place(w, d, kUL, {40, 40});
    QVERIFY(QFile::remove(configString(w->config(), "gridFileName1")));
    SeenBox info, offer;
    answerNextBox(&info, QMessageBox::Ok);
    QTimer::singleShot(300, [&] { answerNextBox(&offer, QMessageBox::No); });
    QTest::mouseClick(d->ui()->btnExit, Qt::LeftButton);
    QCOMPARE(info.title, QStringLiteral("Grid Not Setup"));
    QTRY_VERIFY(offer.seen);
    QCOMPARE(offer.title, QStringLiteral("Setup Grid?"));
    QVERIFY(!w->grid().isSetup);
    QVERIFY(!w->isInSetupMode());
    QVERIFY(!hands::mainEnabled(w));
    QVERIFY(hands::border(w).contains("red"));
    QVERIFY(hands::gridSlotsEnabled(w)); // another slot can still be chosen
}

void TestGridSetup::escapeKeepsTheDialogOpen()
{
    MainWindowFixture f;
    VideoCapture *w = f.start();
    QVERIFY(w);
    GridSetupDialog *d = w->openGridSetup();
    QVERIFY(QTest::qWaitForWindowExposed(d));
    QTest::keyClick(d, Qt::Key_Escape);
    QTest::keyClick(d->ui()->txtSurveyCkX, Qt::Key_Escape);
    QVERIFY(d->isVisible());
    QVERIFY(w->isInSetupMode());
    closeSetup(d);
    QVERIFY(!w->isInSetupMode());
}

void TestGridSetup::setupGridWaitsForTheDialog()
{
    MainWindowFixture f;
    VideoCapture *w = f.start();
    QVERIFY(w);
    QPointer<GridSetupDialog> seen;
    int dialogs = 0;
    QTimer::singleShot(200, [&] {
        seen = w->gridSetupDialog();
        // A second request while it is open brings the same dialog forward.
        hands::trigger(w, hands::SetupGrids);
        dialogs = w->findChildren<GridSetupDialog *>().size();
        if (seen) seen->close();
    });
    hands::press(w, hands::GridSetup); // returns once the dialog has closed
    QVERIFY(seen);
    QCOMPARE(dialogs, 1);
    QVERIFY(!w->isInSetupMode());
    QVERIFY(!w->gridSetupDialog());
    QTRY_VERIFY(seen.isNull());
}

QTEST_MAIN(TestGridSetup)
#include "test_grid_setup.moc"
