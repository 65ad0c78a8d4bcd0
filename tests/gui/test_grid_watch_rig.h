#pragma once
// The grid watch's window tests: the window on a demonstration camera that is knocked aside (and
// put back) at given moments of its own time, read from the frame number the camera writes into
// every frame.
#include "GridWatchNotice.h"
#include "test_jump_cycle_rig.h"

#include <QLabel>
#include <QStatusBar>

namespace watchrig {

// The camera's own time of the live picture, seconds (nothing when no frame number can be read).
inline std::optional<double> cameraSeconds(VideoCapture *w)
{
    const auto index = rig::liveFrameIndex(w);
    if (!index) return std::nullopt;
    return double(*index) / rig::kCameraFps;
}

inline VideoCapture *start(MainWindowFixture &f, const QString &camera)
{
    f.context.site.cameraOverride = camera;
    VideoCapture *w = rig::start(f);
    if (!w || !w->gridWatch()) return nullptr;
    // The watch has taken its buoys once the build's live picture runs.
    if (!QTest::qWaitFor([w] { return w->gridWatch()->usableBuoys() >= 0; }, 30000)) return nullptr;
    return w;
}

inline int logCount(MainWindowFixture &f, const char *text)
{
    return int(f.logText().count(text));
}

} // namespace watchrig
