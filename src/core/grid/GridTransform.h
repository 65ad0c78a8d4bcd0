#pragma once
// The projective transform between the screen and the water, defined by the eight coefficients
// `img2grd` (c0 … c7):
//   d = c3·x + c4·y + 1,   X = (c0 + c1·x + c2·y) / d,   Y = (c5 + c6·x + c7·y) / d
// and its exact inverse in closed form, so one set of coefficients serves both directions.
#include <array>
#include <optional>

namespace tolvane {

using Img2Grd = std::array<double, 8>;

struct GroundPoint {
    double X = 0.0; // metres, in the survey's plane
    double Y = 0.0;
};

struct ScreenPoint {
    double x = 0.0; // pixels in the main window's space; fractional when computed
    double y = 0.0;
};

// Screen to ground. A point on the transform's vanishing line (d = 0), or so close to it that the
// position overflows, lies on no water: the result is empty. Callers show no distance and no marker
// for it; the jump cycle tells the operator the point cannot be measured.
std::optional<GroundPoint> getGroundCoords(const Img2Grd &c, double x, double y);

// Ground to screen. A ground point with no screen position (D = 0, the horizon of the inverse)
// gives an empty result; the setup dialog then has no place for its check arrow.
std::optional<ScreenPoint> getImageCoords(const Img2Grd &c, double X, double Y);

} // namespace tolvane
