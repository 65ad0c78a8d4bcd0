/*
 * Converts WriterParams to and from the JSON text that is handed to the writer worker. to_json
 * writes each field under the key from_json reads it from. from_json reads the required fields
 * through the param_fields helpers and takes noFrameTimeout and parentPid only when present. It
 * then checks ranges and that the buffer holds frames of h x w x 3. Any problem throws with the
 * record name "Writer".
 */
#include "WriterParams.h"

#include "ParamFields.h"

#include <cmath>

namespace tolvane {
namespace {
// Passed to every param_fields call and fail(), so each error names the "Writer" record.
const std::string kRecord = "Writer";
}

// ordered_json keeps the keys in the order written here; from_json reads the same keys.
nlohmann::ordered_json WriterParams::to_json() const
{
    nlohmann::ordered_json j;
    j["eventWriterQueue"] = eventWriterQueue;
    j["writerQueue"] = writerQueue.to_json();
    j["writerFileNameQueue"] = writerFileNameQueue;
    j["writerReadyEvent"] = writerReadyEvent;
    j["w"] = w;
    j["h"] = h;
    j["frameRate"] = frameRate;
    j["captureDuration"] = captureDuration;
    j["vidDir"] = vidDir;
    j["base_cmd"] = base_cmd;
    j["debugQueue"] = debugQueue;
    j["noFrameTimeout"] = noFrameTimeout;
    j["parentPid"] = parentPid;
    return j;
}

std::string WriterParams::to_text() const
{
    return to_json().dump();
}

WriterParams WriterParams::from_json(const nlohmann::json &json)
{
    using namespace param_fields;
    if (!json.is_object()) fail(kRecord, "not a JSON object");
    WriterParams p;
    p.eventWriterQueue = text(kRecord, json, "eventWriterQueue");
    p.writerQueue = buffer(kRecord, json, "writerQueue");
    p.writerFileNameQueue = text(kRecord, json, "writerFileNameQueue");
    p.writerReadyEvent = text(kRecord, json, "writerReadyEvent");
    p.w = whole(kRecord, json, "w");
    p.h = whole(kRecord, json, "h");
    p.frameRate = number(kRecord, json, "frameRate");
    p.captureDuration = number(kRecord, json, "captureDuration");
    p.vidDir = text(kRecord, json, "vidDir");
    // base_cmd must be a non-empty array of strings; for example ["ffmpeg"] passes, [] fails here,
    // and ["ffmpeg", 3] fails on its second element.
    const auto &cmd = field(kRecord, json, "base_cmd");
    if (!cmd.is_array() || cmd.empty()) fail(kRecord, "\"base_cmd\" must be a list of texts, the program first");
    for (const auto &arg : cmd) {
        if (!arg.is_string()) fail(kRecord, "\"base_cmd\" must be a list of texts");
        p.base_cmd.push_back(arg.get<std::string>());
    }
    p.debugQueue = text(kRecord, json, "debugQueue");
    // When absent, noFrameTimeout keeps its default of 30 seconds; a given value is still
    // range-checked below.
    if (json.contains("noFrameTimeout")) p.noFrameTimeout = number(kRecord, json, "noFrameTimeout");
    // When absent, parentPid stays 0; a value such as 12.0 is refused because it is not an integer
    // JSON number.
    if (json.contains("parentPid")) {
        const auto &pid = json["parentPid"];
        if (!pid.is_number_integer()) fail(kRecord, "\"parentPid\" must be a whole number");
        p.parentPid = pid.get<long long>();
    }

    // Ranges are checked only after every field is read, so a missing or mistyped field is
    // reported first. isfinite also rejects NaN, which would pass a plain "<= 0" test because NaN
    // compares false.
    if (p.w <= 0 || p.h <= 0) fail(kRecord, "\"w\" and \"h\" must be above 0");
    if (!std::isfinite(p.frameRate) || p.frameRate <= 0.0) fail(kRecord, "\"frameRate\" must be above 0");
    if (!std::isfinite(p.captureDuration) || p.captureDuration <= 0.0)
        fail(kRecord, "\"captureDuration\" must be above 0 minutes");
    if (!std::isfinite(p.noFrameTimeout) || p.noFrameTimeout <= 0.0)
        fail(kRecord, "\"noFrameTimeout\" must be above 0 seconds");
    if (p.vidDir.empty()) fail(kRecord, "\"vidDir\" is empty");
    // The shape is ordered {h, w, 3}: w=1920 and h=1080 need a buffer of {1080, 1920, 3}.
    if (p.writerQueue.frame_shape != FrameShape{p.h, p.w, 3})
        fail(kRecord, "\"writerQueue\" does not hold frames of " + std::to_string(p.w) + "x" + std::to_string(p.h) + "x3");
    return p;
}

WriterParams WriterParams::from_text(std::string_view text)
{
    return from_json(param_fields::parse(kRecord, text));
}

} // namespace tolvane
