#include "ConfigRanges.h"

#include "ConfigTable.h"

#include <cmath>
#include <limits>

namespace tolvane {

const std::vector<ConfigRange> &configRanges()
{
    static const std::vector<ConfigRange> ranges = [] {
        std::vector<ConfigRange> numeric;
        for (const ConfigKeyRow &row : configTable())
            if (row.ranged) numeric.push_back({row.key, row.lowest, row.highest, row.type == ConfigType::Whole});
        return numeric;
    }();
    return ranges;
}

QStringList replaceOutOfRangeNumbers(ConfigRecord &record, const ConfigRecord &defaults)
{
    QStringList lines;
    for (const ConfigRange &range : configRanges()) {
        const auto it = record.find(range.key);
        const auto fallback = defaults.find(range.key);
        if (it == record.end() || fallback == defaults.end()) continue;
        bool usable = it->is_number();
        if (usable) {
            const double value = it->get<double>();
            usable = std::isfinite(value) && value >= range.lowest && value <= range.highest &&
                     (!range.whole || value == std::floor(value));
        }
        if (usable) continue;
        lines << QStringLiteral("Configuration value %1 = %2 is out of range; using the default %3")
                     .arg(QString::fromLatin1(range.key), QString::fromStdString(it->dump()),
                          QString::fromStdString(fallback->dump()));
        *it = *fallback;
    }
    return lines;
}

QStringList limitCameraList(ConfigRecord &record)
{
    const auto list = record.find("cameraList");
    if (list == record.end() || !list->is_array() || list->size() <= kMaxCameraListEntries) return {};
    const std::size_t count = list->size();
    list->erase(list->begin() + std::ptrdiff_t(kMaxCameraListEntries), list->end());
    return {QStringLiteral("Configuration cameraList holds %1 cameras; only the first %2 are kept")
                .arg(count)
                .arg(kMaxCameraListEntries)};
}

} // namespace tolvane
