/*
 * Turns a landing's screen point into a jump distance. measureJumpDistance maps the point to the
 * ground through getGroundCoords, takes the straight distance to surveyRp, adds the discipline's
 * adder and rounds to a tenth. The feet come from those rounded metres, and fixedDigits does both
 * the rounding and the field texts, so stored and shown values agree.
 */
#include "JumpDistance.h"

#include <charconv>
#include <cmath>
#include <string>

namespace tolvane {
namespace {

// Fixed notation with `decimals` digits, rounded from the exact binary value (ties to even).
std::string fixedDigits(double value, int decimals)
{
    // A double near its maximum has 309 integer digits in fixed notation; with sign, point and the
    // one decimal asked for here it fits in 400.
    char buf[400]; // room for the largest double in fixed notation
    const auto end = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals).ptr;
    return std::string(buf, end);
}

QString fixedText(double value, int decimals)
{
    return QString::fromStdString(fixedDigits(value, decimals));
}

} // namespace

double getJumpDistanceAdder(std::string_view discipline)
{
    if (discipline == "waterski") return 2.1;
    if (discipline == "sitski") return 1.9;
    return 0.0;
}

double roundToTenth(double metres)
{
    if (!std::isfinite(metres)) return metres;
    // Rounding goes through the decimal text, not through multiplying by ten. 0.15 is stored just
    // below 0.15, so its text is "0.1", and parsing that gives the double nearest 0.1, the value
    // metersText will show.
    const std::string text = fixedDigits(metres, 1);
    double rounded = metres;
    // Should parsing fail, rounded keeps the unrounded metres.
    std::from_chars(text.data(), text.data() + text.size(), rounded);
    return rounded;
}

std::optional<JumpDistance> measureJumpDistance(const Img2Grd &img2grd, GroundPoint surveyRp, double adder,
                                                int jumpScreenx, int jumpScreeny)
{
    const auto ground = getGroundCoords(img2grd, jumpScreenx, jumpScreeny);
    if (!ground) return std::nullopt;
    // Example: a ground point 30 m east and 40 m north of surveyRp with the waterski adder gives
    // 50 + 2.1 = 52.1 m.
    const double metres = std::hypot(ground->X - surveyRp.X, ground->Y - surveyRp.Y) + adder;
    if (!std::isfinite(metres)) return std::nullopt;
    // 52.1 m / 0.3048 is 170.93 ft, which feetText shows as 170.
    const double distMeters = roundToTenth(metres);
    return JumpDistance{*ground, distMeters, distMeters / kMetresPerFoot};
}

QString metersText(double distMeters)
{
    return fixedText(distMeters, 1);
}

QString feetText(double distFeet)
{
    const double whole = std::trunc(distFeet);
    return fixedText(whole == 0.0 ? 0.0 : whole, 0); // no "-0" for a fraction of a foot below zero
}

std::optional<DisciplineChange> recalcDistanceForDisciplineChange(const QString &shownMeters,
                                                                  std::string_view oldDiscipline,
                                                                  std::string_view newDiscipline)
{
    bool ok = false;
    const double shown = shownMeters.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(shown) || shown == 0.0) return std::nullopt;
    // Example: a shown 52.1 changed from waterski to sitski gives 52.1 - 2.1 + 1.9 = 51.9 m.
    const double distMeters = shown - getJumpDistanceAdder(oldDiscipline) + getJumpDistanceAdder(newDiscipline);
    return DisciplineChange{distMeters, distMeters / kMetresPerFoot};
}

} // namespace tolvane
