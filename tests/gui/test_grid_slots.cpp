/*
 * GUI tests that drive grid slots through the main window the way an operator would: the Load Grid
 * dialog, clicks on slot buttons, and a damaged grid at start. Each test builds a fresh fixture
 * home, sometimes edits its configuration or grid files before start(), then checks the grid in
 * force, the window's readiness and border, the log, and the saved configuration. Answers to the
 * set-up offer are queued with answerNextBox before the action that raises it.
 */
#include "MainWindowFixture.h"
#include "operator_hands.h"
#include "ModalHelper.h"
#include "grid/GridFile.h"
#include "ui_TolvaneLayout.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QtTest>

using namespace tolvane;

// Grid slots as the operator uses them: the "Load Grid" dialog, slot buttons, and what the log and the
// configuration file keep of it.
class TestGridSlots : public QObject {
    Q_OBJECT
private slots:
    void loadDialogResolvesBareNameIntoChosenSlot();
    void failedLoadsOfferSetupAndKeepTheGridInForce();
    void switchingSlotsLogsAndMakesAReadyWindow();
    void anAbsurdGridAtStartIsNotReady();

private:
    // Copies the fixture's demo grid under a new name, shifting its first coefficient so a load
    // can be told apart; returns the full path written, or aborts the run if writing fails.
    static QString writeCourse(MainWindowFixture &f, const QString &name, const QString &description, double shift)
    {
        GridFile grid = *readGridFile(f.home.file("Grids/Demo Grid.json")).grid;
        grid.gridNum = 1; // what the file says of its slot does not matter
        grid.gridDescription = description;
        grid.gridFileName = f.home.file("Grids/" + name);
        grid.img2grd[0] += shift;
        QString error;
        if (!writeGridFile(grid, &error)) qFatal("%s", qPrintable(error));
        return grid.gridFileName;
    }
    // Opens the dialog, checks it, fills slot and name, and presses Ok; a failed QVERIFY here only
    // returns from this helper, so callers keep running.
    static void acceptLoadDialog(VideoCapture *w, int slot, const QString &typed)
    {
        w->loadGrid();
        QDialog *dialog = w->loadGridDialog();
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Load Grid"));
        dialog->findChild<QSpinBox *>("spinboxGridNum")->setValue(slot);
        dialog->findChild<QLineEdit *>("txtGridFileName")->setText(typed);
        dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    }
    static int count(const QByteArray &text, const char *what) { return text.count(what); }
};

// A bare name typed without folder or extension must land in the chosen slot, with the description
// and path saved to the configuration.
void TestGridSlots::loadDialogResolvesBareNameIntoChosenSlot()
{
    MainWindowFixture f;
    // Runs before the configuration is read and edited below, so readConfigFile has a file to
    // open.
    tolvane::getConfigData(f.context.paths, {});
    const QString course = writeCourse(f, "Course B.json", "Course B \u00e9", 1.0);
    ConfigRecord config;
    QVERIFY(readConfigFile(f.context.paths.configFile(), &config));
    // Raised to 3 so the slot 3 chosen below exists in the dialog.
    config["numGrids"] = 3;
    QVERIFY(saveConfig(config, f.context.paths.configFile()));

    VideoCapture *w = f.start();
    // The dialog is only created by the first loadGrid call.
    QCOMPARE(w->loadGridDialog(), nullptr);
    acceptLoadDialog(w, 3, "Course B");
    QVERIFY(!w->loadGridDialog()->isVisible());
    QCOMPARE(w->grid().description, QString::fromUtf8("Course B \xc3\xa9"));
    // 125.848 is the demo grid's first coefficient; writeCourse added 1.0, giving 126.848.
    QCOMPARE(w->grid().img2grd[0], 125.848 + 1.0);
    QCOMPARE(hands::gridSlot(w, 3)->text(), QString::fromUtf8("3:  Course B \xc3\xa9"));
    QVERIFY(hands::gridSlotPicked(w, 1)); // a load neither checks the slot nor changes gridCurrent
    ConfigRecord saved;
    QVERIFY(readConfigFile(f.context.paths.configFile(), &saved));
    QCOMPARE(QString::fromStdString(saved["gridFileName3"]), course);
    QCOMPARE(QString::fromStdString(saved["gridDescription3"]), QString::fromUtf8("Course B \xc3\xa9"));
    QCOMPARE(saved["gridCurrent"], 1);
    QVERIFY(TempHome::read(f.context.paths.configFile()).contains("Course B \\u00e9"));
    // Only the first successful load after start is logged as a set-up.
    QCOMPARE(count(f.logText(), "set up"), 1);
}

void TestGridSlots::failedLoadsOfferSetupAndKeepTheGridInForce()
{
    MainWindowFixture f;
    VideoCapture *w = f.start();
    const Img2Grd before = w->grid().img2grd;
    const QByteArray demo = TempHome::read(f.home.file("Grids/Demo Grid.json"));
    const QByteArray zeroCoefficients = "[0, 0, 0, 0, 0, 0, 0, 0]";
    // Each file fails differently: coordinates and coefficient out of range, all four corners on
    // one point with zero coefficients, no file at all, truncated JSON, and arrays of the wrong
    // length.
    const struct { const char *file; QByteArray bytes; } cases[] = {
        // Read whole, but no grid to measure with.
        {"absurd.json", QByteArray(demo).replace("[219, 123]", "[1e308, 123]").replace("125.848", "-1e308")},
        {"collapsed.json", QByteArray(demo)
                               .replace("[219, 123]", "[740, 803]").replace("[1248, 123]", "[740, 803]")
                               .replace("[50, 803]", "[740, 803]").replace("[1430, 803]", "[740, 803]")
                               .replace("[125.848, -0.1036, 0.0277, 3.25e-19, 0.000535, 21.463, 3.47e-18, -0.0445]",
                                        zeroCoefficients)},
        {"missing.json", {}},
        {"notjson.json", "{\"gridNum\": 1,"},
        {"shape.json", "{\"gridNum\": 1, \"gridDescription\": \"x\", \"gridFileName\": \"x\", "
                       "\"gridCoordinates\": {\"screenUL\": [1, 2, 3]}, \"img2grd\": [1, 2, 3, 4, 5, 6, 7]}"},
    };
    for (const auto &c : cases) {
        // Empty bytes mean nothing is written, so missing.json never exists on disk.
        if (!c.bytes.isEmpty()) TempHome::write(f.home.file(QString("Grids/") + c.file), c.bytes);
        SeenBox offer;
        // Declining the offer keeps the set-up from starting, so the checks see the state right
        // after the failure.
        answerNextBox(&offer, QMessageBox::No);
        acceptLoadDialog(w, 1, c.file);
        QVERIFY2(offer.seen, c.file);
        QCOMPARE(offer.title, QStringLiteral("Setup Grid?"));
        QCOMPARE(offer.text, QStringLiteral("Grid 1 file could not be loaded.\n\nDo you want to set up the grid?"));
        QVERIFY(!w->loadGridDialog()->isVisible());
        QVERIFY(!w->grid().isSetup);
        QVERIFY(hands::border(w).contains("border-color: red"));
        QVERIFY(!hands::mainEnabled(w) && !hands::isEnabled(w, hands::CaptureFrame));
        // The failed load must leave the earlier coefficients untouched, though the window is no
        // longer ready.
        QCOMPARE(w->grid().img2grd, before);
        QCOMPARE(hands::gridSlot(w, 1)->text(), QStringLiteral("1:  Not a Real Grid"));
    }
}

void TestGridSlots::switchingSlotsLogsAndMakesAReadyWindow()
{
    MainWindowFixture f;
    // Slot 3 is pre-filled in the configuration, so clicking it needs no dialog.
    tolvane::getConfigData(f.context.paths, {});
    const QString course = writeCourse(f, "South.json", "South", 2.0);
    ConfigRecord config;
    QVERIFY(readConfigFile(f.context.paths.configFile(), &config));
    config["numGrids"] = 3;
    config["gridFileName3"] = course.toStdString();
    config["gridDescription3"] = "South";
    QVERIFY(saveConfig(config, f.context.paths.configFile()));
    VideoCapture *w = f.start();
    // Mouse clicks need the window on screen; (10, 10) below lands inside the slot button.
    QVERIFY(QTest::qWaitForWindowExposed(w));

    // Slot 2 names no file: the switch fails and offers the set-up; gridCurrent follows the click.
    SeenBox offer;
    answerNextBox(&offer, QMessageBox::No);
    QTest::mouseClick(hands::gridSlot(w, 2), Qt::LeftButton, {}, QPoint(10, 10));
    QVERIFY(offer.seen);
    QVERIFY(!w->grid().isSetup && !hands::mainEnabled(w));
    // gridCurrent moves to 2 even though the load failed.
    QCOMPARE(w->config()["gridCurrent"], 2);

    // No answer is queued here: a usable grid must raise no box.
    QTest::mouseClick(hands::gridSlot(w, 3), Qt::LeftButton, {}, QPoint(10, 10));
    // Nothing was measured on screen, so nothing is measured again: the next jump is an ordinary one.
    QVERIFY(w->grid().isSetup && !w->cycle().gridSwitchedFlag());
    QCOMPARE(w->grid().img2grd[0], 125.848 + 2.0);
    QVERIFY(hands::mainEnabled(w)); // ready again after a usable grid
    QVERIFY(hands::border(w).contains("rgb(0, 255, 0)"));

    const QByteArray log = f.logText();
    QCOMPARE(count(log, "set up"), 1);
    // A failed switch is still logged, with the slot's description.
    QVERIFY(log.contains("Grid 2 switched\n    Description: Not a Real Grid\n"));
    QVERIFY(log.contains("Grid 3 switched\n    Description: South\n"));
    ConfigRecord saved;
    QVERIFY(readConfigFile(f.context.paths.configFile(), &saved));
    QCOMPARE(saved["gridCurrent"], 3);
}

void TestGridSlots::anAbsurdGridAtStartIsNotReady()
{
    MainWindowFixture f;
    tolvane::getConfigData(f.context.paths, {});
    const QString demo = f.home.file("Grids/Demo Grid.json");
    // Moving one corner inside the other three leaves a file that parses but cannot define a grid.
    TempHome::write(demo, TempHome::read(demo).replace("[1430, 803]", "[700, 300]")); // a corner inside the others
    SeenBox offer;
    // The box appears during start(), which may be slow, hence the long wait for both the answer
    // and the check below.
    answerNextBox(&offer, QMessageBox::No, 30000);
    VideoCapture *w = f.start();
    QTRY_VERIFY_WITH_TIMEOUT(offer.seen, 30000);
    QCOMPARE(offer.title, QStringLiteral("Setup Grid?"));
    QVERIFY(!w->grid().isSetup);
    QVERIFY(hands::border(w).contains("border-color: red"));
    QVERIFY(!hands::border(w).contains("rgb(0, 255, 0)"));
    QVERIFY(!hands::mainEnabled(w));
}

// QTEST_MAIN supplies main(); the moc include is needed because the Q_OBJECT class is declared in
// this source file.
QTEST_MAIN(TestGridSlots)
#include "test_grid_slots.moc"
