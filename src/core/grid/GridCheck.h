#pragma once
// The check-point test that decides whether a grid counts as set up: the surveyed check buoy and
// the buoy as marked on the screen must land on the same water, within a few centimetres.
#include "GridCoordinates.h"
#include "GridSolve.h"
#include "GridTransform.h"

#include <optional>

namespace tolvane {

struct CheckDifferences {
    double dX = 0.0; // |G1.X − G2.X|
    double dP = 0.0; // distance from G1 to G2
    double dR = 0.0; // difference of their distances to the ramp
};

// Bounds in metres, inclusive.
inline constexpr double kCheckMaxDX = 0.1;
inline constexpr double kCheckMaxDP = 0.4;
inline constexpr double kCheckMaxDR = 0.1;

CheckDifferences checkPointDifferences(GroundPoint g1, GroundPoint g2, GroundPoint ramp);
bool checkDifferencesPass(const CheckDifferences &d);

struct GridCheck {
    bool passed = false;
    GridSolution solution;                   // the grid's new img2grd, or the error to show
    std::optional<ScreenPoint> checkScreen;  // P: where the surveyed check buoy ought to appear
    std::optional<CheckDifferences> differences;
};

// Recomputes the coefficients from `gc` and runs the test. A failed computation, or a check buoy
// with no place on the screen or the water, fails the test.
GridCheck checkGridSetup(const GridCoordinates &gc);

} // namespace tolvane
