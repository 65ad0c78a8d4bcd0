#pragma once
// The numbers of the configuration that a hand-edited file may spoil: each numeric key of the table
// (ConfigTable.h) with the widest range the program can work with. A value outside it, or not a
// number at all, is put back to its default and named in a console line.
#include "ConfigStore.h"

namespace tolvane {

struct ConfigRange {
    const char *key;
    double lowest;
    double highest;
    bool whole; // an integer key
};

const std::vector<ConfigRange> &configRanges();

// Replaces every numeric value outside its range (or of another type) by its default in
// `defaults`; returns one line per replacement, for the console.
QStringList replaceOutOfRangeNumbers(ConfigRecord &record, const ConfigRecord &defaults);

// No course keeps more cameras than this; a longer list is a damaged or foreign file.
inline constexpr std::size_t kMaxCameraListEntries = 1000;
// Cuts `cameraList` to its first kMaxCameraListEntries entries; returns the console line when it did.
QStringList limitCameraList(ConfigRecord &record);

} // namespace tolvane
