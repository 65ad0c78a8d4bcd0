#pragma once
// The event messages between the main window and the pipeline's workers, defined once for both
// sides: {"reason": <one of these>} on a worker's event queue. Other reasons are ignored.
#include <nlohmann/json.hpp>

namespace tolvane::events {

inline constexpr const char *kReasonKey = "reason";

// To the capture-and-annotate worker.
inline constexpr const char *kStartJumpCapture = "Start jump capture";
inline constexpr const char *kPvrEnabled = "PVR enabled";
inline constexpr const char *kPvrDisabled = "PVR disabled";
// "PVR enabled" carries the PVR buffer under this key when the buffer was reserved after the worker
// started (PVR switched on); "PVR disabled" makes the worker let go of it.
inline constexpr const char *kPvrBufferKey = "writerQueue";
// The scoring link: the pass text burnt into the video, and the link's state.
inline constexpr const char *kPassDataArrived = "Pass Data Arrived";
inline constexpr const char *kWscConnected = "WSC Connected";
inline constexpr const char *kWscDisconnected = "WSC Disconnected";
// To the PVR writer: close the file being written and start the next one (a replay needs it whole).
inline constexpr const char *kStartNewWriter = "Start new writer";
// To both: end the worker. "Stop capturing" at the program's end, "Restart capturing" for a rebuild.
inline constexpr const char *kStopCapturing = "Stop capturing";
inline constexpr const char *kRestartCapturing = "Restart capturing";

inline nlohmann::ordered_json event(const char *reason)
{
    return nlohmann::ordered_json{{kReasonKey, reason}};
}

} // namespace tolvane::events
