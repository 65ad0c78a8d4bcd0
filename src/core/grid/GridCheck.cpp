/*
 * Decides whether a grid counts as set up. It solves the image-to-ground coefficients, projects
 * the surveyed check buoy onto the screen, maps that point and the marked screenCk back onto the
 * water, and compares the two results against the bounds. Any failed step returns early with
 * passed left false and only the fields reached so far filled in.
 */
#include "GridCheck.h"

#include <cmath>

namespace tolvane {
namespace {

GroundPoint ground(const GridCoordinates &gc, std::string_view key)
{
    const auto p = gc.point(key);
    return {p[0], p[1]};
}

} // namespace

CheckDifferences checkPointDifferences(GroundPoint g1, GroundPoint g2, GroundPoint ramp)
{
    const double toRamp1 = std::hypot(g1.X - ramp.X, g1.Y - ramp.Y);
    const double toRamp2 = std::hypot(g2.X - ramp.X, g2.Y - ramp.Y);
    // dX compares the X coordinates only, and dP is the straight distance between the points. dR
    // compares their distances to the surveyed ramp, surveyRp.
    return {std::abs(g1.X - g2.X), std::hypot(g1.X - g2.X, g1.Y - g2.Y), std::abs(toRamp1 - toRamp2)};
}

bool checkDifferencesPass(const CheckDifferences &d)
{
    return d.dX <= kCheckMaxDX && d.dP <= kCheckMaxDP && d.dR <= kCheckMaxDR;
}

GridCheck checkGridSetup(const GridCoordinates &gc)
{
    GridCheck check;
    check.solution = computeTransformationCoefficients(img2GrdCoords(gc));
    if (!check.solution.img2grd) return check;
    const Img2Grd &c = *check.solution.img2grd;

    const GroundPoint surveyCk = ground(gc, "surveyCk");
    // This point P is kept in the result even when the later ground mapping fails.
    check.checkScreen = getImageCoords(c, surveyCk.X, surveyCk.Y);
    if (!check.checkScreen) return check;
    const auto screenCk = gc.point("screenCk");
    const auto g1 = getGroundCoords(c, check.checkScreen->x, check.checkScreen->y);
    const auto g2 = getGroundCoords(c, screenCk[0], screenCk[1]);
    if (!g1 || !g2) return check;

    check.differences = checkPointDifferences(*g1, *g2, ground(gc, "surveyRp"));
    check.passed = checkDifferencesPass(*check.differences);
    return check;
}

} // namespace tolvane
