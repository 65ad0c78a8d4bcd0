#pragma once
// Typed reads of the configuration record: one accessor per key of TOLVANE_CONFIG_TABLE
// (`ConfigView(config).frameWidth()`), each falling back on the key's declared default when the
// record lacks the key or holds a value of another type. A Path or the camera Address falls back on
// "" (their defaults depend on the data folder and the installation, which a record does not know).
// The view holds a reference: it must not outlive the record.
#include "ConfigStore.h"
#include "ConfigTable.h"

namespace tolvane {

namespace configread {
template <ConfigType> struct Value;
template <> struct Value<ConfigType::Whole> {
    using Type = int;
    static int read(const ConfigRecord &r, const char *key, int fallback) { return configInt(r, key, fallback); }
};
template <> struct Value<ConfigType::Number> {
    using Type = double;
    static double read(const ConfigRecord &r, const char *key, double fallback) { return configDouble(r, key, fallback); }
};
template <> struct Value<ConfigType::Flag> {
    using Type = bool;
    static bool read(const ConfigRecord &r, const char *key, bool fallback) { return configBool(r, key, fallback); }
};
template <> struct Value<ConfigType::Text> {
    using Type = QString;
    static QString read(const ConfigRecord &r, const char *key, const char *fallback)
    {
        return configString(r, key, QString::fromUtf8(fallback));
    }
};
template <> struct Value<ConfigType::Path> {
    using Type = QString;
    static QString read(const ConfigRecord &r, const char *key, const char *) { return configString(r, key); }
};
template <> struct Value<ConfigType::Address> : Value<ConfigType::Path> {};
template <> struct Value<ConfigType::List> {
    using Type = OrderedJson;
    static OrderedJson read(const ConfigRecord &r, const char *key, const OrderedJson &fallback);
};
} // namespace configread

class ConfigView {
public:
    explicit ConfigView(const ConfigRecord &record) : m_record(record) {}

#define TOLVANE_CONFIG_ACCESSOR(name, type, fallback, ...)                                                 \
    configread::Value<ConfigType::type>::Type name() const                                                 \
    {                                                                                                      \
        return configread::Value<ConfigType::type>::read(m_record, #name, fallback);                       \
    }
    TOLVANE_CONFIG_TABLE(TOLVANE_CONFIG_ACCESSOR, TOLVANE_CONFIG_ACCESSOR)
#undef TOLVANE_CONFIG_ACCESSOR

    // The file and the description of grid slot 1–4; "" for any other slot.
    QString gridFileName(int slot) const;
    QString gridDescription(int slot) const;

private:
    const ConfigRecord &m_record;
};

} // namespace tolvane
