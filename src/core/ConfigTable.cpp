/*
 * Expands the key table once into a vector of rows. A plain key gives only its name, type and
 * default, and a numeric key also sets the range flag and its bounds as doubles.
 */
#include "ConfigTable.h"

namespace tolvane {

const std::vector<ConfigKeyRow> &configTable()
{
#define TOLVANE_CONFIG_ROW(name, type, fallback) {#name, ConfigType::type, OrderedJson(fallback)},
#define TOLVANE_CONFIG_NUMBER_ROW(name, type, fallback, lowest, highest)                                   \
    {#name, ConfigType::type, OrderedJson(fallback), true, double(lowest), double(highest)},
    // The vector is built on the first call and then kept, so callers may hold the returned
    // reference.
    static const std::vector<ConfigKeyRow> rows = {TOLVANE_CONFIG_TABLE(TOLVANE_CONFIG_ROW, TOLVANE_CONFIG_NUMBER_ROW)};
#undef TOLVANE_CONFIG_ROW
#undef TOLVANE_CONFIG_NUMBER_ROW
    return rows;
}

} // namespace tolvane
