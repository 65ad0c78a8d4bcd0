// The grid watch on a camera that sees waves, spray, a boat and skiers pass over its buoys: no
// warning while the camera stands still (40 s here; bench_grid_watch goes through ten minutes). Then
// the view moves 5 px up: the operator accepts the new position (Grids ▸ Accept Camera Position) and
// the watch is quiet on it; when the view goes back it warns again, and loading the grid anew clears it.
#include "test_grid_watch_rig.h"

#include "GridSetupDialog.h"
#include "ui_TolvaneGridSetup.h"

#include <QMenu>

using namespace tolvane;

class TestGridWatchQuiet : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void disturbancesRaiseNothing();
    void acceptingTheNewPositionClearsAndWatchesFromThere();
    void aGridSetAgainClearsTheWarning();

private:
    MainWindowFixture f;
    VideoCapture *w = nullptr;
    bool anyWarning = false;
};

void TestGridWatchQuiet::initTestCase()
{
    w = watchrig::start(f, QStringLiteral("demo://jump?fps=30&disturb=1&shift=0,-5&after=45&back=75"));
    QVERIFY(w);
    QVERIFY(w->gridWatch()->usableBuoys() >= 4);
    connect(w->gridWatch(), &GridWatchNotice::changed, this, [this] { anyWarning |= w->gridWatch()->warning(); });
}

void TestGridWatchQuiet::disturbancesRaiseNothing()
{
    // Until the view moves at 45 s, with a margin for the watch's own delay.
    QVERIFY(QTest::qWaitFor([this] { return watchrig::cameraSeconds(w).value_or(0) >= 44.0; }, 90000));
    rig::screenshot(w, QStringLiteral("grid_watch_disturbances"));
    QVERIFY(!anyWarning);
    QCOMPARE(watchrig::logCount(f, "Grid check"), 0);
}

void TestGridWatchQuiet::acceptingTheNewPositionClearsAndWatchesFromThere()
{
    QTRY_VERIFY_WITH_TIMEOUT(w->gridWatch()->warning(), 30000);
    QVERIFY(std::abs(w->gridWatch()->shift().y + 5.0) <= 0.5);
    // The action sits in the Grids menu.
    QVERIFY(w->ui()->menuGrids->actions().contains(w->gridWatch()->acceptAction()));
    w->gridWatch()->acceptAction()->trigger();
    QVERIFY(!w->gridWatch()->warning());
    QVERIFY(!w->gridWatch()->videoLine()->isVisible());
    QCOMPARE(watchrig::logCount(f, "Grid check: new camera position accepted, shift 5."), 1);
    anyWarning = false;
    // Quiet on the new position until the view goes back at 75 s.
    QVERIFY(QTest::qWaitFor([this] { return watchrig::cameraSeconds(w).value_or(0) >= 74.0; }, 60000));
    QVERIFY(!anyWarning);
}

void TestGridWatchQuiet::aGridSetAgainClearsTheWarning()
{
    // Against the accepted position, the view going back is a move the other way.
    QTRY_VERIFY_WITH_TIMEOUT(w->gridWatch()->warning(), 30000);
    QVERIFY(std::abs(w->gridWatch()->shift().y - 5.0) <= 0.5);
    // Opening the grid setup to look and leaving it sets no grid up: the warning stands.
    GridSetupDialog *d = w->openGridSetup();
    QVERIFY(d);
    QTest::mouseClick(d->ui()->btnExit, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!w->isInSetupMode(), 10000);
    QVERIFY(w->gridWatch()->warning());
    QCOMPARE(watchrig::logCount(f, "Grid check: grid set up again"), 0);
    const QString file = configString(w->config(), "gridFileName1");
    QVERIFY(w->getGridData(file, 1, false, false));
    QVERIFY(!w->gridWatch()->warning());
    QCOMPARE(watchrig::logCount(f, "Grid check: grid set up again"), 1);
    anyWarning = false;
    QTest::qWait(6000);
    QVERIFY(!anyWarning);
}

QTEST_MAIN(TestGridWatchQuiet)
#include "test_grid_watch_quiet.moc"
