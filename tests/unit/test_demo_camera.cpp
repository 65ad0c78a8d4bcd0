// The demonstration camera: its address, its course geometry against the demonstration grid, the
// picture it draws, the jump's timeline and its real-time pacing.
#include "DemoCamera.h"
#include "DemoClockStamp.h"
#include "DemoGrid.h"
#include "grid/GridSolve.h"
#include "grid/GridTransform.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <thread>
#include <vector>

using namespace tolvane;

namespace {

const std::vector<cv::Size> kSizes = {{1465, 824}, {1280, 720}, {1920, 1080}, {640, 480}, {320, 240}};

// Solves a grid the way the program does, from the four corners' pixels and survey positions.
Img2Grd gridFromPixels(const DemoGeometry &g)
{
    CornerLists p; // order UR, LR, UL, LL
    const std::array<cv::Point2d, 4> survey = {DemoCourse::UR, DemoCourse::LR, DemoCourse::UL, DemoCourse::LL};
    const std::array<cv::Point2d, 4> pixels = {g.cornerPixels[1], g.cornerPixels[3], g.cornerPixels[0], g.cornerPixels[2]};
    for (int i = 0; i < 4; ++i) {
        p.X[i] = survey[i].x;
        p.Y[i] = survey[i].y;
        p.U[i] = pixels[i].x;
        p.V[i] = pixels[i].y;
    }
    const GridSolution solution = computeTransformationCoefficients(p);
    EXPECT_TRUE(solution.img2grd);
    return solution.img2grd.value_or(Img2Grd{});
}

// Centre of the pixels near `around` whose colour is close to `colour`, and how many there are.
std::pair<cv::Point2d, int> colourCentroid(const cv::Mat &frame, cv::Point2d around, int reach, const cv::Scalar &colour)
{
    double sx = 0, sy = 0;
    int n = 0;
    for (int y = int(around.y) - reach; y <= int(around.y) + reach; ++y)
        for (int x = int(around.x) - reach; x <= int(around.x) + reach; ++x) {
            if (x < 0 || y < 0 || x >= frame.cols || y >= frame.rows) continue;
            const cv::Vec3b p = frame.at<cv::Vec3b>(y, x);
            if (std::abs(p[0] - colour[0]) + std::abs(p[1] - colour[1]) + std::abs(p[2] - colour[2]) < 30) {
                sx += x;
                sy += y;
                ++n;
            }
        }
    return {n ? cv::Point2d(sx / n, sy / n) : cv::Point2d(-1, -1), n};
}

bool isSkiColour(const cv::Vec3b &p)
{
    return p[0] < 70 && p[1] < 70 && p[2] < 70;
}

} // namespace

TEST(DemoCameraSource, AddressesAreReadWithDefaultsAndCheckedStrictly)
{
    const DemoCameraSettings asked{800, 600, 15.0};
    struct Case {
        std::string address;
        std::optional<std::tuple<int, int, double>> settings;
    };
    const std::vector<Case> cases = {
        {"demo://jump?width=1280&height=720&fps=30", std::tuple{1280, 720, 30.0}},
        {"demo://jump?fps=59.94", std::tuple{800, 600, 59.94}},
        {"demo://jump", std::tuple{800, 600, 15.0}},
        {"demo://jump?width=16&height=4320&fps=1", std::tuple{16, 4320, 1.0}},
        {"demo://jump?width=0", std::nullopt},
        {"demo://jump?width=12.5", std::nullopt},
        {"demo://jump?height=9000", std::nullopt},
        {"demo://jump?fps=0", std::nullopt},
        {"demo://jump?fps=nan", std::nullopt},
        {"demo://jump?colour=red", std::nullopt},
        {"demo://jump?clock=1", std::tuple{800, 600, 15.0}},
        {"demo://jump?clock=yes", std::nullopt},
        {"demo://slalom", std::nullopt},
        {"rtsp://127.0.0.1/jump", std::nullopt},
    };
    for (const Case &c : cases) {
        std::string error;
        const std::optional<DemoCameraSettings> s = parseDemoSource(c.address, asked, &error);
        ASSERT_EQ(s.has_value(), c.settings.has_value()) << c.address << ": " << error;
        if (!s) {
            EXPECT_FALSE(error.empty()) << c.address;
            continue;
        }
        EXPECT_EQ(s->width, std::get<0>(*c.settings)) << c.address;
        EXPECT_EQ(s->height, std::get<1>(*c.settings)) << c.address;
        EXPECT_DOUBLE_EQ(s->fps, std::get<2>(*c.settings)) << c.address;
    }
    EXPECT_TRUE(isDemoSource("demo://jump"));
    EXPECT_FALSE(isDemoSource("0"));
    EXPECT_FALSE(isDemoSource("rtsp://demo://"));
}

TEST(DemoCameraGeometry, InTheMaximisedWindowBuoysStandOnTheDemoGridsScreenPoints)
{
    // A 16:9 frame is shown 1461 px wide from (9, 60) in the window maximised on 1920 x 1080; the
    // demonstration grid's screen points are window coordinates there.
    for (const cv::Size size : {cv::Size(1280, 720), cv::Size(1920, 1080), cv::Size(640, 360)}) {
        const DemoGeometry g = demoGeometry(size);
        const double scale = DemoCourse::pictureWidth / size.width;
        const auto window = [&](cv::Point2d pixel) {
            return cv::Point2d(DemoCourse::pictureLeft + (pixel.x + 0.5) * scale - 0.5,
                               DemoCourse::pictureTop + (pixel.y + 0.5) * scale - 0.5);
        };
        const std::array<cv::Point2d, 4> screen = {{{219, 123}, {1248, 123}, {50, 803}, {1430, 803}}};
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(window(g.cornerPixels[i]).x, screen[i].x, 0.01) << i;
            EXPECT_NEAR(window(g.cornerPixels[i]).y, screen[i].y, 0.01) << i;
        }
        EXPECT_NEAR(window(g.checkPixel).x, 740.0, 0.01);
        EXPECT_NEAR(window(g.checkPixel).y, 803.0, 0.01);

        // The program's own demonstration grid measures the landing, seen in the window, at its ground point.
        const GridCoordinates &gc = demoGrid("Demo Grid.json").gridCoordinates;
        const GridSolution solution = computeTransformationCoefficients(img2GrdCoords(gc));
        ASSERT_TRUE(solution.img2grd);
        const cv::Point2d seen = window(g.landingPixel);
        const std::optional<GroundPoint> landing = getGroundCoords(*solution.img2grd, seen.x, seen.y);
        ASSERT_TRUE(landing);
        EXPECT_NEAR(landing->X, DemoCourse::landing.x, 0.01);
        EXPECT_NEAR(landing->Y, DemoCourse::landing.y, 0.01);
    }
}

TEST(DemoCameraGeometry, AGridBuiltFromTheBuoyPixelsMeasuresTheLandingAtAnySize)
{
    for (const cv::Size size : kSizes) {
        const DemoGeometry g = demoGeometry(size);
        const std::string at = std::to_string(size.width) + "x" + std::to_string(size.height);

        // The inverse homography, and a grid solved from nothing but the corner pixels, agree.
        const cv::Point2d back = g.toGround(g.landingPixel);
        EXPECT_NEAR(back.x, 42.0, 0.01) << at;
        EXPECT_NEAR(back.y, 3.0, 0.01) << at;
        const Img2Grd grid = gridFromPixels(g);
        const std::optional<GroundPoint> measured = getGroundCoords(grid, g.landingPixel.x, g.landingPixel.y);
        ASSERT_TRUE(measured) << at;
        EXPECT_NEAR(measured->X, 42.0, 0.01) << at;
        EXPECT_NEAR(measured->Y, 3.0, 0.01) << at;
        const std::optional<GroundPoint> check = getGroundCoords(grid, g.checkPixel.x, g.checkPixel.y);
        ASSERT_TRUE(check) << at;
        EXPECT_NEAR(check->X, 50.0, 0.01) << at;
        EXPECT_NEAR(check->Y, -10.0, 0.01) << at;

        // Everything of the course that the operator clicks lies inside the frame.
        for (const cv::Point2d &p : {g.cornerPixels[0], g.cornerPixels[1], g.cornerPixels[2], g.cornerPixels[3],
                                     g.checkPixel, g.rampPixel, g.landingPixel})
            EXPECT_TRUE(p.x >= 0 && p.y >= 0 && p.x < size.width && p.y < size.height) << at << " " << p;
    }
}

TEST(DemoCameraPicture, BuoysAreDrawnWhereTheGeometrySays)
{
    for (const cv::Size size : kSizes) {
        const DemoGeometry g = demoGeometry(size);
        cv::Mat frame;
        renderDemoFrame(g, 0, 30.0, frame);
        ASSERT_EQ(frame.size(), size);
        ASSERT_EQ(frame.type(), CV_8UC3);
        const int r = demoBuoyRadius(size);
        const std::string at = std::to_string(size.width) + "x" + std::to_string(size.height);

        for (int i = 0; i < 4; ++i) {
            const auto [centre, count] = colourCentroid(frame, g.cornerPixels[i], 3 * r, demo_colours::buoy);
            EXPECT_GT(count, r * r) << at << " corner " << i;
            EXPECT_NEAR(centre.x, g.cornerPixels[i].x, 0.5) << at << " corner " << i;
            EXPECT_NEAR(centre.y, g.cornerPixels[i].y, 0.5) << at << " corner " << i;
        }
        const auto [check, count] = colourCentroid(frame, g.checkPixel, 3 * r, demo_colours::checkBuoy);
        EXPECT_GT(count, r * r) << at;
        EXPECT_NEAR(check.x, g.checkPixel.x, 0.5) << at;
        EXPECT_NEAR(check.y, g.checkPixel.y, 0.5) << at;
        // No buoy colour anywhere else near the landing point.
        EXPECT_EQ(colourCentroid(frame, g.landingPixel, 6 * r, demo_colours::buoy).second, 0) << at;
    }
}

TEST(DemoCameraJump, SkisTouchTheLandingPointFromTheLandingFrameUntilTheSkierLeaves)
{
    for (const double fps : {15.0, 30.0, 60.0, 1.0}) {
        const DemoTimeline t = demoTimeline(fps);
        ASSERT_LT(0, t.rampFrame);
        ASSERT_LT(t.rampFrame, t.takeoffFrame);
        ASSERT_LT(t.takeoffFrame, t.landingFrame);
        ASSERT_LT(t.landingFrame, t.leaveFrame);
        ASSERT_LT(t.leaveFrame, t.goneFrame);
        ASSERT_LT(t.goneFrame, t.frameCount);

        // In the air until the landing frame, on the landing point from then, in every cycle.
        for (const int64_t cycle : {int64_t(0), int64_t(3)}) {
            const int64_t base = cycle * t.frameCount;
            const auto before = demoSkierPose(base + t.landingFrame - 1, fps);
            ASSERT_TRUE(before);
            EXPECT_GT(before->height, 0.0) << fps;
            for (int64_t k = t.landingFrame; k < t.leaveFrame; ++k) {
                const auto pose = demoSkierPose(base + k, fps);
                ASSERT_TRUE(pose);
                EXPECT_EQ(pose->height, 0.0);
                EXPECT_EQ(pose->ground, DemoCourse::landing);
            }
            EXPECT_NE(demoSkierPose(base + t.leaveFrame + 1, fps)->ground, DemoCourse::landing);
            EXPECT_FALSE(demoSkierPose(base + t.frameCount - 1, fps)) << "empty water before the next cycle";
        }
        // The skier leaves from the ramp's edge.
        const auto takeoff = demoSkierPose(t.takeoffFrame, fps);
        EXPECT_EQ(takeoff->ground, DemoCourse::ramp);
    }

    const double fps = 30.0;
    const DemoTimeline t = demoTimeline(fps);
    const DemoGeometry g = demoGeometry({1280, 720});
    const cv::Point at(int(std::lround(g.landingPixel.x)), int(std::lround(g.landingPixel.y)));
    cv::Mat frame;
    renderDemoFrame(g, t.landingFrame, fps, frame);
    EXPECT_TRUE(isSkiColour(frame.at<cv::Vec3b>(at)));
    renderDemoFrame(g, t.leaveFrame - 1, fps, frame);
    EXPECT_TRUE(isSkiColour(frame.at<cv::Vec3b>(at)));
    renderDemoFrame(g, t.takeoffFrame, fps, frame);
    EXPECT_FALSE(isSkiColour(frame.at<cv::Vec3b>(at))) << "nothing on the landing point while the skier is on the ramp";
}

TEST(DemoCameraPicture, FrameIndexCanBeReadBackFromThePicture)
{
    const DemoGeometry g = demoGeometry({320, 240});
    cv::Mat frame;
    for (const int64_t k : {int64_t(0), int64_t(1), int64_t(131), int64_t(65535), int64_t((1 << 20) - 1)}) {
        renderDemoFrame(g, k, 30.0, frame);
        EXPECT_EQ(readDemoFrameIndex(frame), k);
    }
    renderDemoFrame(g, (1 << 20) + 5, 30.0, frame);
    EXPECT_EQ(readDemoFrameIndex(frame), 5) << "the index wraps after 2^20 frames";

    // A picture without the strip, or with a damaged one, gives no index.
    EXPECT_FALSE(readDemoFrameIndex(cv::Mat(240, 320, CV_8UC3, cv::Scalar(150, 120, 60))));
    renderDemoFrame(g, 77, 30.0, frame);
    const cv::Rect cell(4, 84 + 10 * 4, 8, 4); // a data cell of the strip at 320 x 240
    const cv::Vec3b v = frame.at<cv::Vec3b>(cell.y + 2, cell.x + 4);
    frame(cell).setTo(cv::Scalar(255 - v[0], 255 - v[1], 255 - v[2]));
    EXPECT_FALSE(readDemoFrameIndex(frame)) << "a flipped bit fails the parity";
}

// The capture-time stamp reads back from the frame and from the picture the screen shows: scaled
// down or up, in the screen's 4-channel pixels; a picture without it, or with a flipped bit, gives none.
TEST(DemoCameraPicture, ClockStampReadsBackAtAnyScale)
{
    const DemoGeometry g = demoGeometry({1920, 1080});
    cv::Mat frame;
    for (const std::uint32_t ms : {0u, 1u, 123456u, kClockStampModulus - 1}) {
        renderDemoFrame(g, 40, 60.0, frame);
        drawClockStamp(ms, frame);
        EXPECT_EQ(readClockStamp(frame), ms);
        for (const cv::Size shown : {cv::Size(1493, 840), cv::Size(640, 360), cv::Size(2560, 1440)}) {
            cv::Mat scaled, screen;
            cv::resize(frame, scaled, shown, 0, 0, cv::INTER_NEAREST);
            cv::cvtColor(scaled, screen, cv::COLOR_BGR2BGRA);
            EXPECT_EQ(readClockStamp(screen), ms) << shown;
        }
    }
    renderDemoFrame(g, 40, 60.0, frame);
    EXPECT_FALSE(readClockStamp(frame)) << "no stamp drawn";
    drawClockStamp(77, frame);
    const cv::Rect lastBit(1248, 972, 48, 54); // the last data cell at 1920 x 1080
    const bool wasWhite = frame.at<cv::Vec3b>(lastBit.y + 27, lastBit.x + 24)[0] == 255;
    frame(lastBit).setTo(cv::Scalar::all(wasWhite ? 0 : 255));
    EXPECT_FALSE(readClockStamp(frame)) << "a flipped bit fails the parity";
    EXPECT_EQ(clockStampAge(kClockStampModulus - 10, 5), 15u) << "ages count across the wrap";

    DemoCamera camera({320, 240, 30.0, true});
    ASSERT_TRUE(camera.read(frame));
    const auto stamp = readClockStamp(frame);
    ASSERT_TRUE(stamp);
    EXPECT_LT(clockStampAge(*stamp, clockStampNow()), 1000u);
}

TEST(DemoCameraPacing, FramesFollowTheClockAndALateReaderMissesFrames)
{
    DemoCamera camera({320, 240, 50.0});
    EXPECT_EQ(camera.frameIndex(), -1);
    cv::Mat frame;
    // The clock runs from construction, so a reader held up by a busy machine starts past frame 0.
    ASSERT_TRUE(camera.read(frame));
    const int64_t first = camera.frameIndex();
    EXPECT_GE(first, 0);
    EXPECT_EQ(readDemoFrameIndex(frame), first);
    ASSERT_TRUE(camera.read(frame));
    EXPECT_GT(camera.frameIndex(), first);

    // Ten frame intervals without reading: the next frame is the newest one, not the next in line.
    const int64_t before = camera.frameIndex();
    const int64_t missedBefore = camera.framesMissed();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(camera.read(frame));
    EXPECT_GE(camera.frameIndex(), before + 10);
    EXPECT_EQ(camera.framesMissed() - missedBefore, camera.frameIndex() - before - 1);
    EXPECT_EQ(readDemoFrameIndex(frame), camera.frameIndex());
}

TEST(DemoCameraPacing, StopReleasesAWaitingReader)
{
    DemoCamera camera({64, 48, 1.0}); // a frame a second: the second grab would wait
    ASSERT_TRUE(camera.grab());
    std::thread stopper([&camera] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        camera.stop();
    });
    EXPECT_FALSE(camera.grab());
    stopper.join();
    EXPECT_FALSE(camera.grab());
}
