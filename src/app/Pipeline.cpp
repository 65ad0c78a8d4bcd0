/*
 * Sets up and runs the capture side: shared-memory frame buffers and IPC queues, the capture
 * worker process, the optional PVR writer process, the live display and the FFmpeg encoder lookup.
 * The constructor reserves the display and clip buffers (and the PVR buffer when PVR is on) and
 * then starts the capture worker, whose parameters name those queues and buffers; the PVR writer
 * and the display are started later by their own calls. Workers are steered by JSON events on
 * their event queues and answer through the clip-ready, file-name, stats and debug queues.
 * stopForRestart and runShutdownSequence signal the workers, wait for or terminate them and clean
 * up the shared buffers; the destructor still ends any worker left running.
 */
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
#include "workers/WriterBounds.h"

#include <QFileInfo>

#include <cmath>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <thread>

using namespace tolvane;
using namespace std::chrono_literals;

namespace {

// How long closePvrFile waits for the writer's ready signal after asking it to switch files.
constexpr double kWriterReadySeconds = 10.0;

// A writer asked to end (with `reason`, or already asked) has its whole stop path before it is ended.
WorkerEnding writerEnding(const char *reason)
{
    // The reason, then the grace, after-terminate and after-kill waits that endWorker passes on.
    return {reason, writer_bounds::kOwnerWait, writer_bounds::kOwnerAfterTerminate, writer_bounds::kOwnerAfterKill};
}

} // namespace

// One debug record as one console line: "key: value, key: value".
std::string debugLine(const nlohmann::ordered_json &record)
{
    std::string line;
    for (const auto &[key, value] : record.items()) {
        if (!line.empty()) line += ", ";
        // Strings go in bare and anything else as its JSON text, so {"a":"x","b":2} becomes "a: x,
        // b: 2".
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
    // A site camera override wins over the config; otherwise a USB camera is chosen by index and
    // any other camera by its IP text.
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
    : m_settings(s), m_executable(exe), m_vidControlQueue(vidControlQueue)
{
    // Each slot holds height × width × 3 bytes; 1920 × 1080 gives 6,220,800 bytes.
    const FrameShape shape{s.height, s.width, 3};
    const double frameBytes = 3.0 * s.width * s.height;
    ReservationReport reserved;
    // The buffer itself is built in the callback handed to reserveShared together with its name,
    // slot count and slot size.
    reserveShared("displayQueue", pipeline_capacity::kDisplayFrames, frameBytes, [&] {
        m_displayQueue = std::make_unique<SharedFrameBuffer>(pipeline_capacity::kDisplayFrames, shape, true);
    });
    // The report only gathers sizes for the single log line written once all buffers exist.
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
    // For example capLength 3 s at 30 fps gives ceil(90) + 2 = 92 slots; 5 s at 30 fps would give
    // 152 and is capped at kCaptureFrames.
    reserveShared("captureQueue", clipFrames, frameBytes,
                  [&] { m_captureQueue = std::make_unique<ClipQueue>(shape, clipFrames); });
    reserved.add("captureQueue", clipFrames, frameBytes);
    log::info("pipeline", reserved.line().c_str());
    m_eventAnnotateQueue = std::make_unique<IpcQueue>(pipeline_capacity::eventQueue());
    m_captureCompleteQueue = std::make_unique<IpcQueue>(pipeline_capacity::captureCompleteQueue());
    m_statsQueue = std::make_unique<IpcQueue>(pipeline_capacity::latestOnlyQueue());
    m_debugQueue = std::make_shared<DebugQueue>();
    m_ffmpegManager = std::make_unique<FFmpegManager>(homePath, m_debugQueue.get());
    // The capture worker starts before the writer's event queue, file-name queue and ready event
    // exist; its parameters do not include them.
    startCaptureWorker();
    m_eventWriterQueue = std::make_unique<IpcQueue>(pipeline_capacity::eventQueue());
    m_writerFileNameQueue = std::make_unique<IpcQueue>(pipeline_capacity::latestOnlyQueue());
    m_writerReadyEvent = std::make_unique<IpcEvent>();
    // The PVR writer is started by the host once the encoder is known, the display by startDisplay.
}

void Pipeline::startCaptureWorker()
{
    const PipelineSettings &s = m_settings;
    // Designated initialisers must follow the declaration order of AnnotateParams' members.
    const AnnotateParams params{
        .src = s.source,
        .eventAnnotateQueue = m_eventAnnotateQueue->name(),
        .displayQueue = m_displayQueue->get_info(),
        // None while PVR is off: the buffer is reserved only when recording is switched on.
        .writerQueue = m_writerQueue ? std::optional(m_writerQueue->get_info()) : std::nullopt,
        .vidControlQueue = m_vidControlQueue.name(),
        .statsQueue = m_statsQueue->name(),
        .w = s.width,
        .h = s.height,
        .frameRate = s.frameRate,
        .clipSeconds = s.capLength,
        .debugQueue = m_debugQueue->name(),
        .captureQueue = m_captureQueue->get_info(),
        .pvr_enabled = s.pvr,
        .captureCompleteQueue = m_captureCompleteQueue->name(),
    };
    m_annotate = std::make_unique<Annotate>(m_executable, params);
    // Construction fails here rather than leaving a Pipeline whose capture worker never started.
    if (!m_annotate->started())
        throw std::runtime_error("the capture process could not be started (" + m_executable + ")");
}

void Pipeline::startDisplay(VideoView *vidWindow)
{
    // The Communicate object exists only from here on, so before startDisplay the pause, resume
    // and notification calls below do nothing.
    m_signal = std::make_unique<Communicate>();
    m_display = std::make_unique<Display>(m_displayQueue.get(), vidWindow, m_signal.get());
    m_display->startDisplay();
}

Pipeline::~Pipeline()
{
    // The reader thread is stopped before any worker is ended.
    if (m_display) m_display->stopDisplay();
    // A pipeline torn down without the shutdown or restart sequence still ends its workers.
    if (m_annotate) endWorker(m_annotate->process, m_eventAnnotateQueue.get(), {events::kRestartCapturing, 3000ms, 1000ms, 2000ms});
    // The writer gets the restart reason with the writer_bounds waits; the capture worker above
    // gets 3 s grace, 1 s after terminate and 2 s after kill.
    if (m_pvrWriter) endWorker(m_pvrWriter->process, m_eventWriterQueue.get(), writerEnding(events::kRestartCapturing));
}

// ---- The live display ----

bool Pipeline::displayRunning() const
{
    return m_display && m_display->isRunning();
}

long long Pipeline::framesShown() const
{
    // Zero before startDisplay, as the display itself reports before its first frame.
    return m_display ? m_display->framesShown() : 0;
}

qint64 Pipeline::lastFrameMs() const
{
    return m_display ? m_display->lastFrameMs() : 0;
}

void Pipeline::pauseDisplay()
{
    // Sent as a signal so that Display::stopDisplay runs through the connection made in Display's
    // constructor.
    if (m_signal) emit m_signal->pauseDisplay();
}

void Pipeline::resumeDisplay()
{
    if (m_signal) emit m_signal->resumeDisplay();
}

void Pipeline::onFirstFrameShown(QObject *context, std::function<void()> shown)
{
    // With a context object, Qt runs the callback in the context's thread and drops the connection
    // when the context is destroyed.
    if (m_signal) QObject::connect(m_signal.get(), &Communicate::frame, context, std::move(shown));
}

void Pipeline::onDisplayResumed(QObject *context, std::function<void()> resumed)
{
    if (m_signal) QObject::connect(m_signal.get(), &Communicate::resumeDisplay, context, std::move(resumed));
}

void Pipeline::stopDisplay()
{
    if (m_display) m_display->stopDisplay();
}

// ---- The workers ----

template <class Worker, class Read, class Value>
Value Pipeline::askProcess(const std::unique_ptr<Worker> &worker, Read read, Value none)
{
    // std::invoke calls the member function on the worker's process; none is returned when the
    // pointer is empty, as after takePvrWriter.
    return worker ? std::invoke(read, worker->process) : none;
}

long long Pipeline::capturePid() const { return askProcess(m_annotate, &WorkerProcess::pid, 0LL); }
bool Pipeline::captureRunning() { return askProcess(m_annotate, &WorkerProcess::is_alive, false); }
long long Pipeline::pvrWriterPid() const { return askProcess(m_pvrWriter, &WorkerProcess::pid, 0LL); }
bool Pipeline::pvrWriterRunning() { return askProcess(m_pvrWriter, &WorkerProcess::is_alive, false); }
// -1 when there is no writer.
int Pipeline::pvrWriterExitCode() const { return askProcess(m_pvrWriter, &WorkerProcess::exit_code, -1); }

// ---- FFmpeg ----

bool Pipeline::encoderKnown() const
{
    // The FFmpeg manager is made in the constructor, so these four calls need no null check.
    return m_ffmpegManager->encoderKnown();
}

QString Pipeline::waitForEncoder()
{
    return m_ffmpegManager->best_encoder();
}

QString Pipeline::ffmpegPath() const
{
    return m_ffmpegManager->ffmpeg_path();
}

QStringList Pipeline::encodingCommand() const
{
    return m_ffmpegManager->get_encoding_command(m_settings.width, m_settings.height, m_settings.frameRate);
}

void Pipeline::report(const nlohmann::ordered_json &record)
{
    m_debugQueue->put(record);
}

bool Pipeline::endWorker(WorkerProcess &process, IpcQueue *events, const WorkerEnding &how)
{
    // A worker already gone counts as ended, and no event is sent to it.
    if (!process.is_alive()) return true;
    // The reason event goes out only when both a reason and a queue are given.
    if (how.reason && events) events->put_json_nowait(events::event(how.reason));
    // The result is whatever the shared endWorker reports after its grace, terminate and kill
    // waits.
    return tolvane::endWorker(process, how.grace, how.afterTerminate, how.afterKill);
}

// ---- Jump clips ----

void Pipeline::startClip()
{
    // Frames left from an earlier clip are dropped before the capture worker is asked for a new
    // one.
    m_captureQueue->drain();
    while (m_captureCompleteQueue->get_nowait()) {} // a "ready" nobody took belongs to an older clip
    m_eventAnnotateQueue->put_json_nowait(events::event(events::kStartJumpCapture));
}

bool Pipeline::takeClipReady()
{
    // Takes at most one ready message; true when one was waiting.
    return m_captureCompleteQueue->get_json_nowait().has_value();
}

ClipEncoder::Settings Pipeline::clipEncoderSettings(const QString &path, bool whileCapturing) const
{
    ClipEncoder::Settings s;
    // The command is built either way; the log line says which encoder this clip gets while
    // detection runs.
    if (!encoderKnown()) log::info("pipeline", "Encoder detection still running: this clip is encoded with libx264");
    s.command = encodingCommand();
    // The output path becomes the command's last argument.
    s.command << path;
    s.outputPath = path;
    s.clipQueue = m_captureQueue->get_info();
    s.keepFrames = whileCapturing;
    // While capturing, captureEnd is now plus the clip length (capLength 2.5 gives 2500 ms);
    // otherwise it is now.
    s.captureEnd = ClipEncoder::Clock::now() +
                   (whileCapturing ? std::chrono::milliseconds(static_cast<int>(m_settings.capLength * 1000)) : 0ms);
    s.debug = m_debugQueue;
    return s;
}

void Pipeline::postCaptureEvent(const nlohmann::ordered_json &message)
{
    m_eventAnnotateQueue->put_json_nowait(message);
}

// ---- PVR ----

void Pipeline::reservePvrBuffer()
{
    // The slot count comes from writerFrames at the configured frame rate.
    const int frames = pipeline_capacity::writerFrames(m_settings.frameRate);
    reserveShared("writerQueue", frames, 3.0 * m_settings.width * m_settings.height, [&] {
        m_writerQueue = std::make_unique<SharedFrameBuffer>(frames, FrameShape{m_settings.height, m_settings.width, 3}, false);
    });
}

bool Pipeline::setPvrRecording(bool on, std::string *error)
{
    // Turning off tells the capture worker first and then, if one runs, the writer, before the
    // buffer is cleaned up and released.
    if (!on) {
        m_eventAnnotateQueue->put_json_nowait(events::event(events::kPvrDisabled));
        // The writer finishes its file with what is buffered and ends; the buffer is let go at once
        // (the workers' mappings keep it readable until they have let go of it too).
        if (pvrWriterRunning())
            m_eventWriterQueue->put_json_nowait(events::event(events::kStopCapturing));
        // cleanup gives up the shared segment and reset drops this side's object, so turning PVR
        // on again reserves a fresh buffer.
        if (m_writerQueue) {
            m_writerQueue->cleanup();
            m_writerQueue.reset();
        }
        return true;
    }
    auto enabled = events::event(events::kPvrEnabled);
    // An existing buffer is reused and the enable event then carries no buffer description.
    if (!m_writerQueue) {
        try {
            reservePvrBuffer();
        } catch (const std::exception &e) {
            // With a null error pointer the failure shows only as the false return.
            if (error) *error = e.what();
            return false;
        }
        log::info("pipeline", ("Shared memory reserved: writerQueue " + std::to_string(m_writerQueue->buffer_size()) + " x " +
                 megabytesText(3.0 * m_settings.width * m_settings.height))
                    .c_str());
        // A newly reserved buffer's description travels in the event so the capture worker
        // receives it.
        enabled[events::kPvrBufferKey] = m_writerQueue->get_info().to_json();
    }
    m_eventAnnotateQueue->put_json_nowait(enabled);
    return true;
}

std::unique_ptr<Writer> Pipeline::takePvrWriter()
{
    // Leaves m_pvrWriter empty: the caller owns the writer and its ending, and the queries above
    // then report no writer.
    return std::move(m_pvrWriter);
}

void Pipeline::endPvrWriter(Writer &writer)
{
    // The same ending as everywhere; a writer that has ended already is simply let go.
    endWorker(writer.process, m_eventWriterQueue.get(), writerEnding(events::kStopCapturing));
}

void Pipeline::_startPVRWriter(const QString &pvrDirectory, double captureDuration)
{
    if (m_pvrWriter) endPvrWriter(*m_pvrWriter); // only a caller that skipped takePvrWriter waits here
    m_pvrWriter.reset();
    // The old writer is gone by now either way; a new one is made only when a buffer exists.
    if (!m_writerQueue) return; // PVR is off: nothing to record from
    // A stop meant for a writer that had already ended must not end the new one.
    while (m_eventWriterQueue->get_nowait()) {}
    // The writer is handed references to the queues, buffer, ready event, FFmpeg manager and debug
    // queue that this Pipeline owns.
    m_pvrWriter = std::make_unique<Writer>(m_executable, *m_eventWriterQueue, *m_writerQueue, *m_writerFileNameQueue,
                                           *m_writerReadyEvent, m_settings.width, m_settings.height,
                                           m_settings.frameRate, captureDuration, pvrDirectory, *m_ffmpegManager,
                                           *m_debugQueue);
}

bool Pipeline::pvrWriterRecordsInto(const QString &pvrDirectory, double captureDuration)
{
    // Only a running writer matches, and the capture duration must be exactly equal.
    return pvrWriterRunning() && QString::fromStdString(m_pvrWriter->params().vidDir) == pvrDirectory &&
           m_pvrWriter->params().captureDuration == captureDuration;
}

std::optional<QString> Pipeline::closePvrFile(QString *why)
{
    // The name first: it belongs to the file that the switch closes.
    QString recording;
    // An empty or non-string name message leaves recording empty, which ends in "No PVR file
    // available" below.
    if (const auto name = m_writerFileNameQueue->get_json_nowait(); name && name->is_string())
        recording = QString::fromStdString(name->get<std::string>());
    if (!pvrWriterRunning()) {
        *why = QStringLiteral("PVR writer not running");
        return std::nullopt;
    }
    // Cleared before the request, so a ready signal left from an earlier switch cannot satisfy
    // this wait.
    m_writerReadyEvent->clear();
    m_eventWriterQueue->put_json_nowait(events::event(events::kStartNewWriter));
    // Waits up to kWriterReadySeconds for the writer to confirm the switch.
    if (!m_writerReadyEvent->wait(kWriterReadySeconds)) {
        *why = QStringLiteral("Timeout waiting for writer");
        return std::nullopt;
    }
    // The named file must also exist on disk.
    if (recording.isEmpty() || !QFileInfo::exists(recording)) {
        *why = QStringLiteral("No PVR file available");
        return std::nullopt;
    }
    return recording;
}

void Pipeline::startNewPvrFile()
{
    // Unlike closePvrFile, this neither clears nor waits on the ready event.
    m_eventWriterQueue->put_json_nowait(events::event(events::kStartNewWriter));
}

// ---- Statistics ----

std::optional<nlohmann::ordered_json> Pipeline::takeStatistics()
{
    // One message or nothing; it does not wait.
    return m_statsQueue->get_json_nowait();
}

bool Pipeline::peekDisplayFrame(const std::function<void(const cv::Mat &)> &use)
{
    // False when there is no display buffer or peek_newest reports no frame.
    return m_displayQueue && m_displayQueue->peek_newest(use);
}

// ---- Ending ----

void Pipeline::stopForRestart()
{
    // The reader stops first, so it no longer reads the display buffer when the buffers are
    // cleaned up.
    stopDisplay();
    log::info("pipeline", "[1] Sending Restart capturing to Annotate and Writer...");
    // Both restart events go out before either process is waited on, so the two wind down
    // together.
    m_eventAnnotateQueue->put_json_nowait(events::event(events::kRestartCapturing));
    if (m_pvrWriter) m_eventWriterQueue->put_json_nowait(events::event(events::kRestartCapturing));

    log::info("pipeline", "[2] Waiting for processes to exit...");
    // No event here, as it went out above: 10 s grace, then 3 s after terminate and 2 s after
    // kill.
    endWorker(m_annotate->process, nullptr, {nullptr, 10s, 3s, 2s});
    log::info("pipeline", "    \u2713 Annotate stopped");
    if (m_pvrWriter) {
        endWorker(m_pvrWriter->process, nullptr, writerEnding(nullptr));
        log::info("pipeline", "    \u2713 PVR Writer stopped");
    }

    log::info("pipeline", "[3] Draining writerFileNameQueue...");
    // File names and clip frames from the ended run are dropped so the next run does not take
    // them.
    while (m_writerFileNameQueue->get_nowait()) {}
    m_captureQueue->drain();

    log::info("pipeline", "[4] Cleaning up shared buffers...");
    // Only the writer and display buffers are cleaned up; the clip queue is drained instead.
    cleanupBuffers();
}

void runShutdownSequence(Pipeline *p)
{
    const std::string rule(60, '=');
    log::info("pipeline", "\n" + rule + "\nSTARTING SHUTDOWN SEQUENCE\n" + rule);
    // A pipeline that was never built skips the parts of each step that need it.
    log::info("pipeline", "\n[1/5] Stopping annotate...");
    if (p) {
        // The stop event, then a fixed 2 s pause before the writer is told to stop.
        p->m_eventAnnotateQueue->put_json_nowait(events::event(events::kStopCapturing));
        std::this_thread::sleep_for(2000ms);
        log::info("pipeline", "    \u2713 Annotate stop signal sent");
    }

    log::info("pipeline", "\n[2/5] Stopping PVR writer...");
    if (p) {
        p->m_eventWriterQueue->put_json_nowait(events::event(events::kStopCapturing));
        log::info("pipeline", "    \u2713 Writer stop signal sent");
    }
    // The writer gets the writer_bounds waits without a further event, its stop having gone out
    // just above.
    if (p && p->pvrWriterRunning()) {
        // A writer that survives termination must not outlive us: killed after the terminate wait.
        Pipeline::endWorker(p->m_pvrWriter->process, nullptr, writerEnding(nullptr));
        log::info("pipeline", "    \u2713 PVR writer stopped");
    }

    log::info("pipeline", "\n[3/5] Stopping annotate process...");
    if (p && p->captureRunning()) {
        // A grace of 0 ms, since step 1's stop event and 2 s pause have already passed; then 5 s
        // after terminate and 2 s after kill.
        Pipeline::endWorker(p->m_annotate->process, nullptr, {nullptr, 0ms, 5s, 2s});
        log::info("pipeline", "    \u2713 Annotate terminated");
    }

    log::info("pipeline", "\n[4/5] Collecting final debug messages...");
    int collected = 0;
    if (p) {
        // Listens for the full 2 s, taking at most one record per 10 ms pass, so a flood of
        // records may not all be logged.
        const auto end = std::chrono::steady_clock::now() + 2s;
        while (std::chrono::steady_clock::now() < end) {
            if (const auto record = p->m_debugQueue->get_nowait()) {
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
    // Null entries are skipped, as when PVR is off and there is no writer buffer.
    const std::pair<SharedFrameBuffer *, const char *> buffers[] = {{m_writerQueue.get(), "writerQueue"},
                                                                     {m_displayQueue.get(), "displayQueue"}};
    for (const auto &[buffer, name] : buffers) {
        if (!buffer) continue;
        std::string error;
        // A failed cleanup is logged with its error and does not stop the other buffer's cleanup.
        if (buffer->cleanup(&error)) log::info("pipeline", "    \u2713 " + std::string(name) + " cleaned up");
        else log::info("pipeline", "    \u26a0 " + std::string(name) + " cleanup error: " + error);
    }
}
