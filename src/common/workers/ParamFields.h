/*
 * Reads the fields of a parameter record that parse has first turned into a JSON object, one field
 * at a time, each checked for its JSON kind. Every failure throws std::invalid_argument with the
 * record's name in front, so one catch around the reading reports any bad field.
 */
#pragma once
// Reading the worker parameter records: every field is required and of one kind, and a missing or
// wrong one is named in the error, so a bad command line fails at once with a clear message.
#include "pipeline/BufferDescriptor.h"

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>

namespace tolvane::param_fields {

// Each error reads "<record> parameters: <what>"; record "writer" with no "w" key gives: writer
// parameters: "w" is missing.
[[noreturn]] inline void fail(const std::string &record, const std::string &what)
{
    throw std::invalid_argument(record + " parameters: " + what);
}

inline const nlohmann::json &field(const std::string &record, const nlohmann::json &json, const char *key)
{
    const auto it = json.find(key);
    if (it == json.end()) fail(record, std::string("\"") + key + "\" is missing");
    return *it;
}

inline std::string text(const std::string &record, const nlohmann::json &json, const char *key)
{
    const auto &v = field(record, json, key);
    if (!v.is_string()) fail(record, std::string("\"") + key + "\" must be a text");
    return v.get<std::string>();
}

inline double number(const std::string &record, const nlohmann::json &json, const char *key)
{
    const auto &v = field(record, json, key);
    if (!v.is_number()) fail(record, std::string("\"") + key + "\" must be a number");
    return v.get<double>();
}

inline int whole(const std::string &record, const nlohmann::json &json, const char *key)
{
    const auto &v = field(record, json, key);
    // Only an integer JSON value passes, so 2.0 fails here while number accepts both 2 and 2.0.
    if (!v.is_number_integer()) fail(record, std::string("\"") + key + "\" must be a whole number");
    return v.get<int>();
}

inline bool flag(const std::string &record, const nlohmann::json &json, const char *key)
{
    const auto &v = field(record, json, key);
    if (!v.is_boolean()) fail(record, std::string("\"") + key + "\" must be true or false");
    return v.get<bool>();
}

inline BufferDescriptor buffer(const std::string &record, const nlohmann::json &json, const char *key)
{
    // An error from BufferDescriptor::from_json is thrown again with the key named in front of it;
    // a missing key has already failed inside field with its own message.
    try {
        return BufferDescriptor::from_json(field(record, json, key));
    } catch (const std::invalid_argument &e) {
        fail(record, std::string("\"") + key + "\": " + e.what());
    }
}

inline nlohmann::json parse(const std::string &record, std::string_view text)
{
    // With exceptions off, malformed text gives a discarded value instead of a throw, so bad JSON
    // and a non-object such as an array give the same error.
    nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) fail(record, "not a JSON object");
    return json;
}

} // namespace tolvane::param_fields
