#pragma once
#include <nlohmann/json.hpp>

namespace tolvane {

// Where pipeline parts send their diagnostic records (usually one key-value pair, e.g.
// {"Benchmark": text}). The pipeline's debug queue implements this; the main process's debug
// monitor prints what arrives.
struct DebugChannel {
    virtual ~DebugChannel() = default;

    // Hands one record over without blocking the caller for long. Returns false when the record
    // could not be queued; callers treat diagnostics as expendable and carry on.
    virtual bool put(const nlohmann::ordered_json &record) = 0;
};

} // namespace tolvane
