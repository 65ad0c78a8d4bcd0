#pragma once
// What a clip or a stream holds, judged against the frames the demonstration camera delivered in the
// same run: the camera numbers each frame by its own clock, so a busy machine that renders fewer
// frames leaves gaps in the numbers but never a frame out of order or one the camera did not make.
#include <QString>

#include <cstdint>
#include <vector>

namespace camframes {

// Empty when every number is a camera frame's and each follows the one before.
inline QString inCameraOrder(const std::vector<int64_t> &indices)
{
    for (std::size_t i = 0; i < indices.size(); ++i) {
        if (indices[i] < 0) return QStringLiteral("frame %1 is no camera frame").arg(i);
        if (i > 0 && indices[i] <= indices[i - 1]) return QStringLiteral("frame %1 is out of the camera's order").arg(i);
    }
    return {};
}

// Empty when `indices` can be a capture of `seconds` thinned to `rate` from a camera running at
// `cameraFps`: camera frames in order, no more than the capture's length gives, spanning that length
// of camera time less at most a second that a stalled machine may lose at its end.
inline QString clipAgainstCamera(const std::vector<int64_t> &indices, double seconds, double rate, double cameraFps)
{
    if (indices.empty()) return QStringLiteral("the clip is empty");
    if (int(indices.size()) > int(seconds * rate) + 1)
        return QStringLiteral("%1 frames: more than %2 s at %3 fps give").arg(indices.size()).arg(seconds).arg(rate);
    if (const QString order = inCameraOrder(indices); !order.isEmpty()) return order;
    const double span = double(indices.back() - indices.front()) / cameraFps;
    if (span > seconds + 1.0 / rate || span < seconds - 1.0)
        return QStringLiteral("the clip spans %1 s of camera time for a %2 s capture").arg(span).arg(seconds);
    return {};
}

// Empty when `indices` are camera frames in order and no more of them than `rate` a second of the
// camera time they span gives (with a frame's slack at each end for a feed paced by its own clock).
inline QString feedAgainstCamera(const std::vector<int64_t> &indices, double rate, double cameraFps)
{
    if (indices.empty()) return QStringLiteral("nothing was fed");
    if (const QString order = inCameraOrder(indices); !order.isEmpty()) return order;
    const double span = double(indices.back() - indices.front()) / cameraFps;
    if (double(indices.size()) > span * rate + 2.0)
        return QStringLiteral("%1 frames over %2 s of camera time: more than %3 fps").arg(indices.size()).arg(span).arg(rate);
    return {};
}

} // namespace camframes
