#pragma once
// The operator's configuration: an ordered record of exactly 42 keys, kept in
// <data>/TolvaneConfig.json and repaired at every start.
#include "DataPaths.h"
#include "JsonWriter.h"

#include <QString>
#include <QStringList>

namespace tolvane {

using ConfigRecord = OrderedJson;

// The 42 defaults in their table order (ConfigTable.h); paths are built from the data folder.
ConfigRecord defaultConfig(const DataPaths &paths, const QString &defaultCameraIP);

// The known keys, in table order.
const QStringList &configKeys();

// The repair of a parsed file: missing keys appended with their defaults in table order, then every
// unknown key dropped; kept keys stay in the order in which they stood. Values are not checked here.
ConfigRecord repairConfig(const ConfigRecord &parsed, const ConfigRecord &defaults);

struct ConfigLoad {
    ConfigRecord record;
    bool usedDefaults = false;   // no usable file: defaults, first-run folders and demonstration grid
    QString keptAsidePath;       // where an unusable file was kept, when there was one
    QString error;               // a failure the operator must hear about (nothing could be written)
};

// Start-up's load: creates the data folder and the names file, reads and repairs the configuration
// (or falls back to the defaults with the first-run folders and demonstration grid), forces
// frameRate 15 and capLength 5, and writes the record back.
ConfigLoad getConfigData(const DataPaths &paths, const QString &defaultCameraIP);

// Writes the whole record to `path` in the file form, replacing the file atomically.
bool saveConfig(const ConfigRecord &record, const QString &path, QString *error = nullptr);

// Reads the file back as it stands (the main window does this after the configuration dialog).
// Returns false when it cannot be read or is not a JSON object.
bool readConfigFile(const QString &path, ConfigRecord *record);

// Typed reads that survive a hand-edited file: a value of the wrong type gives `fallback`.
int configInt(const ConfigRecord &record, const char *key, int fallback);
double configDouble(const ConfigRecord &record, const char *key, double fallback);
bool configBool(const ConfigRecord &record, const char *key, bool fallback);
QString configString(const ConfigRecord &record, const char *key, const QString &fallback = {});

} // namespace tolvane
