#pragma once
// Whether a grid read from a file can measure at all. A loaded grid is trusted to belong to its
// course, so its coefficients are used as stored; but numbers no course has, corners that enclose no
// water, or coefficients that send the corners or the ramp nowhere make it no grid, and it is
// refused like a file that cannot be read.
#include "GridCoordinates.h"
#include "GridTransform.h"

#include <QString>

namespace tolvane {

// Empty when the grid can measure; otherwise why not, for the console. Refused are:
// - a position further out than any screen or survey reaches (±1e10);
// - four corners, on the screen or on the water, that do not go round a convex quadrilateral with
//   some area (crossed, bent in, three in a line, two at one place);
// - coefficients under which a screen corner has no ground position, the corners lie on both sides
//   of the horizon, their ground positions do not go round a proper quadrilateral, or the ramp has
//   no screen position.
QString gridUnusableReason(const GridCoordinates &gc, const Img2Grd &img2grd);

} // namespace tolvane
