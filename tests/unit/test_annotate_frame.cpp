#include "AnnotateOverlay.h"
#include "PictureAdjustment.h"
#include "SliderAdjustment.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <random>

using namespace tolvane;

namespace {

// The adjustment as the steps read: scale-absolute conversion, table, grey mix.
cv::Mat referenceAdjust(const cv::Mat &in, const PictureAdjustment &a)
{
    cv::Mat adjusted, out, grey, grey3;
    cv::convertScaleAbs(in, adjusted, a.alpha, a.beta);
    cv::LUT(adjusted, cv::Mat(1, 256, CV_8U, const_cast<std::uint8_t *>(a.lookUpTable.data())), out);
    if (a.saturation != 1.0) {
        cv::cvtColor(out, grey, cv::COLOR_BGR2GRAY);
        cv::cvtColor(grey, grey3, cv::COLOR_GRAY2BGR);
        cv::addWeighted(out, a.saturation, grey3, 1.0 - a.saturation, 0.0, out);
    }
    return out;
}

} // namespace

TEST(PictureAdjustment, GammaTables)
{
    const LookUpTable identity = gammaLookUpTable(1.0);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(identity[static_cast<std::size_t>(i)], i);
    const LookUpTable low = gammaLookUpTable(0.01);
    EXPECT_EQ(low[0], 0);
    for (std::size_t i = 1; i < 256; ++i) EXPECT_GE(low[i], 241) << i;
    EXPECT_EQ(gammaLookUpTable(2.0)[128], 64); // (128/255)^2 × 255 = 64.25, cut
}

TEST(PictureAdjustment, FusedStepsGiveTheSameBytesAsTheSteps)
{
    std::mt19937 rng(3);
    cv::Mat frame(90, 160, CV_8UC3);
    cv::randu(frame, 0, 256);
    const int sliders[][4] = {{0, 49, 49, 49}, {0, 50, 50, 50}, {-100, 49, 49, 49}, {100, 99, 0, 0},
                              {37, 12, 99, 99}, {-55, 0, 73, 20}, {5, 80, 30, 60}};
    for (const auto &s : sliders) {
        const PictureAdjustment a = fromSliders(s[0], s[1], s[2], s[3]);
        FrameAdjuster adjuster;
        adjuster.setAdjustment(a);
        cv::Mat mine = frame.clone();
        adjuster.apply(mine);
        const cv::Mat expected = referenceAdjust(frame, a);
        EXPECT_EQ(cv::norm(mine, expected, cv::NORM_INF), 0.0) << s[0] << " " << s[1] << " " << s[2] << " " << s[3];
    }
}

// Whole frames are adjusted strip by strip on several threads, into another image and a second copy:
// every byte must still be the steps' own, also across strip edges and for a width whose rows do not
// fill whole vector blocks.
TEST(PictureAdjustment, StripsOverTheCoresGiveTheSameBytesIntoOtherImages)
{
    const cv::Size sizes[] = {{1920, 1080}, {1279, 719}, {33, 5}};
    const int sliders[][4] = {{0, 49, 49, 49}, {0, 49, 49, 80}, {37, 12, 99, 99}, {-55, 0, 73, 20}, {5, 80, 30, 49}};
    for (const cv::Size size : sizes) {
        cv::Mat frame(size, CV_8UC3);
        cv::randu(frame, 0, 256);
        for (const auto &s : sliders) {
            const PictureAdjustment a = fromSliders(s[0], s[1], s[2], s[3]);
            FrameAdjuster adjuster;
            adjuster.setAdjustment(a);
            const cv::Mat expected = referenceAdjust(frame, a);
            cv::Mat slot(size, CV_8UC3, cv::Scalar::all(7)), copy(size, CV_8UC3, cv::Scalar::all(9));
            const uchar *slotMemory = slot.data;
            adjuster.apply(frame, slot, &copy);
            EXPECT_EQ(slot.data, slotMemory) << "written in place, not into new memory";
            EXPECT_EQ(cv::norm(slot, expected, cv::NORM_INF), 0.0) << size << " " << s[0] << " " << s[3];
            EXPECT_EQ(cv::norm(copy, expected, cv::NORM_INF), 0.0) << size << " " << s[0] << " " << s[3];
            cv::Mat inPlace = frame.clone();
            adjuster.apply(inPlace);
            EXPECT_EQ(cv::norm(inPlace, expected, cv::NORM_INF), 0.0) << size << " " << s[0] << " " << s[3];
        }
    }
}

TEST(PictureAdjustment, NeutralLeavesTheFrameAndBrightnessIsAbsolute)
{
    cv::Mat frame(4, 4, CV_8UC3, cv::Scalar(10, 100, 250));
    FrameAdjuster adjuster;
    cv::Mat copy = frame.clone();
    adjuster.apply(copy);
    EXPECT_EQ(cv::norm(copy, frame, cv::NORM_INF), 0.0);
    adjuster.setAdjustment(fromSliders(-100, 49, 49, 49)); // beta −255: |0.99·v − 255| makes dark values bright
    adjuster.apply(copy);
    EXPECT_GT(copy.at<cv::Vec3b>(0, 0)[0], 230); // 10 became about 245
    FrameAdjuster grey;
    grey.setAdjustment(fromSliders(0, 49, 49, 0));
    cv::Mat g = frame.clone();
    grey.apply(g);
    const cv::Vec3b px = g.at<cv::Vec3b>(0, 0);
    EXPECT_EQ(px[0], px[1]);
    EXPECT_EQ(px[1], px[2]);
}

TEST(PictureAdjustment, MessagesRoundTripAndBadOnesAreRefused)
{
    const PictureAdjustment a = fromSliders(20, 60, 70, 80);
    PictureAdjustment back;
    ASSERT_TRUE(PictureAdjustment::fromMessage(nlohmann::json::parse(a.toMessage().dump()), &back));
    EXPECT_EQ(back.alpha, a.alpha);
    EXPECT_EQ(back.lookUpTable, a.lookUpTable);
    const char *bad[] = {R"({})", R"({"alpha": 1, "beta": 0, "gamma": 1, "saturation": 1, "lookUpTable": [1,2]})",
                         R"({"alpha": "1", "beta": 0, "gamma": 1, "saturation": 1, "lookUpTable": []})", R"([1])"};
    for (const char *text : bad) EXPECT_FALSE(PictureAdjustment::fromMessage(nlohmann::json::parse(text), &back)) << text;
}

TEST(AnnotateOverlay, Texts)
{
    EXPECT_EQ(passText("Ann Smith (W3)", "2", "1", "", ""), "Ann Smith (W3)  R2  P1");
    EXPECT_EQ(passText("Ann", "2", "1", "18.25", "57"), "Ann  R2  P1  18.25m  57kph");
    const auto at = std::chrono::system_clock::from_time_t(0) + std::chrono::milliseconds(123);
    const std::string t = overlayTimeText(at);
    EXPECT_EQ(t.size(), std::string("2026-02-02 @ 06:41:11.123").size());
    EXPECT_EQ(t.substr(t.size() - 4), ".123");
    EXPECT_EQ(t.substr(10, 3), " @ ");
}

TEST(AnnotateOverlay, GeometryAt720Lines)
{
    const OverlayGeometry g = OverlayGeometry::measure(1280, 720, "2026-02-02 @ 06:41:11.123");
    EXPECT_DOUBLE_EQ(g.fontScale, 1.12); // box height 28
    int base = 0;
    const cv::Size text = cv::getTextSize("2026-02-02 @ 06:41:11.123", cv::FONT_HERSHEY_PLAIN, 1.12, 1, &base);
    EXPECT_EQ(g.boxBottom, text.height + 8 + 10);
    EXPECT_EQ(g.dateBoxLeft, 1280 - (text.width + 16));
    EXPECT_EQ(g.dateTextX, 1280 - (text.width + g.charWidth));

    cv::Mat frame(720, 1280, CV_8UC3, cv::Scalar(200, 200, 200));
    drawOverlay(frame, g, "2026-02-02 @ 06:41:11.123", "Ann  R2  P1");
    EXPECT_EQ(frame.at<cv::Vec3b>(1, 1279), cv::Vec3b(0, 0, 0));           // time box, top right
    EXPECT_EQ(frame.at<cv::Vec3b>(1, 1), cv::Vec3b(0, 0, 0));              // pass box, top left
    EXPECT_EQ(frame.at<cv::Vec3b>(g.boxBottom + 2, 1279), cv::Vec3b(200, 200, 200));
    EXPECT_GT(cv::countNonZero(frame.rowRange(0, g.boxBottom).reshape(1) == 255), 50); // white text drawn
}
