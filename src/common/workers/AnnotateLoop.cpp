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
    if (params.writerQueue) m_writer = SharedFrameBuffer::from_info(*params.writerQueue);
    m_clip = ClipQueue::from_info(params.captureQueue);
    // The display and PVR buffers are used from the first frames on; the clip queue only once a
    // jump is captured, so its slots are read when the first capture starts.
    m_display->prefault_slots();
    if (m_writer) m_writer->prefault_slots();
    m_pvrEnabled = params.pvr_enabled;
    // The PVR schedule starts with the loop's set-up, before the camera opens.
    m_pvrSchedule.start(Clock::now(), params.frameRate);
    m_conformed.create(params.h, params.w, CV_8UC3);
}

AnnotateLoop::~AnnotateLoop()
{
    if (m_stream) m_stream->stop();
}

bool AnnotateLoop::slotsPrefaulted() const
{
    return m_display->slots_prefaulted() && (!m_writer || m_writer->slots_prefaulted());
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
        // Polled every millisecond: the id alone says whether a new frame is there. The frame is
        // then worked on where the reader keeps it, with no copy of its own.
        bool fresh = false;
        if (static_cast<std::int64_t>(m_stream->frame_id()) != m_lastId)
            m_stream->read_with([&](const cv::Mat &frame, std::uint64_t id) {
                const auto frameId = static_cast<std::int64_t>(id);
                if (frameId == m_lastId) return;
                fresh = true;
                takeFrame(frame, frameId);
            });
        if (!fresh) std::this_thread::sleep_for(kIdlePause);
    }
}

void AnnotateLoop::takeFrame(const cv::Mat &frame, std::int64_t frameId)
{
    if (m_lastId != -1 && frameId != m_lastId + 1) {
        const std::int64_t missed = frameId - m_lastId - 1;
        m_drops.read_drops += missed;
        log("Warning", "VideoStream dropped " + std::to_string(missed) + " frames");
    }
    takeAdjustment();
    m_lastId = frameId;
    ++m_framesProcessed;
    const cv::Mat *camera = nullptr;
    {
        auto timing = bench::benchmark("1_frame_read");
        camera = conform(frame);
    }
    if (camera) annotateFrame(*camera);
}

const cv::Mat *AnnotateLoop::conform(const cv::Mat &frame)
{
    // Frames of another kind or size than configured are brought to it: the buffers hold exactly
    // h x w x 3 bytes per frame.
    const cv::Mat *bgr = &frame;
    if (frame.type() != CV_8UC3) {
        if (frame.type() == CV_8UC1)
            cv::cvtColor(frame, m_converted, cv::COLOR_GRAY2BGR);
        else if (frame.type() == CV_8UC4)
            cv::cvtColor(frame, m_converted, cv::COLOR_BGRA2BGR);
        else {
            if (!m_sizeWarned) log("Warning", "Camera frames are not 8-bit colour images - skipped");
            m_sizeWarned = true;
            return nullptr;
        }
        bgr = &m_converted;
    }
    if (bgr->cols == m_params.w && bgr->rows == m_params.h) return bgr;
    if (!m_sizeWarned) {
        // The size as numbers too: the main window tells the operator.
        m_debug->put({{"Warning", "Camera frames are " + std::to_string(bgr->cols) + "x" + std::to_string(bgr->rows) +
                                      ", resized to the configured " + std::to_string(m_params.w) + "x" +
                                      std::to_string(m_params.h)},
                      {"Camera width", bgr->cols},
                      {"Camera height", bgr->rows}});
        m_sizeWarned = true;
    }
    cv::resize(*bgr, m_conformed, cv::Size(m_params.w, m_params.h), 0, 0, cv::INTER_AREA);
    return &m_conformed;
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
    m_adjuster.setAdjustment(adjustment);
}

void AnnotateLoop::annotateFrame(const cv::Mat &camera)
{
    // The overwriting display buffer refuses nothing; only a buffer already cleaned up gives no slot.
    cv::Mat shown = m_display->claim_slot();
    const bool displayed = !shown.empty();
    if (!displayed) {
        ++m_drops.display_drops;
        shown = m_unshown;
    }
    // A recording frame that is due goes into the PVR buffer's slot in the same pass.
    const bool recordingDue = m_pvrEnabled && m_writer && m_pvrSchedule.take(Clock::now());
    cv::Mat recorded = recordingDue ? m_writer->claim_slot() : cv::Mat();
    {
        auto timing = bench::benchmark("2a_vid_adjust");
        m_adjuster.apply(camera, shown, recorded.empty() ? nullptr : &recorded);
    }
    if (!displayed) m_unshown = shown;
    {
        auto timing = bench::benchmark("2c_overlay");
        const std::string timeText = overlayTimeText(std::chrono::system_clock::now());
        const std::string pass = passVisible() ? m_passString : std::string();
        drawOverlay(shown, m_geometry, timeText, pass);
        if (!recorded.empty()) drawOverlay(recorded, m_geometry, timeText, pass);
    }
    if (displayed) {
        auto timing = bench::benchmark("3_display_queue");
        m_display->publish_slot();
    }
    if (recordingDue) {
        auto timing = bench::benchmark("4_writer_queue");
        if (recorded.empty()) {
            ++m_drops.writer_drops;
            log("Warning", "Writer queue full - frame dropped");
        } else {
            m_writer->publish_slot();
        }
        bench::track_queue("writer_queue", *m_writer);
    }
    if (m_capturing) feedClip(shown);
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

void AnnotateLoop::attachPvrBuffer(const nlohmann::json &descriptor)
{
    m_writer.reset();
    try {
        const BufferDescriptor info = BufferDescriptor::from_json(descriptor);
        if (info.frame_shape != FrameShape{m_params.h, m_params.w, 3})
            throw std::invalid_argument("it does not hold frames of the configured size");
        m_writer = SharedFrameBuffer::from_info(info);
        m_writer->prefault_slots();
        m_pvrSchedule.start(Clock::now(), m_params.frameRate);
    } catch (const std::exception &e) {
        // Switched off again before it got here (the owner freed it), or not a buffer at all.
        log("Warning", std::string("PVR buffer not attached: ") + e.what());
    }
}

bool AnnotateLoop::handleEvent(const nlohmann::json &event)
{
    const auto it = event.is_object() ? event.find(events::kReasonKey) : event.end();
    if (it == event.end() || !it->is_string()) return true;
    const std::string &reason = it->get_ref<const std::string &>();

    if (reason == events::kStopCapturing) {
        if (m_stream) m_stream->stop();
        m_cameraStopped = true;
        if (m_writer) m_writer->shutdown();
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
                                 std::chrono::duration<double>(m_params.clipSeconds));
        m_clipSchedule.start(now, m_params.frameRate);
        m_clip->prefault_slots(); // from the slot filled next; well ahead of frames at the clip's rate
        log("Annotate", "Jump capture started (" + numberWords(m_params.clipSeconds) + "s at " +
                            numberWords(m_params.frameRate) + "fps)");
    } else if (reason == events::kPvrEnabled) {
        if (const auto buffer = event.find(events::kPvrBufferKey); buffer != event.end()) attachPvrBuffer(*buffer);
        m_pvrEnabled = true;
    } else if (reason == events::kPvrDisabled) {
        m_pvrEnabled = false;
        // The owner frees the buffer while PVR is off; this mapping must not keep it alive.
        m_writer.reset();
    }
    return true;
}

} // namespace tolvane
