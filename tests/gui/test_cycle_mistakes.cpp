// The jump cycle on the paths an operator takes by mistake or out of order, in the real window on
// the real pipeline: a button pressed during a capture, a grid switched at the wrong moment, a
// measurement corrected after it was recorded, pass data arriving over a measured picture, and the
// program closed on a jump. Each case once lost or corrupted a result, or left the window dead.
#include "SavedFileNames.h"
#include "LogBook.h"
#include "SkierBoxes.h"
#include "ScoringLink.h"
#include "pipeline/ShmNames.h"
#include "test_jump_cycle_rig.h"

#include <unistd.h>

using namespace tolvane;

class TestCycleMistakes : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void pvrReplayOrOpenDuringACaptureLeavesTheCycleWhole();
    void gridSwitchWhileLiveChangesNothingOfTheNextJump();
    void gridSwitchOverAMeasuredPictureMeasuresAgain();
    void reselectAfterARecordReplacesTheMeasurement();
    void openingAFileOverAMeasuredPictureLogsItAndMarksAnew();
    void captureDuringThePassFallDelayIsNotOverrun();
    void passDataOverAMeasuredPictureLogsTheSkierWhoJumped();
    void turningPvrOnRecordsIntoTheFolderConfiguredNow();
    void aJumpNumberStartedAgainKeepsTheEarlierJumpsFiles();
    void exitRightAfterARecordLogsTheJumpOnceAndFreesEverything();

private:
    void expectLive(int jump);
    QPoint landingPoint() const { return rig::landingPoint(w); }
    // The still of the live picture saved as a frame file, to be opened as the operator would.
    QString saveLiveStill(const QString &name);
    void openFrame(const QString &path);
    // Capture Frame, a click on the landing point and Record Jump.
    QString measureStill();
    // The daily log written since `start` (its length in bytes at the test's beginning): the same
    // landing point measures the same distance in every test of this window.
    QByteArray logSince(qsizetype start) const { return f->logText().mid(start); }

    static constexpr double kShiftedRamp = 3.0; // slot 2's ramp, metres along the course from slot 1's
    std::unique_ptr<MainWindowFixture> f = std::make_unique<MainWindowFixture>();
    VideoCapture *w = nullptr;
};

void TestCycleMistakes::initTestCase()
{
    w = rig::start(*f, [this](ConfigRecord &c) {
        c["numGrids"] = 2;
        c["pvr"] = true;
        c["pvrDirectory"] = f->home.file("PVR").toStdString();
        c["captureDuration"] = 2.0;
    });
    QVERIFY(w);
    QTRY_VERIFY_WITH_TIMEOUT(w->pipeline()->framesShown() > 10, 20000);
    QVERIFY(rig::loadCourseGrid(*f, w, 2, kShiftedRamp));
    QVERIFY(rig::loadCourseGrid(*f, w, 1));
    hands::gridSlot(w, 1)->setChecked(true);
    QVERIFY(w->grid().isSetup);
}

void TestCycleMistakes::init()
{
    if (!w) return;
    w->setConfigValue("afterRecordDelay", 0.5);
    w->setConfigValue("notifyExceed3", false);
    w->setConfigValue("saveFrames", false);
    w->setConfigValue("saveCaps", false);
    if (!hands::gridSlotPicked(w, 1)) hands::pickGridSlot(w, 1);
}

void TestCycleMistakes::expectLive(int jump)
{
    QTRY_VERIFY_WITH_TIMEOUT(!w->cycle().isGoingLive(), 8000);
    QCOMPARE(rig::caption(w), QStringLiteral("Skier Hits Ramp"));
    QVERIFY(hands::mainEnabled(w));
    QVERIFY(!w->cycle().isCapturing() && !w->cycle().isMeasuring() && !w->cycle().isMeasured());
    QVERIFY(w->pipeline()->displayRunning());
    QCOMPARE(hands::jumpNumber(w), jump);
}

QString TestCycleMistakes::saveLiveStill(const QString &name)
{
    const QString path = f->home.file("Saved Frames/" + name);
    QDir().mkpath(QFileInfo(path).path());
    hands::picture(w).save(path, "JPG", 90);
    return path;
}

void TestCycleMistakes::openFrame(const QString &path)
{
    QString title;
    rig::answerFileDialog(path, &title);
    hands::trigger(w, hands::OpenSavedFrame);
    QCOMPARE(title, QStringLiteral("Open Frame"));
    QCOMPARE(rig::caption(w), QStringLiteral("Mark Jump"));
}

QString TestCycleMistakes::measureStill()
{
    hands::press(w, hands::CaptureFrame);
    rig::clickAt(w, landingPoint());
    rig::pressMainButton(w);
    return hands::meters(w);
}

void TestCycleMistakes::pvrReplayOrOpenDuringACaptureLeavesTheCycleWhole()
{
    const int jump = hands::jumpNumber(w);
    QVERIFY(rig::captureJump(w));
    // Too late for the ramp, the operator turns to the PVR and to File > Open: both wait for the clip.
    QVERIFY(!hands::isEnabled(w, hands::PVR));
    w->chooseBtnPVR();
    hands::trigger(w, hands::OpenSavedVideo); // no file dialog may open over the capture
    QVERIFY(!QApplication::activeModalWidget());
    QVERIFY(w->cycle().isCapturing() && !w->cycle().fromPVR());
    QVERIFY(rig::waitForSelecting(w));
    QVERIFY(hands::isEnabled(w, hands::PVR));
    // The pointer waits where the operator looks for the landing: 12 right of and 125 below the left
    // arrow's place in the side panel, (302, 525) with the window's layout.
    QCOMPARE(QCursor::pos(w->screen()), QPoint(302, 525));

    rig::clickAt(w, landingPoint());
    rig::pressMainButton(w);
    QVERIFY(!hands::meters(w).isEmpty());
    expectLive(jump + 1);
    // The main button starts the next capture, and the key does too.
    rig::pressMainButton(w);
    QVERIFY(w->cycle().isCapturing());
    QVERIFY(rig::waitForSelecting(w));
    hands::press(w, hands::Reset);
    expectLive(jump + 2);
}

void TestCycleMistakes::gridSwitchWhileLiveChangesNothingOfTheNextJump()
{
    const qsizetype logStart = f->logText().size();
    w->setConfigValue("saveFrames", true);
    hands::typeSkier(w, QStringLiteral("Cal Lee"));
    const int jump = hands::jumpNumber(w);
    QVERIFY(hands::meters(w).isEmpty() || hands::meters(w) == "0.0" ||
            !w->cycle().isMeasured());
    hands::pickGridSlot(w, 2);
    hands::pickGridSlot(w, 1);
    QVERIFY(!w->cycle().gridSwitchedFlag()); // nothing was on screen to measure again

    const QString meters = measureStill();
    QVERIFY2(std::abs(meters.toDouble() - rig::knownDistance()) <= 0.1 + 1e-9, qPrintable(meters));
    expectLive(jump + 1);
    const QString frame = makeFileName(f->home.file("Saved Frames"), QDate::currentDate(), "Cal Lee",
                                       hands::roundNumber(w), jump, QString::fromLatin1(kFrameExtension));
    QVERIFY2(QFileInfo(frame).size() > 0, qPrintable(frame));
    QCOMPARE(logSince(logStart).count(QStringLiteral("%1m / ").arg(meters).toUtf8()), 1);

    // Pass / Fall after a switch made in the live state is logged and goes on as ever.
    hands::pickGridSlot(w, 2);
    hands::press(w, hands::PassFall);
    QVERIFY(logSince(logStart).contains(QStringLiteral("Cal Lee  J%1  R1 (pass/fall)").arg(jump + 1).toUtf8()));
    expectLive(jump + 2);
}

void TestCycleMistakes::gridSwitchOverAMeasuredPictureMeasuresAgain()
{
    const qsizetype logStart = f->logText().size();
    const int jump = hands::jumpNumber(w);
    openFrame(saveLiveStill("switch.jpg"));
    rig::clickAt(w, landingPoint());
    rig::pressMainButton(w);
    const QString slot1 = hands::meters(w);
    QVERIFY(!slot1.isEmpty());
    QVERIFY(!w->cycle().isGoingLive()); // an opened picture stays measured on screen

    hands::pickGridSlot(w, 2);
    const QString slot2 = hands::meters(w);
    QVERIFY2(std::abs(slot2.toDouble() - slot1.toDouble()) > 0.5, qPrintable(slot1 + " / " + slot2));
    QCOMPARE(rig::caption(w), QStringLiteral("Record Jump"));
    QVERIFY(w->cycle().gridSwitchedFlag());

    SeenBox offer;
    answerNextBox(&offer, QMessageBox::No, 5000);
    hands::press(w, hands::Reset);
    expectLive(jump); // an opened file never advances the jump
    const QByteArray log = logSince(logStart);
    QVERIFY(log.contains(QStringLiteral("%1m / ").arg(slot2).toUtf8()));
    QVERIFY(!log.contains(QStringLiteral("%1m / ").arg(slot1).toUtf8()));
    QVERIFY(!w->cycle().gridSwitchedFlag());
}

void TestCycleMistakes::reselectAfterARecordReplacesTheMeasurement()
{
    const qsizetype logStart = f->logText().size();
    w->setConfigValue("notifyExceed3", true);
    hands::setJump(w, 4);
    QVERIFY(rig::captureJump(w));
    QVERIFY(rig::waitForSelecting(w));
    const int landing = rig::landingFrameOf(rig::fileFrameIndices((w->finishClipFile(15000), w->cycle().captureFileName)));
    QVERIFY(rig::stepTo(w, landing));

    // A first point beside the landing, recorded; "Select New Skier?" No keeps the picture.
    SeenBox first;
    answerNextBox(&first, QMessageBox::No, 5000);
    rig::clickAt(w, landingPoint() + QPoint(60, 0));
    rig::pressMainButton(w);
    QCOMPARE(first.title, QStringLiteral("Select New Skier?"));
    const QString wrong = hands::meters(w);
    QCOMPARE(rig::caption(w), QStringLiteral("Record Jump"));

    // Reselect Frame, the right point, Record: the new distance replaces the old one.
    hands::press(w, hands::Reselect);
    QVERIFY(rig::waitForSelecting(w, 100));
    QVERIFY(hands::meters(w).isEmpty());
    rig::key(w, Qt::Key_Return); // nothing measured: Enter does not record the old figure again
    QVERIFY(rig::stepTo(w, landing));
    rig::clickAt(w, landingPoint());
    QCOMPARE(rig::caption(w), QStringLiteral("Record Jump"));
    QVERIFY(hands::mainEnabled(w));
    SeenBox second;
    answerNextBox(&second, QMessageBox::Yes, 5000);
    rig::pressMainButton(w);
    QCOMPARE(second.title, QStringLiteral("Select New Skier?"));
    const QString right = hands::meters(w);
    QVERIFY2(std::abs(right.toDouble() - rig::knownDistance()) <= 0.1 + 1e-9, qPrintable(right));
    QVERIFY(right != wrong);
    expectLive(5);
    const QByteArray log = logSince(logStart);
    QCOMPARE(log.count(QStringLiteral("%1m / ").arg(right).toUtf8()), 1);
    QVERIFY(!log.contains(QStringLiteral("%1m / ").arg(wrong).toUtf8()));
}

void TestCycleMistakes::openingAFileOverAMeasuredPictureLogsItAndMarksAnew()
{
    const qsizetype logStart = f->logText().size();
    const int jump = hands::jumpNumber(w);
    const QString path = saveLiveStill("first.jpg");
    openFrame(path);
    rig::clickAt(w, landingPoint());
    rig::pressMainButton(w);
    const QString meters = hands::meters(w);
    QVERIFY(w->cycle().isMeasured());

    SeenBox offer;
    answerNextBox(&offer, QMessageBox::No, 5000);
    openFrame(saveLiveStill("second.jpg"));
    QCOMPARE(offer.title, QStringLiteral("Save Frame?"));
    QCOMPARE(logSince(logStart).count(QStringLiteral("%1m / ").arg(meters).toUtf8()), 1); // left, so logged
    rig::clickAt(w, landingPoint() + QPoint(5, 0));
    QCOMPARE(rig::caption(w), QStringLiteral("Record Jump"));
    QVERIFY(w->jumpMarker()->isVisible());
    QVERIFY(hands::mainEnabled(w));
    rig::pressMainButton(w);
    QVERIFY(w->cycle().isMeasured());
    answerNextBox(&offer, QMessageBox::No, 5000);
    hands::press(w, hands::Reset);
    expectLive(jump);
}

void TestCycleMistakes::captureDuringThePassFallDelayIsNotOverrun()
{
    w->setConfigValue("afterRecordDelay", 3.0);
    const int jump = hands::jumpNumber(w);
    hands::press(w, hands::PassFall);
    QVERIFY(w->cycle().isGoingLive());
    QVERIFY(rig::captureJump(w));
    QCOMPARE(hands::jumpNumber(w), jump + 1); // the pass/fall's return to live is done now
    QTest::qWait(3500);                                // past the old delay: the capture is untouched
    QVERIFY(w->cycle().isCapturing() || rig::caption(w) == QStringLiteral("Select Frame\nand Mark Jump"));
    QVERIFY(!hands::isEnabled(w, hands::CaptureFrame));
    QVERIFY(rig::waitForSelecting(w));
    QCOMPARE(hands::jumpNumber(w), jump + 1);
    hands::press(w, hands::Reset);
    expectLive(jump + 2);
}

void TestCycleMistakes::passDataOverAMeasuredPictureLogsTheSkierWhoJumped()
{
    const qsizetype logStart = f->logText().size();
    hands::typeSkier(w, QStringLiteral("Ann Smith"));
    hands::setJump(w, 2);
    openFrame(saveLiveStill("pass.jpg"));
    rig::clickAt(w, landingPoint());
    rig::pressMainButton(w);
    const QString meters = hands::meters(w);
    QVERIFY(w->cycle().isMeasured() && !w->cycle().isGoingLive());

    // The scoring service sends the next skier while the measured picture is still on screen.
    w->scoringLink()->setWscConnection(true);
    SeenBox offer;
    answerNextBox(&offer, QMessageBox::No, 5000);
    w->updateSkierNames(QStringLiteral("Bob Jones"), true, QStringLiteral("pass_data"), 1, 3);
    w->scoringLink()->setWscConnection(false);
    w->skierBoxes()->setSkierBoxesLocked(false);
    QTRY_VERIFY(!w->cycle().isGoingLive());
    QCOMPARE(hands::skierName(w), QStringLiteral("Bob Jones"));
    const QByteArray log = logSince(logStart);
    const QByteArray entry = QStringLiteral("Ann Smith  J2  R1").toUtf8();
    QVERIFY2(log.contains(entry + "\n    " + meters.toUtf8() + "m / ") ||
                 log.contains(entry + "\r\n    " + meters.toUtf8() + "m / "),
             log.right(300).constData());
    QVERIFY(!log.contains("Bob Jones  J3"));
    QCOMPARE(w->logBook()->jumpHistory().back()[0], QStringLiteral("Ann Smith  "));
}

void TestCycleMistakes::turningPvrOnRecordsIntoTheFolderConfiguredNow()
{
    const QString moved = f->home.file("PVR elsewhere");
    QVERIFY(QDir().mkpath(moved));
    w->stopPVR();
    w->setConfigValue("pvrDirectory", moved.toStdString());
    w->startPVR();
    QTRY_VERIFY_WITH_TIMEOUT(!QDir(moved).entryList({"*.mp4"}, QDir::Files).isEmpty(), 15000);
}

void TestCycleMistakes::aJumpNumberStartedAgainKeepsTheEarlierJumpsFiles()
{
    // After a restart the jump number starts again at 1, so the skier's next jump takes the name of
    // one already saved; the operator answers the question with Return.
    w->setConfigValue("saveFrames", true);
    w->setConfigValue("saveCaps", true);
    w->updateSkierNames(QStringLiteral("Gus Holm"), true, QStringLiteral("enterSkierName"));
    hands::setRound(w, 1);
    hands::setJump(w, 1);
    const QDir frames(configString(w->config(), "saveDirectoryFrames"));
    const QDir caps(configString(w->config(), "saveDirectoryCaps"));
    const QString stem = QDate::currentDate().toString("yyyyMMdd") + "_GusHolmR1J1";
    const QStringList evidence = {frames.filePath(stem + ".jpg"), frames.filePath(stem + "_With_Markers.png"),
                                  caps.filePath(stem + ".mp4")};
    const qsizetype logStart = f->logText().size();

    const auto jumpAndRecord = [this] {
        if (!rig::captureJump(w) || !rig::waitForSelecting(w) || !w->finishClipFile(15000)) return false;
        rig::clickAt(w, landingPoint());
        rig::pressMainButton(w);
        return QTest::qWaitFor([this] { return w->cycle().phase() == JumpCycle::Phase::Live; }, 20000);
    };
    QVERIFY(jumpAndRecord());
    QList<QByteArray> first;
    for (const QString &file : evidence) {
        QVERIFY2(QFileInfo(file).size() > 0, qPrintable(file));
        first << TempHome::read(file);
    }

    hands::setJump(w, 1);
    QStringList asked;
    QTimer returnOnEveryBox; // Return on whatever box comes, as an operator in a hurry
    returnOnEveryBox.setInterval(50);
    connect(&returnOnEveryBox, &QTimer::timeout, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            asked << box->windowTitle();
            QTest::keyClick(box, Qt::Key_Return);
        }
    });
    returnOnEveryBox.start();
    QVERIFY(jumpAndRecord());
    returnOnEveryBox.stop();

    QCOMPARE(asked, QStringList({"File Already Exists", "File Already Exists"}));
    // The first jump's files are as they were; the second jump's lie beside them.
    for (int i = 0; i < evidence.size(); ++i) QVERIFY2(TempHome::read(evidence[i]) == first[i], qPrintable(evidence[i]));
    for (const QString &file : {frames.filePath(stem + "_2.jpg"), frames.filePath(stem + "_2_With_Markers.png"),
                                caps.filePath(stem + "_2.mp4")})
        QVERIFY2(QFileInfo(file).size() > 0, qPrintable(file));
    QCOMPARE(logSince(logStart).count("Gus Holm  J1  R1"), 2);
}

void TestCycleMistakes::exitRightAfterARecordLogsTheJumpOnceAndFreesEverything()
{
    const qsizetype logStart = f->logText().size();
    w->setConfigValue("afterRecordDelay", 5.0);
    const QString meters = measureStill();
    QVERIFY(w->cycle().isGoingLive());
    QTest::qWait(300);
    SeenBox confirm;
    answerNextBox(&confirm, QMessageBox::Yes);
    hands::trigger(w, hands::Exit);
    QCOMPARE(confirm.title, QStringLiteral("Confirm Exit"));
    QTRY_VERIFY_WITH_TIMEOUT(w->pipelineHost()->shutdownComplete(), 40000);
    QTest::qWait(5500); // past the after-record delay: nothing of the cycle may run now
    QVERIFY(!w->cycle().isGoingLive());
    QCOMPARE(logSince(logStart).count(QStringLiteral("%1m / ").arg(meters).toUtf8()), 1);
    QVERIFY(w->close());
    f.reset();
    w = nullptr;
    QVERIFY(tolvane::listBlocksOwnedBy(::getpid()).empty());
}

QTEST_MAIN(TestCycleMistakes)
#include "test_cycle_mistakes.moc"
