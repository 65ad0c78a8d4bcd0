#include "Pipeline.h"
#include "ConfigView.h"
#include "ConsoleLog.h"

#include "FFmpegManager.h"
#include "pipeline/ClipQueue.h"
#include "pipeline/DebugQueue.h"
#include "pipeline/IpcEvent.h"
#include "pipeline/IpcQueue.h"
#include "pipeline/PipelineCapacities.h"
#include "pipeline/SharedFrameBuffer.h"
#include "workers/Annotate.h"
#include "PipelineEvents.h"
#include "ShmReservation.h"
#include "workers/Writer.h"

#include <QFileInfo>

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <thread>

using namespace tolvane;
using namespace std::chrono_literals;

namespace {

constexpr double kWriterReadySeconds = 10.0;

} // namespace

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

PipelineSettings PipelineSettings::fromConfig(const ConfigRecord &config, const SiteSettings &site)
{
    PipelineSettings s;
    s.width = ConfigView(config).frameWidth();
    s.height = ConfigView(config).frameHeight();
    s.frameRate = ConfigView(config).frameRate();
    s.capLength = ConfigView(config).capLength();
    s.captureDuration = ConfigView(config).captureDuration();
    s.pvr = ConfigView(config).pvr();
    s.pvrDirectory = ConfigView(config).pvrDirectory();
    if (!site.cameraOverride.isEmpty())
        s.source = cameraSourceFromText(site.cameraOverride.toStdString());
    else if (ConfigView(config).isUSB())
        s.source = ConfigView(config).usbCameraIndex();
    else
        s.source = ConfigView(config).cameraIP().toStdString();
    return s;
}

Pipeline::Pipeline(const PipelineSettings &s, IpcQueue &vidControlQueue, const std::string &exe,
                   const QString &homePath)
    : settings(s), executable(exe), m_vidControlQueue(vidControlQueue)
{
    const FrameShape shape{s.height, s.width, 3};
    const double frameBytes = 3.0 * s.width * s.height;
    ReservationReport reserved;
    reserveShared("displayQueue", pipeline_capacity::kDisplayFrames, frameBytes, [&] {
        m_displayQueue = std::make_unique<SharedFrameBuffer>(pipeline_capacity::kDisplayFrames, shape, true);
    });
    reserved.add("displayQueue", pipeline_capacity::kDisplayFrames, frameBytes);
    // The PVR buffer only while PVR records (see setPvrRecording).
    if (s.pvr) {
        reservePvrBuffer();
        reserved.add("writerQueue", m_writerQueue->buffer_size(), frameBytes);
    }
    // Room for one whole clip and its end marker, never more than the clip queue's 120 frames:
    // the slots are reserved in shared memory up front.
    const int clipFrames = std::min(pipeline_capacity::kCaptureFrames,
                                    static_cast<int>(std::ceil(s.capLength * s.frameRate)) + 2);
    reserveShared("captureQueue", clipFrames, frameBytes,
                  [&] { m_captureQueue = std::make_unique<ClipQueue>(shape, clipFrames); });
    reserved.add("captureQueue", clipFrames, frameBytes);
    log::info("pipeline", reserved.line().c_str());
    m_eventAnnotateQueue = std::make_unique<IpcQueue>(pipeline_capacity::eventQueue());
    m_captureCompleteQueue = std::make_unique<IpcQueue>(pipeline_capacity::captureCompleteQueue());
    m_statsQueue = std::make_unique<IpcQueue>(pipeline_capacity::latestOnlyQueue());
    debugQueue = std::make_shared<DebugQueue>();
    ffmpeg_manager = std::make_unique<FFmpegManager>(homePath, debugQueue.get());
    annotate = std::make_unique<Annotate>(executable, s.source, *m_eventAnnotateQueue, *m_displayQueue, m_writerQueue.get(),
                                          m_vidControlQueue, *m_statsQueue, s.width, s.height, s.frameRate,
                                          s.capLength, *debugQueue, *m_captureQueue, s.pvr, *m_captureCompleteQueue);
    if (!annotate->started())
        throw std::runtime_error("the capture process could not be started (" + executable + ")");
    m_eventWriterQueue = std::make_unique<IpcQueue>(pipeline_capacity::eventQueue());
    m_writerFileNameQueue = std::make_unique<IpcQueue>(pipeline_capacity::latestOnlyQueue());
    m_writerReadyEvent = std::make_unique<IpcEvent>();
    // The PVR writer is started by the host once the encoder is known, the display by startDisplay.
}

void Pipeline::startDisplay(VideoView *vidWindow)
{
    signal = std::make_unique<Communicate>();
    display = std::make_unique<Display>(m_displayQueue.get(), vidWindow, signal.get());
    display->startDisplay();
}

Pipeline::~Pipeline()
{
    if (display) display->stopDisplay();
    // A pipeline torn down without the shutdown or restart sequence still ends its workers.
    if (annotate) endWorker(annotate->process, m_eventAnnotateQueue.get(), {events::kRestartCapturing, 3000ms, 1000ms, 2000ms});
    if (pvrWriter) endWorker(pvrWriter->process, m_eventWriterQueue.get(), {events::kRestartCapturing, 10000ms, 1000ms, 2000ms});
}

bool Pipeline::endWorker(WorkerProcess &process, IpcQueue *events, const WorkerEnding &how)
{
    if (!process.is_alive()) return true;
    if (how.reason && events) events->put_json_nowait(events::event(how.reason));
    return tolvane::endWorker(process, how.grace, how.afterTerminate, how.afterKill);
}

// ---- Jump clips ----

void Pipeline::startClip()
{
    m_captureQueue->drain();
    while (m_captureCompleteQueue->get_nowait()) {} // a "ready" nobody took belongs to an older clip
    m_eventAnnotateQueue->put_json_nowait(events::event(events::kStartJumpCapture));
}

bool Pipeline::takeClipReady()
{
    return m_captureCompleteQueue->get_json_nowait().has_value();
}

ClipEncoder::Settings Pipeline::clipEncoderSettings(const QString &path, bool whileCapturing) const
{
    ClipEncoder::Settings s;
    if (!ffmpeg_manager->encoderKnown()) log::info("pipeline", "Encoder detection still running: this clip is encoded with libx264");
    s.command = ffmpeg_manager->get_encoding_command(settings.width, settings.height, settings.frameRate);
    s.command << path;
    s.outputPath = path;
    s.clipQueue = m_captureQueue->get_info();
    s.keepFrames = whileCapturing;
    s.captureEnd = ClipEncoder::Clock::now() +
                   (whileCapturing ? std::chrono::milliseconds(static_cast<int>(settings.capLength * 1000)) : 0ms);
    s.debug = debugQueue;
    return s;
}

void Pipeline::postCaptureEvent(const nlohmann::ordered_json &message)
{
    m_eventAnnotateQueue->put_json_nowait(message);
}

// ---- PVR ----

void Pipeline::reservePvrBuffer()
{
    const int frames = pipeline_capacity::writerFrames(settings.frameRate);
    reserveShared("writerQueue", frames, 3.0 * settings.width * settings.height, [&] {
        m_writerQueue = std::make_unique<SharedFrameBuffer>(frames, FrameShape{settings.height, settings.width, 3}, false);
    });
}

bool Pipeline::setPvrRecording(bool on, std::string *error)
{
    if (!on) {
        m_eventAnnotateQueue->put_json_nowait(events::event(events::kPvrDisabled));
        // The writer finishes its file with what is buffered and ends; the buffer is let go at once
        // (the workers' mappings keep it readable until they have let go of it too).
        if (pvrWriter && pvrWriter->process.is_alive())
            m_eventWriterQueue->put_json_nowait(events::event(events::kStopCapturing));
        if (m_writerQueue) {
            m_writerQueue->cleanup();
            m_writerQueue.reset();
        }
        return true;
    }
    auto enabled = events::event(events::kPvrEnabled);
    if (!m_writerQueue) {
        try {
            reservePvrBuffer();
        } catch (const std::exception &e) {
            if (error) *error = e.what();
            return false;
        }
        log::info("pipeline", ("Shared memory reserved: writerQueue " + std::to_string(m_writerQueue->buffer_size()) + " x " +
                 megabytesText(3.0 * settings.width * settings.height))
                    .c_str());
        enabled[events::kPvrBufferKey] = m_writerQueue->get_info().to_json();
    }
    m_eventAnnotateQueue->put_json_nowait(enabled);
    return true;
}

std::unique_ptr<Writer> Pipeline::takePvrWriter()
{
    return std::move(pvrWriter);
}

void Pipeline::endPvrWriter(Writer &writer)
{
    // The same ending as everywhere; a writer that has ended already is simply let go.
    endWorker(writer.process, m_eventWriterQueue.get(), {events::kStopCapturing, 15s, 3s, 2s});
}

void Pipeline::_startPVRWriter(const QString &pvrDirectory, double captureDuration)
{
    if (pvrWriter) endPvrWriter(*pvrWriter); // only a caller that skipped takePvrWriter waits here
    pvrWriter.reset();
    if (!m_writerQueue) return; // PVR is off: nothing to record from
    // A stop meant for a writer that had already ended must not end the new one.
    while (m_eventWriterQueue->get_nowait()) {}
    pvrWriter = std::make_unique<Writer>(executable, *m_eventWriterQueue, *m_writerQueue, *m_writerFileNameQueue,
                                         *m_writerReadyEvent, settings.width, settings.height, settings.frameRate,
                                         captureDuration, pvrDirectory, *ffmpeg_manager, *debugQueue);
}

bool Pipeline::pvrWriterRecordsInto(const QString &pvrDirectory, double captureDuration)
{
    return pvrWriter && pvrWriter->process.is_alive() &&
           QString::fromStdString(pvrWriter->params().vidDir) == pvrDirectory &&
           pvrWriter->params().captureDuration == captureDuration;
}

std::optional<QString> Pipeline::closePvrFile(QString *why)
{
    // The name first: it belongs to the file that the switch closes.
    QString recording;
    if (const auto name = m_writerFileNameQueue->get_json_nowait(); name && name->is_string())
        recording = QString::fromStdString(name->get<std::string>());
    if (!pvrWriter || !pvrWriter->process.is_alive()) {
        *why = QStringLiteral("PVR writer not running");
        return std::nullopt;
    }
    m_writerReadyEvent->clear();
    m_eventWriterQueue->put_json_nowait(events::event(events::kStartNewWriter));
    if (!m_writerReadyEvent->wait(kWriterReadySeconds)) {
        *why = QStringLiteral("Timeout waiting for writer");
        return std::nullopt;
    }
    if (recording.isEmpty() || !QFileInfo::exists(recording)) {
        *why = QStringLiteral("No PVR file available");
        return std::nullopt;
    }
    return recording;
}

void Pipeline::startNewPvrFile()
{
    m_eventWriterQueue->put_json_nowait(events::event(events::kStartNewWriter));
}

// ---- Statistics ----

std::optional<nlohmann::ordered_json> Pipeline::takeStatistics()
{
    return m_statsQueue->get_json_nowait();
}

bool Pipeline::peekDisplayFrame(const std::function<void(const cv::Mat &)> &use)
{
    return m_displayQueue && m_displayQueue->peek_newest(use);
}

// ---- Ending ----

void Pipeline::stopForRestart()
{
    if (display) display->stopDisplay();
    log::info("pipeline", "[1] Sending Restart capturing to Annotate and Writer...");
    m_eventAnnotateQueue->put_json_nowait(events::event(events::kRestartCapturing));
    if (pvrWriter) m_eventWriterQueue->put_json_nowait(events::event(events::kRestartCapturing));

    log::info("pipeline", "[2] Waiting for processes to exit...");
    endWorker(annotate->process, nullptr, {nullptr, 10s, 3s, 2s});
    log::info("pipeline", "    \u2713 Annotate stopped");
    if (pvrWriter) {
        endWorker(pvrWriter->process, nullptr, {nullptr, 15s, 3s, 2s});
        log::info("pipeline", "    \u2713 PVR Writer stopped");
    }

    log::info("pipeline", "[3] Draining writerFileNameQueue...");
    while (m_writerFileNameQueue->get_nowait()) {}
    m_captureQueue->drain();

    log::info("pipeline", "[4] Cleaning up shared buffers...");
    cleanupBuffers();
}

void runShutdownSequence(Pipeline *p)
{
    const std::string rule(60, '=');
    log::info("pipeline", "\n" + rule + "\nSTARTING SHUTDOWN SEQUENCE\n" + rule);
    // A pipeline that was never built skips the parts of each step that need it.
    log::info("pipeline", "\n[1/5] Stopping annotate...");
    if (p) {
        p->m_eventAnnotateQueue->put_json_nowait(events::event(events::kStopCapturing));
        std::this_thread::sleep_for(2000ms);
        log::info("pipeline", "    \u2713 Annotate stop signal sent");
    }

    log::info("pipeline", "\n[2/5] Stopping PVR writer...");
    if (p) {
        p->m_eventWriterQueue->put_json_nowait(events::event(events::kStopCapturing));
        log::info("pipeline", "    \u2713 Writer stop signal sent");
    }
    if (p && p->pvrWriter && p->pvrWriter->process.is_alive()) {
        // A writer that survives termination must not outlive us: killed after the terminate wait.
        Pipeline::endWorker(p->pvrWriter->process, nullptr, {nullptr, 15s, 3s, 2s});
        log::info("pipeline", "    \u2713 PVR writer stopped");
    }

    log::info("pipeline", "\n[3/5] Stopping annotate process...");
    if (p && p->annotate && p->annotate->process.is_alive()) {
        Pipeline::endWorker(p->annotate->process, nullptr, {nullptr, 0ms, 5s, 2s});
        log::info("pipeline", "    \u2713 Annotate terminated");
    }

    log::info("pipeline", "\n[4/5] Collecting final debug messages...");
    int collected = 0;
    if (p) {
        const auto end = std::chrono::steady_clock::now() + 2s;
        while (std::chrono::steady_clock::now() < end) {
            if (const auto record = p->debugQueue->get_nowait()) {
                log::info("workers", "    " + debugLine(*record));
                ++collected;
            }
            std::this_thread::sleep_for(10ms);
        }
    }
    log::info("pipeline", "    Collected " + std::to_string(collected) + " debug messages");

    log::info("pipeline", "\n[5/5] Cleaning up shared memory...");
    if (p) p->cleanupBuffers();

    log::info("pipeline", "\n" + rule + "\nSHUTDOWN COMPLETE\n" + rule + "\n");
}

void Pipeline::cleanupBuffers()
{
    const std::pair<SharedFrameBuffer *, const char *> buffers[] = {{m_writerQueue.get(), "writerQueue"},
                                                                     {m_displayQueue.get(), "displayQueue"}};
    for (const auto &[buffer, name] : buffers) {
        if (!buffer) continue;
        std::string error;
        if (buffer->cleanup(&error)) log::info("pipeline", "    \u2713 " + std::string(name) + " cleaned up");
        else log::info("pipeline", "    \u26a0 " + std::string(name) + " cleanup error: " + error);
    }
}
