#pragma once
// The bytes the two serial scoreboards understand. Pure functions: the drivers only move these
// bytes, so every figure a board can show is decided (and tested) here.
#include <QByteArray>
#include <QString>
#include <optional>

namespace tolvane {

enum class DisplayUnits { Meters, Feet };

// "meters" selects metres; any other value feet (as the configuration dialog writes it).
DisplayUnits displayUnitsFromConfig(const QString &value);

// The shown distance without its decimal point: "62.5" gives "625"; a feet text stays as it is.
QString distanceDigits(const QString &distanceText);

// The boat/shore board's three-byte message: a position code in each byte's high half (6, A for
// metres or B for feet, C) and a digit in its low half; a missing leading digit goes as 0. Only one
// to three digits have a form: an empty text, four digits or more (100.0 m and up) or anything
// that is not a digit give nothing.
std::optional<QByteArray> boatDigitMessage(const QString &distanceText, DisplayUnits units);
// Blanks the boat board.
QByteArray boatClearMessage();

// The Splasheye frame: CR, "C05", the digits right-aligned in three places (a longer text goes
// whole), LF, one Latin-1 byte per character. No unit mark.
QByteArray splasheyeFrame(const QString &digits);
// Blanks the Splasheye board: the frame with three spaces.
QByteArray splasheyeClearFrame();

} // namespace tolvane
