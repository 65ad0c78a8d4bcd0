#include "AnnotateLoop.h"

#include "FFmpegManager.h"
#include "VideoStream.h"
#include "benchmarking_simple.h"
#include "pipeline/ClipQueue.h"
#include "pipeline/DebugQueue.h"
#include "pipeline/IpcQueue.h"
#include "pipeline/SharedFrameBuffer.h"
#include "PipelineEvents.h"

#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <thread>

namespace tolvane {
namespace {

using namespace std::chrono_literals;
namespace bench = benchmarking_simple;

constexpr int kCameraAttempts = 20;
constexpr auto kCameraAttemptPause = 100ms;
constexpr auto kIdlePause = 1ms;
constexpr auto kReportPeriod = 5s;

double monotonicSeconds(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration<double>(t.time_since_epoch()).count();
}

// A pass-data value as it arrived: texts as they are, numbers as written (18.25, 57), absent as "".
std::string fieldText(const nlohmann::json &event, const char *key)
{
    const auto it = event.find(key);
    if (it == event.end() || it->is_null()) return {};
    if (it->is_string()) return it->get<std::string>();
    return it->dump();
}

std::string numberWords(double value)
{
    return numberText(value).toStdString();
}

} // namespace

AnnotateLoop::AnnotateLoop(const AnnotateParams &params) : m_params(params), m_parent(params.parentPid)
{
    m_debug = DebugQueue::attach(params.debugQueue);
    bench::set_debug_queue(m_debug);
    m_events = IpcQueue::attach(params.eventAnnotateQueue);
    m_vidControl = IpcQueue::attach(params.vidControlQueue);
    m_stats = IpcQueue::attach(params.statsQueue);
    m_captureComplete = IpcQueue::attach(params.captureCompleteQueue);
    m_display = SharedFrameBuffer::from_info(params.displayQueue);
    m_writer = SharedFrameBuffer::from_info(params.writerQueue);
    m_clip = ClipQueue::from_info(params.captureQueue);
    m_pvrEnabled = params.pvr_enabled;
    // The PVR schedule starts with the loop's set-up, before the camera opens.
    m_pvrSchedule.start(Clock::now(), params.frameRate);
    m_conformed.create(params.h, params.w, CV_8UC3);
}

AnnotateLoop::~AnnotateLoop()
{
    if (m_stream) m_stream->stop();
}

void AnnotateLoop::log(const char *key, const std::string &value)
{
    m_debug->put({{key, value}});
}

bool AnnotateLoop::createCapture()
{
    m_stream = std::make_unique<VideoStream>(m_params.src, m_params.w, m_params.h, m_params.frameRate);
    m_stream->start();
    for (int attempt = 0; attempt < kCameraAttempts; ++attempt) {
        auto [frame, id] = m_stream->read();
        if (!frame.empty()) {
            // The buffers hold the configured size, to which every frame is brought, so the
            // overlay is placed for that width.
            setOverlayWidth(m_params.w);
            return true;
        }
        std::this_thread::sleep_for(kCameraAttemptPause);
    }
    m_stream->stop();
    std::fprintf(stderr,
                 "Failed to read frame from camera after 20 attempts. Check resolution (%dx%d) and frame rate "
                 "(%sfps) match your camera's capabilities.\n",
                 m_params.w, m_params.h, numberWords(m_params.frameRate).c_str());
    std::fflush(stderr);
    return false;
}

void AnnotateLoop::setOverlayWidth(int frameWidth)
{
    m_geometry = OverlayGeometry::measure(frameWidth, m_params.h, overlayTimeText(std::chrono::system_clock::now()));
}

int AnnotateLoop::run()
{
    if (!createCapture()) return CameraFailed;
    m_loopStart = Clock::now();
    m_lastReport = m_loopStart;
    m_drops.last_report = monotonicSeconds(m_loopStart);

    cv::Mat frame;
    for (;;) {
        if (!m_parent.parentAlive()) {
            m_stream->stop();
            return OwnerGone;
        }
        if (auto event = m_events->get_json_nowait()) {
            if (!handleEvent(*event)) return Restarted;
            continue;
        }
        if (m_cameraStopped) {
            std::this_thread::sleep_for(kIdlePause);
            continue;
        }
        std::uint64_t id = 0;
        bool haveFrame = false;
        // Polled every millisecond: the id alone says whether a new frame is worth copying.
        if (static_cast<std::int64_t>(m_stream->frame_id()) != m_lastId) {
            auto timing = bench::benchmark("1_frame_read");
            haveFrame = m_stream->read_into(frame, id);
        }
        const auto frameId = static_cast<std::int64_t>(id);
        if (!haveFrame || frameId == m_lastId) {
            std::this_thread::sleep_for(kIdlePause);
            continue;
        }
        if (m_lastId != -1 && frameId != m_lastId + 1) {
            const std::int64_t missed = frameId - m_lastId - 1;
            m_drops.read_drops += missed;
            log("Warning", "VideoStream dropped " + std::to_string(missed) + " frames");
        }
        takeAdjustment();
        m_lastId = frameId;
        ++m_framesProcessed;
        if (!conform(frame)) continue;
        annotateFrame(frame);
    }
}

bool AnnotateLoop::conform(cv::Mat &frame)
{
    // Frames of another kind or size than configured are brought to it: the buffers hold exactly
    // h x w x 3 bytes per frame.
    if (frame.type() != CV_8UC3) {
        if (frame.type() == CV_8UC1)
            cv::cvtColor(frame, frame, cv::COLOR_GRAY2BGR);
        else if (frame.type() == CV_8UC4)
            cv::cvtColor(frame, frame, cv::COLOR_BGRA2BGR);
        else {
            if (!m_sizeWarned) log("Warning", "Camera frames are not 8-bit colour images - skipped");
            m_sizeWarned = true;
            return false;
        }
    }
    if (frame.cols == m_params.w && frame.rows == m_params.h) return true;
    if (!m_sizeWarned) {
        log("Warning", "Camera frames are " + std::to_string(frame.cols) + "x" + std::to_string(frame.rows) +
                           ", resized to the configured " + std::to_string(m_params.w) + "x" +
                           std::to_string(m_params.h));
        m_sizeWarned = true;
    }
    cv::resize(frame, m_conformed, cv::Size(m_params.w, m_params.h), 0, 0, cv::INTER_AREA);
    frame = m_conformed;
    return true;
}

void AnnotateLoop::takeAdjustment()
{
    auto message = m_vidControl->get_json_nowait();
    if (!message) return;
    PictureAdjustment adjustment;
    if (!PictureAdjustment::fromMessage(*message, &adjustment)) {
        log("Warning", "Picture adjustment message not usable - ignored");
        return;
    }
    PictureAdjustment table = adjustment;
    table.saturation = 1.0;
    PictureAdjustment saturation;
    saturation.saturation = adjustment.saturation;
    m_tableAdjuster.setAdjustment(table);
    m_saturationAdjuster.setAdjustment(saturation);
}

void AnnotateLoop::annotateFrame(cv::Mat &frame)
{
    {
        auto timing = bench::benchmark("2a_vid_adjust");
        m_tableAdjuster.apply(frame);
    }
    if (m_saturationAdjuster.adjustment().saturation != 1.0) {
        auto timing = bench::benchmark("2b_saturation");
        m_saturationAdjuster.apply(frame);
    }
    {
        auto timing = bench::benchmark("2c_overlay");
        drawOverlay(frame, m_geometry, overlayTimeText(std::chrono::system_clock::now()),
                    passVisible() ? m_passString : std::string());
    }
    {
        auto timing = bench::benchmark("3_display_queue");
        if (!m_display->put_nowait(frame)) ++m_drops.display_drops;
    }
    if (m_pvrEnabled && m_pvrSchedule.take(Clock::now())) {
        auto timing = bench::benchmark("4_writer_queue");
        if (!m_writer->put_nowait(frame)) {
            ++m_drops.writer_drops;
            log("Warning", "Writer queue full - frame dropped");
        }
        bench::track_queue("writer_queue", *m_writer);
    }
    if (m_capturing) feedClip(frame);
    reportIfDue();
}

void AnnotateLoop::feedClip(const cv::Mat &frame)
{
    const auto now = Clock::now();
    if (now >= m_captureEnd) {
        endCapture();
        return;
    }
    if (m_clipSchedule.take(now) && !m_clip->put_nowait(frame)) ++m_drops.capture_drops;
}

void AnnotateLoop::endCapture()
{
    m_capturing = false;
    // The clip encoder starts reading only after "ready", so nothing here may wait: a completely
    // full clip queue goes without its marker (the encoder also stops after 1 s without items).
    m_clip->put_end();
    m_captureComplete->put_json_nowait("ready");
    log("Annotate", "Jump capture complete");
}

void AnnotateLoop::reportIfDue()
{
    const auto now = Clock::now();
    if (now - m_lastReport <= kReportPeriod) return;
    const auto message =
        statisticsMessage(m_drops, m_framesProcessed, std::chrono::duration<double>(now - m_loopStart).count());
    m_debug->put(message);
    m_lastReport = now;
    m_drops.last_report = monotonicSeconds(now);
    // The statistics queue holds only the latest message.
    m_stats->get_nowait();
    m_stats->put_json_nowait(message);
}

bool AnnotateLoop::handleEvent(const nlohmann::json &event)
{
    const auto it = event.is_object() ? event.find(events::kReasonKey) : event.end();
    if (it == event.end() || !it->is_string()) return true;
    const std::string &reason = it->get_ref<const std::string &>();

    if (reason == events::kStopCapturing) {
        if (m_stream) m_stream->stop();
        m_cameraStopped = true;
        m_writer->shutdown();
    } else if (reason == events::kRestartCapturing) {
        if (m_stream) m_stream->stop();
        return false;
    } else if (reason == events::kPassDataArrived) {
        m_skierName = fieldText(event, "skierName");
        m_roundNumber = fieldText(event, "roundNumber");
        m_passNumber = fieldText(event, "passNumber");
        m_lineLength = fieldText(event, "lineLength");
        m_boatSpeed = fieldText(event, "boatSpeed");
        m_passString = passText(m_skierName, m_roundNumber, m_passNumber, m_lineLength, m_boatSpeed);
    } else if (reason == events::kWscConnected) {
        m_wscConnectionExists = true;
        m_skierName.clear();
    } else if (reason == events::kWscDisconnected) {
        m_wscConnectionExists = false;
    } else if (reason == events::kStartJumpCapture) {
        const auto now = Clock::now();
        m_capturing = true;
        m_captureEnd = now + std::chrono::duration_cast<Clock::duration>(
                                 std::chrono::duration<double>(m_params.captureDuration));
        m_clipSchedule.start(now, m_params.frameRate);
        log("Annotate", "Jump capture started (" + numberWords(m_params.captureDuration) + "s at " +
                            numberWords(m_params.frameRate) + "fps)");
    } else if (reason == events::kPvrEnabled) {
        m_pvrEnabled = true;
    } else if (reason == events::kPvrDisabled) {
        m_pvrEnabled = false;
    }
    return true;
}

} // namespace tolvane
