// The window never waits on another process: the start (encoder detection, the PVR writer), a camera
// restart, a PVR writer replaced in a new folder, a PVR replay of two minutes and the shutdown end
// workers, switch files and run FFmpeg on threads of their own while the GUI thread keeps ticking. A
// 10 ms timer's largest gap is the GUI thread's longest stall; it is printed, and it must stay far
// below the seconds that those waits take (the old code stalled for all of them).
#include "test_jump_cycle_rig.h"

#include "FFmpegManager.h"
#include "PipelineHost.h"
#include "WaitingSpinner.h"
#include "pipeline/ShmNames.h"
#include "workers/Annotate.h"
#include "workers/Writer.h"

#include <QStatusBar>

#include <unistd.h>

namespace {

// The largest gap between the ticks of a 10 ms timer on the GUI thread.
class StallMeter {
public:
    StallMeter()
    {
        m_timer.setInterval(10);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_largest = std::max(m_largest, m_clock.restart());
        });
        m_clock.start();
        m_timer.start();
    }
    qint64 largestGapMs() const { return m_largest; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_largest = 0;
};

// A stall the operator would notice (the live picture frozen, the main button dead) is a second or
// more; the waits these steps replaced took 2 to 10 s.
constexpr qint64 kNoticeableMs = 1000;
// The GUI thread's own work between two ticks (painting, building the window) stays under this.
constexpr qint64 kStallMs = 150;

} // namespace

class TestWindowNeverWaits : public QObject {
    Q_OBJECT
private slots:
    void initTestCase(); // the start, measured
    void restartCamera();
    void pvrWriterReplacedInANewFolder();
    void pvrReplayOfTwoMinutes();
    void captureWhileAPvrCutRuns();
    void shutdown(); // last: it quits the application

private:
    std::unique_ptr<MainWindowFixture> f = std::make_unique<MainWindowFixture>();
    VideoCapture *w = nullptr;
};

void TestWindowNeverWaits::initTestCase()
{
    // From the window's construction to its first paint, the pipeline built and PVR recording: the
    // first window of this process, so the encoder detection runs meanwhile too.
    StallMeter meter;
    QElapsedTimer work;
    work.start();
    w = rig::start(*f, [this](tolvane::ConfigRecord &c) {
        c["pvr"] = true;
        c["pvrDirectory"] = f->home.file("PVR").toStdString();
        c["captureDuration"] = 10.0;
    });
    QVERIFY(w);
    QVERIFY(w->pipeline());
    QTRY_VERIFY_WITH_TIMEOUT(w->pipeline()->hasPvrWriter() && w->pipeline()->encoderKnown(), 30000);
    qInfo("GUI thread's longest stall from the window's construction to PVR recording: %lld ms (the start took %lld ms)",
          meter.largestGapMs(), work.elapsed());
    // What remains is the GUI thread's own work (building the form, the first paint of the whole
    // window), not a wait: the encoder detection, the shared memory and the PVR writer's start run
    // on threads of their own.
    QVERIFY2(meter.largestGapMs() < kNoticeableMs, qPrintable(QString::number(meter.largestGapMs())));
    QTRY_VERIFY_WITH_TIMEOUT(w->pipeline()->framesShown() > 10, 20000);
    QVERIFY(rig::loadCourseGrid(*f, w));
}

void TestWindowNeverWaits::restartCamera()
{
    const long long oldPid = w->pipeline()->capturePid();
    StallMeter meter;
    QElapsedTimer work; // what a GUI thread doing the work itself would have stalled for
    work.start();
    w->restartCamera();
    QTRY_VERIFY_WITH_TIMEOUT(!w->pipelineHost()->restarting() && w->pipeline(), 30000);
    const qint64 workMs = work.elapsed();
    QTRY_VERIFY_WITH_TIMEOUT(w->pipeline()->framesShown() > 5, 30000);
    qInfo("GUI thread's longest stall during a camera restart: %lld ms (the restart's work took %lld ms)",
          meter.largestGapMs(), workMs);
    QVERIFY2(meter.largestGapMs() < kNoticeableMs, qPrintable(QString::number(meter.largestGapMs())));
    QVERIFY(w->pipeline()->capturePid() != oldPid);
    QCOMPARE(rig::caption(w), QStringLiteral("Skier Hits Ramp"));
}

void TestWindowNeverWaits::pvrWriterReplacedInANewFolder()
{
    QTRY_VERIFY_WITH_TIMEOUT(w->pipeline()->hasPvrWriter() && !w->pipelineHost()->pvrWriterStarting(), 30000);
    const QString oldFolder = QString::fromStdString(w->config()["pvrDirectory"]);
    const auto recordings = [](const QString &folder) {
        return QDir(folder).entryInfoList({"*.mp4"}, QDir::Files, QDir::Time);
    };
    QTRY_VERIFY_WITH_TIMEOUT(!recordings(oldFolder).isEmpty() && recordings(oldFolder).first().size() > 0, 20000);
    QTest::qWait(2000); // a little recording in the old folder
    const long long oldWriter = w->pipeline()->pvrWriterPid();
    const QString newFolder = f->home.file("PVR moved");

    // What the configuration dialog does when the folder changed with PVR on.
    w->setConfigValue("pvrDirectory", newFolder.toStdString());
    StallMeter meter;
    QElapsedTimer work;
    work.start();
    const int framesBefore = w->pipeline()->framesShown();
    w->startPVR();
    QVERIFY(w->pipelineHost()->pvrWriterStarting());
    QVERIFY(w->ui()->btnPVR->findChild<QtWaitingSpinner *>());
    // "PVR Replay" meanwhile is told to wait; the button and the cycle stay as they were.
    QTest::mouseClick(w->ui()->btnPVR, Qt::LeftButton);
    QCOMPARE(w->cycle().phase(), JumpCycle::Phase::Live);
    QCOMPARE(w->ui()->btnPVR->text(), QStringLiteral("PVR Replay"));
    QVERIFY2(w->statusBar()->currentMessage().contains("starting anew"), qPrintable(w->statusBar()->currentMessage()));
    QVERIFY(w->ui()->btnHitRamp->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!w->pipelineHost()->pvrWriterStarting(), 30000);
    const qint64 workMs = work.elapsed();
    qInfo("GUI thread's longest stall while the PVR writer was replaced: %lld ms (the old writer's end took %lld ms)",
          meter.largestGapMs(), workMs);
    QVERIFY2(meter.largestGapMs() < kStallMs, qPrintable(QString::number(meter.largestGapMs())));
    QVERIFY(w->pipeline()->framesShown() > framesBefore); // the live picture kept moving
    QVERIFY(!w->ui()->btnPVR->findChild<QtWaitingSpinner *>());

    // The new writer records into the new folder; the old one's file was finished and plays.
    QVERIFY(w->pipeline()->hasPvrWriter() && w->pipeline()->pvrWriterRunning());
    QVERIFY(w->pipeline()->pvrWriterPid() != oldWriter);
    QTRY_VERIFY_WITH_TIMEOUT(!recordings(newFolder).isEmpty() && recordings(newFolder).first().size() > 0, 20000);
    QVERIFY(rig::fileFrameIndices(recordings(oldFolder).first().absoluteFilePath()).size() > 15);
    QCOMPARE(w->ui()->btnPVR->text(), QStringLiteral("PVR Replay"));
}

void TestWindowNeverWaits::pvrReplayOfTwoMinutes()
{
    QTest::qWait(125000); // two minutes of recording and a little more
    StallMeter meter;
    QElapsedTimer work;
    work.start();
    QTest::mouseClick(w->ui()->btnPVR, Qt::LeftButton);
    QVERIFY(w->pipeline()->displayRunning()); // the live picture keeps moving while the cut runs
    QVERIFY(rig::waitForSelecting(w, 60000));
    qInfo("GUI thread's longest stall during a two-minute PVR replay: %lld ms (the switch, probe and cut took %lld ms)",
          meter.largestGapMs(), work.elapsed());
    QVERIFY2(meter.largestGapMs() < kNoticeableMs, qPrintable(QString::number(meter.largestGapMs())));
    QVERIFY(w->cycle().fromPVR());
    QVERIFY(rig::border(w).contains("#ff6600"));
    const int frames = w->cycle().capLength;
    QVERIFY2(frames >= 115 * 15 && frames <= 121 * 15, qPrintable(QString::number(frames)));
    QCOMPARE(rig::shownFrame(w), frames - 1); // a PVR replay opens on its newest frame
    QTest::mouseClick(w->ui()->btnPVR, Qt::LeftButton); // "Go To Live"
    QTRY_COMPARE(rig::caption(w), QStringLiteral("Skier Hits Ramp"));
}

void TestWindowNeverWaits::captureWhileAPvrCutRuns()
{
    // Too early for the PVR: the skier hits the ramp while the cut is still being made.
    QTest::mouseClick(w->ui()->btnPVR, Qt::LeftButton);
    QCOMPARE(w->cycle().phase(), JumpCycle::Phase::PvrCut);
    QVERIFY(w->ui()->btnHitRamp->isEnabled());
    rig::pressMainButton(w);
    QVERIFY(w->cycle().isCapturing());
    QVERIFY(rig::waitForSelecting(w));
    QVERIFY(!w->cycle().fromPVR()); // the jump's own clip, not the PVR's
    QVERIFY(rig::border(w).contains("blue"));
    const int frames = w->cycle().capLength;
    // The jump's own clip: its length of the camera's frames, however many a busy machine delivered.
    const QString unlike = rig::clipAgainstCamera(rig::heldFrameIndices(w), w->pipeline()->settings().capLength,
                                                  w->pipeline()->settings().frameRate);
    QVERIFY2(unlike.isEmpty(), qPrintable(unlike));
    QTest::qWait(3000); // the cut's late result changes nothing
    QCOMPARE(w->cycle().capLength, frames);
    QTest::mouseClick(w->ui()->btnReset, Qt::LeftButton);
    QTRY_COMPARE(rig::caption(w), QStringLiteral("Skier Hits Ramp"));
}

void TestWindowNeverWaits::shutdown()
{
    StallMeter meter;
    SeenBox confirm;
    answerNextBox(&confirm, QMessageBox::Yes);
    QElapsedTimer work;
    work.start();
    w->ui()->actionExit->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(w->pipelineHost()->shutdownComplete(), 40000);
    qInfo("GUI thread's longest stall during the shutdown: %lld ms (its five steps took %lld ms)", meter.largestGapMs(),
          work.elapsed());
    QVERIFY2(meter.largestGapMs() < kNoticeableMs, qPrintable(QString::number(meter.largestGapMs())));
    QVERIFY(w->close());
    f.reset();
    QVERIFY(tolvane::listBlocksOwnedBy(::getpid()).empty());
}

QTEST_MAIN(TestWindowNeverWaits)
#include "test_window_never_waits.moc"
