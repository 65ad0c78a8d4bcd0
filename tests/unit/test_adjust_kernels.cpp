// The one-pass adjustment against the library's own steps: every processor path this machine has,
// over random frames, a table of adjustments (each slider's ends among them) and frame sizes whose
// widths fill no vector block and whose heights do not divide into the strips the cores share.
#include "PictureAdjustment.h"
#include "SliderAdjustment.h"
#include "adjust/LibraryAdjustment.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <string>
#include <vector>

using namespace tolvane;
using adjust::KernelPath;

namespace {

PictureAdjustment withSaturation(PictureAdjustment a, double saturation)
{
    a.saturation = saturation;
    return a;
}

struct Setting {
    const char *what;
    PictureAdjustment adjustment;
};

const std::vector<Setting> &settings()
{
    static const std::vector<Setting> table = {
        {"brightness -100", fromSliders(-100, 49, 49, 49)},
        {"brightness 100", fromSliders(100, 49, 49, 49)},
        {"contrast 0", fromSliders(0, 0, 49, 49)},
        {"contrast 99", fromSliders(0, 99, 49, 49)},
        {"gamma 0", fromSliders(0, 49, 0, 49)},
        {"gamma 99", fromSliders(0, 49, 99, 49)},
        {"saturation 0 (grey)", fromSliders(0, 49, 49, 0)},
        {"saturation 99", fromSliders(0, 49, 49, 99)},
        {"every slider at its low end", fromSliders(-100, 0, 0, 0)},
        {"every slider at its high end", fromSliders(100, 99, 99, 99)},
        {"mixed", fromSliders(37, 12, 99, 80)},
        {"mixed, darker", fromSliders(-55, 80, 30, 20)},
        {"table only", withSaturation(fromSliders(20, 60, 70, 0), 1.0)},
        {"grey mix only", withSaturation(PictureAdjustment(), 1.3)},
        {"neutral: a plain copy", PictureAdjustment()},
        {"saturation 0.7, where a fused multiply-add rounds differently", withSaturation(fromSliders(5, 55, 40, 0), 0.7)},
        {"saturation 5 (sent by hand)", withSaturation(fromSliders(0, 49, 49, 0), 5.0)},
        {"saturation -0.5 (sent by hand)", withSaturation(fromSliders(0, 49, 49, 0), -0.5)},
        {"saturation 1e8, beyond 32-bit results (sent by hand)", withSaturation(fromSliders(0, 49, 49, 0), 1e8)},
    };
    return table;
}

std::vector<KernelPath> availablePaths()
{
    std::vector<KernelPath> paths;
    for (const KernelPath p : {KernelPath::LibrarySteps, KernelPath::Portable, KernelPath::Avx2, KernelPath::Avx512Vbmi})
        if (adjust::pathAvailable(p)) paths.push_back(p);
    return paths;
}

const char *pathName(KernelPath p)
{
    switch (p) {
    case KernelPath::LibrarySteps: return "library steps";
    case KernelPath::Portable: return "portable";
    case KernelPath::Avx2: return "AVX2";
    case KernelPath::Avx512Vbmi: return "AVX-512 VBMI";
    }
    return "?";
}

cv::Mat randomFrame(cv::Size size, int seed)
{
    cv::Mat frame(size, CV_8UC3);
    cv::RNG rng(static_cast<std::uint64_t>(seed));
    rng.fill(frame, cv::RNG::UNIFORM, 0, 256);
    return frame;
}

cv::Mat libraryBytes(const cv::Mat &frame, const PictureAdjustment &a)
{
    cv::Mat out;
    adjust::LibraryWork work;
    adjust::adjustWithLibrary(frame, out, a, work);
    return out;
}

bool same(const cv::Mat &a, const cv::Mat &b)
{
    return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0.0;
}

} // namespace

TEST(AdjustKernels, EveryPathGivesTheLibraryStepsBytes)
{
    // A whole 1080p frame for some settings; odd sizes, some over several strips, for all of them.
    const cv::Size odd[] = {{1279, 719}, {333, 301}, {33, 5}, {7, 3}, {1, 1}, {641, 2}};
    const cv::Size whole(1920, 1080);
    const std::vector<KernelPath> paths = availablePaths();
    int seed = 1;
    for (std::size_t i = 0; i < settings().size(); ++i) {
        const Setting &s = settings()[i];
        SCOPED_TRACE(s.what);
        // Copies of adjusters whose own settings then change: a copy must keep tables of its own.
        std::vector<FrameAdjuster> originals(paths.size()), adjusters(paths.size());
        for (std::size_t p = 0; p < paths.size(); ++p) {
            originals[p].setKernelPath(paths[p]);
            originals[p].setAdjustment(s.adjustment);
            adjusters[p] = originals[p];
            originals[p].setAdjustment(fromSliders(100, 0, 0, 0));
            // The path is really taken: the library's arithmetic was recognised.
            EXPECT_EQ(adjusters[p].effectivePath(), paths[p]) << pathName(paths[p]);
        }
        std::vector<cv::Size> sizes(std::begin(odd), std::end(odd));
        if (i % 4 == 0) sizes.push_back(whole);
        for (const cv::Size size : sizes) {
            SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
            const cv::Mat frame = randomFrame(size, seed++);
            const cv::Mat expected = libraryBytes(frame, s.adjustment);
            cv::Mat slot(size, CV_8UC3), copy(size, CV_8UC3), inPlace(size, CV_8UC3);
            // Rows with gaps between them: a window of a larger picture into a window of another.
            const bool windows = size.area() < 200000;
            cv::Mat wideIn, wideOut;
            if (windows) {
                wideIn.create(size.height + 2, size.width + 5, CV_8UC3);
                wideOut.create(size.height + 2, size.width + 3, CV_8UC3);
                wideIn.setTo(cv::Scalar::all(3));
                frame.copyTo(wideIn(cv::Rect(2, 1, size.width, size.height)));
            }
            for (std::size_t p = 0; p < paths.size(); ++p) {
                SCOPED_TRACE(pathName(paths[p]));
                FrameAdjuster &adjuster = adjusters[p];
                slot.setTo(cv::Scalar::all(7));
                copy.setTo(cv::Scalar::all(9));
                const uchar *slotMemory = slot.data;
                adjuster.apply(frame, slot, &copy);
                EXPECT_EQ(slot.data, slotMemory) << "written in place, not into new memory";
                EXPECT_TRUE(same(slot, expected));
                EXPECT_TRUE(same(copy, expected));

                frame.copyTo(inPlace);
                adjuster.apply(inPlace);
                EXPECT_TRUE(same(inPlace, expected));

                if (!windows) continue;
                wideOut.setTo(cv::Scalar::all(5));
                cv::Mat window = wideOut(cv::Rect(1, 1, size.width, size.height));
                adjuster.apply(wideIn(cv::Rect(2, 1, size.width, size.height)), window);
                EXPECT_TRUE(same(window, expected));
                window.setTo(cv::Scalar::all(5));
                EXPECT_EQ(cv::countNonZero(wideOut.reshape(1) != 5), 0) << "nothing written outside the window";
            }
        }
    }
}

// The sliders send a message on every step; for each saturation they can give (and a few sent by
// hand), the library's grey mix must be one the kernels reproduce, or every frame would fall back
// to the library's slower steps.
TEST(AdjustKernels, TheLibrarysArithmeticIsRecognisedForEverySaturation)
{
    EXPECT_TRUE(adjust::libraryGreyMatches());
    std::vector<double> saturations;
    for (int slider = 0; slider <= 99; ++slider) saturations.push_back(slider / 49.5);
    for (const double s : {0.5, 1.5, 2.0, 5.0, 100.0, 1e8, -0.5, 1e-9}) saturations.push_back(s);
    for (const double s : saturations) EXPECT_TRUE(adjust::libraryMixRounding(s).has_value()) << s;
}

// The grey value is a pure function of the three bytes: all 2^24 pixels against the library's
// conversion, in whole rows and in rows too short for its vector code.
TEST(AdjustKernels, GreyValueOfEveryPixelIsTheLibrarys)
{
    for (const int width : {4096, 31}) {
        const int rows = ((1 << 24) + width - 1) / width;
        cv::Mat pixels(rows, width, CV_8UC3, cv::Scalar::all(0)), grey;
        for (int i = 0; i < (1 << 24); ++i) {
            uchar *p = pixels.data + 3 * static_cast<std::size_t>(i);
            p[0] = static_cast<uchar>(i);
            p[1] = static_cast<uchar>(i >> 8);
            p[2] = static_cast<uchar>(i >> 16);
        }
        cv::cvtColor(pixels, grey, cv::COLOR_BGR2GRAY);
        int wrong = 0;
        for (int i = 0; i < (1 << 24); ++i)
            wrong += grey.data[i] != adjust::greyOf(i & 0xff, (i >> 8) & 0xff, i >> 16);
        EXPECT_EQ(wrong, 0) << "rows of " << width;
    }
}
