#include "GridOverlay.h"

#include "JumpDistance.h"

#include <algorithm>
#include <cmath>

namespace tolvane {
namespace {

struct Names {
    OverlayMode mode;
    const char *name;
};
constexpr Names kNames[] = {{OverlayMode::HomoLevel, "HomoLevel"},
                            {OverlayMode::NumericalAccuracies, "NumericalAccuracies"},
                            {OverlayMode::DistancesMeters, "DistancesMeters"},
                            {OverlayMode::DistancesFeet, "DistancesFeet"}};

// The figure at one point, or nothing when the point or a neighbour lies on no water.
QString figureAt(const Img2Grd &c, double x, double y, OverlayMode mode, double adder)
{
    const auto g0 = getGroundCoords(c, x, y);
    const auto g1 = getGroundCoords(c, x + 1.0, y);
    const auto g2 = getGroundCoords(c, x, y + 1.0);
    if (!g0 || !g1 || !g2) return {};
    // Distances from the survey origin, not from the ramp: the overlay describes the grid alone.
    const double d0 = std::hypot(g0->X, g0->Y);
    const double d1 = std::hypot(g1->X, g1->Y);
    const double d2 = std::hypot(g2->X, g2->Y);
    // How much the distance changes when the click is one pixel off, right or down.
    const double r = std::max(std::abs(d0 - d1), std::abs(d0 - d2));
    if (!std::isfinite(r) || !std::isfinite(d0 + adder)) return {};
    switch (mode) {
    case OverlayMode::HomoLevel: return classLevel(r);
    case OverlayMode::NumericalAccuracies: return QString::number(r, 'f', 2);
    case OverlayMode::DistancesMeters: return QString::number(d0 + adder, 'f', 1);
    case OverlayMode::DistancesFeet: {
        const double feet = std::trunc((d0 + adder) / kMetresPerFoot + 0.5); // nearest foot, halves up
        return QString::number(static_cast<long long>(feet));
    }
    }
    return {};
}

} // namespace

QString overlayModeName(OverlayMode mode)
{
    for (const Names &n : kNames)
        if (n.mode == mode) return QLatin1String(n.name);
    return {};
}

std::optional<OverlayMode> overlayModeFromName(const QString &name)
{
    for (const Names &n : kNames)
        if (name == QLatin1String(n.name)) return n.mode;
    return std::nullopt;
}

QString classLevel(double resolution)
{
    if (resolution <= 0.1) return QStringLiteral("R");
    if (resolution <= 0.15) return QStringLiteral("L");
    if (resolution <= 0.2) return QStringLiteral("C");
    return QStringLiteral("X");
}

bool hasCoefficients(const Img2Grd &c)
{
    if (!std::all_of(c.begin(), c.end(), [](double v) { return std::isfinite(v); })) return false;
    // The transform's matrix [[c1 c2 c0] [c6 c7 c5] [c3 c4 1]] must be invertible.
    const double det = c[1] * (c[7] - c[5] * c[4]) - c[2] * (c[6] - c[5] * c[3]) + c[0] * (c[6] * c[4] - c[7] * c[3]);
    return det != 0.0 && std::isfinite(det);
}

GridOverlay computeGridOverlay(const GridCoordinates &gc, const Img2Grd &c, OverlayMode mode, double adder)
{
    GridOverlay overlay;
    if (!hasCoefficients(c)) return overlay;
    const auto ul = gc.point("screenUL");
    const auto ur = gc.point("screenUR");
    const auto ll = gc.point("screenLL");
    const auto lr = gc.point("screenLR");

    // One row for every 24 pixels of the average height of the left and right sides; at least the
    // lower and the upper edge.
    const double height = (ll[1] - ul[1]) + (lr[1] - ur[1]);
    overlay.numRows = std::max(2, static_cast<int>(std::trunc(height / 48.0)));
    const double g = overlay.numRows - 1;
    overlay.points.reserve(static_cast<std::size_t>(overlay.numRows) * kOverlayColumns);

    for (int i = 0; i < overlay.numRows; ++i) {
        // Row 0 is the lower edge LL–LR, the last row the upper edge UL–UR.
        const double leftX = ll[0] - (ll[0] - ul[0]) * i / g;
        const double leftY = ll[1] - (ll[1] - ul[1]) * i / g;
        const double rightX = lr[0] - (lr[0] - ur[0]) * i / g;
        const double rightY = lr[1] - (lr[1] - ur[1]) * i / g;
        for (int j = 0; j < kOverlayColumns; ++j) {
            OverlayPoint p;
            p.x = leftX + (rightX - leftX) * j / 10.0;
            p.y = leftY + (rightY - leftY) * j / 10.0;
            p.text = figureAt(c, p.x, p.y, mode, adder);
            overlay.points.push_back(std::move(p));
        }
    }
    return overlay;
}

} // namespace tolvane
