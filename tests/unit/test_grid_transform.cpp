/*
 * Checks the grid solver, the transform in both directions and the grid check. The four surveyed
 * corners, taken in a fixed order into CornerLists, build an eight-equation system whose solution
 * is the eight img2grd coefficients. computeTransformationCoefficients wraps the plain solve and
 * still finds coefficients where that meets a zero pivot on a full-rank system; otherwise it
 * reports a GridError with a text from gridErrorText. checkGridSetup compares where the check buoy
 * lands with where it was surveyed, against three inclusive bounds.
 */
#include "DemoGrid.h"
#include "grid/GridCheck.h"
#include "grid/GridSolve.h"
#include "grid/GridTransform.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tolvane;

namespace {

GridCoordinates demoRecord() { return demoGrid(QStringLiteral("demo.json")).gridCoordinates; }

// Where every corner lands through the solved coefficients, against where it was surveyed.
void expectCornersReproduced(const CornerLists &p, const Img2Grd &c, double tolerance)
{
    for (std::size_t i = 0; i < 4; ++i) {
        const auto g = getGroundCoords(c, p.U[i], p.V[i]);
        ASSERT_TRUE(g) << "corner " << i;
        EXPECT_NEAR(g->X, p.X[i], tolerance) << "corner " << i;
        EXPECT_NEAR(g->Y, p.Y[i], tolerance) << "corner " << i;
    }
}

// A transform simple enough to put its vanishing lines on exact numbers: X = x, Y = y, d = 0.5·y + 1.
const Img2Grd kTilted = {0.0, 1.0, 0.0, 0.0, 0.5, 0.0, 0.0, 1.0};

} // namespace

TEST(GridSolve, DemonstrationRecordSolvesToItsCornersAndCheckBuoy)
{
    const GridCoordinates gc = demoRecord();
    const CornerLists p = img2GrdCoords(gc);
    const GridSolution s = computeTransformationCoefficients(p);
    ASSERT_TRUE(s.img2grd);
    EXPECT_EQ(s.error, GridError::None);
    expectCornersReproduced(p, *s.img2grd, 1e-12);

    // The check buoy sits at (740, 803) on screen and at (50, −10) surveyed, midway between the
    // lower corners in both.
    const auto ck = getGroundCoords(*s.img2grd, 740, 803);
    ASSERT_TRUE(ck);
    EXPECT_NEAR(ck->X, 50.0, 1e-12);
    EXPECT_NEAR(ck->Y, -10.0, 1e-12);

    // The other direction undoes it.
    const auto back = getImageCoords(*s.img2grd, ck->X, ck->Y);
    ASSERT_TRUE(back);
    EXPECT_NEAR(back->x, 740.0, 1e-9);
    EXPECT_NEAR(back->y, 803.0, 1e-9);
}

TEST(GridSolve, CornersAreTakenInTheFixedOrderUrLrUlLl)
{
    const CornerLists p = img2GrdCoords(demoRecord());
    // U and V are screen coordinates and X and Y surveyed ones, each listed UR, LR, UL, LL.
    EXPECT_EQ(p.U, (std::array<double, 4>{1248, 1430, 219, 50}));
    EXPECT_EQ(p.V, (std::array<double, 4>{123, 803, 123, 803}));
    EXPECT_EQ(p.X, (std::array<double, 4>{0, 0, 100, 100}));
    EXPECT_EQ(p.Y, (std::array<double, 4>{15, -10, 15, -10}));
}

TEST(GridSolve, FailuresGiveNoCoefficientsAndTheirMessage)
{
    // An all-zero record gives the survey-values error, while a NaN or products overflowing to
    // infinity (1e300 × 1e300) give the grid-data error; neither returns coefficients.
    const struct {
        const char *name;
        CornerLists corners;
        GridError error;
        const char16_t *text;
    } cases[] = {
        {"all-zero record", img2GrdCoords(GridCoordinates()), GridError::SurveyValues,
         u"Cannot set up grid \u2014 check survey values."},
        {"not a number", [] {
             GridCoordinates gc = demoRecord();
             gc.setSurvey("surveyLL", {std::nan(""), -10.0});
             return img2GrdCoords(gc);
         }(), GridError::GridData, u"Cannot process grid data."},
        {"products overflow", [] {
             CornerLists p = img2GrdCoords(demoRecord());
             p.X[2] = 1e300;
             p.U[2] = 1e300;
             return p;
         }(), GridError::GridData, u"Cannot process grid data."},
    };
    for (const auto &c : cases) {
        const GridSolution s = computeTransformationCoefficients(c.corners);
        EXPECT_FALSE(s.img2grd) << c.name;
        EXPECT_EQ(s.error, c.error) << c.name;
        EXPECT_EQ(gridErrorText(s.error), QString::fromUtf16(c.text)) << c.name;
    }
    // ZeroPivot has its own text, and None maps to empty text.
    EXPECT_EQ(gridErrorText(GridError::ZeroPivot), QStringLiteral("Cannot set up grid."));
    EXPECT_TRUE(gridErrorText(GridError::None).isEmpty());
}

TEST(GridSolve, ExchangeRuleLetsEliminationFinishWhenUrAndLrShareScreenX)
{
    GridCoordinates gc = demoRecord();
    // Moving LR to UR's screen x, 1248, is handled by the exchange rule inside solve itself: the
    // plain solve must finish and reproduce all four corners.
    gc.setScreen("screenLR", 1248, 803); // straight below UR: row 1 would give a zero pivot
    const CornerLists p = img2GrdCoords(gc);
    const GridSolution s = solve(buildGridSystem(p));
    ASSERT_TRUE(s.img2grd);
    expectCornersReproduced(p, *s.img2grd, 1e-9);
}

TEST(GridSolve, ZeroPivotOnAGridThatExistsIsSolvedWithPivoting)
{
    // The demonstration course surveyed with the origin on the upper buoys' line: every Y = 0 at the
    // top makes the plain elimination meet a zero pivot although the four corners fix a grid.
    GridCoordinates gc = demoRecord();
    // With both upper corners at Y = 0 the system still has rank 8, yet the plain solve stops at a
    // zero pivot; computeTransformationCoefficients must still reproduce the corners.
    gc.setSurvey("surveyUR", {0.0, 0.0});
    gc.setSurvey("surveyUL", {100.0, 0.0});
    gc.setSurvey("surveyLR", {0.0, -25.0});
    gc.setSurvey("surveyLL", {100.0, -25.0});
    const CornerLists p = img2GrdCoords(gc);
    const GridSystem a = buildGridSystem(p);
    ASSERT_EQ(gridSystemRank(a), 8);
    EXPECT_EQ(solve(a).error, GridError::ZeroPivot);

    const GridSolution s = computeTransformationCoefficients(p);
    ASSERT_TRUE(s.img2grd);
    expectCornersReproduced(p, *s.img2grd, 1e-9);
}

TEST(GridSolve, WhereThePlainEliminationSucceedsItsCoefficientsAreKeptExactly)
{
    const CornerLists p = img2GrdCoords(demoRecord());
    const GridSolution plain = solve(buildGridSystem(p));
    ASSERT_TRUE(plain.img2grd);
    // Exact equality: when the plain elimination succeeds, its coefficients are returned unchanged
    // rather than replaced by a pivoted solution.
    EXPECT_EQ(*computeTransformationCoefficients(p).img2grd, *plain.img2grd);
}

TEST(GridTransform, VanishingLineHasNoPositionInEitherDirection)
{
    EXPECT_FALSE(getGroundCoords(kTilted, 5.0, -2.0));                      // d = 0
    EXPECT_FALSE(getImageCoords(kTilted, 7.0, 2.0));                        // D = 0
    // 1e300 · 1e10 overflows, and that counts as no position, as a NaN input does.
    EXPECT_FALSE(getGroundCoords({0.0, 1e300, 0, 0, 0.5, 0, 0, 1}, 1e10, 0)); // overflows
    EXPECT_FALSE(getGroundCoords(kTilted, std::nan(""), 0.0));

    // Here d = 0.5 · 2 + 1 = 2, so X = 6 / 2 = 3 and Y = 2 / 2 = 1.
    const auto g = getGroundCoords(kTilted, 6.0, 2.0); // beside the line: an ordinary point
    ASSERT_TRUE(g);
    EXPECT_DOUBLE_EQ(g->X, 3.0);
    EXPECT_DOUBLE_EQ(g->Y, 1.0);
}

TEST(GridCheck, DemonstrationGridPassesWithDifferencesNearZero)
{
    const GridCheck check = checkGridSetup(demoRecord());
    EXPECT_TRUE(check.passed);
    ASSERT_TRUE(check.solution.img2grd);
    ASSERT_TRUE(check.differences);
    EXPECT_LT(check.differences->dX, 1e-9);
    EXPECT_LT(check.differences->dP, 1e-9);
    EXPECT_LT(check.differences->dR, 1e-9);
    ASSERT_TRUE(check.checkScreen);
    EXPECT_NEAR(check.checkScreen->x, 740.0, 1e-9);
    EXPECT_NEAR(check.checkScreen->y, 803.0, 1e-9);
}

TEST(GridCheck, MisplacedCheckBuoyFailsAndShowsWhereItOughtToBe)
{
    GridCoordinates gc = demoRecord();
    // Twenty pixels right of where the grid puts the buoy: the check fails, but checkScreen still
    // reports 740, where it ought to be.
    gc.setScreen("screenCk", 760, 803);
    const GridCheck check = checkGridSetup(gc);
    EXPECT_FALSE(check.passed);
    EXPECT_TRUE(check.solution.img2grd); // the coefficients stand; only the check failed
    ASSERT_TRUE(check.checkScreen);
    EXPECT_NEAR(check.checkScreen->x, 740.0, 1e-9);
}

TEST(GridCheck, FailedComputationFailsTheCheck)
{
    const GridCheck check = checkGridSetup(GridCoordinates());
    EXPECT_FALSE(check.passed);
    EXPECT_FALSE(check.solution.img2grd);
    EXPECT_EQ(check.solution.error, GridError::SurveyValues);
    EXPECT_FALSE(check.differences);
}

TEST(GridCheck, EachBoundIsInclusiveAndEachOneAloneFails)
{
    // The bounds are dX ≤ 0.1, dP ≤ 0.4 and dR ≤ 0.1; nextafter gives the next double above a
    // bound, and each such value alone must fail.
    const double above1 = std::nextafter(0.1, 1.0), above4 = std::nextafter(0.4, 1.0);
    const struct { CheckDifferences d; bool passes; } cases[] = {
        {{0.1, 0.4, 0.1}, true},
        {{above1, 0.4, 0.1}, false},
        {{0.1, above4, 0.1}, false},
        {{0.1, 0.4, above1}, false},
        {{0.0, 0.0, 0.0}, true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(checkDifferencesPass(c.d), c.passes) << c.d.dX << " " << c.d.dP << " " << c.d.dR;
}

TEST(GridCheck, DifferencesMeasureAcrossAlongAndAroundTheRamp)
{
    const GroundPoint ramp{0.0, 0.0};
    // Across the cases, dX is the difference in X, dP the straight distance between the points and
    // dR the difference of their distances from the ramp. Moving (10, 0) to (10, 0.5) gives dX 0,
    // dP 0.5 and dR about 0.0125, so it fails only on dP.
    const struct { GroundPoint g1, g2; CheckDifferences d; bool passes; } cases[] = {
        {{0, 10}, {0.15, 10}, {0.15, 0.15, std::hypot(0.15, 10) - 10}, false}, // across: dX too big
        {{10, 0}, {10, 0.5}, {0.0, 0.5, std::hypot(10, 0.5) - 10}, false},     // along a ring: dP too big
        {{0, 10}, {0, 10.2}, {0.0, 0.2, 0.2}, false},                           // toward the ramp: dR too big
        {{10, 0}, {10, 0.3}, {0.0, 0.3, std::hypot(10, 0.3) - 10}, true},
    };
    for (const auto &c : cases) {
        const CheckDifferences d = checkPointDifferences(c.g1, c.g2, ramp);
        EXPECT_NEAR(d.dX, c.d.dX, 1e-12);
        EXPECT_NEAR(d.dP, c.d.dP, 1e-12);
        EXPECT_NEAR(d.dR, c.d.dR, 1e-12);
        EXPECT_EQ(checkDifferencesPass(d), c.passes);
    }
}
