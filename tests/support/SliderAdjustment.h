#pragma once
// The picture adjustment as the "Video Adjustments" sliders set it (brightness −100…100, the others 0…99).
#include "PictureAdjustment.h"

#include <algorithm>

namespace tolvane {

inline PictureAdjustment fromSliders(int brightness, int contrast, int gamma, int saturation)
{
    PictureAdjustment a;
    a.beta = brightness * 2.55;
    a.alpha = contrast / 49.5;
    a.gamma = std::max(0.01, gamma / 49.5);
    a.lookUpTable = gammaLookUpTable(a.gamma);
    a.saturation = std::max(0.0, saturation / 49.5);
    return a;
}

} // namespace tolvane
