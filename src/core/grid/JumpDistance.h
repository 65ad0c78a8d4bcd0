#pragma once
// The jump distance: the ground distance from the surveyed ramp point to the landing point, plus the
// adder of the discipline, in metres to the tenth and in whole feet.
#include "GridTransform.h"

#include <QString>

#include <optional>
#include <string_view>

namespace tolvane {

inline constexpr double kMetresPerFoot = 0.3048;

// "waterski" 2.1, "sitski" 1.9, "barefoot" and anything else 0.0 metres.
double getJumpDistanceAdder(std::string_view discipline);

// To the nearest tenth of the exact binary value; an exact tie goes to the even tenth.
double roundToTenth(double metres);

struct JumpDistance {
    GroundPoint ground;  // jumpGroundX, jumpGroundY
    double distMeters = 0.0;
    double distFeet = 0.0; // from the rounded metres
};

// Measures the landing at the screen point (the jump marker's centre). Empty when the point lies on
// no water (see getGroundCoords): the window then shows no distance and sends nothing.
std::optional<JumpDistance> measureJumpDistance(const Img2Grd &img2grd, GroundPoint surveyRp, double adder,
                                                int jumpScreenx, int jumpScreeny);

// The metres field: one decimal. The feet field: the whole feet, fraction cut toward zero (30.4 m is 99 ft).
QString metersText(double distMeters);
QString feetText(double distFeet);

// A shown distance re-based from the old discipline's adder to the new one's, not rounded again.
struct DisciplineChange {
    double distMeters = 0.0;
    double distFeet = 0.0;
};

// Empty when the shown text is not a number, and for a shown "0.0": that is a pass or fall score,
// which no adder belongs to, so it stays as it is.
std::optional<DisciplineChange> recalcDistanceForDisciplineChange(const QString &shownMeters,
                                                                  std::string_view oldDiscipline,
                                                                  std::string_view newDiscipline);

} // namespace tolvane
