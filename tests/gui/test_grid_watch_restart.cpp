// The grid watch across camera restarts: the buoys' references belong to the grid, not to a build of
// the pipeline. The demonstration camera's view moves 6 px right 12 s into each of its runs; a
// restart starts the camera's time again, so for its first 12 s the view is back where the grid was
// set. A warning that stood over a restart clears then, and comes again when the view moves, at the
// same frame size and at a new one.
#include "test_grid_watch_rig.h"

using namespace tolvane;

class TestGridWatchRestart : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void warningAcrossARestart_data();
    void warningAcrossARestart();

private:
    MainWindowFixture f;
    VideoCapture *w = nullptr;
    static constexpr double kShiftAfter = 12.0, kShiftX = 6.0;
};

void TestGridWatchRestart::initTestCase()
{
    w = watchrig::start(f, QStringLiteral("demo://jump?fps=30&shift=6,0&after=12"));
    QVERIFY(w);
    QCOMPARE(w->gridWatch()->usableBuoys(), 5);
    QTRY_VERIFY_WITH_TIMEOUT(w->gridWatch()->warning(), 60000);
    QCOMPARE(watchrig::logCount(f, "Grid check: warning raised"), 1);
}

void TestGridWatchRestart::warningAcrossARestart_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::newRow("same size") << 1280 << 720; // the configuration's own
    QTest::newRow("new size") << 1920 << 1080;
}

void TestGridWatchRestart::warningAcrossARestart()
{
    QFETCH(int, width);
    QFETCH(int, height);
    GridWatchNotice *watch = w->gridWatch();
    QTRY_VERIFY_WITH_TIMEOUT(watch->warning(), 60000);
    const int raised = watchrig::logCount(f, "Grid check: warning raised");
    const int back = watchrig::logCount(f, "Grid check: camera back on the grid");

    w->setConfigValue("frameWidth", width);
    w->setConfigValue("frameHeight", height);
    w->restartCamera();
    QTRY_VERIFY_WITH_TIMEOUT(!w->pipelineHost()->restarting() && w->pipeline(), 30000);
    QCOMPARE(rig::frameSize(w), QSize(width, height));

    // The new camera shows the course where the grid was set: the warning goes.
    QTRY_VERIFY_WITH_TIMEOUT(!watch->warning(), 30000);
    // The live picture read a little later bounds the moment from above.
    std::optional<double> cleared;
    QTRY_VERIFY_WITH_TIMEOUT((cleared = watchrig::cameraSeconds(w)).has_value(), 20000);
    qInfo("cleared by %.2f s of the new camera's time", *cleared);
    QVERIFY2(*cleared < kShiftAfter, qPrintable(QString::number(*cleared)));
    QCOMPARE(watchrig::logCount(f, "Grid check: camera back on the grid"), back + 1);
    QVERIFY(!watch->videoLine()->isVisible());

    // And comes back, once, when the view moves again.
    QTRY_VERIFY_WITH_TIMEOUT(watch->warning(), 60000);
    qInfo("estimated shift (%.3f, %.3f) px", watch->shift().x, watch->shift().y);
    QVERIFY(std::abs(watch->shift().x - kShiftX) <= 0.5);
    QVERIFY(std::abs(watch->shift().y) <= 0.5);
    QCOMPARE(watchrig::logCount(f, "Grid check: warning raised"), raised + 1);
}

QTEST_MAIN(TestGridWatchRestart)
#include "test_grid_watch_restart.moc"
