// The main window's side of the video pipeline: building and restarting it, the statistics panel,
// the debug monitor, the adjustment panel, lost-camera detection, and the close and shutdown sequence.
#include "VideoCapture.h"

#include "Pipeline.h"
#include "ShutdownDialog.h"
#include "VideoControls.h"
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

// One debug record as one console line: "key: value, key: value".
std::string debugLine(const nlohmann::ordered_json &record)
{
    std::string line;
    for (const auto &[key, value] : record.items()) {
        if (!line.empty()) line += ", ";
        line += key + ": " + (value.is_string() ? value.get<std::string>() : value.dump());
    }
    return line;
}

} // namespace

void VideoCapture::_buildPipeline()
{
    if (!m_vidControlQueue) m_vidControlQueue = std::make_unique<IpcQueue>(pipeline_capacity::videoControlQueue());
    try {
        m_pipeline = std::make_unique<Pipeline>(PipelineSettings::fromConfig(m_config, m_context.site),
                                                *m_vidControlQueue, executablePath(), m_programFolder,
                                                m_ui->vidWindow);
    } catch (const std::exception &e) {
        // Without shared memory there is no live picture; the operator can still open saved clips.
        std::fprintf(stderr, "Could not build the video pipeline: %s\n", e.what());
        m_pipeline.reset();
        return;
    }
    {
        std::lock_guard lock(m_debugQueueMutex);
        m_debugQueue = m_pipeline->debugQueue;
    }
    m_liveSinceMs = QDeadlineTimer::current().deadline();
    m_lostVideoShown = false;
    connect(m_pipeline->signal.get(), &Communicate::resumeDisplay, this,
            [this] { m_liveSinceMs = QDeadlineTimer::current().deadline(); });
    if (!_loupeTimer) {
        _loupeTimer = new QTimer(this);
        _loupeTimer->setTimerType(Qt::PreciseTimer);
    }
    _loupeTimer->setInterval(static_cast<int>(1000 / std::max(1.0, m_pipeline->settings.frameRate)));
    _loupeTimer->start(); // a restart stopped it
}

void VideoCapture::_startPVRWriter()
{
    if (m_pipeline) m_pipeline->_startPVRWriter();
}

void VideoCapture::restartCamera()
{
    const std::string rule(60, '=');
    console(rule.c_str());
    console("RESTARTING CAMERA");
    console(rule.c_str());
    if (!m_pipeline) {
        console("  First initialization - skipping restart");
        return;
    }
    if (m_videoStreamInfo->isVisible()) {
        m_videoStreamInfoTimer->stop();
        m_videoStreamInfo->hide();
    }
    m_pipeline->display->stopDisplay();

    console("[1] Sending Restart capturing to Annotate and Writer...");
    const nlohmann::ordered_json restart = {{"reason", "Restart capturing"}};
    m_pipeline->eventAnnotateQueue->put_json_nowait(restart);
    if (m_pipeline->pvrWriter) m_pipeline->eventWriterQueue->put_json_nowait(restart);

    console("[2] Waiting for processes to exit...");
    endWorker(m_pipeline->annotate->process, 10s, 3s, 2s);
    console("    \u2713 Annotate stopped");
    if (m_pipeline->pvrWriter) {
        endWorker(m_pipeline->pvrWriter->process, 15s, 3s, 2s);
        console("    \u2713 PVR Writer stopped");
    }

    console("[3] Draining writerFileNameQueue...");
    while (m_pipeline->writerFileNameQueue->get_nowait()) {}
    m_pipeline->captureQueue->drain();

    console("[4] Cleaning up shared buffers...");
    m_pipeline->cleanupBuffers();
    if (_loupeTimer) _loupeTimer->stop();

    console("[5] Rebuilding pipeline...");
    m_pipeline.reset();
    _buildPipeline();
    console("  \u2713 Camera restarted successfully");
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
    const auto message = m_pipeline->statsQueue->get_json_nowait();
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
    if (!m_pipeline || !m_pipeline->display->isRunning() || m_lostVideoShown || !isVisible()) return;
    if (QApplication::activeModalWidget()) return; // not over a question the operator is answering
    const qint64 now = QDeadlineTimer::current().deadline();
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

    if (m_videoStreamInfo->isVisible()) {
        m_videoStreamInfoTimer->stop();
        m_videoStreamInfo->hide();
    }
    m_lostVideoTimer->stop();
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
        QCoreApplication::quit();
    });
    m_shutdownPoll->start(50);
    startShutdownThread();
}

void VideoCapture::startShutdownThread()
{
    Pipeline *p = m_pipeline.get();
    m_shutdownThread = std::thread([this, p] {
        const std::string rule(60, '=');
        std::printf("\n%s\nSTARTING SHUTDOWN SEQUENCE\n%s\n", rule.c_str(), rule.c_str());
        std::fflush(stdout);
        const nlohmann::ordered_json stop = {{"reason", "Stop capturing"}};

        console("\n[1/5] Stopping annotate...");
        if (p && p->eventAnnotateQueue) {
            p->eventAnnotateQueue->put_json_nowait(stop);
            std::this_thread::sleep_for(2000ms);
            console("    \u2713 Annotate stop signal sent");
        }

        console("\n[2/5] Stopping PVR writer...");
        if (p && p->eventWriterQueue) {
            p->eventWriterQueue->put_json_nowait(stop);
            console("    \u2713 Writer stop signal sent");
        }
        if (p && p->pvrWriter && p->pvrWriter->process.is_alive()) {
            if (!p->pvrWriter->process.join(15s)) {
                p->pvrWriter->process.terminate();
                if (!p->pvrWriter->process.join(3s)) {
                    p->pvrWriter->process.kill(); // a writer that survives termination must not outlive us
                    p->pvrWriter->process.join(2s);
                }
            }
            console("    \u2713 PVR writer stopped");
        }

        console("\n[3/5] Stopping annotate process...");
        if (p && p->annotate && p->annotate->process.is_alive()) {
            p->annotate->process.terminate();
            if (!p->annotate->process.join(5s)) {
                p->annotate->process.kill();
                p->annotate->process.join(2s);
            }
            console("    \u2713 Annotate terminated");
        }

        console("\n[4/5] Collecting final debug messages...");
        int collected = 0;
        if (p && p->debugQueue) {
            const auto end = std::chrono::steady_clock::now() + 2s;
            while (std::chrono::steady_clock::now() < end) {
                if (const auto record = p->debugQueue->get_nowait()) {
                    std::printf("    %s\n", debugLine(*record).c_str());
                    ++collected;
                }
                std::this_thread::sleep_for(10ms);
            }
        }
        std::printf("    Collected %d debug messages\n", collected);

        console("\n[5/5] Cleaning up shared memory...");
        if (p) p->cleanupBuffers();

        std::printf("\n%s\nSHUTDOWN COMPLETE\n%s\n\n", rule.c_str(), rule.c_str());
        std::fflush(stdout);
        m_shutdownDone.store(true);
    });
}
