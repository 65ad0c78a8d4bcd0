/*
 * Encodes a shown distance as the byte messages of the boat board and the Splasheye board, plus
 * the message that blanks each board.
 */
#include "displays/ScoreboardFrames.h"

namespace tolvane {

namespace {
constexpr char kBoatFirst = 0x60;      // hundreds (metres: tens) position
constexpr char kBoatMiddleMeters = static_cast<char>(0xA0);
constexpr char kBoatMiddleFeet = static_cast<char>(0xB0);
constexpr char kBoatLast = static_cast<char>(0xC0);
constexpr char kBoatClear = 0x3F;
} // namespace

DisplayUnits displayUnitsFromConfig(const QString &value)
{
    return value == QLatin1String("meters") ? DisplayUnits::Meters : DisplayUnits::Feet;
}

QString distanceDigits(const QString &distanceText)
{
    QString digits = distanceText;
    digits.remove(QLatin1Char('.'));
    return digits;
}

std::optional<QByteArray> boatDigitMessage(const QString &distanceText, DisplayUnits units)
{
    const QString digits = distanceDigits(distanceText);
    // Only ASCII digits pass after the dots are removed, so "-5" or "6O" gives nothing.
    if (digits.isEmpty() || digits.size() > 3) return std::nullopt;
    for (QChar c : digits)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
    auto digit = [&](qsizetype fromRight) -> char {
        const qsizetype i = digits.size() - 1 - fromRight;
        return i >= 0 ? static_cast<char>(digits[i].unicode() - '0') : 0;
    };
    QByteArray message(3, '\0');
    // Missing places read as 0. "62.5" in metres gives the digits "625" and the bytes 0x66, 0xA2,
    // 0xC5. "8" gives 0x60, 0xB0, 0xC8 in either unit.
    message[0] = static_cast<char>(kBoatFirst + digit(2));
    // A single digit is whole feet: its empty middle place goes with the feet code in either unit.
    const char middle = (units == DisplayUnits::Meters && digits.size() > 1) ? kBoatMiddleMeters : kBoatMiddleFeet;
    message[1] = static_cast<char>(middle + digit(1));
    message[2] = static_cast<char>(kBoatLast + digit(0));
    return message;
}

QByteArray boatClearMessage()
{
    return QByteArray(1, kBoatClear);
}

QByteArray splasheyeFrame(const QString &digits)
{
    // rightJustified pads on the left and never truncates: "7" becomes "  7" and "1234" stays
    // whole. toLatin1 turns characters outside Latin-1 into '?'.
    return (QStringLiteral("\rC05") + digits.rightJustified(3, QLatin1Char(' ')) + QStringLiteral("\n")).toLatin1();
}

QByteArray splasheyeClearFrame()
{
    return splasheyeFrame(QString());
}

} // namespace tolvane
