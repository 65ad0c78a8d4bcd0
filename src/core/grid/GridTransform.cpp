/*
 * Evaluates the projective transform in both directions from one coefficient set: screen to ground
 * by the forward quotient, and ground to screen by its closed-form inverse.
 */
#include "GridTransform.h"

#include <cmath>

namespace tolvane {
namespace {

// Both directions are quotients; a zero denominator, or one small enough to overflow, has no answer.
bool usable(double a, double b) { return std::isfinite(a) && std::isfinite(b); }

} // namespace

std::optional<GroundPoint> getGroundCoords(const Img2Grd &c, double x, double y)
{
    const double d = c[3] * x + c[4] * y + 1.0;
    if (d == 0.0) return std::nullopt;
    const GroundPoint g{(c[0] + c[1] * x + c[2] * y) / d, (c[5] + c[6] * x + c[7] * y) / d};
    if (!usable(g.X, g.Y)) return std::nullopt;
    return g;
}

std::optional<ScreenPoint> getImageCoords(const Img2Grd &c, double X, double Y)
{
    // With c = {0,1,0,0,0,0,0,1} the transform is the identity. Here D = c1·c7 = 1 and x = c7·X =
    // X, just as the forward direction gives d = 1 and X = x.
    const double D = (c[6] * c[4] - c[7] * c[3]) * X + (c[2] * c[3] - c[1] * c[4]) * Y + c[1] * c[7] - c[2] * c[6];
    if (D == 0.0) return std::nullopt;
    const ScreenPoint s{((c[7] - c[5] * c[4]) * X + (c[0] * c[4] - c[2]) * Y + c[2] * c[5] - c[0] * c[7]) / D,
                        ((c[5] * c[3] - c[6]) * X + (c[1] - c[0] * c[3]) * Y + c[0] * c[6] - c[1] * c[5]) / D};
    if (!usable(s.x, s.y)) return std::nullopt;
    return s;
}

} // namespace tolvane
