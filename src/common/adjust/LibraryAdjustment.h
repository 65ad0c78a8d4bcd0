#pragma once
// The adjustment as the library's own steps, one after another over the whole frame: scale-absolute
// conversion, look-up table, then (saturation ≠ 1) grey conversion, grey to three channels and the
// weighted sum. These steps define the adjustment's bytes; the one-pass kernels are held to them.
// Also the checks that the kernels' arithmetic is still the library's on this processor and build.
#include "adjust/AdjustKernels.h"

#include <opencv2/core.hpp>

#include <optional>

namespace tolvane {
struct PictureAdjustment;
}

namespace tolvane::adjust {

// Work images of the steps, kept by a caller that runs them on every frame.
struct LibraryWork {
    cv::Mat adjusted, grey, grey3;
};

// From `in` into `out` (which may be `in`, or an image over memory of the right size and type).
void adjustWithLibrary(const cv::Mat &in, cv::Mat &out, const PictureAdjustment &a, LibraryWork &work);

// The rounding of the library's weighted sum for this saturation, found by running it over every
// pair of a channel value and a grey value, once as one long row (its vector code) and once one
// value per row (its code for the ends of rows). None when the two differ or neither rounding matches.
std::optional<MixRounding> libraryMixRounding(double saturation);

// True when the library's grey conversion gives greyOf's values, in its vector code and at the ends
// of rows (checked once per process).
bool libraryGreyMatches();

} // namespace tolvane::adjust
