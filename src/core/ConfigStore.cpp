#include "ConfigStore.h"

#include "ConfigRanges.h"
#include "ConfigTable.h"
#include "ConsoleLog.h"

#include <cmath>
#include <limits>

#include "AtomicFile.h"
#include "JsonDepth.h"
#include "DemoGrid.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tolvane {
namespace {

std::string str(const QString &s) { return s.toStdString(); }

// The 42 settings and a camera list of a thousand cameras take well under a megabyte; a larger file
// is not the operator's configuration and would hold up every start.
constexpr qint64 kMaxConfigBytes = 1 << 20;

bool readJsonObject(const QString &path, ConfigRecord *out, bool *fileExists)
{
    QFile file(path);
    *fileExists = file.exists();
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxConfigBytes) return false;
    const QByteArray bytes = file.read(kMaxConfigBytes + 1);
    if (bytes.size() > kMaxConfigBytes || !jsonDepthWithin(std::string_view(bytes.constData(), std::size_t(bytes.size()))))
        return false;
    ConfigRecord parsed = ConfigRecord::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) return false;
    *out = std::move(parsed);
    return true;
}

// An unusable configuration file is renamed, not overwritten: the operator's earlier settings
// may still be recovered from it by hand.
QString keepAside(const QString &path)
{
    const QFileInfo info(path);
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target;
    for (int n = 0;; ++n) {
        target = info.dir().filePath(info.completeBaseName() + QStringLiteral("-unreadable-") + stamp +
                                     (n ? QStringLiteral("-%1").arg(n) : QString()) + QStringLiteral(".json"));
        if (!QFileInfo::exists(target)) break;
    }
    return QFile::rename(path, target) ? QDir::toNativeSeparators(target) : QString();
}

} // namespace

const QStringList &configKeys()
{
    static const QStringList keys = [] {
        QStringList names;
        for (const ConfigKeyRow &row : configTable()) names << QString::fromLatin1(row.key);
        return names;
    }();
    return keys;
}

ConfigRecord defaultConfig(const DataPaths &paths, const QString &defaultCameraIP)
{
    ConfigRecord c = ConfigRecord::object();
    for (const ConfigKeyRow &row : configTable()) {
        const bool inData = row.type == ConfigType::Path && !row.fallback.get<std::string>().empty();
        if (inData) c[row.key] = str(paths.inData(QString::fromStdString(row.fallback.get<std::string>())));
        else if (row.type == ConfigType::Address) c[row.key] = str(defaultCameraIP);
        else c[row.key] = row.fallback;
    }
    return c;
}

ConfigRecord repairConfig(const ConfigRecord &parsed, const ConfigRecord &defaults)
{
    ConfigRecord completed = parsed;
    for (const auto &[key, value] : defaults.items())
        if (!completed.contains(key)) completed[key] = value;
    ConfigRecord kept = ConfigRecord::object();
    for (const auto &[key, value] : completed.items())
        if (defaults.contains(key)) kept[key] = value;
    return kept;
}

ConfigLoad getConfigData(const DataPaths &paths, const QString &defaultCameraIP)
{
    ConfigLoad result;
    if (!QDir().mkpath(paths.dataFolder())) {
        result.error = QStringLiteral("Could not create the data folder %1.").arg(paths.dataFolder());
        return result;
    }
    QFile names(paths.namesFile());
    if (!names.exists() && names.open(QIODevice::WriteOnly)) names.close();

    const ConfigRecord defaults = defaultConfig(paths, defaultCameraIP);
    ConfigRecord parsed;
    bool fileExists = false;
    if (readJsonObject(paths.configFile(), &parsed, &fileExists)) {
        result.record = repairConfig(parsed, defaults);
    } else {
        result.usedDefaults = true;
        result.record = defaults;
        if (fileExists) result.keptAsidePath = keepAside(paths.configFile());
        for (const char *key : {"saveDirectoryFrames", "saveDirectoryCaps", "gridsDirectory", "pvrDirectory"})
            QDir().mkpath(configString(defaults, key));
        const QString demo = configString(defaults, "gridFileName1");
        QDir().mkpath(QFileInfo(demo).absolutePath());
        writeDemoGrid(demo);
    }
    result.record["frameRate"] = 15;
    result.record["capLength"] = 5;
    for (const QString &line : replaceOutOfRangeNumbers(result.record, defaults)) log::warning("config", line);
    for (const QString &line : limitCameraList(result.record)) log::warning("config", line);

    QString error;
    if (!saveConfig(result.record, paths.configFile(), &error))
        result.error = QStringLiteral("Could not write %1: %2").arg(paths.configFile(), error);
    return result;
}

bool saveConfig(const ConfigRecord &record, const QString &path, QString *error)
{
    return writeFileAtomically(path, QByteArray::fromStdString(writeJson(record)), error);
}

bool readConfigFile(const QString &path, ConfigRecord *record)
{
    bool exists = false;
    return readJsonObject(path, record, &exists);
}

int configInt(const ConfigRecord &record, const char *key, int fallback)
{
    const auto it = record.find(key);
    if (it == record.end() || !it->is_number()) return fallback;
    // A value that no int holds (1e10, inf) would be undefined behaviour to convert.
    const double value = it->get<double>();
    if (!std::isfinite(value) || value < double(std::numeric_limits<int>::min()) ||
        value > double(std::numeric_limits<int>::max()))
        return fallback;
    return static_cast<int>(value);
}

double configDouble(const ConfigRecord &record, const char *key, double fallback)
{
    const auto it = record.find(key);
    return it != record.end() && it->is_number() && std::isfinite(it->get<double>()) ? it->get<double>() : fallback;
}

bool configBool(const ConfigRecord &record, const char *key, bool fallback)
{
    const auto it = record.find(key);
    return it != record.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

QString configString(const ConfigRecord &record, const char *key, const QString &fallback)
{
    const auto it = record.find(key);
    return it != record.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : fallback;
}

} // namespace tolvane
