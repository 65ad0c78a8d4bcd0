#pragma once
// Puts a window that has just been shown on the screen before slower work continues on the GUI
// thread: the window system's expose arrives asynchronously, so one round of events is not enough.
#include <chrono>

class QWidget;

namespace tolvane {

// Runs the event loop until `window` has been painted once (or `limit` has passed), then lets the
// calls queued by that painting run. Returns whether the window was painted.
bool waitForFirstPaint(QWidget *window, std::chrono::milliseconds limit);

} // namespace tolvane
