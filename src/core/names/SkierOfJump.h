#pragma once
// The skier a jump belongs to: taken when the jump starts (the press of "Skier Hits Ramp", Capture
// Frame, PVR Replay or a file opened for measuring) and carried with the jump to its log entry, its
// saved files and its score, whatever the skier boxes show by the time it is recorded. The
// operator's own corrections in the boxes before the record are the jump's; pass data the scoring
// service sends meanwhile is the next jump's.
#include "JsonWriter.h"

#include <QString>

#include <optional>

namespace tolvane {

struct SkierOfJump {
    QString name;
    int round = 1;
    int jump = 1;
    // The scoring service's athlete ID of the pass data the boxes showed when the jump started (none
    // before any pass data), given back unchanged, number or text, with the jump's score.
    std::optional<OrderedJson> athleteId;

    bool operator==(const SkierOfJump &) const = default;
};

} // namespace tolvane
