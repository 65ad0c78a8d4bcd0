/*
 * Pins down how a jump's distance is worked out and shown. A screen point goes through the
 * coefficients to the ground, and its distance from the surveyed ramp point plus the discipline's
 * adder is kept to a tenth of a metre. Feet come from those rounded metres and are cut to whole
 * feet. Points on the vanishing line give no distance, and a shown distance is rebased when the
 * discipline changes.
 */
#include "grid/JumpDistance.h"

#include <gtest/gtest.h>

using namespace tolvane;

namespace {

// A tenth of a metre per pixel, straight across the screen: (283, 0) lies 28.3 m from a ramp at (0, 0).
const Img2Grd kTenthPerPixel = {0.0, 0.1, 0.0, 0.0, 0.0, 0.0, 0.0, 0.1};

} // namespace

TEST(JumpDistance, AddersByDiscipline)
{
    // Adders are looked up by exact, case-sensitive name: "Waterski" with a capital and the empty
    // name fall back to 0.0, as any unknown discipline does.
    EXPECT_EQ(getJumpDistanceAdder("waterski"), 2.1);
    EXPECT_EQ(getJumpDistanceAdder("sitski"), 1.9);
    EXPECT_EQ(getJumpDistanceAdder("barefoot"), 0.0);
    EXPECT_EQ(getJumpDistanceAdder("Waterski"), 0.0);
    EXPECT_EQ(getJumpDistanceAdder(""), 0.0);
}

TEST(JumpDistance, MetresToTheTenthAndFeetCutNotRounded)
{
    // Traced through the tenth-metre scale: 283 px is 28.3 m, plus the waterski 2.1 gives 30.4 m,
    // or 99.74 ft shown as 99; 117 px is 11.7 m plus 1.9, which gives 13.6 m.
    const struct { int x; const char *discipline; const char *metres; const char *feet; } cases[] = {
        {283, "waterski", "30.4", "99"},  // 99.74 ft is 99, not 100
        {137, "barefoot", "13.7", "44"},  // 44.95 ft
        {117, "sitski", "13.6", "44"},
        {0, "barefoot", "0.0", "0"},
    };
    for (const auto &c : cases) {
        const auto d = measureJumpDistance(kTenthPerPixel, {0.0, 0.0}, getJumpDistanceAdder(c.discipline), c.x, 0);
        ASSERT_TRUE(d) << c.x;
        EXPECT_EQ(metersText(d->distMeters), c.metres) << c.x;
        EXPECT_EQ(feetText(d->distFeet), c.feet) << c.x;
        // Exact equality, so feet must be computed from the already rounded metres, not from the
        // raw distance.
        EXPECT_EQ(d->distFeet, d->distMeters / 0.3048) << "feet come from the rounded metres";
    }
}

TEST(JumpDistance, DistanceIsFromTheSurveyedRampPoint)
{
    const auto d = measureJumpDistance(kTenthPerPixel, {-30.0, 40.0}, 0.0, 0, 0);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->distMeters, 50.0);
    EXPECT_EQ(d->ground.X, 0.0);
    EXPECT_EQ(d->ground.Y, 0.0);
}

TEST(JumpDistance, RoundsTheExactValueWithTiesToEven)
{
    const struct { double in, out; } cases[] = {
        {0.25, 0.2},   // exact tie: down to the even tenth
        {2.75, 2.8},   // exact tie: up to the even tenth
        {0.35, 0.3},   // 0.35 is stored just below the tie
        {0.45, 0.5},   // and 0.45 just above it
        {30.45, 30.4},
        {32.199999999999996, 32.2},
    };
    for (const auto &c : cases) EXPECT_EQ(roundToTenth(c.in), c.out) << c.in;
}

TEST(JumpDistance, PointOnTheVanishingLineGivesNoDistance)
{
    // With d = 0.5·y + 1, the row y = −2 makes the denominator zero, while y = −1 gives d = 0.5
    // and a normal result.
    const Img2Grd tilted = {0.0, 1.0, 0.0, 0.0, 0.5, 0.0, 0.0, 1.0}; // d = 0 along y = −2
    EXPECT_FALSE(measureJumpDistance(tilted, {0.0, 0.0}, 2.1, 100, -2));
    EXPECT_TRUE(measureJumpDistance(tilted, {0.0, 0.0}, 2.1, 100, -1));
}

TEST(JumpDistance, DisciplineChangeRebasesTheShownDistance)
{
    // The old adder is taken off and the new one added: 32.4 − 2.1 + 1.9 = 32.2 m, or 105.6 ft cut
    // to 105. Blanks around the text are ignored.
    const struct { const char *shown, *from, *to, *metres, *feet; } cases[] = {
        {"32.4", "waterski", "sitski", "32.2", "105"},
        {"32.4", "waterski", "slalom", "30.3", "99"}, // an unknown discipline adds nothing
        {"30.3", "nonsense", "waterski", "32.4", "106"},
        {" 44.0 ", "barefoot", "barefoot", "44.0", "144"},
    };
    for (const auto &c : cases) {
        const auto d = recalcDistanceForDisciplineChange(QString::fromLatin1(c.shown), c.from, c.to);
        ASSERT_TRUE(d) << c.shown << " " << c.to;
        EXPECT_EQ(metersText(d->distMeters), c.metres) << c.shown << " " << c.to;
        EXPECT_EQ(feetText(d->distFeet), c.feet) << c.shown << " " << c.to;
    }
}

TEST(JumpDistance, DisciplineChangeLeavesTextsThatAreNotADistance)
{
    // Zero is refused like NaN, infinity, empty and non-numeric text.
    for (const char *shown : {"", "abc", "nan", "inf", "0.0"})
        EXPECT_FALSE(recalcDistanceForDisciplineChange(QString::fromLatin1(shown), "waterski", "sitski")) << shown;
}
