#pragma once
#include "IpcQueue.h"

#include <algorithm>

// Sizes of the buffers and queues of one pipeline build.
namespace tolvane::pipeline_capacity {

// Live display: overwriting, so the picture is never more than this many frames behind.
inline constexpr int kDisplayFrames = 3;

// PVR recording: drop-new, at least 60 frames and two seconds of frames.
inline int writerFrames(double frameRate)
{
    return std::max(60, static_cast<int>(frameRate * 2));
}

// Jump clip: frames of one clip (capLength x frameRate), plus the end marker.
inline constexpr int kCaptureFrames = 120;

// Event queues of the capture and writer processes: unbounded.
inline QueueOptions eventQueue()
{
    return {QueueOptions::kUnbounded, false, 1 << 20};
}

// "ready" once per clip; capacity 1.
inline QueueOptions captureCompleteQueue()
{
    return {1, false, 4096};
}

// Latest statistics message and name of the PVR file being written: capacity 1, the newest
// replaces what is still there.
inline QueueOptions latestOnlyQueue()
{
    return {1, true, 64 * 1024};
}

// Picture-adjustment messages (each carries a 256-entry table): unbounded.
inline QueueOptions videoControlQueue()
{
    return {QueueOptions::kUnbounded, false, 1 << 20};
}

} // namespace tolvane::pipeline_capacity
