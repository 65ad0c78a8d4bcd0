#pragma once
// What a grid is worth over the picture: labels spread over the quadrilateral of the four corner
// buoys, one row every 24 pixels of its average height and 11 points across, each showing the
// class level, the resolution or the distance from the survey origin at that point.
#include "GridCoordinates.h"
#include "GridTransform.h"

#include <QString>

#include <optional>
#include <vector>

namespace tolvane {

// The four things the overlay can show, one at a time.
enum class OverlayMode { HomoLevel, NumericalAccuracies, DistancesMeters, DistancesFeet };

// The mode names the "Show Grid Info" boxes pass on, and back; an unknown name gives nothing.
QString overlayModeName(OverlayMode mode);
std::optional<OverlayMode> overlayModeFromName(const QString &name);

inline constexpr int kOverlayColumns = 11;

// "R" up to 0.1 m per pixel, "L" up to 0.15, "C" up to 0.2, "X" beyond (bounds included).
QString classLevel(double resolution);

// A coefficient set that defines a transform at all. The all-zero set (no grid yet, or a failed
// computation) maps every point to the origin and would show perfect figures everywhere.
bool hasCoefficients(const Img2Grd &c);

struct OverlayPoint {
    double x = 0.0; // window pixels, fractional
    double y = 0.0;
    QString text;   // empty where the point lies on no water: no label is drawn there
};

struct GridOverlay {
    int numRows = 0;                 // 0 when nothing can be drawn
    std::vector<OverlayPoint> points; // row by row from the lower edge up, 11 per row, left to right
};

// The overlay of the grid `gc` with the coefficients `c`, for `mode`; `adder` is the discipline's
// (distances only). Without coefficients it is empty.
GridOverlay computeGridOverlay(const GridCoordinates &gc, const Img2Grd &c, OverlayMode mode, double adder);

} // namespace tolvane
