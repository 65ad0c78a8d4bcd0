#pragma once
// The capture-and-annotate worker's body: reads the camera, adjusts and stamps every new frame and
// hands it to the live display, the PVR recording (thinned to the frame rate) and, during a jump,
// the clip queue; obeys the events of its event queue between frames; reports statistics.
#include "AnnotateOverlay.h"
#include "AnnotateParams.h"
#include "DueSchedule.h"
#include "FrameDropMonitor.h"
#include "ParentWatch.h"
#include "PictureAdjustment.h"

#include <nlohmann/json.hpp>
#include <opencv2/core.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace tolvane {

class ClipQueue;
class DebugQueue;
class IpcQueue;
class SharedFrameBuffer;
class VideoStream;

class AnnotateLoop {
public:
    using Clock = std::chrono::steady_clock;

    // How the worker ended; the process exits with it.
    enum Exit : int { Restarted = 0, CameraFailed = 1, OwnerGone = 3 };

    // Attaches to every buffer and queue; throws std::runtime_error when one is missing.
    explicit AnnotateLoop(const AnnotateParams &params);
    ~AnnotateLoop();
    AnnotateLoop(const AnnotateLoop &) = delete;
    AnnotateLoop &operator=(const AnnotateLoop &) = delete;

    // Opens the camera and runs until "Restart capturing" or the owner is gone.
    int run();

    // Takes one event; false when the loop must end.
    bool handleEvent(const nlohmann::json &event);

    // Steps after the read for one new camera frame of the configured size: adjustment, overlay, then
    // the display, PVR and clip feeds and the statistics. The adjusted frame is written straight into
    // the display buffer's next slot (and, when a recording frame is due, into the PVR buffer's in the
    // same pass); the camera frame itself is left as it is. `setOverlayWidth` must have been called.
    void annotateFrame(const cv::Mat &camera);
    void setOverlayWidth(int frameWidth);
    // Takes at most one waiting adjustment message.
    void takeAdjustment();

    // True once this process has read every slot of its display and PVR buffers once (their first
    // use through a new mapping would otherwise fault on every page); this starts as each buffer is
    // attached, and for the clip queue when the first jump capture starts.
    bool slotsPrefaulted() const;

    const FrameDropMonitor &counters() const { return m_drops; }
    bool capturing() const { return m_capturing; }
    const std::string &passString() const { return m_passString; }
    bool passVisible() const { return m_wscConnectionExists && !m_skierName.empty(); }

private:
    bool createCapture();
    // The camera frame at the configured size and in BGR: the frame itself or a converted copy;
    // null for a frame that cannot be used.
    const cv::Mat *conform(const cv::Mat &frame);
    // Handles a frame lent by the camera reader: counts it and annotates it when it is new.
    void takeFrame(const cv::Mat &frame, std::int64_t frameId);
    void feedClip(const cv::Mat &frame);
    void endCapture();
    void reportIfDue();
    void log(const char *key, const std::string &value);
    // Attaches the PVR buffer an event brings; without one the worker records nothing.
    void attachPvrBuffer(const nlohmann::json &descriptor);

    AnnotateParams m_params;
    std::shared_ptr<DebugQueue> m_debug;
    std::unique_ptr<IpcQueue> m_events, m_vidControl, m_stats, m_captureComplete;
    std::unique_ptr<SharedFrameBuffer> m_display, m_writer;
    std::unique_ptr<ClipQueue> m_clip;
    std::unique_ptr<VideoStream> m_stream;
    ParentWatch m_parent;

    FrameAdjuster m_adjuster;
    OverlayGeometry m_geometry;
    cv::Mat m_converted, m_conformed;
    cv::Mat m_unshown; // holds the frame when the display buffer is gone (cleaned up)
    bool m_sizeWarned = false;

    bool m_wscConnectionExists = false;
    std::string m_skierName, m_roundNumber, m_passNumber, m_lineLength, m_boatSpeed, m_passString;

    bool m_pvrEnabled = false;
    DueSchedule m_pvrSchedule;
    bool m_capturing = false;
    Clock::time_point m_captureEnd{};
    DueSchedule m_clipSchedule;

    bool m_cameraStopped = false;
    FrameDropMonitor m_drops;
    std::int64_t m_lastId = -1;
    long long m_framesProcessed = 0;
    Clock::time_point m_loopStart{};
    Clock::time_point m_lastReport{};
};

} // namespace tolvane
