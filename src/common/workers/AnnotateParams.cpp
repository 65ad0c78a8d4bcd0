/*
 * Converts the annotate worker's parameter record to and from JSON. to_json writes every field and
 * leaves writerQueue out when there is none. from_json reads each field through the param_fields
 * helpers, then checks ranges, queue names and buffer shapes, and stops at the first problem with
 * an error that names the record.
 */
#include "AnnotateParams.h"

#include "ParamFields.h"

#include <cmath>

namespace tolvane {
namespace {

const std::string kRecord = "Annotate";

// Largest frame side accepted; far beyond any camera and keeps the byte arithmetic safe.
constexpr int kMaxSide = 16384;

// Descriptors give the shape as height, width, channels: for w 1280 and h 720 only {720, 1280, 3}
// passes.
void checkShape(const BufferDescriptor &d, const char *key, int w, int h)
{
    if (d.frame_shape != FrameShape{h, w, 3})
        param_fields::fail(kRecord, std::string("\"") + key + "\" does not hold frames of " + std::to_string(w) +
                                        "x" + std::to_string(h) + "x3");
}

} // namespace

nlohmann::ordered_json AnnotateParams::to_json() const
{
    nlohmann::ordered_json j;
    // A device index is written as a JSON integer and anything else as a string, and from_json
    // tells the two apart by kind, so "0" as text stays an address and is not device 0.
    if (const int *index = std::get_if<int>(&src))
        j["src"] = *index;
    else
        j["src"] = std::get<std::string>(src);
    j["eventAnnotateQueue"] = eventAnnotateQueue;
    j["displayQueue"] = displayQueue.to_json();
    if (writerQueue) j["writerQueue"] = writerQueue->to_json();
    j["vidControlQueue"] = vidControlQueue;
    j["statsQueue"] = statsQueue;
    j["w"] = w;
    j["h"] = h;
    j["frameRate"] = frameRate;
    j["clipSeconds"] = clipSeconds;
    j["debugQueue"] = debugQueue;
    j["captureQueue"] = captureQueue.to_json();
    j["pvr_enabled"] = pvr_enabled;
    j["captureCompleteQueue"] = captureCompleteQueue;
    // Written even when zero; from_json accepts a record without it and then keeps 0.
    j["parentPid"] = parentPid;
    return j;
}

std::string AnnotateParams::to_text() const
{
    return to_json().dump();
}

AnnotateParams AnnotateParams::from_json(const nlohmann::json &json)
{
    using namespace param_fields;
    if (!json.is_object()) fail(kRecord, "not a JSON object");
    AnnotateParams p;
    const auto &src = field(kRecord, json, "src");
    if (src.is_number_integer())
        p.src = src.get<int>();
    else if (src.is_string())
        p.src = src.get<std::string>();
    else
        fail(kRecord, "\"src\" must be a camera index or an address");
    p.eventAnnotateQueue = text(kRecord, json, "eventAnnotateQueue");
    p.displayQueue = buffer(kRecord, json, "displayQueue");
    // writerQueue is optional both ways: a record without it means there is no PVR buffer.
    if (json.contains("writerQueue")) p.writerQueue = buffer(kRecord, json, "writerQueue");
    p.vidControlQueue = text(kRecord, json, "vidControlQueue");
    p.statsQueue = text(kRecord, json, "statsQueue");
    p.w = whole(kRecord, json, "w");
    p.h = whole(kRecord, json, "h");
    p.frameRate = number(kRecord, json, "frameRate");
    p.clipSeconds = number(kRecord, json, "clipSeconds");
    p.debugQueue = text(kRecord, json, "debugQueue");
    p.captureQueue = buffer(kRecord, json, "captureQueue");
    p.pvr_enabled = flag(kRecord, json, "pvr_enabled");
    p.captureCompleteQueue = text(kRecord, json, "captureCompleteQueue");
    if (json.contains("parentPid")) {
        const auto &pid = json["parentPid"];
        if (!pid.is_number_integer()) fail(kRecord, "\"parentPid\" must be a whole number");
        p.parentPid = pid.get<long long>();
    }

    // Range checks run only after every field has been read, so a missing or mistyped field is
    // reported before an out-of-range value.
    if (p.w <= 0 || p.h <= 0 || p.w > kMaxSide || p.h > kMaxSide) fail(kRecord, "\"w\" and \"h\" are out of range");
    // NaN and infinity fail isfinite; the accepted rates lie in (0, 1000].
    if (!std::isfinite(p.frameRate) || p.frameRate <= 0.0 || p.frameRate > 1000.0)
        fail(kRecord, "\"frameRate\" must be above 0");
    // A clip length of zero passes.
    if (!std::isfinite(p.clipSeconds) || p.clipSeconds < 0.0)
        fail(kRecord, "\"clipSeconds\" must not be negative");
    // Only the five plain queue names are tested here, and an empty one fails without saying
    // which.
    for (const auto *name : {&p.eventAnnotateQueue, &p.vidControlQueue, &p.statsQueue, &p.debugQueue,
                             &p.captureCompleteQueue})
        if (name->empty()) fail(kRecord, "a queue name is empty");
    // Shapes are compared only once w and h are known to be in range.
    checkShape(p.displayQueue, "displayQueue", p.w, p.h);
    if (p.writerQueue) checkShape(*p.writerQueue, "writerQueue", p.w, p.h);
    checkShape(p.captureQueue, "captureQueue", p.w, p.h);
    return p;
}

AnnotateParams AnnotateParams::from_text(std::string_view text)
{
    return from_json(param_fields::parse(kRecord, text));
}

} // namespace tolvane
