#include "PipelineHost.h"
#include "ConfigView.h"
#include "ConsoleLog.h"

#include "AddressMask.h"
#include "Pipeline.h"
#include "VideoControls.h"
#include "VideoView.h"
#include "WaitingSpinner.h"
#include "paths.h"
#include "pipeline/DebugQueue.h"
#include "platform/ThreadName.h"
#include "pipeline/IpcQueue.h"
#include "pipeline/PipelineCapacities.h"
#include "workers/Writer.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

using namespace tolvane;
using namespace std::chrono_literals;

namespace {

std::string executablePath()
{
#ifdef _WIN32
    return programFile(QStringLiteral("tolvane.exe")).toStdString();
#else
    return programFile(QStringLiteral("tolvane")).toStdString();
#endif
}

qint64 nowMs()
{
    return QDeadlineTimer::current().deadline();
}

} // namespace

PipelineHost::PipelineHost(const ConfigRecord &config, const SiteSettings &site, QString programFolder,
                           VideoView *vidWindow, QWidget *window)
    : QObject(window),
      m_config(config),
      m_site(site),
      m_programFolder(std::move(programFolder)),
      m_vidWindow(vidWindow),
      m_window(window),
      m_vidControlQueue(std::make_unique<IpcQueue>(pipeline_capacity::videoControlQueue()))
{
    // What the pipeline's processes report is printed for as long as the window lives.
    m_debugMonitor = std::thread([this] {
        setCurrentThreadName("tv-debug-mon");
        monitorDebug();
    });
    // A live picture that stops is reported to the operator (checked once a second).
    m_liveWatch = new QTimer(this);
    connect(m_liveWatch, &QTimer::timeout, this, &PipelineHost::checkLiveVideo);
    m_liveWatch->start(1000);
    m_restartRetry = new QTimer(this);
    m_restartRetry->setSingleShot(true);
    m_restartRetry->setInterval(200);
    connect(m_restartRetry, &QTimer::timeout, this, &PipelineHost::restartCamera);
}

PipelineHost::~PipelineHost()
{
    m_debugMonitorStop.store(true);
    if (m_debugMonitor.joinable()) m_debugMonitor.join();
    if (m_shutdownThread.joinable()) m_shutdownThread.join();
    // A restart still under way ends within its own bounded waits.
    if (m_restartThread.joinable()) m_restartThread.join();
    if (m_pvrJob.joinable()) m_pvrJob.join();
    m_pipeline.reset(); // ends the workers before the queues they share with it go
}

bool PipelineHost::allowed(Phase from, Phase to)
{
    switch (to) {
    case Phase::NotBuilt:
    case Phase::Running:
        return from == Phase::Building || from == Phase::BuildingThenRebuild ||
               (to == Phase::Running && from == Phase::ReplacingPvrWriter);
    case Phase::Building: return from == Phase::NotBuilt || from == Phase::Running || from == Phase::Restarting;
    case Phase::BuildingThenRebuild: return from == Phase::Building;
    case Phase::BuildingThenShutdown: return from == Phase::Building || from == Phase::BuildingThenRebuild;
    case Phase::ReplacingPvrWriter: return from == Phase::Running;
    case Phase::Restarting: return from == Phase::Running;
    case Phase::ShuttingDown:
        return from == Phase::BuildingThenShutdown || from == Phase::NotBuilt || from == Phase::Running ||
               from == Phase::ReplacingPvrWriter || from == Phase::Restarting;
    }
    return false;
}

void PipelineHost::setPhase(Phase next)
{
    if (!allowed(m_phase, next))
        log::error("pipeline", "Unexpected pipeline host change from phase " + std::to_string(int(m_phase)) + " to " +
                                   std::to_string(int(next)));
    m_phase = next;
}

bool PipelineHost::building() const
{
    return m_phase == Phase::Building || m_phase == Phase::BuildingThenRebuild || m_phase == Phase::BuildingThenShutdown;
}

void PipelineHost::build()
{
    if (shuttingDown()) return; // closing: nothing is started that the shutdown would not end
    if (building()) {
        // Asked again from inside the build's wait (a Retry, a confirmed camera change): one build at a
        // time, and the next one reads the configuration as it stands then.
        if (m_phase == Phase::Building) setPhase(Phase::BuildingThenRebuild);
        return;
    }
    m_buildTried = true;
    const PipelineSettings settings = PipelineSettings::fromConfig(m_config, m_site);
    std::shared_ptr<Pipeline> made;
    QString failure;
    setPhase(Phase::Building);
    {
        // Reserving a few hundred megabytes of shared memory takes a noticeable while: off the GUI thread.
        QEventLoop loop;
        std::thread builder([&] {
            setCurrentThreadName("tv-pipe-build");
            try {
                made = std::make_shared<Pipeline>(settings, *m_vidControlQueue, executablePath(), m_programFolder);
            } catch (const std::exception &e) {
                failure = QString::fromLocal8Bit(e.what());
            }
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        builder.join();
    }
    const Phase askedMeanwhile = m_phase;
    if (askedMeanwhile == Phase::BuildingThenShutdown) {
        // Closed meanwhile: what was started is ended by the shutdown's steps, and nothing else starts.
        m_pipeline = std::move(made);
        setPhase(Phase::ShuttingDown);
        startShutdownThread();
        return;
    }
    setPhase(made ? Phase::Running : Phase::NotBuilt);
    // The settings may have changed during the build: it is done again with them.
    if (askedMeanwhile == Phase::BuildingThenRebuild) QTimer::singleShot(0, this, &PipelineHost::restartCamera);
    if (!made) {
        // Without shared memory there is no live picture; the operator can still open saved clips.
        log::error("pipeline", "Could not build the video pipeline: " + failure);
        // Told once the window is up, not from inside its construction.
        m_buildFailure = failure;
        QTimer::singleShot(0, this, [this] { showPipelineNotBuilt(m_buildFailure); });
        return;
    }
    withdrawLostVideo(); // a question about the old build's picture
    m_pipeline = std::move(made);
    m_pipeline->startDisplay(m_vidWindow);
    {
        std::lock_guard lock(m_debugQueueMutex);
        m_debugQueue = m_pipeline->debugQueue();
    }
    m_liveSinceMs = nowMs();
    m_builtAtMs = m_liveSinceMs;
    m_lostVideoShown = false;
    m_cameraNotOpenedShown = false;
    m_frameSizeTold = false;
    const int number = ++m_buildNumber;
    // The capture worker notes frames of another size as it conforms the first of them, before they
    // are shown; a build that has shown frames for a while without that note has the configured size.
    m_pipeline->onFirstFrameShown(this, [this, number] {
        QTimer::singleShot(kFrameSizeSettleMs, this, [this, number] {
            if (number == m_buildNumber && m_pipeline && !m_frameSizeTold) emit frameSizeNotice(QString());
        });
    });
    m_pipeline->onDisplayResumed(this, [this] { m_liveSinceMs = nowMs(); });
    emit built();
    if (const PipelineSettings &s = m_pipeline->settings(); s.pvr) startPvrWriter(s.pvrDirectory, s.captureDuration);
}

bool PipelineHost::runPvrJob(std::function<void(Pipeline &)> work, std::function<void()> done)
{
    if (m_pvrJob.joinable() || !m_pipeline || shuttingDown()) return false;
    m_pvrJob = std::thread([this, build = m_pipeline, work = std::move(work), done = std::move(done)]() mutable {
        setCurrentThreadName("tv-pvr-job");
        work(*build);
        // The build is let go on the GUI thread, which its display and signals belong to.
        QMetaObject::invokeMethod(this, [this, build = std::move(build), done = std::move(done)]() mutable {
            if (m_pvrJob.joinable()) m_pvrJob.join(); // it has posted this as its last act
            build.reset();
            if (!shuttingDown()) done();
        }, Qt::QueuedConnection);
    });
    return true;
}

bool PipelineHost::startPvrWriter(const QString &pvrDirectory, double captureDuration)
{
    Pipeline *p = m_pipeline.get();
    // Closing: the shutdown's steps end the writer there is, and no other is started.
    if (!p || pvrJobRunning() || shuttingDown()) return false;
    std::shared_ptr<Writer> old = p->takePvrWriter();
    const bool oldRuns = old && old->process.is_alive();
    if (!oldRuns && p->encoderKnown()) {
        p->_startPVRWriter(pvrDirectory, captureDuration); // a process start: nothing to wait for
        return true;
    }
    setPhase(Phase::ReplacingPvrWriter);
    emit pvrWriterStartBegun();
    runPvrJob(
        [old](Pipeline &build) mutable {
            if (old) build.endPvrWriter(*old);
            old.reset();
            build.waitForEncoder();
        },
        [this, p, pvrDirectory, captureDuration] {
            if (m_phase == Phase::ReplacingPvrWriter) setPhase(Phase::Running);
            // Turned off meanwhile, the build has no PVR buffer and no writer is started.
            if (m_pipeline.get() == p) p->_startPVRWriter(pvrDirectory, captureDuration);
            emit pvrWriterStartEnded();
        });
    return true;
}

void PipelineHost::tellBuildFailure()
{
    if (!restarting() && !m_buildFailure.isEmpty()) showPipelineNotBuilt(m_buildFailure);
}

void PipelineHost::restartCamera()
{
    if (restarting() || shuttingDown()) return; // one restart at a time; none while closing
    if (building()) {
        if (m_phase == Phase::Building) setPhase(Phase::BuildingThenRebuild); // done once built
        return;
    }
    if (pvrJobRunning() || (mustWait && mustWait())) {
        // The jump's clip or the PVR job is finished first (each bounded); then the camera restarts.
        // One retry is pending at a time, however often the restart is asked for meanwhile.
        if (!m_restartRetry->isActive()) m_restartRetry->start();
        return;
    }
    const std::string rule(60, '=');
    log::info("pipeline", rule.c_str());
    log::info("pipeline", "RESTARTING CAMERA");
    log::info("pipeline", rule.c_str());
    if (!m_pipeline) {
        // The last build failed (or never ran): build now with the configuration as it stands.
        log::info("pipeline", "[1] No pipeline running - building it");
        build();
        if (m_pipeline) log::info("pipeline", "  \u2713 Camera restarted successfully");
        return;
    }
    emit restartStarting();
    // The old build's workers end on a thread of their own (up to their bounded waits); the window
    // and its spinner keep running, and the cycle waits for the new build.
    m_pipeline->stopDisplay();
    {
        std::lock_guard lock(m_debugQueueMutex);
        m_debugQueue.reset();
    }
    std::shared_ptr<Pipeline> old = std::move(m_pipeline);
    setPhase(Phase::Restarting);
    m_restartSpinner = new QtWaitingSpinner(m_vidWindow, true, false);
    m_restartSpinner->start();
    m_restartThread = std::thread([this, old]() mutable {
        setCurrentThreadName("tv-cam-restart");
        old->stopForRestart();
        // The old build is let go on the GUI thread, which its display and signals belong to.
        QMetaObject::invokeMethod(this, [this, old = std::move(old)]() mutable {
            old.reset();
            finishRestart();
        }, Qt::QueuedConnection);
    });
}

void PipelineHost::finishRestart()
{
    if (m_restartThread.joinable()) m_restartThread.join(); // it has posted this as its last act
    if (m_restartSpinner) {
        m_restartSpinner->stop();
        m_restartSpinner->deleteLater();
        m_restartSpinner = nullptr;
    }
    if (shuttingDown()) return; // closing meanwhile: nothing is rebuilt
    log::info("pipeline", "[5] Rebuilding pipeline...");
    build();
    if (m_pipeline) log::info("pipeline", "  \u2713 Camera restarted successfully");
}

void PipelineHost::monitorDebug()
{
    while (!m_debugMonitorStop.load()) {
        std::shared_ptr<DebugQueue> queue;
        {
            std::lock_guard lock(m_debugQueueMutex);
            queue = m_debugQueue;
        }
        if (!queue) {
            std::this_thread::sleep_for(100ms);
            continue;
        }
        if (const auto record = queue->get(1.0)) {
            log::info("workers", debugLine(*record));
            // The capture worker's note of frames of another size than the configured one.
            const auto width = record->find("Camera width"), height = record->find("Camera height");
            if (width != record->end() && height != record->end() && width->is_number_integer() &&
                height->is_number_integer()) {
                // Only for the build whose worker wrote it: an earlier build's note is stale.
                QMetaObject::invokeMethod(this, [this, queue, w = width->get<int>(), h = height->get<int>()] {
                    if (m_pipeline && m_pipeline->debugQueue() == queue) tellFrameSize(w, h);
                }, Qt::QueuedConnection);
            }
        }
    }
}

void PipelineHost::adjustVideo(const QString &iconFile)
{
    if (m_adjuster) m_adjuster->close();
    m_adjuster = new VideoControls(m_vidControlQueue.get(), m_adjustment, iconFile, m_window);
    m_adjuster->setAttribute(Qt::WA_DeleteOnClose);
    m_adjuster->show();
}

void PipelineHost::stopWatching()
{
    m_liveWatch->stop();
    withdrawLostVideo();
}

void PipelineHost::checkLiveVideo()
{
    if (m_lostVideoBox) {
        // A stalled camera or worker that sends frames again needs no answer: the question goes and
        // the window is live as before. While none come, Reconnect stays offered.
        if (m_pipeline && m_pipeline->lastFrameMs() > m_lostVideoAtMs) {
            withdrawLostVideo();
            m_lostVideoShown = false;
            emit videoCameBack();
        }
        return;
    }
    if (!m_pipeline || !m_pipeline->displayRunning() || !m_window->isVisible()) return;
    if (QApplication::activeModalWidget()) return; // not over a question the operator is answering
    const qint64 now = nowMs();
    if (m_pipeline->framesShown() == 0) {
        // A camera that never sent a picture has not been lost: it could not be opened. An RTSP
        // camera may take its whole open time-out and the read attempts, so this waits for them,
        // and it is told once per build.
        if (m_cameraNotOpenedShown || now - m_builtAtMs < kCameraOpenMs) return;
        m_cameraNotOpenedShown = true;
        showCameraNotOpened();
        return;
    }
    if (m_lostVideoShown) return;
    const qint64 since = std::max(m_liveSinceMs, m_pipeline->lastFrameMs());
    if (now - since < kLostVideoMs) return;
    m_lostVideoShown = true; // once per loss: a frame or a rebuild re-arms it
    askLostVideo();
}

void PipelineHost::askLostVideo()
{
    // Opened without a loop of its own, so that this watch goes on and can withdraw it.
    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Lost Video Connection!"),
                                QStringLiteral("The video connection was lost.\n\nReconnect the capture device, "
                                               "then click \"Reconnect\"."),
                                QMessageBox::NoButton, m_window);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton *reconnect = box->addButton(QStringLiteral("Reconnect"), QMessageBox::AcceptRole);
    box->addButton(QStringLiteral("Close Program"), QMessageBox::RejectRole);
    connect(box, &QDialog::finished, this, [this, box, reconnect] {
        m_lostVideoBox = nullptr;
        if (box->clickedButton() == reconnect) {
            if (m_pipeline) restartCamera();
        } else {
            emit closeRequested();
        }
    });
    m_lostVideoBox = box;
    m_lostVideoAtMs = nowMs();
    box->open();
}

void PipelineHost::withdrawLostVideo()
{
    if (!m_lostVideoBox) return;
    QMessageBox *box = m_lostVideoBox;
    m_lostVideoBox = nullptr;
    box->disconnect(this); // not an answer
    box->done(QDialog::Rejected);
}

void PipelineHost::tellFrameSize(int cameraWidth, int cameraHeight)
{
    if (!m_pipeline || m_frameSizeTold) return; // once per build
    m_frameSizeTold = true;
    const int width = m_pipeline->settings().width, height = m_pipeline->settings().height;
    const bool usb = m_site.cameraOverride.isEmpty() && ConfigView(m_config).isUSB();
    const QString fix = usb ? QStringLiteral("choose a resolution the camera offers in File > Configurations")
                            : QStringLiteral("open File > Configurations and click OK to probe the camera for its size");
    emit frameSizeNotice(QStringLiteral("The camera sends %1x%2 frames, not the configured %3x%4: the picture is "
                                      "stretched. To fix it, %5.")
                           .arg(cameraWidth)
                           .arg(cameraHeight)
                           .arg(width)
                           .arg(height)
                           .arg(fix));
}

void PipelineHost::showPipelineNotBuilt(const QString &reason)
{
    if (m_pipeline || building() || shuttingDown()) return; // built meanwhile, being built, or closing
    if (QApplication::activeModalWidget()) {
        // Not over a dialog the operator is in (the configuration dialog itself, say): told after it.
        QTimer::singleShot(1000, this, [this, reason] { showPipelineNotBuilt(reason); });
        return;
    }
    offerCameraRetry(QMessageBox::Critical, QStringLiteral("Video Not Started"),
                     QStringLiteral("The live video could not be started:\n%1\n\nClose other programs that use "
                                    "much memory, or choose a smaller frame size in \"Configurations\", then click "
                                    "\"Retry\". Saved clips and frames can still be opened from the File menu.")
                         .arg(reason),
                     QStringLiteral("Retry"));
}

void PipelineHost::offerCameraRetry(int icon, const QString &title, const QString &text, const QString &retryCaption)
{
    QMessageBox box(static_cast<QMessageBox::Icon>(icon), title, text, QMessageBox::NoButton, m_window);
    box.setTextFormat(Qt::PlainText); // the camera's address and the system's reason are shown as they are
    QPushButton *retry = box.addButton(retryCaption, QMessageBox::AcceptRole);
    QPushButton *configurations = box.addButton(QStringLiteral("Configurations"), QMessageBox::ActionRole);
    box.addButton(QMessageBox::Close);
    box.exec();
    if (box.clickedButton() == retry) restartCamera();
    else if (box.clickedButton() == configurations) emit configurationsRequested();
}

QString PipelineHost::cameraDescription() const
{
    if (!m_site.cameraOverride.isEmpty()) return maskedAddress(m_site.cameraOverride);
    if (ConfigView(m_config).isUSB())
        return QStringLiteral("USB camera %1").arg(ConfigView(m_config).usbCameraIndex());
    return maskedAddress(ConfigView(m_config).cameraIP());
}

void PipelineHost::showCameraNotOpened()
{
    offerCameraRetry(QMessageBox::Warning, QStringLiteral("Camera Not Opened"),
                     QStringLiteral("The camera could not be opened:\n%1\n\nNo picture arrived within %2 seconds. "
                                    "Check that the camera is connected and switched on and that its address is "
                                    "right, then click \"Reconnect\", or change the camera in \"Configurations\".")
                         .arg(cameraDescription(), QString::number(kCameraOpenMs / 1000)),
                     QStringLiteral("Reconnect"));
}

void PipelineHost::shutDown(std::function<void()> finished)
{
    if (shuttingDown()) return; // once
    stopWatching();
    // The shutdown thread frees the display buffer: the display lets go of it first.
    if (m_pipeline) m_pipeline->stopDisplay();
    m_shutdownDone.store(false);
    m_shutdownPoll = new QTimer(this);
    connect(m_shutdownPoll, &QTimer::timeout, this, [this, finished = std::move(finished)] {
        if (!m_shutdownDone.load()) return;
        m_shutdownPoll->stop();
        if (m_shutdownThread.joinable()) m_shutdownThread.join();
        finished();
    });
    m_shutdownPoll->start(50);
    // A build under way finishes first (it starts the steps); so do a restart or PVR job (each bounded).
    if (building()) {
        setPhase(Phase::BuildingThenShutdown);
    } else {
        setPhase(Phase::ShuttingDown);
        startShutdownThread();
    }
}

void PipelineHost::startShutdownThread()
{
    if (m_shutdownThread.joinable()) return; // once
    // The pipeline stays this host's: it is freed with it, on the GUI thread.
    std::thread restart = std::move(m_restartThread);
    std::thread pvrJob = std::move(m_pvrJob);
    Pipeline *pipeline = m_pipeline.get();
    m_shutdownThread = std::thread([this, pipeline, restart = std::move(restart), pvrJob = std::move(pvrJob)]() mutable {
        setCurrentThreadName("tv-shutdown");
        if (restart.joinable()) restart.join();
        if (pvrJob.joinable()) pvrJob.join();
        runShutdownSequence(pipeline);
        m_shutdownDone.store(true);
    });
}
