#pragma once
// The grid in force: the one the window measures with. The main window owns it and lends it to the
// jump cycle and to the grid setup dialog, which read and change it here rather than in the window.
#include "grid/GridCoordinates.h"
#include "grid/GridTransform.h"

#include <QString>

namespace tolvane {

struct GridInForce {
    GridCoordinates gc;   // screen and survey points
    Img2Grd img2grd{};    // screen-to-ground coefficients
    QString description;  // the grid's description, shown on the banner and in the log
    int slot = 1;         // the slot it was loaded into (1-4)
    bool isSetup = false; // usable for measuring (loaded, or set up and checked)
    bool isSaved = false; // in a file (a grid set up in the dialog is not until it is saved)
};

} // namespace tolvane
