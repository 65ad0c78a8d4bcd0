// The main window's side of the video pipeline: building and restarting it, the statistics panel,
// the debug monitor, the adjustment panel, lost-camera detection, and the close and shutdown sequence.
#include "VideoCapture.h"

#include "AddressMask.h"
#include "Pipeline.h"
#include "ScoringLink.h"
#include "ShutdownDialog.h"
#include "ShutdownSignals.h"
#include "StorageWatch.h"
#include "VideoControls.h"
#include "WaitingSpinner.h"
#include "paths.h"
#include "pipeline/ClipQueue.h"
#include "pipeline/DebugQueue.h"
#include "pipeline/IpcQueue.h"
#include "pipeline/PipelineCapacities.h"
#include "pipeline/SharedFrameBuffer.h"
#include "ui_TolvaneLayout.h"
#include "workers/Annotate.h"
#include "workers/Writer.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDeadlineTimer>
#include <QDockWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

using namespace tolvane;
using namespace std::chrono_literals;

namespace {

void console(const char *line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

std::string executablePath()
{
#ifdef _WIN32
    return programFile(QStringLiteral("tolvane.exe")).toStdString();
#else
    return programFile(QStringLiteral("tolvane")).toStdString();
#endif
}

} // namespace

void VideoCapture::_buildPipeline()
{
    m_pipelineBuildTried = true;
    if (!m_vidControlQueue) m_vidControlQueue = std::make_unique<IpcQueue>(pipeline_capacity::videoControlQueue());
    try {
        m_pipeline = std::make_unique<Pipeline>(PipelineSettings::fromConfig(m_config, m_context.site),
                                                *m_vidControlQueue, executablePath(), m_programFolder,
                                                m_ui->vidWindow);
    } catch (const std::exception &e) {
        // Without shared memory there is no live picture; the operator can still open saved clips.
        std::fprintf(stderr, "Could not build the video pipeline: %s\n", e.what());
        m_pipeline.reset();
        // Told once the window is up, not from inside its construction.
        m_pipelineFailure = QString::fromLocal8Bit(e.what());
        QTimer::singleShot(0, this, [this] { showPipelineNotBuilt(m_pipelineFailure); });
        return;
    }
    {
        std::lock_guard lock(m_debugQueueMutex);
        m_debugQueue = m_pipeline->debugQueue;
    }
    m_liveSinceMs = QDeadlineTimer::current().deadline();
    m_builtAtMs = m_liveSinceMs;
    m_lostVideoShown = false;
    m_cameraNotOpenedShown = false;
    connect(m_pipeline->signal.get(), &Communicate::resumeDisplay, this,
            [this] { m_liveSinceMs = QDeadlineTimer::current().deadline(); });
    if (!_loupeTimer) {
        _loupeTimer = new QTimer(this);
        _loupeTimer->setTimerType(Qt::PreciseTimer);
    }
    _loupeTimer->setInterval(static_cast<int>(1000 / std::max(1.0, m_pipeline->settings.frameRate)));
    _loupeTimer->start(); // a restart stopped it
    // A picture open for marking (or measured and waiting to go live) is not painted over by the
    // new build's live picture.
    if (m_cycle.isMeasuring() || (m_cycle.isGoingLive() && !m_cycle.goingLiveFromLive())) pauseLiveDisplay();
    // The new capture process knows nothing of the scoring link yet: the pass text goes back on.
    if (m_scoringLink) m_scoringLink->pipelineRebuilt();
}

void VideoCapture::_startPVRWriter()
{
    if (m_pipeline)
        m_pipeline->_startPVRWriter(configString(m_config, "pvrDirectory"),
                                    configDouble(m_config, "captureDuration", 30.0));
}

void VideoCapture::restartCamera()
{
    if (m_restartThread.joinable() || m_shutdownPoll) return; // one restart at a time; none while closing
    if (m_cycle.isCapturing() || m_cycle.phase() == JumpCycle::Phase::PvrCut || m_pvrThread.joinable()) {
        // The jump's clip or the PVR cut is finished first (each bounded); then the camera restarts.
        QTimer::singleShot(200, this, &VideoCapture::restartCamera);
        return;
    }
    const std::string rule(60, '=');
    console(rule.c_str());
    console("RESTARTING CAMERA");
    console(rule.c_str());
    if (!m_pipeline) {
        // The last build failed (or never ran): build now with the configuration as it stands.
        console("[1] No pipeline running - building it");
        _buildPipeline();
        if (m_pipeline) console("  \u2713 Camera restarted successfully");
        return;
    }
    if (m_videoStreamInfo->isVisible()) {
        m_videoStreamInfoTimer->stop();
        m_videoStreamInfo->hide();
    }
    if (_loupeTimer) _loupeTimer->stop();
    // The old build's workers end on a thread of their own (up to their bounded waits); the window
    // and its spinner keep running, and the cycle waits for the new build.
    m_pipeline->display->stopDisplay();
    {
        std::lock_guard lock(m_debugQueueMutex);
        m_debugQueue.reset();
    }
    std::shared_ptr<Pipeline> old = std::move(m_pipeline);
    m_restartSpinner = new QtWaitingSpinner(m_ui->vidWindow, true, false);
    m_restartSpinner->start();
    m_restartThread = std::thread([this, old]() mutable {
        old->stopForRestart();
        // The old build is let go on the GUI thread, which its display and signals belong to.
        QMetaObject::invokeMethod(this, [this, old = std::move(old)]() mutable {
            old.reset();
            finishRestart();
        }, Qt::QueuedConnection);
    });
}

void VideoCapture::finishRestart()
{
    if (m_restartThread.joinable()) m_restartThread.join(); // it has posted this as its last act
    if (m_restartSpinner) {
        m_restartSpinner->stop();
        m_restartSpinner->deleteLater();
        m_restartSpinner = nullptr;
    }
    if (m_shutdownPoll) return; // closing meanwhile: nothing is rebuilt
    console("[5] Rebuilding pipeline...");
    _buildPipeline();
    if (m_pipeline) console("  \u2713 Camera restarted successfully");
}

void VideoCapture::buildVideoStreamInfo()
{
    m_videoStreamInfo = new QDockWidget(QStringLiteral("Video Stream Info"), this);
    m_videoStreamInfo->setObjectName(QStringLiteral("dockVideoStreamInfo"));
    m_videoStreamInfo->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    m_videoStatsLabel = new QLabel(QStringLiteral("Waiting for statistics..."), m_videoStreamInfo);
    m_videoStatsLabel->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    m_videoStatsLabel->setStyleSheet(QStringLiteral("font-size: 10pt; font-family: Consolas; padding: 8px;"));
    m_videoStatsLabel->setTextFormat(Qt::RichText);
    m_videoStreamInfo->setWidget(m_videoStatsLabel);
    addDockWidget(Qt::RightDockWidgetArea, m_videoStreamInfo);
    m_videoStreamInfo->setFloating(true);
    m_videoStreamInfo->hide();
    m_videoStreamInfoTimer = new QTimer(this);
    m_videoStreamInfoTimer->setInterval(5000);
    connect(m_videoStreamInfoTimer, &QTimer::timeout, this, &VideoCapture::updateVideoStats);
    connect(m_videoStreamInfo, &QDockWidget::visibilityChanged, this, &VideoCapture::onVideoDockVisibilityChanged);
}

void VideoCapture::showVideoStreamInfo()
{
    m_videoStreamInfo->show();
    m_videoStreamInfo->raise();
    updateVideoStats();
    m_videoStreamInfoTimer->start();
}

void VideoCapture::onVideoDockVisibilityChanged(bool visible)
{
    if (visible) m_videoStreamInfoTimer->start();
    else m_videoStreamInfoTimer->stop();
}

void VideoCapture::updateVideoStats()
{
    if (!m_pipeline) return;
    const auto message = m_pipeline->takeStatistics();
    if (!message) return;
    const auto stats = message->value("Frame Stats", nlohmann::ordered_json::object());
    const auto counter = [&](const char *key) {
        const auto it = stats.find(key);
        return it != stats.end() && it->is_number() ? QString::number(it->get<long long>()) : QStringLiteral("0");
    };
    const auto fps = message->find("Actual FPS");
    const QString actual = fps != message->end() ? QString::fromStdString(fps->is_string() ? fps->get<std::string>()
                                                                                           : fps->dump())
                                                 : QStringLiteral("0.00");
    const auto row = [](const char *label, const QString &value) {
        return QStringLiteral("<b>%1</b> %2<br>").arg(QLatin1String(label), value.toHtmlEscaped());
    };
    m_videoStatsLabel->setText(
        row("Resolution:", QStringLiteral("%1x%2").arg(configInt(m_config, "frameWidth", 0)).arg(configInt(m_config, "frameHeight", 0))) +
        row("Camera FPS:", actual) + row("Record FPS:", QString::number(configInt(m_config, "frameRate", 15))) +
        row("Duplicate Frames:", counter("duplicate_frames")) + row("Read Drops:", counter("read_drops")) +
        row("Writer Drops:", counter("writer_drops")) + row("Capture Drops:", counter("capture_drops")));
    m_videoStatsLabel->adjustSize();
    m_videoStreamInfo->adjustSize();
}

void VideoCapture::_monitorDebug()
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
            std::printf("%s\n", debugLine(*record).c_str());
            std::fflush(stdout);
        }
    }
}

void VideoCapture::adjustVideo()
{
    if (videoAdjuster) videoAdjuster->close();
    videoAdjuster = new VideoControls(m_vidControlQueue.get(), vidAdjust, m_iconFile, this);
    videoAdjuster->setAttribute(Qt::WA_DeleteOnClose);
    videoAdjuster->show();
}

void VideoCapture::checkLiveVideo()
{
    if (!m_pipeline || !m_pipeline->display->isRunning() || !isVisible()) return;
    if (QApplication::activeModalWidget()) return; // not over a question the operator is answering
    const qint64 now = QDeadlineTimer::current().deadline();
    if (m_pipeline->display->framesShown() == 0) {
        // A camera that never sent a picture has not been lost: it could not be opened. An RTSP
        // camera may take its whole open time-out and the read attempts, so this waits for them,
        // and it is told once per build.
        if (m_cameraNotOpenedShown || now - m_builtAtMs < kCameraOpenMs) return;
        m_cameraNotOpenedShown = true;
        showCameraNotOpened();
        return;
    }
    if (m_lostVideoShown) return;
    const qint64 since = std::max(m_liveSinceMs, m_pipeline->display->lastFrameMs());
    if (now - since < kLostVideoMs) return;
    m_lostVideoShown = true; // once per loss: a frame or a rebuild re-arms it
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Lost Video Connection!"),
                    QStringLiteral("The video connection was lost.\n\nReconnect the capture device, then click "
                                   "\"Reconnect\"."),
                    QMessageBox::NoButton, this);
    QPushButton *reconnect = box.addButton(QStringLiteral("Reconnect"), QMessageBox::AcceptRole);
    box.addButton(QStringLiteral("Close Program"), QMessageBox::RejectRole);
    box.exec();
    if (box.clickedButton() == reconnect) {
        if (m_pipeline) restartCamera();
    } else {
        runCloseHandling();
    }
}

void VideoCapture::showPipelineNotBuilt(const QString &reason)
{
    if (m_pipeline || m_shutdownPoll) return; // built meanwhile, or closing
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

void VideoCapture::offerCameraRetry(int icon, const QString &title, const QString &text, const QString &retryCaption)
{
    QMessageBox box(static_cast<QMessageBox::Icon>(icon), title, text, QMessageBox::NoButton, this);
    box.setTextFormat(Qt::PlainText); // the camera's address and the system's reason are shown as they are
    QPushButton *retry = box.addButton(retryCaption, QMessageBox::AcceptRole);
    QPushButton *configurations = box.addButton(QStringLiteral("Configurations"), QMessageBox::ActionRole);
    box.addButton(QMessageBox::Close);
    box.exec();
    if (box.clickedButton() == retry) restartCamera();
    else if (box.clickedButton() == configurations) emit configurationsRequested();
}

QString VideoCapture::cameraDescription() const
{
    if (!m_context.site.cameraOverride.isEmpty()) return maskedAddress(m_context.site.cameraOverride);
    if (configBool(m_config, "isUSB", true))
        return QStringLiteral("USB camera %1").arg(configInt(m_config, "usbCameraIndex", 0));
    return maskedAddress(configString(m_config, "cameraIP"));
}

void VideoCapture::showCameraNotOpened()
{
    offerCameraRetry(QMessageBox::Warning, QStringLiteral("Camera Not Opened"),
                     QStringLiteral("The camera could not be opened:\n%1\n\nNo picture arrived within %2 seconds. "
                                    "Check that the camera is connected and switched on and that its address is "
                                    "right, then click \"Reconnect\", or change the camera in \"Configurations\".")
                         .arg(cameraDescription(), QString::number(kCameraOpenMs / 1000)),
                     QStringLiteral("Reconnect"));
}

void VideoCapture::closeEvent(QCloseEvent *event)
{
    if (m_shutdownDone.load() && m_shutdownPoll) {
        event->accept(); // the sequence has finished: the application may close its windows and quit
        return;
    }
    event->ignore(); // the window stays until the shutdown sequence has finished
    if (m_shutdownPoll) return;
    runCloseHandling();
}

void VideoCapture::runCloseHandling()
{
    if (m_shutdownPoll) return; // already shutting down
    if (wscConnection) disconnect_from_wsc(); // before the question: No leaves the program disconnected
    const auto answer = QMessageBox::question(
        this, QStringLiteral("Confirm Exit"),
        QStringLiteral("Are you sure you want to exit Tolvane?\n\nThis will stop all recording."),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes) return;
    shutDown();
}

void VideoCapture::shutDown()
{
    if (m_shutdownPoll) return; // once
    if (wscConnection && m_scoringLink) m_scoringLink->disconnectQuietly(); // the scorer learns the link is gone
    // Nothing of the cycle may run after this: a delayed return to live would restart the display
    // over buffers the shutdown frees, and a late clip report would open a replay.
    stopCycleTimers();
    // A measured picture still on screen (PVR, opened file, or kept after "Select New Skier?") has
    // been sent out; its log entry is written now, as leaving it would.
    writeJumpDataToLog();
    if (m_videoStreamInfo->isVisible()) {
        m_videoStreamInfoTimer->stop();
        m_videoStreamInfo->hide();
    }
    m_lostVideoTimer->stop();
    if (m_storage) m_storage->stop(); // no PVR writer is started again while the pipeline ends
    // The shutdown thread frees the display buffer: the display lets go of it first.
    if (m_pipeline) m_pipeline->display->stopDisplay();
    hide();
    auto *dialog = new ShutdownDialog(m_iconFile, this);
    dialog->show();
    QCoreApplication::processEvents();
    m_shutdownDone.store(false);
    m_shutdownPoll = new QTimer(this);
    connect(m_shutdownPoll, &QTimer::timeout, this, [this, dialog] {
        QCoreApplication::processEvents();
        if (!m_shutdownDone.load()) return;
        m_shutdownPoll->stop();
        if (m_shutdownThread.joinable()) m_shutdownThread.join();
        dialog->close();
        ShutdownSignals::sequenceFinished();
        QCoreApplication::quit();
    });
    m_shutdownPoll->start(50);
    startShutdownThread();
}

void VideoCapture::startShutdownThread()
{
    // A restart or PVR cut still under way finishes first (each bounded); then the five steps. The
    // pipeline stays the window's: it is freed with the window, on the GUI thread.
    std::thread restart = std::move(m_restartThread);
    std::thread pvr = std::move(m_pvrThread);
    Pipeline *pipeline = m_pipeline.get();
    m_shutdownThread = std::thread([this, pipeline, restart = std::move(restart), pvr = std::move(pvr)]() mutable {
        if (restart.joinable()) restart.join();
        if (pvr.joinable()) pvr.join();
        runShutdownSequence(pipeline);
        m_shutdownDone.store(true);
    });
}
