#pragma once
// Finding a buoy again in a later frame: a small grey patch around the buoy as it looked when the grid
// was set, matched by normalised cross-correlation (OpenCV's TM_CCOEFF_NORMED) over a search area
// around where it was, the peak refined to a fraction of a pixel by a parabola through the peak and
// its neighbours in each direction. Brightness and contrast changes (sun, cloud) do not move the peak;
// a patch covered by spray or a boat gives a low peak or a peak somewhere else, which the decision
// (GridWatchDecision.h) outvotes with the other buoys.
#include <opencv2/core.hpp>

#include <optional>

namespace tolvane {

// Patch and search sizes for a frame size: the patch holds a buoy and the water around it; the search
// reaches at least 24 pixels each way, more on frames wider than 1152 pixels.
struct BuoyMatchSizes {
    int patchHalf = 16;    // the patch is 2·patchHalf + 1 pixels square
    int searchRadius = 24; // how far from its reference place a patch is looked for, each way
    static BuoyMatchSizes forFrame(cv::Size frame);
};

struct BuoyReference {
    cv::Point centre;   // the frame pixel the patch is centred on
    cv::Mat patch;      // CV_8UC1; empty when the buoy's place is too near the edge or shows nothing
};

struct BuoyShift {
    double dx = 0.0;    // where the patch lies now less where it lay, frame pixels
    double dy = 0.0;
    double score = 0.0; // the correlation at the peak, -1 to 1
};

// A patch with less contrast than this (standard deviation of its grey levels) shows no buoy to find.
inline constexpr double kFlatPatchDeviation = 4.0;

// The part of the frame a match of the buoy at `centre` reads: its patch grown by the search radius,
// cut to the frame.
cv::Rect buoySearchRect(cv::Point centre, const BuoyMatchSizes &sizes, cv::Size frame);

// The reference patch around `centre` in a grey frame (empty patch: not usable, see BuoyReference).
BuoyReference takeBuoyReference(const cv::Mat &grey, cv::Point2d centre, const BuoyMatchSizes &sizes);

// Finds the reference in `area`, the grey pixels of the frame at `areaOrigin` (normally the frame's
// buoySearchRect). Empty when the reference is not usable or the area is smaller than the patch.
std::optional<BuoyShift> matchBuoy(const BuoyReference &reference, const cv::Mat &area, cv::Point areaOrigin);

} // namespace tolvane
