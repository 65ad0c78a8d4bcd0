#pragma once
// The 42 keys of the configuration, declared once: one row per key with its type, its default and,
// for a number, the widest range the program can work with. The order of the rows is the order of
// the defaults and of the known-key list. The defaults, the known keys, the range check at start and
// the typed reads of ConfigView are all made from this table.
//
// KEY(name, type, default)                    a key whose value is not range-checked
// NUMBER(name, type, default, lowest, highest) a numeric key; a value outside [lowest, highest] (or a
//                                             fraction for a Whole key) is put back to its default
//
// Types: Whole (int), Number (double), Flag (bool), Text, Path (a file or folder; the default is a
// place in the data folder, "" none), Address (the camera's address; the default is the
// installation's) and List (a JSON array). A default written as 30.0 is stored with its point, one
// written as 5 without.
#include "JsonWriter.h"

#include <vector>

#define TOLVANE_CONFIG_TABLE(KEY, NUMBER)                                                                  \
    NUMBER(numGrids, Whole, 1, 1, 4)                                                                       \
    KEY(jumpMarkColor, Text, "red")                                                                        \
    KEY(gridMarkColor, Text, "red")                                                                        \
    KEY(homoGridColor, Text, "red")                                                                        \
    KEY(jumpMarkType, Text, "crosshair")                                                                   \
    KEY(saveFrames, Flag, true)                                                                            \
    KEY(askSaveFrames, Flag, true)                                                                         \
    KEY(saveDirectoryFrames, Path, "Saved Frames")                                                         \
    KEY(saveCaps, Flag, true)                                                                              \
    KEY(askSaveCaps, Flag, true)                                                                           \
    KEY(saveDirectoryCaps, Path, "Saved Captures")                                                         \
    KEY(gridsDirectory, Path, "Grids")                                                                     \
    KEY(pvr, Flag, false)                                                                                  \
    KEY(pvrDirectory, Path, "PVR")                                                                         \
    KEY(isUSB, Flag, true)                                                                                 \
    /* -1: no camera was offered when the settings were confirmed */                                       \
    NUMBER(usbCameraIndex, Whole, 0, -1, 999)                                                              \
    KEY(cameraIP, Address, "")                                                                             \
    KEY(cameraList, List, tolvane::OrderedJson::array())                                                   \
    NUMBER(frameRate, Whole, 15, 1, 240)                                                                   \
    NUMBER(capLength, Number, 5, 1, 60)                                                                    \
    KEY(discipline, Text, "waterski")                                                                      \
    KEY(gridFileName1, Path, "Grids/Demo Grid.json")                                                       \
    KEY(gridFileName2, Path, "")                                                                           \
    KEY(gridFileName3, Path, "")                                                                           \
    KEY(gridFileName4, Path, "")                                                                           \
    KEY(gridDescription1, Text, "Not a Real Grid")                                                         \
    KEY(gridDescription2, Text, "")                                                                        \
    KEY(gridDescription3, Text, "")                                                                        \
    KEY(gridDescription4, Text, "")                                                                        \
    NUMBER(gridCurrent, Whole, 1, 1, 4)                                                                    \
    NUMBER(afterRecordDelay, Number, 5, 0, 3600)                                                           \
    KEY(notifyExceed3, Flag, true)                                                                         \
    KEY(isBoatDisplayEnabled, Flag, false)                                                                 \
    KEY(isSplasheyeDisplayEnabled, Flag, false)                                                            \
    KEY(boatDisplayComPort, Text, "COM0")                                                                  \
    KEY(splasheyeDisplayComPort, Text, "COM0")                                                             \
    KEY(comPortDisplayUnits, Text, "meters")                                                               \
    NUMBER(comPortDisplayTimeout, Whole, 30, 0, 86400)                                                     \
    NUMBER(freeStorage, Whole, 75, 0, 1e9)                                                                 \
    NUMBER(frameWidth, Whole, 1280, 16, 7680)                                                              \
    NUMBER(frameHeight, Whole, 720, 16, 4320)                                                              \
    NUMBER(captureDuration, Number, 30.0, 0.01, 1440) /* minutes of a PVR file */

namespace tolvane {

enum class ConfigType { Whole, Number, Flag, Text, Path, Address, List };

struct ConfigKeyRow {
    const char *key;
    ConfigType type;
    OrderedJson fallback; // the default; for a Path the place in the data folder, for the Address ""
    bool ranged = false;
    double lowest = 0;
    double highest = 0;
};

// The rows of TOLVANE_CONFIG_TABLE, in table order.
const std::vector<ConfigKeyRow> &configTable();

} // namespace tolvane
