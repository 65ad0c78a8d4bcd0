#include "GridUsable.h"

#include <algorithm>
#include <cmath>

namespace tolvane {
namespace {

// Screen positions are pixels of a window, survey positions metres of a plane grid (a national grid's
// northing reaches 10,000 km): nothing real lies a thousand times further out than that.
constexpr double kMaxCoordinate = 1e10;

using Quad = std::array<std::array<double, 2>, 4>;

bool inReach(double v) { return std::isfinite(v) && std::abs(v) <= kMaxCoordinate; }

// Going round the corners, every turn is the same way and none is straight: convex, not crossed, not
// flat. (Four turns of one sign add up to one full turn, so the outline cannot cross itself.)
bool properQuadrilateral(const Quad &q)
{
    double longest = 0.0;
    for (int i = 0; i < 4; ++i)
        longest = std::max(longest, std::hypot(q[(i + 1) % 4][0] - q[i][0], q[(i + 1) % 4][1] - q[i][1]));
    // A turn this small against the size of the figure is three corners in a line, to rounding.
    const double straight = 1e-9 * longest * longest;
    int sign = 0;
    for (int i = 0; i < 4; ++i) {
        const auto &o = q[i], &a = q[(i + 1) % 4], &b = q[(i + 2) % 4];
        const double turn = (a[0] - o[0]) * (b[1] - a[1]) - (a[1] - o[1]) * (b[0] - a[0]);
        if (!std::isfinite(turn) || std::abs(turn) <= straight) return false;
        const int s = turn > 0 ? 1 : -1;
        if (sign != 0 && s != sign) return false;
        sign = s;
    }
    return true;
}

Quad corners(const GridCoordinates &gc, const char *side)
{
    Quad q;
    const char *names[] = {"UL", "UR", "LR", "LL"}; // round the quadrilateral
    for (int i = 0; i < 4; ++i) q[i] = gc.point(std::string(side) + names[i]);
    return q;
}

} // namespace

QString gridUnusableReason(const GridCoordinates &gc, const Img2Grd &c)
{
    for (const auto &e : gc.entries())
        if (!std::all_of(e.values.begin(), e.values.end(), inReach))
            return QStringLiteral("%1 holds a number no course has").arg(QString::fromStdString(e.key));
    if (!std::all_of(c.begin(), c.end(), [](double v) { return std::isfinite(v); }))
        return QStringLiteral("img2grd holds a number that is not finite");

    const Quad screen = corners(gc, "screen");
    if (!properQuadrilateral(screen)) return QStringLiteral("the four screen corners do not form a proper quadrilateral");
    if (!properQuadrilateral(corners(gc, "survey")))
        return QStringLiteral("the four surveyed corners do not form a proper quadrilateral");

    Quad ground;
    double side = 0.0;
    for (int i = 0; i < 4; ++i) {
        const double x = screen[i][0], y = screen[i][1];
        const double d = c[3] * x + c[4] * y + 1.0;
        const auto g = getGroundCoords(c, x, y);
        if (!g || !inReach(g->X) || !inReach(g->Y)) return QStringLiteral("img2grd gives a screen corner no place on the water");
        if (side != 0.0 && (d > 0) != (side > 0)) return QStringLiteral("img2grd puts the horizon between the screen corners");
        side = d;
        ground[i] = {g->X, g->Y};
    }
    if (!properQuadrilateral(ground)) return QStringLiteral("img2grd does not map the screen corners onto a quadrilateral");

    const auto ramp = gc.point("surveyRp");
    const auto rampScreen = getImageCoords(c, ramp[0], ramp[1]);
    if (!rampScreen || !inReach(rampScreen->x) || !inReach(rampScreen->y))
        return QStringLiteral("img2grd gives the ramp no place on the screen");
    return {};
}

} // namespace tolvane
