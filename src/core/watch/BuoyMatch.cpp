/*
 * Locates a buoy's reference patch in a later frame. forFrame picks patch and search sizes from
 * the frame width, and takeBuoyReference cuts and keeps the patch when the grid is set.
 * buoySearchRect gives the area to read later, and matchBuoy correlates the patch over that area.
 * It returns the best peak's sub-pixel shift.
 */
#include "BuoyMatch.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace tolvane {

namespace {

// The vertex of the parabola through (-1, a), (0, b), (1, c), as an offset from 0 within ±0.5; 0 where
// the three do not curve downwards (a flat or broken peak).
double parabolaPeak(double a, double b, double c)
{
    const double curvature = a - 2.0 * b + c;
    if (!(curvature < 0.0)) return 0.0;
    // The vertex lies at 0.5(a−c)/(a−2b+c): a=0.8, b=1.0, c=0.6 give curvature −0.6 and an offset
    // of −0.17, towards the higher neighbour.
    return std::clamp(0.5 * (a - c) / curvature, -0.5, 0.5);
}

} // namespace

BuoyMatchSizes BuoyMatchSizes::forFrame(cv::Size frame)
{
    BuoyMatchSizes s;
    // A 1920-pixel-wide frame gets patchHalf 24 (a 49-pixel patch) and searchRadius 40.
    s.patchHalf = std::clamp(frame.width / 80, 8, 48);
    s.searchRadius = std::max(24, frame.width / 48);
    return s;
}

cv::Rect buoySearchRect(cv::Point centre, const BuoyMatchSizes &sizes, cv::Size frame)
{
    const int reach = sizes.patchHalf + sizes.searchRadius;
    const cv::Rect wanted(centre.x - reach, centre.y - reach, 2 * reach + 1, 2 * reach + 1);
    return wanted & cv::Rect(0, 0, frame.width, frame.height);
}

BuoyReference takeBuoyReference(const cv::Mat &grey, cv::Point2d centre, const BuoyMatchSizes &sizes)
{
    BuoyReference ref;
    if (!std::isfinite(centre.x) || !std::isfinite(centre.y)) return ref;
    // centre is set even when the patch is rejected below, and the patch is then left empty.
    ref.centre = cv::Point(int(std::lround(centre.x)), int(std::lround(centre.y)));
    const int h = sizes.patchHalf;
    const cv::Rect patch(ref.centre.x - h, ref.centre.y - h, 2 * h + 1, 2 * h + 1);
    if ((patch & cv::Rect(0, 0, grey.cols, grey.rows)) != patch) return ref; // too near the edge
    cv::Scalar mean, deviation;
    cv::meanStdDev(grey(patch), mean, deviation);
    if (deviation[0] < kFlatPatchDeviation) return ref;
    // clone gives the patch its own pixels, so it outlives the frame it was cut from.
    ref.patch = grey(patch).clone();
    return ref;
}

std::optional<BuoyShift> matchBuoy(const BuoyReference &reference, const cv::Mat &area, cv::Point areaOrigin)
{
    const cv::Mat &patch = reference.patch;
    if (patch.empty() || area.type() != CV_8UC1 || area.cols < patch.cols || area.rows < patch.rows)
        return std::nullopt;
    cv::Mat scores;
    cv::matchTemplate(area, patch, scores, cv::TM_CCOEFF_NORMED);
    double best = 0.0;
    cv::Point at;
    cv::minMaxLoc(scores, nullptr, &best, nullptr, &at);
    if (!std::isfinite(best)) return std::nullopt;
    double fx = at.x, fy = at.y;
    const auto score = [&](int x, int y) { return double(scores.at<float>(y, x)); };
    // Refined only where the peak has a neighbour on both sides in that direction; on the score
    // map's border it stays whole.
    if (at.x > 0 && at.x + 1 < scores.cols) fx += parabolaPeak(score(at.x - 1, at.y), best, score(at.x + 1, at.y));
    if (at.y > 0 && at.y + 1 < scores.rows) fy += parabolaPeak(score(at.x, at.y - 1), best, score(at.x, at.y + 1));
    // The match's top-left corner in frame pixels, against the reference patch's top-left corner.
    const int half = patch.cols / 2;
    BuoyShift shift;
    // A reference centred at (100, 100) with half 16 has its corner at (84, 84); an area at (60,
    // 60) peaking at (26, 25) gives a shift of (2, 1).
    shift.dx = areaOrigin.x + fx - (reference.centre.x - half);
    shift.dy = areaOrigin.y + fy - (reference.centre.y - half);
    shift.score = best;
    return shift;
}

} // namespace tolvane
