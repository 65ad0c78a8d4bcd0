#pragma once
// The capture process's frame counters and the statistics message built from them every 5 s.
#include <nlohmann/json.hpp>

namespace tolvane {

struct FrameDropMonitor {
    long long read_drops = 0;       // frames the camera reader replaced before the loop took them
    long long duplicate_frames = 0; // kept for the statistics window; a repeated id only waits
    long long display_drops = 0;    // refused by the display buffer (the overwriting buffer never refuses)
    long long writer_drops = 0;     // refused by the full PVR buffer
    long long capture_drops = 0;    // refused by the full clip queue
    double last_report = 0.0;       // monotonic seconds of the last report

    nlohmann::ordered_json to_json() const
    {
        return {{"read_drops", read_drops},         {"duplicate_frames", duplicate_frames},
                {"display_drops", display_drops},   {"writer_drops", writer_drops},
                {"capture_drops", capture_drops},   {"last_report", last_report}};
    }
};

// {"Frame Stats": counters, "Actual FPS": "29.97", "Total Frames": n}; the rate is frames over the
// seconds since the loop started, "0.00" when no time has passed.
nlohmann::ordered_json statisticsMessage(const FrameDropMonitor &monitor, long long totalFrames, double seconds);

} // namespace tolvane
