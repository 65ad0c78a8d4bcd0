/*
 * Holds the out-of-line parts of the typed configuration reads: the List read, and the lookups of
 * a grid file name or description by slot number.
 */
#include "ConfigView.h"

namespace tolvane {

OrderedJson configread::Value<ConfigType::List>::read(const ConfigRecord &r, const char *key,
                                                      const OrderedJson &fallback)
{
    const auto it = r.find(key);
    // Only an array counts: a key that holds an object, a string or null gives the table's default
    // instead.
    return it != r.end() && it->is_array() ? *it : fallback;
}

QString ConfigView::gridFileName(int slot) const
{
    // Any slot other than 1–4, such as 0 or 5, gives an empty string, which is the same as an
    // unset slot.
    switch (slot) {
    case 1: return gridFileName1();
    case 2: return gridFileName2();
    case 3: return gridFileName3();
    case 4: return gridFileName4();
    default: return {};
    }
}

QString ConfigView::gridDescription(int slot) const
{
    switch (slot) {
    case 1: return gridDescription1();
    case 2: return gridDescription2();
    case 3: return gridDescription3();
    case 4: return gridDescription4();
    default: return {};
    }
}

} // namespace tolvane
