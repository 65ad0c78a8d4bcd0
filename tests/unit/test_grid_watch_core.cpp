// The watch of the camera's stillness without a window: the buoy matcher on synthetic pictures, the
// decision fed with buoy shifts over time, the cost of a shift in metres, the texts, and the whole
// watch on the demonstration camera's own frames (a knocked camera, and one that only sees waves,
// spray, a boat and skiers pass over its buoys).
#include "DailyLog.h"
#include "DemoCamera.h"
#include "DemoGrid.h"
#include "SiteSettings.h"
#include "grid/GridShiftCost.h"
#include "grid/GridSolve.h"
#include "pipeline/FrameRing.h"
#include "watch/BuoyMatch.h"
#include "watch/GridCheckTexts.h"
#include "watch/GridWatchDecision.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <array>
#include <cmath>
#include <cstring>
#include <random>

using namespace tolvane;

namespace {

// Water with ripples and a buoy at (x, y), moved by (dx, dy) pixels as a whole picture would be.
cv::Mat buoyPicture(cv::Point2d buoy, cv::Point2d shift = {}, double noise = 0.0)
{
    // Picture of 320 by 240 grey pixels with water at 90. The generator has the fixed seed 17, so
    // every call draws the same ripples, and a before and an after picture differ only by the
    // shift and the noise.
    cv::Mat picture(240, 320, CV_8UC1);
    cv::RNG rng(17);
    picture.setTo(90);
    for (int i = 0; i < 300; ++i) {
        const cv::Point2d a(rng.uniform(0.0, 320.0), rng.uniform(0.0, 240.0));
        // The shift argument of 4 makes coordinates fixed-point with 4 fractional bits, so each
        // point is multiplied by 16 and the ripple ends fall at sub-pixel places.
        cv::line(picture, a * 16, (a + cv::Point2d(rng.uniform(4.0, 12.0), 0)) * 16, cv::Scalar(130), 1, cv::LINE_AA, 4);
    }
    // The buoy is a disc of radius 7 px at brightness 170, brighter than both the water (90) and
    // the ripples (130), drawn at a sub-pixel centre in the same way.
    cv::circle(picture, buoy * 16, 7 * 16, cv::Scalar(170), cv::FILLED, cv::LINE_AA, 4);
    cv::Mat moved;
    // The whole picture is translated with cubic interpolation, so a shift like (2.3, -1.6) is a
    // true sub-pixel move; replicating the border keeps a dark band from entering at the edges.
    cv::warpAffine(picture, moved, cv::Matx23d(1, 0, shift.x, 0, 1, shift.y), picture.size(), cv::INTER_CUBIC,
                   cv::BORDER_REPLICATE);
    if (noise > 0) {
        // Noise is added in signed 16-bit so that negative values do not wrap; converting back to
        // 8 bits saturates to 0..255.
        cv::Mat n(moved.size(), CV_16SC1);
        cv::randn(n, 0, noise);
        moved.convertTo(moved, CV_16SC1);
        moved += n;
        moved.convertTo(moved, CV_8UC1);
    }
    return moved;
}

std::optional<BuoyShift> findBuoy(const cv::Mat &before, const cv::Mat &after, cv::Point2d buoy)
{
    // Fixed sizes rather than forFrame, so every case below is in pixels of this small picture;
    // the largest tested shift, (-22, 21), stays within the reach of 24.
    const BuoyMatchSizes sizes{16, 24};
    // The reference is cut from the unmoved picture around the buoy. The search area is placed
    // around the reference's centre and limited to the after picture. The match runs on that
    // sub-image, and its top-left corner is passed so that the returned shift is in whole-picture
    // coordinates.
    const BuoyReference ref = takeBuoyReference(before, buoy, sizes);
    const cv::Rect area = buoySearchRect(ref.centre, sizes, after.size());
    return matchBuoy(ref, after(area), area.tl());
}

} // namespace

// ---- The matcher ----

TEST(BuoyMatch, FindsTheBuoyWhereItMoved)
{
    // One row of the table: a name for the failure message, the true shift, the noise's standard
    // deviation and the tolerance in pixels for each axis.
    struct Case {
        const char *what;
        cv::Point2d shift;
        double noise;
        double within;
    };
    const Case cases[] = {
        {"still", {0, 0}, 0, 0.05},
        {"whole pixels", {6, 0}, 0, 0.1},
        {"up and left", {-4, -7}, 0, 0.1},
        {"a fraction of a pixel", {2.3, -1.6}, 0, 0.2},
        {"at the search's reach", {-22, 21}, 0, 0.2},
        {"with sensor noise", {5, 3}, 8.0, 0.3},
    };
    const cv::Point2d buoy(160, 120);
    // The reference picture is the unshifted one; each case renders only the after picture.
    const cv::Mat before = buoyPicture(buoy);
    for (const Case &c : cases) {
        const auto found = findBuoy(before, buoyPicture(buoy, c.shift, c.noise), buoy);
        ASSERT_TRUE(found) << c.what;
        EXPECT_NEAR(found->dx, c.shift.x, c.within) << c.what;
        EXPECT_NEAR(found->dy, c.shift.y, c.within) << c.what;
        // Every case, noisy or not, must also match with a score above 0.8, so a correct match is
        // told apart from the weak one under spray.
        EXPECT_GT(found->score, 0.8) << c.what;
    }
}

TEST(BuoyMatch, ACoveredBuoyIsNotFoundWithConfidence)
{
    const cv::Point2d buoy(160, 120);
    const cv::Mat before = buoyPicture(buoy);
    cv::Mat covered = buoyPicture(buoy);
    // A bright ellipse of 245 covering the buoy and its surroundings. The matcher still returns a
    // place, but its score must fall below the default minScore so that the low score can tell it
    // apart.
    cv::ellipse(covered, cv::Point(163, 118), cv::Size(22, 15), 20, 0, 360, cv::Scalar(245), cv::FILLED); // spray
    const auto found = findBuoy(before, covered, buoy);
    ASSERT_TRUE(found);
    EXPECT_LT(found->score, GridWatchSettings{}.minScore);
}

TEST(BuoyMatch, NoReferenceWhereThereIsNothingToFind)
{
    const BuoyMatchSizes sizes{16, 24};
    const cv::Mat flat(240, 320, CV_8UC1, cv::Scalar(90));
    // The reference is empty in three cases: on flat water, where there is no texture to match;
    // near the left edge, where the patch would not fit; and at a NaN place. An empty reference
    // makes matchBuoy return nothing.
    EXPECT_TRUE(takeBuoyReference(flat, {160, 120}, sizes).patch.empty()); // open water, no buoy
    const cv::Mat picture = buoyPicture({160, 120});
    EXPECT_TRUE(takeBuoyReference(picture, {5, 120}, sizes).patch.empty());      // off the edge
    EXPECT_TRUE(takeBuoyReference(picture, {NAN, 120}, sizes).patch.empty());    // no place at all
    EXPECT_FALSE(takeBuoyReference(picture, {160, 120}, sizes).patch.empty());
    EXPECT_FALSE(matchBuoy(BuoyReference{}, picture, {0, 0}));
}

TEST(BuoyMatch, SizesGrowWithTheFrameAndSearchAtLeast24Pixels)
{
    // Frame sizes from 640x360 up to 3840x2160; at each size the search reach must stay at least
    // 24 px.
    for (const cv::Size size : {cv::Size(640, 360), cv::Size(1280, 720), cv::Size(1920, 1080), cv::Size(3840, 2160)}) {
        const BuoyMatchSizes s = BuoyMatchSizes::forFrame(size);
        EXPECT_GE(s.searchRadius, 24) << size;
        // A buoy of the demonstration course fits in its patch with water around it.
        EXPECT_GT(s.patchHalf, demoBuoyRadius(size)) << size;
    }
}

// ---- The decision ----

namespace {

using Shifts = std::vector<std::optional<BuoyShift>>;

// Five agreeing buoys with score 0.95. The count matches the four corners plus the check buoy that
// DemoWatch references.
Shifts allBuoys(cv::Point2d shift)
{
    return Shifts(5, BuoyShift{shift.x, shift.y, 0.95});
}

// Feeds one sample a second from `from` to `to` seconds and returns the events with their times.
std::vector<std::pair<double, GridWatchDecision::Event>> run(GridWatchDecision &d, double from, double to,
                                                             const std::function<Shifts(double)> &buoys)
{
    std::vector<std::pair<double, GridWatchDecision::Event>> events;
    // The 1e-9 guards the comparison so that `to` itself is fed. Steps of 1.0 are exact in
    // doubles, so t takes whole seconds.
    for (double t = from; t <= to + 1e-9; t += 1.0)
        if (const auto e = d.feed(t, buoys(t)); e != GridWatchDecision::Event::None) events.emplace_back(t, e);
    return events;
}

} // namespace

TEST(GridWatchDecision, TableOfBuoyShifts)
{
    using Event = GridWatchDecision::Event;
    struct Case {
        const char *what;
        std::function<Shifts(double)> buoys;
        bool raised;
    };
    const Case cases[] = {
        {"all five moved 6 px", [](double t) { return allBuoys(t >= 10 ? cv::Point2d(6, 0) : cv::Point2d()); }, true},
        {"one buoy covered, four moved",
         [](double t) {
             Shifts s = allBuoys(t >= 10 ? cv::Point2d(0, -5) : cv::Point2d());
             // One buoy reads a different, weak peak (score 0.3) while the other four agree on (0,
             // -5); the raise must still come.
             s[2] = BuoyShift{14, 9, 0.3}; // spray: a weak peak elsewhere
             return s;
         },
         true},
        {"three moved, two lost",
         [](double t) {
             Shifts s = allBuoys(t >= 10 ? cv::Point2d(4, 4) : cv::Point2d());
             // Two buoys are lost as empty results; the three that remain agree on (4, 4) and are
             // enough.
             s[0].reset();
             s[4].reset();
             return s;
         },
         true},
        {"noisy but agreeing",
         [](double t) {
             Shifts s = allBuoys(t >= 10 ? cv::Point2d(6, 0) : cv::Point2d());
             // Each buoy's dx wobbles by up to 0.3 px with its own phase over time, around a
             // common 6 px.
             for (std::size_t i = 0; i < s.size(); ++i) s[i]->dx += 0.3 * std::sin(t * 3.0 + double(i));
             return s;
         },
         true},
        {"below the threshold", [](double t) { return allBuoys(t >= 10 ? cv::Point2d(1.2, 0.8) : cv::Point2d()); }, false},
        {"one buoy moved (a boat over it)",
         [](double t) {
             Shifts s = allBuoys({});
             // A single buoy moving alone, as under a boat, must not count as the camera moving.
             if (t >= 10) s[1] = BuoyShift{8, 0, 0.9};
             return s;
         },
         false},
        {"two buoys moved alike", [](double t) {
             Shifts s = allBuoys({});
             // Two buoys that agree are still not enough to raise.
             if (t >= 10) s[1] = s[3] = BuoyShift{8, 0, 0.9};
             return s;
         },
         false},
        {"three buoys each its own way",
         [](double t) {
             Shifts s = allBuoys({});
             if (t >= 10) {
                 // Three buoys that each move a different way do not agree on a common shift.
                 s[0] = BuoyShift{6, 0, 0.9};
                 s[1] = BuoyShift{0, 6, 0.9};
                 s[2] = BuoyShift{-6, 0, 0.9};
             }
             return s;
         },
         false},
        {"a jolt of two seconds", [](double t) { return allBuoys(t >= 10 && t < 12 ? cv::Point2d(6, 0) : cv::Point2d()); }, false},
        {"waving back and forth each second",
         [](double t) { return allBuoys(int(t) % 2 ? cv::Point2d(5, 0) : cv::Point2d(-5, 0)); }, false},
    };
    for (const Case &c : cases) {
        // A fresh decision for each case, so no run carries over from one case to the next.
        GridWatchDecision d;
        const auto events = run(d, 0, 30, c.buoys);
        if (c.raised) {
            ASSERT_FALSE(events.empty()) << c.what;
            EXPECT_EQ(events.front().second, Event::Raised) << c.what;
            // About three seconds after the move, never before it has lasted.
            EXPECT_GE(events.front().first, 10 + GridWatchSettings{}.persistSeconds) << c.what;
            EXPECT_LE(events.front().first, 14.0) << c.what;
            EXPECT_TRUE(d.moved()) << c.what;
        } else {
            // The message with front() is built only when the check fails, which is only when
            // events is not empty.
            EXPECT_TRUE(events.empty()) << c.what << ": " << events.front().first;
            EXPECT_FALSE(d.moved()) << c.what;
        }
    }
}

TEST(GridWatchDecision, ToldShiftIsTheMeanOfTheRunAndClearsWhenBack)
{
    using Event = GridWatchDecision::Event;
    GridWatchDecision d;
    const auto events = run(d, 0, 60, [](double t) {
        // From 10 s until 40 s the x shift alternates between 5.8 and 6.2 around a mean of 6.0,
        // with y at 0.1; afterwards it is zero.
        Shifts s = allBuoys(t >= 10 && t < 40 ? cv::Point2d(6.0 + (int(t) % 2 ? 0.2 : -0.2), 0.1) : cv::Point2d());
        s[4] = BuoyShift{-3, 2, 0.9}; // the check buoy under spray all along
        return s;
    });
    // Exactly two events: the ±0.2 wobble must not produce a Changed between the raise and the
    // clear.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].second, Event::Raised);
    EXPECT_EQ(events[1].second, Event::Cleared);
    // Clearing also waits for persistSeconds after the return at 40 s, and no later than 44 s.
    EXPECT_GE(events[1].first, 40 + GridWatchSettings{}.persistSeconds);
    EXPECT_LE(events[1].first, 44.0);
    EXPECT_FALSE(d.moved());
}

TEST(GridWatchDecision, AFurtherMoveIsToldAndAResetForgetsTheRun)
{
    using Event = GridWatchDecision::Event;
    GridWatchDecision d;
    // The buoys read no shift before 10 s, (5, 0) until 25 s, then (12, 3). The first event is the
    // raise and the second is Changed.
    auto events = run(d, 0, 40, [](double t) { return allBuoys(t < 10 ? cv::Point2d() : t < 25 ? cv::Point2d(5, 0) : cv::Point2d(12, 3)); });
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].second, Event::Changed);
    // Every sample of the second run is exactly (12, 3), so the told shift equals it to rounding.
    EXPECT_NEAR(d.toldShift().x, 12, 1e-9);
    EXPECT_NEAR(d.toldShift().y, 3, 1e-9);
    d.reset(); // the operator accepted: the same picture is now the reference
    // Zero shifts after the reset bring no Cleared, unlike the return to zero in the test above,
    // because the told run has been forgotten.
    events = run(d, 41, 60, [](double) { return allBuoys({}); });
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(d.moved());
}

TEST(GridWatchDecision, ThresholdIsASetting)
{
    GridWatchSettings s;
    // 1.0 lies below the 1.44 px shift that stays quiet at the default threshold.
    s.thresholdPx = 1.0;
    GridWatchDecision d(s);
    EXPECT_FALSE(run(d, 0, 20, [](double t) { return allBuoys(t >= 5 ? cv::Point2d(1.2, 0.8) : cv::Point2d()); }).empty());
}

// ---- What it costs ----

TEST(GridShiftCost, IsTheErrorOfAGridSolvedAgainOnTheMovedBuoys)
{
    const GridFile grid = demoGrid(QStringLiteral("demo.json"));
    const GridCoordinates &gc = grid.gridCoordinates;
    // A zero shift against the grid's own coefficients costs nothing.
    EXPECT_NEAR(*gridShiftCost(gc, grid.img2grd, 0, 0), 0.0, 1e-9);
    // Coefficients solved from the grid's own corner coordinates, which serve as the old grid in
    // the direct computation below.
    const Img2Grd clicked = *computeTransformationCoefficients(img2GrdCoords(gc)).img2grd;
    for (const cv::Point2d shift : {cv::Point2d(4.6, 0), cv::Point2d(0, -3), cv::Point2d(-2, 2)}) {
        // The grid set again on the moved buoys, against the grid of the buoys where they were: each
        // zone point, where the moved grid puts it, read by the old one.
        CornerLists moved = img2GrdCoords(gc);
        // Only the image coordinates of the four corners move by the shift; their ground
        // coordinates stay as they were.
        for (int i = 0; i < 4; ++i) moved.U[i] += shift.x, moved.V[i] += shift.y;
        const Img2Grd again = *computeTransformationCoefficients(moved).img2grd;
        double direct = 0;
        // For each landing-zone ground point, the moved grid gives its image place and the old
        // grid reads it back. The largest distance between read and true ground points is the
        // error in metres.
        for (const GroundPoint &p : landingZonePoints(gc)) {
            const auto s = getImageCoords(again, p.X, p.Y);
            const auto read = getGroundCoords(clicked, s->x, s->y);
            direct = std::max(direct, std::hypot(read->X - p.X, read->Y - p.Y));
        }
        const auto cost = gridShiftCost(gc, grid.img2grd, shift.x, shift.y);
        ASSERT_TRUE(cost);
        // gridShiftCost must agree with this direct figure within 3 %.
        EXPECT_NEAR(*cost, direct, 0.03 * direct) << shift;
        EXPECT_GT(*cost, 0.1) << shift; // pixels of a grid of 100 m across are tenths of metres
    }
    // Without coefficients there is no cost to compute, so no value is returned.
    EXPECT_FALSE(gridShiftCost(gc, Img2Grd{}, 3, 0)); // no coefficients, no figure
}

TEST(GridShiftCost, LandingZoneRunsFromTheRampToTheFarBuoys)
{
    GridCoordinates gc = demoGrid(QStringLiteral("demo.json")).gridCoordinates;
    // The demonstration ramp lies on the near side (x = 0); the far buoys are at x = 100.
    auto points = landingZonePoints(gc);
    // 121 landing-zone points on the demonstration grid.
    ASSERT_EQ(points.size(), 121u);
    double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
    for (const GroundPoint &p : points) {
        minX = std::min(minX, p.X), maxX = std::max(maxX, p.X);
        minY = std::min(minY, p.Y), maxY = std::max(maxY, p.Y);
    }
    EXPECT_NEAR(minX, 0, 1e-9);
    EXPECT_NEAR(maxX, 100, 1e-9);
    // Across the course the zone spans y from -10 to 15.
    EXPECT_NEAR(minY, -10, 1e-9);
    EXPECT_NEAR(maxY, 15, 1e-9);
    // A ramp 30 m into the grid: the zone starts there.
    gc.setSurvey("surveyRp", {30.0, 0.0});
    points = landingZonePoints(gc);
    minX = 1e9;
    for (const GroundPoint &p : points) minX = std::min(minX, p.X);
    EXPECT_NEAR(minX, 30, 1e-9);
}

// ---- Texts and log lines ----

TEST(GridCheckTexts, WarningNoteAndLogLines)
{
    // The shift is shown in whole pixels, and a shift under one pixel is still shown as 1 px; the
    // cost is shown to one decimal (0.43 becomes 0.4). With no cost the bracketed part is left
    // out.
    EXPECT_EQ(gridMovedWarning(6.2, 0.43), QStringLiteral("Camera moved 6 px since the grid was set (up to 0.4 m) \u2014 check the grid"));
    EXPECT_EQ(gridMovedWarning(0.3, std::nullopt), QStringLiteral("Camera moved 1 px since the grid was set \u2014 check the grid"));
    EXPECT_EQ(gridMovedJumpNote(6.2, 0.43), QStringLiteral("[camera moved 6 px since the grid was set, up to 0.4 m]"));
    const QDateTime at(QDate(2025, 6, 14), QTime(10, 31, 7));
    // A grid-check entry is an empty line followed by the timestamped line, with the shift and
    // both axes shown to one decimal.
    EXPECT_EQ(logentry::gridCheck(at, QStringLiteral("warning raised"), 6.04, -0.2, 0.43),
              (QStringList{QString(), QStringLiteral("2025-06-14T10:31:07 - Grid check: warning raised, shift 6.0 px (x 6.0, y -0.2), up to 0.4 m")}));
    JumpLogValues v{QStringLiteral("Ann"), 2, 1, QStringLiteral("45.3"), QStringLiteral("148"), 43.2, -1.35, 700, 500,
                    gridMovedJumpNote(6, 0.4)};
    // The third line of a jump entry ends with the note; an empty note leaves it off entirely.
    EXPECT_EQ(logentry::jump(at, v).at(2),
              QStringLiteral("    45.3m / 148ft  Ground(43.20,-1.35)  Screen(700,500)  [camera moved 6 px since the grid was set, up to 0.4 m]"));
    v.note.clear();
    EXPECT_EQ(logentry::jump(at, v).at(2), QStringLiteral("    45.3m / 148ft  Ground(43.20,-1.35)  Screen(700,500)"));
}

TEST(GridWatchSiteSettings, OnOffAndThresholdFromFileAndEnvironment)
{
    QTemporaryDir folder;
    // Loading from an empty folder gives the defaults: watch on, threshold 2.0 px.
    SiteSettings s = SiteSettings::load(folder.path());
    EXPECT_TRUE(s.gridWatch);
    EXPECT_DOUBLE_EQ(s.gridWatchThresholdPx, 2.0);
    QFile file(folder.filePath(QStringLiteral("TolvaneSite.json")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Values from the site file replace both defaults.
    file.write(R"({"gridWatch": false, "gridWatchThresholdPx": 3.5})");
    file.close();
    s = SiteSettings::load(folder.path());
    EXPECT_FALSE(s.gridWatch);
    EXPECT_DOUBLE_EQ(s.gridWatchThresholdPx, 3.5);
    struct Case {
        const char *on, *threshold;
        bool watch;
        double px;
    };
    // "1" and "true" turn the watch on, while "off" and an empty value turn it off. A threshold of
    // "1.5" is taken, but "abc", "0" and "99" are refused and leave the file's 3.5 in place.
    const Case cases[] = {{"1", "1.5", true, 1.5}, {"off", "abc", false, 3.5}, {"true", "0", true, 3.5}, {"", "99", false, 3.5}};
    for (const Case &c : cases) {
        qputenv("TOLVANE_GRID_WATCH", c.on);
        qputenv("TOLVANE_GRID_WATCH_THRESHOLD", c.threshold);
        s = SiteSettings::load(folder.path());
        EXPECT_EQ(s.gridWatch, c.watch) << c.on;
        EXPECT_DOUBLE_EQ(s.gridWatchThresholdPx, c.px) << c.threshold;
    }
    // The variables are removed so that later tests load without these overrides.
    qunsetenv("TOLVANE_GRID_WATCH");
    qunsetenv("TOLVANE_GRID_WATCH_THRESHOLD");
}

// ---- A second reader beside the consumer ----

TEST(FrameRingPeek, ReadsTheNewestWithoutTakingItAndDropsATornCopy)
{
    constexpr int kSlots = 3;
    constexpr std::size_t kBytes = 16;
    std::int64_t write = 0, read = 0;
    std::array<std::uint8_t, kSlots * kBytes> memory{};
    // A three-slot ring of 16-byte slots, kept entirely in local memory with local write and read
    // counters.
    FrameRing ring(&write, &read, memory.data(), kSlots, kBytes, true);
    const auto put = [&](std::uint8_t value) {
        // Each put fills a whole slot with one value, so reading any byte of a slot tells which
        // put wrote it.
        ring.put([&](std::uint8_t *slot, std::int64_t) { std::memset(slot, value, kBytes); }, kSlots);
    };
    std::uint8_t seen = 0;
    // On an empty ring peekNewest reports nothing and does not call the reader.
    EXPECT_FALSE(ring.peekNewest([&](const std::uint8_t *slot, std::int64_t) { seen = slot[0]; }));
    put(1);
    put(2);
    ASSERT_TRUE(ring.peekNewest([&](const std::uint8_t *slot, std::int64_t) { seen = slot[0]; }));
    EXPECT_EQ(seen, 2);
    // Peeking leaves both entries to the consumer.
    EXPECT_EQ(ring.size(), 2); // the consumer still has both
    // The producer laps the ring while the copy is made: the copy is dropped and made again.
    int copies = 0;
    // During the first copy three more puts lap the three-slot ring, so the slot being read may be
    // overwritten. The peek must drop that copy, count it as torn, and copy again, this time
    // seeing 5.
    ASSERT_TRUE(ring.peekNewest([&](const std::uint8_t *slot, std::int64_t) {
        seen = slot[0];
        if (copies++ == 0)
            for (std::uint8_t v = 3; v <= 5; ++v) put(v);
    }));
    EXPECT_EQ(copies, 2);
    EXPECT_EQ(seen, 5);
    EXPECT_EQ(ring.tornCopies(), 1);
}

// ---- The watch on the demonstration camera's frames ----

namespace {

// The matcher and decision as the watch thread runs them, on demonstration frames rendered at the
// sample times (camera time), so minutes of the camera take seconds.
struct DemoWatch {
    DemoCamera camera;
    GridWatchDecision decision;
    std::vector<BuoyReference> references;
    BuoyMatchSizes sizes;
    cv::Mat frame, grey;

    // References are taken from a frame rendered at 1.6 s, from the four corner pixels and then
    // the check pixel. Index 4 of each shift list is therefore the check buoy.
    explicit DemoWatch(const std::string &address) : camera(*parseDemoSource(address))
    {
        const DemoGeometry &g = camera.geometry();
        sizes = BuoyMatchSizes::forFrame(g.frameSize);
        render(1.6); // a moment with nothing over the buoys
        for (const cv::Point2d p : {g.cornerPixels[0], g.cornerPixels[1], g.cornerPixels[2], g.cornerPixels[3], g.checkPixel})
            references.push_back(takeBuoyReference(grey, p, sizes));
    }
    void render(double seconds)
    {
        // The frame index is the camera time rounded to whole frames: 21.37 s at 30 fps gives
        // frame 641.
        camera.renderFrame(int64_t(std::llround(seconds * camera.fps())), frame);
        cv::cvtColor(frame, grey, cv::COLOR_BGR2GRAY);
    }
    GridWatchDecision::Event sample(double seconds)
    {
        render(seconds);
        std::vector<std::optional<BuoyShift>> shifts;
        for (const BuoyReference &ref : references) {
            // The same search area and offset as findBuoy, for each stored reference in order.
            const cv::Rect area = buoySearchRect(ref.centre, sizes, grey.size());
            shifts.push_back(matchBuoy(ref, grey(area), area.tl()));
        }
        return decision.feed(seconds, shifts);
    }
};

} // namespace

TEST(GridWatchOnDemoCamera, AKnockedCameraIsToldWithinFiveSecondsAndClearsWhenBack)
{
    // The test expects a raise between 20 and 25 s and a clear after 40 s, in line with the
    // address's after and back values; the raise is told as a (6, 0) shift.
    DemoWatch watch("demo://jump?width=1280&height=720&fps=30&shift=6,0&after=20&back=40");
    std::optional<double> raisedAt, clearedAt;
    for (double t = 1.0; t <= 50.0; t += 1.0) {
        // The 0.37 offset keeps the samples away from whole seconds of camera time.
        const auto e = watch.sample(t + 0.37); // samples fall anywhere in the camera's second
        if (e == GridWatchDecision::Event::Raised) {
            raisedAt = t + 0.37;
            EXPECT_NEAR(watch.decision.toldShift().x, 6.0, 0.5);
            EXPECT_NEAR(watch.decision.toldShift().y, 0.0, 0.5);
        }
        if (e == GridWatchDecision::Event::Cleared) clearedAt = t + 0.37;
    }
    ASSERT_TRUE(raisedAt);
    EXPECT_GT(*raisedAt, 20.0);
    EXPECT_LE(*raisedAt, 25.0);
    ASSERT_TRUE(clearedAt);
    EXPECT_GT(*clearedAt, 40.0);
}

TEST(GridWatchOnDemoCamera, WavesSprayABoatAndSkiersOverTheBuoysRaiseNothing)
{
    // Two minutes of the camera here; bench_grid_watch runs ten.
    for (const char *address : {"demo://jump?width=1280&height=720&fps=30&disturb=1",
                                "demo://jump?width=1920&height=1080&fps=60&disturb=1"}) {
        DemoWatch watch(address);
        // A fixed seed keeps the sample times the same from run to run; the steps fall between 0.9
        // and 1.1 s.
        std::mt19937 random(5);
        std::uniform_real_distribution<double> jitter(0.0, 0.2);
        double t = 1.0;
        while (t < 120.0) {
            EXPECT_EQ(watch.sample(t), GridWatchDecision::Event::None) << address << " at " << t << " s";
            t += 0.9 + jitter(random);
        }
        EXPECT_FALSE(watch.decision.moved()) << address;
    }
}
