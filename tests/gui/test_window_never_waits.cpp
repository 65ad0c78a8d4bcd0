// The window never waits on another process: the start (encoder detection, the PVR writer), a camera
// restart, a PVR writer replaced in a new folder, a PVR replay of two minutes and the shutdown end
// workers, switch files and run FFmpeg on threads of their own. Each case holds the process it could
// wait on stopped (SIGSTOP) and shows that the GUI thread's event loop runs a posted call, a timer
// and the operator's clicks while that process stays stopped; the work then finishes once the process
// goes on. How long the GUI thread's longest stall is in each case is measured by bench_window_stalls.
#include "test_jump_cycle_rig.h"

#include "FFmpegManager.h"
#include "FrozenProcess.h"
#include "PipelineHost.h"
#include "WaitingSpinner.h"
#include "pipeline/ShmNames.h"
#include "workers/Annotate.h"
#include "workers/Writer.h"

#include <QStatusBar>

#include <atomic>
#include <memory>
#include <thread>

#include <unistd.h>

namespace {

// A child of this process running FFmpeg (the encoder detection's runs), or 0.
pid_t ffmpegChild()
{
    const QString self = QString::number(::getpid());
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const pid_t pid = entry.toInt(&numeric);
        if (!numeric) continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly)) continue;
        const QByteArray text = stat.readAll();
        const qsizetype open = text.indexOf('('), close = text.lastIndexOf(')');
        if (open < 0 || close < open) continue;
        const QList<QByteArray> rest = text.mid(close + 2).split(' ');
        if (rest.size() > 1 && rest[1] == self.toLatin1() && text.mid(open + 1, close - open - 1) == "ffmpeg") return pid;
    }
    return 0;
}

// Stops the first FFmpeg run of the encoder detection as soon as it appears and holds it stopped
// until the GUI thread has run a posted call (at most a minute); then lets it go on.
class DetectionHold {
public:
    DetectionHold() : m_thread([this] { run(); }) {}
    ~DetectionHold()
    {
        m_state->quit = true;
        m_thread.join();
    }
    bool finished() const { return m_state->finished; }
    bool detectionSeen() const { return m_state->seen; }
    bool guiRanWhileStopped() const { return m_state->ran && m_state->ranWhileStopped; }

private:
    struct State {
        std::atomic<bool> quit{false}, finished{false}, seen{false}, ran{false}, ranWhileStopped{false};
    };
    void run()
    {
        const std::shared_ptr<State> state = m_state;
        const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        pid_t pid = 0;
        while (!state->quit && std::chrono::steady_clock::now() < end && !(pid = ffmpegChild()))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (pid > 0 && ::kill(pid, SIGSTOP) == 0) {
            state->seen = frozen::waitStopped(pid);
            QMetaObject::invokeMethod(
                qApp,
                [state, pid] {
                    state->ranWhileStopped = frozen::isStopped(pid);
                    state->ran = true;
                },
                Qt::QueuedConnection);
            while (!state->quit && !state->ran && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            ::kill(pid, SIGCONT);
        }
        state->finished = true;
    }
    std::shared_ptr<State> m_state = std::make_shared<State>();
    std::thread m_thread;
};

// The two minutes of recording a PVR replay cuts, in the camera's frame numbers.
constexpr int64_t kTwoMinutesOfCamera = int64_t(120 * rig::kCameraFps);

} // namespace

class TestWindowNeverWaits : public QObject {
    Q_OBJECT
private slots:
    void initTestCase(); // the start
    void restartCamera();
    void pvrWriterReplacedInANewFolder();
    void pvrReplayOfTwoMinutes();
    void captureWhileAPvrCutRuns();
    void shutdown(); // last: it quits the application

private:
    std::unique_ptr<MainWindowFixture> f = std::make_unique<MainWindowFixture>();
    VideoCapture *w = nullptr;
    int64_t m_recordingFrom = -1; // the live camera frame when the new folder's recording was seen
};

void TestWindowNeverWaits::initTestCase()
{
    // From the window's construction to PVR recording: the first window of this process, so the
    // encoder detection runs meanwhile, and the PVR writer starts only once it has ended.
    DetectionHold hold;
    w = rig::start(*f, [this](tolvane::ConfigRecord &c) {
        c["pvr"] = true;
        c["pvrDirectory"] = f->home.file("PVR").toStdString();
        c["captureDuration"] = 10.0;
    });
    QVERIFY(w);
    QVERIFY(w->pipeline());
    QVERIFY(QTest::qWaitFor([&] { return hold.finished(); }, 90000));
    QVERIFY2(hold.detectionSeen(), "no run of the encoder detection was seen");
    QVERIFY2(hold.guiRanWhileStopped(), "the GUI thread waited on the encoder detection");
    QTRY_VERIFY_WITH_TIMEOUT(w->pipeline()->hasPvrWriter() && w->pipeline()->encoderKnown(), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(w->pipeline()->framesShown() > 10, 30000);
    QVERIFY(rig::loadCourseGrid(*f, w));
}

void TestWindowNeverWaits::restartCamera()
{
    QTRY_VERIFY_WITH_TIMEOUT(w->pipeline()->pvrWriterRunning(), 30000);
    const long long oldPid = w->pipeline()->capturePid();
    // The old build's writer is held: the restart's thread waits on it.
    frozen::Freeze writer(w->pipeline()->pvrWriterPid());
    QVERIFY(writer.stopped());
    w->restartCamera();
    QVERIFY2(writer.eventLoopRanWhileStopped([&] { return w->pipelineHost()->restarting(); }),
             "the GUI thread waited on the old build's workers");
    QTRY_VERIFY_WITH_TIMEOUT(!w->pipelineHost()->restarting() && w->pipeline(), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(w->pipeline()->framesShown() > 5, 30000);
    QVERIFY(w->pipeline()->capturePid() != oldPid);
    QCOMPARE(rig::caption(w), QStringLiteral("Skier Hits Ramp"));
}

void TestWindowNeverWaits::pvrWriterReplacedInANewFolder()
{
    QTRY_VERIFY_WITH_TIMEOUT(w->pipeline()->hasPvrWriter() && !w->pipelineHost()->pvrWriterStarting(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(w->pipeline()->pvrWriterRunning(), 30000);
    const QString oldFolder = QString::fromStdString(w->config()["pvrDirectory"]);
    const auto recordings = [](const QString &folder) {
        return QDir(folder).entryInfoList({"*.mp4"}, QDir::Files, QDir::Time);
    };
    QTRY_VERIFY_WITH_TIMEOUT(!recordings(oldFolder).isEmpty() && recordings(oldFolder).first().size() > 0, 30000);
    // A little recording in the old folder: two seconds of the camera's frames go by.
    const std::optional<int64_t> seen = rig::liveFrameIndex(w);
    QVERIFY(seen);
    QVERIFY(QTest::qWaitFor([&] { return rig::liveFrameIndex(w).value_or(0) >= *seen + int64_t(2 * rig::kCameraFps); },
                            60000));
    const int64_t liveBeforeSwitch = *rig::liveFrameIndex(w);
    const long long oldWriter = w->pipeline()->pvrWriterPid();
    const QString newFolder = f->home.file("PVR moved");

    // What the configuration dialog does when the folder changed with PVR on; the old writer, which
    // must finish its file first, is held meanwhile.
    w->setConfigValue("pvrDirectory", newFolder.toStdString());
    frozen::Freeze writer(oldWriter);
    QVERIFY(writer.stopped());
    const long long framesBefore = w->pipeline()->framesShown();
    w->startPVR();
    QVERIFY(w->pipelineHost()->pvrWriterStarting());
    QVERIFY(hands::button(w, hands::PVR)->findChild<QtWaitingSpinner *>());
    // "PVR Replay" meanwhile is told to wait; the button and the cycle stay as they were.
    hands::press(w, hands::PVR);
    QCOMPARE(w->cycle().phase(), JumpCycle::Phase::Live);
    QCOMPARE(hands::caption(w, hands::PVR), QStringLiteral("PVR Replay"));
    QVERIFY2(w->statusBar()->currentMessage().contains("starting anew"), qPrintable(w->statusBar()->currentMessage()));
    QVERIFY(hands::mainEnabled(w));
    QVERIFY2(frozen::isStopped(pid_t(oldWriter)), "the click was answered only after the old writer had gone");
    // The live picture moves on while the old writer is still held.
    QVERIFY2(QTest::qWaitFor([&] { return w->pipeline()->framesShown() > framesBefore + 2; }, 60000) &&
                 frozen::isStopped(pid_t(oldWriter)),
             "the live picture did not move while the old writer was held");
    QVERIFY2(writer.eventLoopRanWhileStopped([&] { return w->pipelineHost()->pvrWriterStarting(); }),
             "the GUI thread waited on the old writer");
    QTRY_VERIFY_WITH_TIMEOUT(!w->pipelineHost()->pvrWriterStarting(), 60000);
    QVERIFY(!hands::button(w, hands::PVR)->findChild<QtWaitingSpinner *>());

    // The new writer records into the new folder; the old one's file was finished and plays the
    // camera's frames, in its order, up to those live when the switch was asked for.
    QVERIFY(w->pipeline()->hasPvrWriter() && w->pipeline()->pvrWriterRunning());
    QVERIFY(w->pipeline()->pvrWriterPid() != oldWriter);
    QTRY_VERIFY_WITH_TIMEOUT(!recordings(newFolder).isEmpty() && recordings(newFolder).first().size() > 0, 30000);
    m_recordingFrom = rig::liveFrameIndex(w).value_or(-1);
    const std::vector<int64_t> old = rig::fileFrameIndices(recordings(oldFolder).first().absoluteFilePath());
    QVERIFY(!old.empty());
    const QString unlike = camframes::inCameraOrder(old);
    QVERIFY2(unlike.isEmpty(), qPrintable(unlike));
    // A second of the camera's frames may still have been on the way to the writer.
    QVERIFY2(old.back() >= liveBeforeSwitch - int64_t(rig::kCameraFps),
             qPrintable(QStringLiteral("the file ends at camera frame %1; %2 was live").arg(old.back()).arg(liveBeforeSwitch)));
    QCOMPARE(hands::caption(w, hands::PVR), QStringLiteral("PVR Replay"));
}

void TestWindowNeverWaits::pvrReplayOfTwoMinutes()
{
    // Two minutes of the camera's frames recorded in the new folder, and a little more.
    QVERIFY(m_recordingFrom >= 0);
    QVERIFY(QTest::qWaitFor(
        [&] { return rig::liveFrameIndex(w).value_or(0) >= m_recordingFrom + kTwoMinutesOfCamera + int64_t(5 * rig::kCameraFps); },
        300000));
    // The writer is held while the replay asks it to switch files.
    frozen::Freeze writer(w->pipeline()->pvrWriterPid());
    QVERIFY(writer.stopped());
    hands::press(w, hands::PVR);
    QCOMPARE(w->cycle().phase(), JumpCycle::Phase::PvrCut);
    QVERIFY(w->pipeline()->displayRunning()); // the live picture keeps moving while the cut runs
    QVERIFY2(writer.eventLoopRanWhileStopped([&] { return w->pipelineHost()->pvrJobRunning(); }),
             "the GUI thread waited on the writer's file switch");
    QVERIFY(rig::waitForSelecting(w, 120000));
    QVERIFY(w->cycle().fromPVR());
    QVERIFY(rig::border(w).contains("#ff6600"));
    const int frames = w->cycle().capLength;
    QCOMPARE(rig::shownFrame(w), frames - 1); // a PVR replay opens on its newest frame
    // The cut holds the last two minutes of the recording: the camera's frames in order, at most two
    // minutes (and its first key frame's lead) at the recording rate, and, however many frames a busy
    // machine delivered, at least two minutes of the camera's time less that lead.
    const std::vector<int64_t> cut = rig::fileFrameIndices(w->cycle().captureFileName);
    QVERIFY(!cut.empty());
    const double rate = w->pipeline()->settings().frameRate;
    const QString unlike = camframes::inCameraOrder(cut);
    QVERIFY2(unlike.isEmpty(), qPrintable(unlike));
    QVERIFY2(frames <= int(121 * rate), qPrintable(QString::number(frames)));
    const double span = double(cut.back() - cut.front()) / rig::kCameraFps;
    QVERIFY2(span >= 115.0, qPrintable(QStringLiteral("the cut spans %1 s of camera time").arg(span)));
    hands::press(w, hands::PVR); // "Go To Live"
    QTRY_COMPARE(rig::caption(w), QStringLiteral("Skier Hits Ramp"));
}

void TestWindowNeverWaits::captureWhileAPvrCutRuns()
{
    // Too early for the PVR: the skier hits the ramp while the cut is still being made.
    hands::press(w, hands::PVR);
    QCOMPARE(w->cycle().phase(), JumpCycle::Phase::PvrCut);
    QVERIFY(hands::mainEnabled(w));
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
    // The cut's late result, once it has come, changes nothing.
    QTRY_VERIFY_WITH_TIMEOUT(!w->pipelineHost()->pvrJobRunning(), 120000);
    QCoreApplication::processEvents();
    QCOMPARE(w->cycle().capLength, frames);
    QVERIFY(!w->cycle().fromPVR());
    hands::press(w, hands::Reset);
    QTRY_COMPARE(rig::caption(w), QStringLiteral("Skier Hits Ramp"));
}

void TestWindowNeverWaits::shutdown()
{
    QTRY_VERIFY_WITH_TIMEOUT(w->pipeline()->pvrWriterRunning(), 30000);
    // The writer is held: the shutdown's second step waits on it.
    frozen::Freeze writer(w->pipeline()->pvrWriterPid());
    QVERIFY(writer.stopped());
    SeenBox confirm;
    answerNextBox(&confirm, QMessageBox::Yes);
    hands::trigger(w, hands::Exit);
    QVERIFY(w->pipelineHost()->shuttingDown());
    QVERIFY2(writer.eventLoopRanWhileStopped([&] { return !w->pipelineHost()->shutdownComplete(); }),
             "the GUI thread waited on the shutdown's steps");
    QTRY_VERIFY_WITH_TIMEOUT(w->pipelineHost()->shutdownComplete(), 60000);
    QVERIFY(w->close());
    f.reset();
    QVERIFY(tolvane::listBlocksOwnedBy(::getpid()).empty());
}

QTEST_MAIN(TestWindowNeverWaits)
#include "test_window_never_waits.moc"
