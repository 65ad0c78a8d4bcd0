#include "WriterLoop.h"

#include "DiskSync.h"
#include "FFmpegManager.h"
#include "Mp4Readable.h"
#include "PvrFileName.h"
#include "WriterBounds.h"
#include "benchmarking_simple.h"
#include "pipeline/DebugQueue.h"
#include "pipeline/IpcEvent.h"
#include "pipeline/IpcQueue.h"
#include "pipeline/SharedFrameBuffer.h"
#include "PipelineEvents.h"

#include <QDir>

#include <csignal>
#include <cstdio>
#include <thread>

namespace tolvane {
namespace {

using namespace std::chrono_literals;
using namespace writer_bounds;
namespace bench = benchmarking_simple;

constexpr double kGetTimeout = 0.01;           // seconds a get waits for a frame
constexpr auto kShutdownPause = 10ms;          // pace of the loop once the buffer is shut down
constexpr auto kDiskSyncInterval = 2s;
// A close that runs out of its bound still lets FFmpeg finish the frames it holds: the file then
// plays up to them instead of not at all.

std::chrono::milliseconds left(WriterLoop::Clock::time_point until)
{
    return std::max(0ms, std::chrono::duration_cast<std::chrono::milliseconds>(until - WriterLoop::Clock::now()));
}

std::string twoDecimals(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2fs", seconds);
    return text;
}

} // namespace

WriterLoop::WriterLoop(const WriterParams &params) : m_params(params), m_parent(params.parentPid)
{
    for (const auto &arg : params.base_cmd) m_baseCmd << QString::fromStdString(arg);
    m_vidDir = QString::fromStdString(params.vidDir);
    m_debug = DebugQueue::attach(params.debugQueue);
    bench::set_debug_queue(m_debug);
    m_events = IpcQueue::attach(params.eventWriterQueue);
    m_fileNames = IpcQueue::attach(params.writerFileNameQueue);
    m_ready = IpcEvent::attach(params.writerReadyEvent);
}

WriterLoop::~WriterLoop() = default;

void WriterLoop::log(nlohmann::ordered_json record)
{
    m_debug->put(record);
}

void WriterLoop::log(const char *key, const nlohmann::ordered_json &value)
{
    nlohmann::ordered_json record;
    record[key] = value;
    m_debug->put(record);
}

int WriterLoop::run()
{
    log("Writer.run()", "Starting");
    try {
        m_buffer = SharedFrameBuffer::from_names(m_params.writerQueue.shm_name, m_params.writerQueue.meta_name,
                                                 m_params.writerQueue.buffer_size, m_params.writerQueue.frame_shape);
    } catch (const std::exception &e) {
        log("Fatal Error", std::string("Could not attach the PVR buffer: ") + e.what());
        return Failed;
    }
    QDir().mkpath(m_vidDir); // a folder chosen in the settings may not exist yet
    if (!createWriter()) {
        log("Fatal Error", "Could not start FFmpeg");
        return Failed;
    }
    m_lastFrame = Clock::now();
    int exit = Ended;
    bool flushBeforeClosing = false;
    const auto noFrames = std::chrono::duration<double>(m_params.noFrameTimeout);
    const auto fileLength = std::chrono::duration<double>(m_params.captureDuration * 60.0);

    while (m_running) {
        if (!m_framePending && Clock::now() - m_lastFrame > noFrames) {
            log("Writer", "Loop timeout (30s no frames) - forcing shutdown");
            flushBeforeClosing = true;
            break;
        }
        if (!m_parent.parentAlive()) {
            log("Writer", "Owner process ended - closing file");
            flushBeforeClosing = true;
            exit = OwnerGone;
            break;
        }
        if (auto event = m_events->get_json_nowait()) {
            try {
                handleEvent(*event);
            } catch (const std::exception &e) {
                log("Event Handler Error", e.what());
            }
            if (!m_running) break;
        }
        // The file's length is counted on the monotonic clock: a clock set back never holds a file open.
        if (Clock::now() - m_fileStartSteady > fileLength) {
            dropPublishedName();
            log("Action", "Creating new file after " + nlohmann::json(m_params.captureDuration).dump() + " minutes");
            log("Frames written to last file", m_framesInFile);
            if (!createWriter()) {
                log("Fatal Error", "Could not restart FFmpeg");
                exit = Failed;
                break;
            }
            m_framesInFile = 0;
            m_lastFrame = Clock::now();
        }
        if (!m_framePending) {
            if (!m_buffer->get(m_frame, true, kGetTimeout)) {
                // A shut-down buffer answers at once; keep the loop from spinning a core meanwhile.
                if (m_buffer->is_shutdown()) std::this_thread::sleep_for(kShutdownPause);
                continue;
            }
            m_lastFrame = Clock::now();
        }
        // While FFmpeg's buffer is full the frame waits here and the events are read meanwhile.
        const auto written = writeFrame(m_frame, Clock::now() + kWriteSlice);
        m_framePending = written == FFmpegPipe::WriteResult::Full;
        if (m_framePending) continue;
        if (written != FFmpegPipe::WriteResult::Ok) {
            exit = Failed;
            break;
        }
        // A power cut then loses the last seconds of the recording, not what the write cache held.
        if (m_lastFrame - m_lastDiskSync > kDiskSyncInterval) {
            syncFileToDisk(m_fileName);
            m_lastDiskSync = m_lastFrame;
        }
    }
    if (m_fatal) exit = Failed; // "Could not restart FFmpeg" on an event

    log("Writer", "Exited main loop");
    const auto closeBy = Clock::now() + kStopClose;
    if (flushBeforeClosing && m_ffmpeg) {
        // Frames left in a shut-down buffer would otherwise be lost with the process.
        if (const long long n = flush(closeBy); n > 0) log("Flushed frames", n);
    }
    if (m_ffmpeg && m_ffmpeg->running()) {
        std::string error;
        bool late = false;
        if (!closeFFmpeg(left(closeBy), kStopFinish, &error, &late)) {
            m_ffmpeg->kill();
            m_ffmpeg->waitForExit(kStopKill);
        }
        if (late) reportReadable();
        log("Writer", "Final cleanup complete");
    }
    m_ffmpeg.reset();
    return exit;
}

FFmpegPipe::WriteResult WriterLoop::writeFrame(const cv::Mat &frame, Clock::time_point until)
{
    auto timing = bench::benchmark("5_write_frame");
    std::string error;
    FFmpegPipe::WriteResult result;
    {
        auto pipeTiming = bench::benchmark("6_ffmpeg_write");
        result = m_ffmpeg->write(frame.data, frame.total() * frame.elemSize(), &error, until);
    }
    if (result == FFmpegPipe::WriteResult::BrokenPipe) log("Error", "FFmpeg pipe broken");
    else if (result == FFmpegPipe::WriteResult::Failed) log("Write Error", error);
    else if (result == FFmpegPipe::WriteResult::Ok) ++m_framesInFile;
    return result;
}

long long WriterLoop::flush(Clock::time_point until)
{
    long long n = 0;
    // get_nowait ignores the shutdown flag, so this drains a shut-down buffer too. A frame that
    // waited for room in the main loop goes first.
    while (m_ffmpeg && (m_framePending || (!m_buffer->empty() && m_buffer->get_nowait(m_frame)))) {
        const auto written = writeFrame(m_frame, until);
        m_framePending = written == FFmpegPipe::WriteResult::Full;
        if (m_framePending) {
            log("Writer", "FFmpeg took no more frames in time: " + std::to_string(m_buffer->qsize() + 1) +
                              " left unwritten");
            break;
        }
        if (written != FFmpegPipe::WriteResult::Ok) break;
        ++n;
    }
    return n;
}

void WriterLoop::dropPublishedName()
{
    m_fileNames->get_nowait();
}

std::optional<int> WriterLoop::closeFFmpeg(std::chrono::milliseconds bound, std::chrono::milliseconds finishBound,
                                           std::string *error, bool *late,
                                           const std::function<void(const std::string &)> &atBound)
{
    const auto code = m_ffmpeg->closeAndWait(bound, error);
    *late = !code;
    if (code) return code;
    if (atBound) atBound(*error);
    // What FFmpeg has already been given is still encoded into the file; only what it has not
    // taken is lost.
    std::size_t givenUp = 0;
    const auto finished = m_ffmpeg->giveUpInputAndWait(finishBound, &givenUp);
    const std::size_t frameBytes = std::size_t(m_params.w) * std::size_t(m_params.h) * 3;
    if (givenUp > 0 && frameBytes > 0)
        log("Writer", "Gave up " + std::to_string((givenUp + frameBytes - 1) / frameBytes) +
                          " frames that FFmpeg had not taken");
    return finished;
}

void WriterLoop::reportReadable()
{
    const long long frames = readableMp4Frames(m_fileName);
    const double seconds = m_params.frameRate > 0 && frames > 0 ? double(frames) / m_params.frameRate : 0.0;
    log({{"Readable file", m_fileName.toStdString()}, {"Frames", frames}, {"Length", twoDecimals(seconds)}});
}

void WriterLoop::closePrevious()
{
    std::string error;
    bool late = false;
    const auto code = closeFFmpeg(kSwitchClose, kSwitchFinish, &error, &late, [this](const std::string &why) {
        log("Close Error", why.empty() ? std::string("FFmpeg did not finish within 5 s") : why);
    });
    if (error.empty() && code && !late) {
        if (*code == 0)
            log("Writer", "Previous file closed successfully");
        else
            log("Writer", "Previous file exit code " + std::to_string(*code));
        m_ready->set();
    } else {
        if (!late) log("Close Error", error); // FFmpeg failed before its input was closed
        if (!code) {
            m_ffmpeg->kill();
            m_ffmpeg->waitForExit(kStopKill);
        } else if (late && *code == 0) {
            // Closed by FFmpeg itself after all: the file is whole up to what it was given.
            m_ready->set();
        }
        if (late) reportReadable();
    }
    m_ffmpeg.reset();
}

bool WriterLoop::createWriter()
{
    if (m_ffmpeg) closePrevious();
    m_fileStart = std::chrono::system_clock::now();
    m_fileStartSteady = Clock::now();
    m_fileName = newPvrFileName(m_vidDir, m_fileStart, m_fileName);
    log("In createWriter, writerFileNameQueue size", m_fileNames->qsize());
    // The queue holds only the current file's name: a name still there is replaced.
    m_fileNames->get_nowait();
    m_fileNames->put_json_nowait(m_fileName.toStdString());

    const QStringList command = pvrRecordingCommand(m_baseCmd, m_params.frameRate, m_fileName);
    nlohmann::ordered_json commandList = nlohmann::ordered_json::array();
    for (const auto &arg : command) commandList.push_back(arg.toStdString());
    log("In createWriter, codec and command", commandList);

    auto ffmpeg = std::make_unique<FFmpegPipe>();
    std::string error;
    if (!ffmpeg->start(command, &error)) {
        log("Popen Error", error);
        return false;
    }
    m_ffmpeg = std::move(ffmpeg);
    log("Writer Created", m_fileName.toStdString());
    return true;
}

void WriterLoop::handleEvent(const nlohmann::json &event)
{
    const auto it = event.is_object() ? event.find(events::kReasonKey) : event.end();
    if (it == event.end() || !it->is_string()) return;
    const std::string &reason = it->get_ref<const std::string &>();

    if (reason == events::kStartNewWriter) {
        log("Event", "Starting new writer container");
        const auto start = Clock::now();
        const long long n = flush(Clock::time_point::max());
        log({{"Flushed frames", n}, {"Time", twoDecimals(std::chrono::duration<double>(Clock::now() - start).count())}});
        log("Total frames written", m_framesInFile);
        dropPublishedName();
        if (!createWriter()) {
            log("Fatal Error", "Could not restart FFmpeg");
            m_running = false;
            m_fatal = true;
            return;
        }
        m_framesInFile = 0;
        m_lastFrame = Clock::now();
    } else if (reason == events::kStopCapturing) {
        // Writing what is buffered and closing the file share one bound.
        const auto closeBy = Clock::now() + kStopClose;
        log("Event", "Stop capturing - flushing queue");
        const long long n = flush(closeBy);
        log({{"Flushed", n}, {"Total", m_framesInFile}});
        finishOnStop(closeBy);
        m_running = false;
    } else if (reason == events::kRestartCapturing) {
        const auto closeBy = Clock::now() + kStopClose;
        log("Event", "Restart capturing - flushing queue");
        const long long n = flush(closeBy);
        log("Flushed frames", n);
        log("Total frames written", m_framesInFile);
        finishOnRestart(closeBy);
        m_running = false;
    }
}

void WriterLoop::finishOnStop(Clock::time_point closeBy)
{
    if (!m_ffmpeg) return;
    // Past the close bound FFmpeg may still finish what it holds before it is ended.
    std::string error;
    bool late = false;
    const auto code = closeFFmpeg(left(closeBy), kStopFinish, &error, &late);
    if (error.empty())
        log("Writer", "stdin closed");
    else
        log("stdin close error", error);
    log("Writer", "Waiting for FFmpeg to finish...");
    if (code) {
        log("Writer", *code == 0 ? std::string("Closed successfully") : "Exit code " + std::to_string(*code));
    } else {
        log("Writer", "FFmpeg timeout - terminating");
        m_ffmpeg->terminate();
        if (!m_ffmpeg->waitForExit(kStopTerminate)) {
            m_ffmpeg->kill(); // no FFmpeg outlives the writer
            m_ffmpeg->waitForExit(kStopKill);
        }
        log("Writer", "Terminated after timeout");
    }
    if (late) reportReadable();
    m_ffmpeg.reset();
}

void WriterLoop::finishOnRestart(Clock::time_point closeBy)
{
    if (!m_ffmpeg) return;
    std::string error;
    bool late = false;
    if (!closeFFmpeg(left(closeBy), kStopFinish, &error, &late)) {
        m_ffmpeg->kill();
        m_ffmpeg->waitForExit(kStopKill);
    }
    if (late) reportReadable();
    log("Writer", "Restarting");
    m_ffmpeg.reset();
}

int runWriterWorker(int argc, char **argv)
{
#ifdef SIGPIPE
    // FFmpeg ending early must show as a failed write, not end this process.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    if (argc < 1) {
        std::fprintf(stderr, "writer worker: the parameter record is missing\n");
        return 2;
    }
    WriterParams params;
    try {
        params = WriterParams::from_text(argv[0]);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "writer worker: %s\n", e.what());
        return 2;
    }
    try {
        WriterLoop loop(params);
        return loop.run();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "writer worker: %s\n", e.what());
        return WriterLoop::Failed;
    }
}

} // namespace tolvane
