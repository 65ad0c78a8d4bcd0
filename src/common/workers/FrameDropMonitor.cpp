/*
 * Builds the statistics message from the monitor's counters, adding the frame rate as two-decimal
 * text ("0.00" when no time has passed) and the frame total.
 */
#include "FrameDropMonitor.h"

#include <cstdio>

namespace tolvane {

nlohmann::ordered_json statisticsMessage(const FrameDropMonitor &monitor, long long totalFrames, double seconds)
{
    char fps[32];
    std::snprintf(fps, sizeof fps, "%.2f", seconds > 0.0 ? static_cast<double>(totalFrames) / seconds : 0.0);
    nlohmann::ordered_json message;
    message["Frame Stats"] = monitor.to_json();
    message["Actual FPS"] = fps;
    message["Total Frames"] = totalFrames;
    return message;
}

} // namespace tolvane
