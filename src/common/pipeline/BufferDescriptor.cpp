/*
 * Converts a BufferDescriptor to and from JSON and checks its values. from_text parses without
 * exceptions and hands the result to from_json. from_json reads each field through helpers that
 * throw std::invalid_argument naming the field, then calls validate, and every message starts with
 * "buffer descriptor: ". to_json writes frame_shape as [height, width, channels] and writes
 * overwrite only when it is set.
 */
#include "BufferDescriptor.h"

#include <limits>
#include <stdexcept>

namespace tolvane {
namespace {

// Far beyond any camera frame; keeps the byte arithmetic of a bad descriptor from overflowing.
constexpr long long kMaxDimension = 1 << 16;
// Worked bound: 65536 × 65536 × 4 channels is 2^34 bytes per frame, and 65536 slots of that is
// 2^50 bytes, within a 64-bit size_t.
constexpr long long kMaxSlots = 1 << 16;

[[noreturn]] void fail(const std::string &what)
{
    throw std::invalid_argument("buffer descriptor: " + what);
}

const nlohmann::json &field(const nlohmann::json &json, const char *key)
{
    const auto it = json.find(key);
    if (it == json.end())
        fail(std::string("\"") + key + "\" is missing");
    return *it;
}

std::string textField(const nlohmann::json &json, const char *key)
{
    const auto &value = field(json, key);
    // Refuses non-strings and the empty string alike.
    if (!value.is_string() || value.get_ref<const std::string &>().empty())
        fail(std::string("\"") + key + "\" must be a non-empty text");
    return value.get<std::string>();
}

int countField(const nlohmann::json &value, const std::string &key)
{
    // Only JSON integers pass; a value written as 3.0 is refused.
    if (!value.is_number_integer())
        fail("\"" + key + "\" must be a whole number");
    const auto number = value.get<long long>();
    // Example: 3000000000 fails here instead of wrapping in the int cast.
    if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
        fail("\"" + key + "\" is out of range");
    return static_cast<int>(number);
}

} // namespace

nlohmann::ordered_json BufferDescriptor::to_json() const
{
    nlohmann::ordered_json json;
    json["shm_name"] = shm_name;
    json["meta_name"] = meta_name;
    json["buffer_size"] = buffer_size;
    json["frame_shape"] = {frame_shape.height, frame_shape.width, frame_shape.channels};
    json["dtype"] = dtype;
    if (overwrite)
        json["overwrite"] = *overwrite;
    return json;
}

std::string BufferDescriptor::to_text() const
{
    return to_json().dump();
}

BufferDescriptor BufferDescriptor::from_json(const nlohmann::json &json)
{
    if (!json.is_object())
        fail("not a JSON object");
    BufferDescriptor descriptor;
    descriptor.shm_name = textField(json, "shm_name");
    descriptor.meta_name = textField(json, "meta_name");
    // Here buffer_size only has to fit an int; its range is checked in validate.
    descriptor.buffer_size = countField(field(json, "buffer_size"), "buffer_size");
    const auto &shape = field(json, "frame_shape");
    if (!shape.is_array() || shape.size() != 3)
        fail("\"frame_shape\" must be [height, width, channels]");
    descriptor.frame_shape = {countField(shape[0], "frame_shape"), countField(shape[1], "frame_shape"),
                              countField(shape[2], "frame_shape")};
    // dtype is optional; when it is absent, the default "uint8" stays.
    if (json.contains("dtype"))
        descriptor.dtype = textField(json, "dtype");
    // An absent overwrite stays nullopt, so such a descriptor goes back to JSON without gaining
    // the field.
    if (const auto it = json.find("overwrite"); it != json.end()) {
        if (!it->is_boolean())
            fail("\"overwrite\" must be true or false");
        descriptor.overwrite = it->get<bool>();
    }
    // The field types are checked above and the ranges here, so a returned descriptor can always
    // make a buffer.
    descriptor.validate();
    return descriptor;
}

BufferDescriptor BufferDescriptor::from_text(std::string_view text)
{
    // With exceptions off, parse returns a discarded value, which becomes the same
    // invalid_argument as every other error.
    const auto json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded())
        fail("not valid JSON");
    return from_json(json);
}

void BufferDescriptor::validate() const
{
    if (dtype != kDtypeUint8)
        fail("element type \"" + dtype + "\" is not supported (only \"uint8\")");
    // Example: a buffer_size of 0 or 70000 fails.
    if (buffer_size < 1 || buffer_size > kMaxSlots)
        fail("buffer_size " + std::to_string(buffer_size) + " is out of range");
    const auto &s = frame_shape;
    // Channels must be 1 to 4, and height and width 1 to 65536.
    if (s.height < 1 || s.width < 1 || s.height > kMaxDimension || s.width > kMaxDimension || s.channels < 1 ||
        s.channels > 4)
        fail("frame_shape [" + std::to_string(s.height) + ", " + std::to_string(s.width) + ", " +
             std::to_string(s.channels) + "] is out of range");
}

} // namespace tolvane
