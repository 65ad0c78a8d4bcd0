#pragma once
// Keeps the video pipeline for the main window: builds it from the configuration, rebuilds it on a
// camera restart (the old workers end on a thread of their own behind a spinner), prints what its
// processes report, tells the operator of a camera that never opened or a picture that stopped, and
// runs the five-step shutdown off the GUI thread. The window decides when; this class does the waiting.
//
// Threads: the GUI thread owns every member. The debug monitor ("tv-debug-mon", for the host's life)
// reads only m_debugQueue, under m_debugQueueMutex, and m_debugMonitorStop. The builder
// ("tv-pipe-build") makes a Pipeline from a copy of the settings and m_vidControlQueue while the GUI
// thread waits in a local event loop. A restart ("tv-cam-restart") and a PVR job ("tv-pvr-job") work
// on the build they hold and hand it back to the GUI thread by a queued call; m_restartThread and
// m_pvrJob are started and joined on the GUI thread only. The shutdown thread ("tv-shutdown") joins
// those two, runs the five steps and sets m_shutdownDone, which m_shutdownPoll reads.
#include "ConfigStore.h"
#include "PictureAdjustment.h"
#include "SiteSettings.h"

#include <QObject>
#include <QPointer>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class Pipeline;
class VideoView;
class QMessageBox;
class QTimer;
class QWidget;
class QtWaitingSpinner;
namespace tolvane {
class DebugQueue;
class IpcQueue;
class VideoControls;
} // namespace tolvane

class PipelineHost : public QObject {
    Q_OBJECT
public:
    // `config` and `site` are the window's and outlive this; `vidWindow` shows the live picture and
    // the restart spinner; message boxes are children of `window`.
    PipelineHost(const tolvane::ConfigRecord &config, const tolvane::SiteSettings &site, QString programFolder,
                 VideoView *vidWindow, QWidget *window);
    // Ends the debug monitor, waits for a restart or shutdown still under way (each bounded), then
    // ends the workers.
    ~PipelineHost() override;

    // A live picture that stops for this long is reported as a lost camera (once per loss).
    static constexpr int kLostVideoMs = 5000;
    // A camera that sends no first picture within this long is reported as not opened (once per
    // build): the RTSP open time-out of 10 s plus the read attempts.
    static constexpr int kCameraOpenMs = 15000;
    // A build whose frames show this long without a note of another size has the configured size.
    static constexpr int kFrameSizeSettleMs = 3000;

    Pipeline *pipeline() const { return m_pipeline.get(); }
    // For work that outlives a restart (the PVR cut holds the build it cuts from).
    std::shared_ptr<Pipeline> sharedPipeline() const { return m_pipeline; }
    // Where the pipeline is in its life: the one state of building, restarting, replacing the PVR
    // writer and shutting down. Its transitions are all in setPhase:
    //   NotBuilt, Running, Restarting -> Building (a build, a rebuild after a restart)
    //   Building -> BuildingThenRebuild (a build or restart asked for meanwhile: done once built)
    //   Building, BuildingThenRebuild -> BuildingThenShutdown (a close confirmed meanwhile)
    //   Building, BuildingThenRebuild -> Running, or NotBuilt when the build failed
    //   BuildingThenShutdown -> ShuttingDown (the shutdown's steps start once built)
    //   Running <-> ReplacingPvrWriter (the old writer ends and the encoder is awaited off the GUI thread)
    //   Running -> Restarting (the old build's workers end on a thread of their own)
    //   NotBuilt, Running, ReplacingPvrWriter, Restarting -> ShuttingDown
    // A restart asked for while a clip or a PVR job must finish first waits on one retry timer.
    enum class Phase {
        NotBuilt,
        Building,
        BuildingThenRebuild,
        BuildingThenShutdown,
        Running,
        ReplacingPvrWriter,
        Restarting,
        ShuttingDown,
    };
    Phase phase() const { return m_phase; }

    bool buildTried() const { return m_buildTried; }
    bool restarting() const { return m_phase == Phase::Restarting; }
    bool building() const;
    bool shuttingDown() const { return m_phase == Phase::ShuttingDown || m_phase == Phase::BuildingThenShutdown; }
    bool shutdownComplete() const { return m_shutdownDone.load(); }

    // Builds from the configuration as it stands; a failure is told to the operator once the event
    // loop runs, with Retry and Configurations. The shared memory and the capture worker are set up
    // on a thread of their own while the GUI thread goes on painting (input waits); returns built.
    void build();
    // Ends the old build's workers on a thread of their own and builds anew when they are gone.
    // While `mustWait` says so (a clip or a PVR cut under way) the restart is tried again shortly.
    void restartCamera();
    std::function<bool()> mustWait;
    // Told again when a clip is asked for after a failed build (and no restart is under way).
    void tellBuildFailure();

    // The PVR's slow steps (a replay's writer switch and cut, a writer ended and replaced) run one at
    // a time on a thread of their own: `work` there with the build it works on, then `done` on the GUI
    // thread (not when the program is closing meanwhile). False when one is still running.
    bool runPvrJob(std::function<void(Pipeline &)> work, std::function<void()> done);
    bool pvrJobRunning() const { return m_pvrJob.joinable(); }
    // Starts the PVR writer into `pvrDirectory` with files of `captureDuration` minutes, replacing a
    // running one: the old writer finishes its file and the encoder detection ends off the GUI thread,
    // then the new writer starts. False (nothing done) while another PVR job runs.
    bool startPvrWriter(const QString &pvrDirectory, double captureDuration);
    // A writer is being ended or waits for the encoder: there is none running meanwhile.
    bool pvrWriterStarting() const { return m_phase == Phase::ReplacingPvrWriter; }

    // The "Video Adjustments" panel, speaking to every build through the same queue.
    void adjustVideo(const QString &iconFile);
    tolvane::PictureAdjustment &adjustment() { return m_adjustment; }

    // The shutdown's five steps on a thread of their own, after a restart or PVR job still under way
    // has ended; `finished` runs on the GUI thread once they are done.
    void shutDown(std::function<void()> finished);
    // Stops the watch of the live picture (the program is closing).
    void stopWatching();
    // A camera message with the retry (`retryCaption`, which restarts the camera), "Configurations"
    // and Close; `icon` a QMessageBox::Icon.
    void offerCameraRetry(int icon, const QString &title, const QString &text, const QString &retryCaption);

signals:
    // A build is up: the window resumes what depends on its frame rate and display.
    void built();
    // A restart begins: the window stops what reads the old build.
    void restartStarting();
    // A PVR writer starts (or is replaced) off the GUI thread, and has started or given up.
    void pvrWriterStartBegun();
    void pvrWriterStartEnded();
    // The operator chose "Configurations" or "Close Program" in a camera message.
    void configurationsRequested();
    void closeRequested();
    // The camera's frames are not of the configured size: `text` says both sizes and the fix (once per
    // build). Empty: a build's first frames came at the configured size, so an earlier notice is void.
    void frameSizeNotice(const QString &text);
    // Frames came back by themselves after a loss was told: the lost-video question was withdrawn.
    void videoCameBack();

private:
    static bool allowed(Phase from, Phase to);
    void setPhase(Phase next);
    void finishRestart();
    void monitorDebug();
    void checkLiveVideo();
    void askLostVideo();
    // Closes the lost-video question without an answer (frames came back, a rebuild, the end).
    void withdrawLostVideo();
    // The camera's frames are not of the configured size (the capture worker brings them to it).
    void tellFrameSize(int cameraWidth, int cameraHeight);
    void showPipelineNotBuilt(const QString &reason);
    void showCameraNotOpened();
    QString cameraDescription() const;

    const tolvane::ConfigRecord &m_config;
    const tolvane::SiteSettings &m_site;
    const QString m_programFolder;
    VideoView *m_vidWindow;
    QWidget *m_window;

    std::shared_ptr<Pipeline> m_pipeline; // shared with a restart or PVR cut still under way
    std::unique_ptr<tolvane::IpcQueue> m_vidControlQueue; // kept across builds
    tolvane::PictureAdjustment m_adjustment;
    QPointer<tolvane::VideoControls> m_adjuster;
    bool m_buildTried = false;
    QString m_buildFailure; // why the last build failed

    Phase m_phase = Phase::NotBuilt;
    std::thread m_restartThread;
    std::thread m_pvrJob;
    QTimer *m_restartRetry = nullptr; // a restart that waits for a clip or PVR job: one retry at a time
    QPointer<QtWaitingSpinner> m_restartSpinner;

    QTimer *m_liveWatch = nullptr;
    qint64 m_liveSinceMs = 0;
    qint64 m_builtAtMs = 0;
    bool m_lostVideoShown = false;
    bool m_cameraNotOpenedShown = false;
    bool m_frameSizeTold = false;
    int m_buildNumber = 0; // counts the builds, so that a late check of an earlier one does nothing
    QPointer<QMessageBox> m_lostVideoBox; // open while a loss is told and not answered
    qint64 m_lostVideoAtMs = 0;

    std::thread m_debugMonitor;
    std::atomic<bool> m_debugMonitorStop{false};
    std::mutex m_debugQueueMutex;
    std::shared_ptr<tolvane::DebugQueue> m_debugQueue;

    void startShutdownThread();
    std::atomic<bool> m_shutdownDone{false};
    QTimer *m_shutdownPoll = nullptr;
    std::thread m_shutdownThread;
};
