// The jump cycle's rules without a window: what each phase shows, where frame selection opens, the
// measured jump as it is logged, and when the jump number advances.
#include "JumpCycle.h"

#include <QSignalSpy>
#include <QtTest>

using Phase = JumpCycle::Phase;

class TestJumpCycleController : public QObject {
    Q_OBJECT
private slots:
    void looksOfEachPhase();
    void startingFrame_data();
    void startingFrame();
    void measuredJumpIsLoggedOnceAndAsRecorded();
    void goingLiveAdvancesTheJumpOnlyForAFreshJump_data();
    void goingLiveAdvancesTheJumpOnlyForAFreshJump();
    void aCaptureSettlesAPendingReturnToLive_data();
    void aCaptureSettlesAPendingReturnToLive();
    void closingStopsEveryTimer();

private:
    static tolvane::JumpLogValues jump(const QString &name, const QString &meters)
    {
        return {name, 2, 1, meters, "148", 43.2, -1.35, 812, 604};
    }
};

void TestJumpCycleController::looksOfEachPhase()
{
    JumpCycle c;
    PhaseLook l = c.look(false);
    QCOMPARE(c.phase(), Phase::NotReady);
    QCOMPARE(l.caption, QStringLiteral("Skier Hits Ramp"));
    QVERIFY(!l.mainEnabled && l.border == VideoBorder::Red && !l.capFrame);

    c.enterLive();
    l = c.look(true);
    QVERIFY(l.mainEnabled && l.capFrame && l.passFall && !l.reset && !l.reselect);
    QVERIFY(l.border == VideoBorder::Green && l.look == MainButtonLook::Ready && l.pvrEnabled && !l.pvrGoToLive);

    c.startCapture(100.0);
    l = c.look(true);
    QVERIFY(c.isCapturing() && l.caption.isEmpty() && l.mainEnabled);
    QVERIFY(!l.capFrame && !l.passFall && !l.reset && !l.pvrEnabled); // no replay can take the clip away

    c.enterSelecting(Origin::Clip);
    l = c.look(true);
    QCOMPARE(l.caption, QStringLiteral("Select Frame\nand Mark Jump"));
    QVERIFY(!l.mainEnabled && l.border == VideoBorder::Blue && l.reset && l.passFall && l.leftRight && !l.upDown);
    QVERIFY(c.placesMarker() && c.isSelectFrame());
    QVERIFY(!c.look(false).mainEnabled); // without a grid, measuring waits for the setup

    c.markerPlaced();
    l = c.look(true);
    QCOMPARE(l.caption, QStringLiteral("Record Jump"));
    QVERIFY(l.mainEnabled && l.look == MainButtonLook::Record && l.reselect && l.upDown && !l.reset);

    c.recordMeasurement(jump("Ann", "45.3"));
    l = c.look(true);
    QVERIFY(c.isMeasured() && !c.placesMarker());
    QVERIFY(!l.reset && !l.pvrEnabled && !l.upDown && !l.leftRight); // a capture's picture goes live by itself

    c.beginGoLive(true, 60000);
    l = c.look(true);
    QVERIFY(c.isGoingLive() && !c.isMeasured() && !c.isMeasuring());
    QCOMPARE(l.caption, QStringLiteral("Record Jump")); // the measured picture stays meanwhile
    QVERIFY(!l.passFall && !l.reset && !l.reselect && l.slider == SliderState::Hidden);

    // A PVR picture: orange border, "Go To Live", and it stays measured until the operator leaves.
    c.finishGoLive(false);
    c.setOrigin(Origin::Pvr);
    c.enterSelecting(c.clipOrigin());
    QVERIFY(c.look(true).border == VideoBorder::Orange && c.look(true).pvrGoToLive);
    c.markerPlaced();
    c.recordMeasurement(jump("Ann", "45.3"));
    QVERIFY(c.keepsMeasuredPicture() && c.look(true).reset && c.look(true).pvrEnabled);

    // A still: "Mark Jump", no Reselect (there is no clip to select from).
    c.enterStillMarking(Origin::Still);
    l = c.look(true);
    QCOMPARE(l.caption, QStringLiteral("Mark Jump"));
    QVERIFY(l.mainEnabled && !l.reselect && l.reset && l.upDown && l.leftRight && c.frameOnly());
}

void TestJumpCycleController::startingFrame_data()
{
    QTest::addColumn<QString>("operatorDoes");
    QTest::addColumn<int>("expected");
    // A 5-second, 75-frame, 15-fps clip.
    QTest::newRow("press 2.0 s into the capture") << "press" << 30;
    QTest::newRow("Escape during the capture") << "escape" << 66;
    QTest::newRow("nothing") << "nothing" << 37;
    QTest::newRow("a PVR replay") << "pvr" << 74;
}

void TestJumpCycleController::startingFrame()
{
    QFETCH(QString, operatorDoes);
    QFETCH(int, expected);
    JumpCycle c;
    c.enterLive();
    c.startCapture(1000.0);
    if (operatorDoes == "press") c.markMoment(1002.0);
    if (operatorDoes == "escape") c.escapeDuringCapture();
    if (operatorDoes == "pvr") c.setOrigin(Origin::Pvr);
    c.enterSelecting(c.clipOrigin());
    QCOMPARE(c.startingFrame(75, 15.0, 5.0), expected);
    // The press and the Escape are used once: Reselect Frame opens the middle (or the PVR's end).
    QCOMPARE(c.startingFrame(75, 15.0, 5.0), operatorDoes == "pvr" ? 74 : 37);
}

void TestJumpCycleController::measuredJumpIsLoggedOnceAndAsRecorded()
{
    JumpCycle c;
    c.enterLive();
    c.enterStillMarking(Origin::OpenedFrame);
    c.markerPlaced();
    QVERIFY(!c.takeMeasurementToLog()); // nothing measured

    c.recordMeasurement(jump("Ann", "45.3"));
    // Another grid measures the same jump again: the skier stays, the figures change.
    c.setGridSwitched();
    c.recordMeasurement(jump("Bob, who arrived by pass data", "47.0"), true);
    QCOMPARE(c.measuredJump()->name, QStringLiteral("Ann"));
    QCOMPARE(c.measuredJump()->meters, QStringLiteral("47.0"));
    QVERIFY(c.takeMeasurementToLog());
    QVERIFY(!c.takeMeasurementToLog()); // once

    // Reselect Frame: the next record replaces the measurement; leaving without one still logs it,
    // since it has gone to the displays and the scorer.
    c.setGridSwitched(false);
    c.enterSelecting(Origin::Clip);
    c.markerPlaced();
    c.recordMeasurement(jump("Ann", "30.1"));
    c.reselect();
    QVERIFY(!c.isMeasured() && c.placesMarker());
    c.markerPlaced();
    c.recordMeasurement(jump("Ann", "31.4"));
    QCOMPARE(c.measuredJump()->meters, QStringLiteral("31.4"));
    c.reselect();
    QVERIFY(c.takeMeasurementToLog()); // left without a new record
    QCOMPARE(c.measuredJump()->meters, QStringLiteral("31.4"));

    // A fall over a measured picture: no distance is logged.
    c.markerPlaced();
    c.recordMeasurement(jump("Ann", "32.0"));
    c.dropMeasurement();
    QVERIFY(!c.takeMeasurementToLog());

    for (const char *meters : {"", "0.0"}) {
        c.markerPlaced();
        c.recordMeasurement(jump("Ann", meters));
        QVERIFY2(!c.takeMeasurementToLog(), meters);
    }
}

void TestJumpCycleController::goingLiveAdvancesTheJumpOnlyForAFreshJump_data()
{
    QTest::addColumn<Origin>("origin");
    QTest::addColumn<bool>("wsc");
    QTest::addColumn<bool>("gridSwitched");
    QTest::addColumn<bool>("advances");
    QTest::newRow("a captured jump") << Origin::Clip << false << false << true;
    QTest::newRow("a still") << Origin::Still << false << false << true;
    QTest::newRow("scoring link connected") << Origin::Clip << true << false << false;
    QTest::newRow("grid switched over the picture") << Origin::Clip << false << true << false;
    QTest::newRow("an opened frame") << Origin::OpenedFrame << false << false << false;
    QTest::newRow("an opened clip") << Origin::OpenedClip << false << false << false;
}

void TestJumpCycleController::goingLiveAdvancesTheJumpOnlyForAFreshJump()
{
    QFETCH(Origin, origin);
    QFETCH(bool, wsc);
    QFETCH(bool, gridSwitched);
    QFETCH(bool, advances);
    JumpCycle c;
    c.enterLive();
    if (origin == Origin::Still || origin == Origin::OpenedFrame) c.enterStillMarking(origin);
    else c.enterSelecting(origin);
    c.markerPlaced();
    c.recordMeasurement(jump("Ann", "45.3"));
    c.setGridSwitched(gridSwitched);
    c.beginGoLive(false, 0);
    QCOMPARE(c.finishGoLive(wsc), advances);
    QCOMPARE(c.phase(), Phase::Live);
    QVERIFY(!c.gridSwitchedFlag() && !c.measuredJump() && c.origin() == Origin::Live);
}

void TestJumpCycleController::aCaptureSettlesAPendingReturnToLive_data()
{
    // Pass / Fall with the live picture on screen: plain live, or while a PVR cut is made (the cut is
    // given up; the next skier must not wait for the after-record delay).
    QTest::addColumn<bool>("duringPvrCut");
    QTest::newRow("live") << false;
    QTest::newRow("during a PVR cut") << true;
}

void TestJumpCycleController::aCaptureSettlesAPendingReturnToLive()
{
    QFETCH(bool, duringPvrCut);
    JumpCycle c;
    c.enterLive();
    if (duringPvrCut) c.startPvrCut();
    const int generation = c.clipGeneration();
    QSignalSpy due(&c, &JumpCycle::goLiveDue);
    c.beginGoLive(true, 200); // Pass / Fall
    QVERIFY(c.goingLiveFromLive());
    QCOMPARE(c.clipGeneration() != generation, duringPvrCut); // the cut's result is dropped
    QVERIFY(c.look(true).mainEnabled && c.look(true).caption == QStringLiteral("Skier Hits Ramp"));
    QVERIFY(c.settlePendingGoLive());
    c.finishGoLive(false);
    c.startCapture(10.0);
    QTest::qWait(400);
    QCOMPARE(due.count(), 0); // the settled return to live never fires over the capture
    QVERIFY(c.isCapturing());
}

void TestJumpCycleController::closingStopsEveryTimer()
{
    JumpCycle c;
    c.enterLive();
    c.enterStillMarking(Origin::Still);
    c.markerPlaced();
    c.recordMeasurement(jump("Ann", "45.3"));
    QSignalSpy due(&c, &JumpCycle::goLiveDue);
    const int generation = c.clipGeneration();
    c.beginGoLive(true, 100);
    c.stop();
    QTest::qWait(300);
    QCOMPARE(due.count(), 0);
    QVERIFY(c.clipGeneration() != generation); // late clip reports are dropped
}

QTEST_MAIN(TestJumpCycleController)
#include "test_jump_cycle_controller.moc"
