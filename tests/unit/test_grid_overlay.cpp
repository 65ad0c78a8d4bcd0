#include "DemoGrid.h"
#include "grid/GridOverlay.h"
#include "grid/JumpDistance.h"

#include <gtest/gtest.h>

using namespace tolvane;

namespace {

// The demonstration grid as shipped: its stored (rounded) coefficients are the ones in force.
const GridFile &demo()
{
    static const GridFile grid = demoGrid(QStringLiteral("demo.json"));
    return grid;
}

GridOverlay demoOverlay(OverlayMode mode)
{
    return computeGridOverlay(demo().gridCoordinates, demo().img2grd, mode, getJumpDistanceAdder("waterski"));
}

} // namespace

TEST(GridOverlay, DemonstrationGridIsClassRAllOver)
{
    const GridOverlay o = demoOverlay(OverlayMode::HomoLevel);
    ASSERT_EQ(o.numRows, 28);
    ASSERT_EQ(o.points.size(), 308u);
    for (const OverlayPoint &p : o.points) EXPECT_EQ(p.text, QStringLiteral("R")) << p.x << "," << p.y;

    // Row 0 runs along the lower edge from LL to LR, the last row along the upper edge from UL to UR.
    const auto at = [&](int row, int col) { return o.points[static_cast<std::size_t>(row * kOverlayColumns + col)]; };
    EXPECT_DOUBLE_EQ(at(0, 0).x, 50.0);
    EXPECT_DOUBLE_EQ(at(0, 0).y, 803.0);
    EXPECT_DOUBLE_EQ(at(0, 10).x, 1430.0);
    EXPECT_DOUBLE_EQ(at(0, 5).x, 740.0);
    EXPECT_DOUBLE_EQ(at(27, 0).x, 219.0);
    EXPECT_DOUBLE_EQ(at(27, 0).y, 123.0);
    EXPECT_DOUBLE_EQ(at(27, 10).x, 1248.0);
    // Rows are evenly spaced up the sides: 680 pixels in 27 steps.
    EXPECT_NEAR(at(1, 0).y, 803.0 - 680.0 / 27.0, 1e-9);
}

TEST(GridOverlay, CornerFiguresInEachMode)
{
    const struct {
        OverlayMode mode;
        const char *lowerLeft;
        const char *lowerRight;
    } cases[] = {
        {OverlayMode::NumericalAccuracies, "0.07", "0.03"},
        {OverlayMode::DistancesMeters, "102.6", "12.1"},
        {OverlayMode::DistancesFeet, "336", "40"}, // 336.48 ft rounds down, 39.6 up
    };
    for (const auto &c : cases) {
        const GridOverlay o = demoOverlay(c.mode);
        ASSERT_EQ(o.points.size(), 308u);
        EXPECT_EQ(o.points[0].text, QString(c.lowerLeft)) << overlayModeName(c.mode).toStdString();
        EXPECT_EQ(o.points[10].text, QString(c.lowerRight)) << overlayModeName(c.mode).toStdString();
    }
}

TEST(GridOverlay, DistancesCarryTheDisciplineAdder)
{
    const GridFile &g = demo();
    const GridOverlay barefoot = computeGridOverlay(g.gridCoordinates, g.img2grd, OverlayMode::DistancesMeters, 0.0);
    EXPECT_EQ(barefoot.points[10].text, QStringLiteral("10.0"));
}

TEST(GridOverlay, ClassLevelBoundsBelongToTheBetterClass)
{
    const struct {
        double r;
        const char *level;
    } cases[] = {{0.0, "R"}, {0.1, "R"}, {0.1000001, "L"}, {0.15, "L"}, {0.1500001, "C"},
                 {0.2, "C"}, {0.2000001, "X"}, {40.0, "X"}};
    for (const auto &c : cases) EXPECT_EQ(classLevel(c.r), QString(c.level)) << c.r;
}

TEST(GridOverlay, AShallowQuadrilateralStillGetsItsTwoEdges)
{
    GridCoordinates gc = demo().gridCoordinates;
    gc.setScreen("screenUL", 219, 760);
    gc.setScreen("screenUR", 1248, 760);
    gc.setScreen("screenLL", 50, 803);
    gc.setScreen("screenLR", 1430, 803); // sides add up to 86 pixels
    const GridOverlay o = computeGridOverlay(gc, demo().img2grd, OverlayMode::HomoLevel, 0.0);
    ASSERT_EQ(o.numRows, 2);
    ASSERT_EQ(o.points.size(), 22u);
    EXPECT_DOUBLE_EQ(o.points[0].y, 803.0);
    EXPECT_DOUBLE_EQ(o.points[11].x, 219.0);
    EXPECT_DOUBLE_EQ(o.points[11].y, 760.0);
}

TEST(GridOverlay, NoCoefficientsNoOverlay)
{
    // A failed computation leaves no coefficients: zeros would map every point to the origin and
    // show a perfect class everywhere.
    const Img2Grd none{};
    EXPECT_FALSE(hasCoefficients(none));
    const GridOverlay o = computeGridOverlay(demo().gridCoordinates, none, OverlayMode::HomoLevel, 0.0);
    EXPECT_EQ(o.numRows, 0);
    EXPECT_TRUE(o.points.empty());
    EXPECT_TRUE(hasCoefficients(demo().img2grd));
}

TEST(GridOverlay, PointsOnTheVanishingLineGetNoFigure)
{
    // X = x, Y = y over d = y/32 + 1: the row at y = −32 lies on the vanishing line.
    const Img2Grd c = {0.0, 1.0, 0.0, 0.0, 1.0 / 32.0, 0.0, 0.0, 1.0};
    GridCoordinates gc;
    gc.setScreen("screenUL", 0, -96);
    gc.setScreen("screenUR", 100, -96);
    gc.setScreen("screenLL", 0, 0);
    gc.setScreen("screenLR", 100, 0);
    for (OverlayMode mode : {OverlayMode::HomoLevel, OverlayMode::NumericalAccuracies, OverlayMode::DistancesMeters,
                             OverlayMode::DistancesFeet}) {
        const GridOverlay o = computeGridOverlay(gc, c, mode, 2.1);
        ASSERT_EQ(o.numRows, 4);
        for (std::size_t i = 0; i < o.points.size(); ++i) {
            const bool onLine = o.points[i].y == -32.0;
            EXPECT_EQ(o.points[i].text.isEmpty(), onLine) << i;
            EXPECT_FALSE(o.points[i].text.contains(QStringLiteral("nan")) || o.points[i].text.contains(QStringLiteral("inf")));
        }
    }
}
