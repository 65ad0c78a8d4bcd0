#pragma once
// What a moved camera costs a measurement. When the picture moves by (dx, dy) screen pixels, every
// buoy and landing appears that much off the grid's screen points; the grid still in force then reads
// each landing at the wrong ground point. The cost is how far the ground points of the landing zone
// move: each zone point's screen point under the grid is moved by the shift (as the buoys' screen
// points are) and read there with the grid in force; the largest error is the cost. The grid's own
// coefficients serve both ways, so a grid whose stored coefficients do not quite reproduce its
// clicked corners costs nothing for no shift.
#include "GridCoordinates.h"
#include "GridTransform.h"

#include <optional>
#include <vector>

namespace tolvane {

// The landing zone: the grid's area between the ramp and the far buoys. Of the four sides of the
// corner buoys' quadrilateral, the one farthest from the ramp is the far side and the opposite one the
// near side; the zone runs from the ramp's place along that direction to the far side, the whole width
// of the grid, sampled at 11 × 11 ground points.
std::vector<GroundPoint> landingZonePoints(const GridCoordinates &gc);

// The largest movement in metres of the landing zone's ground points for a picture moved by (dx, dy)
// pixels of the grid's screen space. Empty when the grid has no coefficients or the moved corners
// make no grid.
std::optional<double> gridShiftCost(const GridCoordinates &gc, const Img2Grd &img2grd, double dx, double dy);

} // namespace tolvane
