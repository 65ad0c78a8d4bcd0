#pragma once
// What the operator reads of the camera watch: the warning over the video and in the status bar, and
// the note a jump measured meanwhile carries in the daily log.
#include <QString>

#include <optional>

namespace tolvane {

// "Camera moved 6 px since the grid was set (up to 0.4 m) — check the grid". The pixels are the
// camera's, rounded (at least 1); the metres are the largest error it puts on the landing zone.
QString gridMovedWarning(double pixels, std::optional<double> metres);
// "[camera moved 6 px since the grid was set, up to 0.4 m]"
QString gridMovedJumpNote(double pixels, std::optional<double> metres);

} // namespace tolvane
