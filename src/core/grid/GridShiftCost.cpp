/*
 * Measures how far a screen shift moves the ground readings of a grid's landing zone.
 * landingZonePoints builds an 11 × 11 sample of ground points from the survey corners and the
 * ramp. gridShiftCost maps each point to the screen with getImageCoords, shifts it by (dx, dy),
 * reads it back with getGroundCoords and keeps the largest ground error. Points that have no
 * screen or ground position are skipped.
 */
#include "GridShiftCost.h"

#include "GridOverlay.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tolvane {

namespace {

GroundPoint lerp(GroundPoint a, GroundPoint b, double u)
{
    return {a.X + (b.X - a.X) * u, a.Y + (b.Y - a.Y) * u};
}

GroundPoint survey(const GridCoordinates &gc, const char *key)
{
    const auto p = gc.point(key);
    return {p[0], p[1]};
}

double distance(GroundPoint a, GroundPoint b)
{
    return std::hypot(a.X - b.X, a.Y - b.Y);
}

} // namespace

std::vector<GroundPoint> landingZonePoints(const GridCoordinates &gc)
{
    const GroundPoint ul = survey(gc, "surveyUL"), ur = survey(gc, "surveyUR"), ll = survey(gc, "surveyLL"),
                      lr = survey(gc, "surveyLR"), ramp = survey(gc, "surveyRp");
    // The four sides, each with its opposite, both from the same end so the zone is not twisted.
    struct Side {
        GroundPoint a, b;
    };
    // Each pair lists a side and its opposite with matching ends (UL with LL, UR with LR, UL with
    // UR, LL with LR). The same `across` fraction therefore lands on corresponding points of the
    // near and far sides.
    const std::array<std::pair<Side, Side>, 4> sides = {{{{ul, ur}, {ll, lr}},
                                                         {{ll, lr}, {ul, ur}},
                                                         {{ul, ll}, {ur, lr}},
                                                         {{ur, lr}, {ul, ll}}}};
    const auto middle = [](const Side &s) { return lerp(s.a, s.b, 0.5); };
    const auto farthest = std::max_element(sides.begin(), sides.end(), [&](const auto &x, const auto &y) {
        return distance(middle(x.first), ramp) < distance(middle(y.first), ramp);
    });
    const Side far = farthest->first, near = farthest->second;
    // Where the ramp lies between the near and the far side (0 on the near side), kept within the grid.
    const GroundPoint nearMid = middle(near), farMid = middle(far);
    const double axisX = farMid.X - nearMid.X, axisY = farMid.Y - nearMid.Y;
    const double axisLength2 = axisX * axisX + axisY * axisY;
    // The ramp's projection on the near-to-far axis, as a fraction. A ramp at the near midpoint
    // gives 0 and one halfway gives 0.5. A ramp beyond the far side is clamped to 1, and a
    // zero-length axis gives 0.
    const double start =
        axisLength2 > 0 ? std::clamp(((ramp.X - nearMid.X) * axisX + (ramp.Y - nearMid.Y) * axisY) / axisLength2, 0.0, 1.0)
                        : 0.0;
    constexpr int kSteps = 10;
    std::vector<GroundPoint> points;
    points.reserve((kSteps + 1) * (kSteps + 1));
    for (int i = 0; i <= kSteps; ++i) {
        const double across = double(i) / kSteps;
        const GroundPoint from = lerp(near.a, near.b, across), to = lerp(far.a, far.b, across);
        // Each of the 11 lines runs from `start` to the far side in ten equal steps. With start
        // 0.4 the fractions are 0.4, 0.46, … 1.0.
        for (int j = 0; j <= kSteps; ++j) points.push_back(lerp(from, to, start + (1.0 - start) * j / kSteps));
    }
    return points;
}

std::optional<double> gridShiftCost(const GridCoordinates &gc, const Img2Grd &img2grd, double dx, double dy)
{
    if (!hasCoefficients(img2grd)) return std::nullopt;
    // `worst` starts at 0, and `any` records whether at least one point could be measured. With no
    // measurable point the result is empty rather than zero.
    double worst = 0.0;
    bool any = false;
    for (const GroundPoint &p : landingZonePoints(gc)) {
        const auto was = getImageCoords(img2grd, p.X, p.Y); // where the grid has the point on the screen
        if (!was) continue;
        const auto read = getGroundCoords(img2grd, was->x + dx, was->y + dy); // where it reads it now
        if (!read) continue;
        worst = std::max(worst, distance(*read, p));
        any = true;
    }
    if (!any) return std::nullopt;
    return worst;
}

} // namespace tolvane
