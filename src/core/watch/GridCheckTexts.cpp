/*
 * Formats the camera-moved warning and jump-log note from a pixel shift and an optional
 * landing-zone error in metres.
 */
#include "GridCheckTexts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tolvane {

namespace {

QString wholePixels(double pixels)
{
    // A sub-pixel shift such as 0.3 still shows as 1 px.
    return QString::number(std::max(1L, std::lround(pixels)));
}

QString upTo(double metres)
{
    char text[64];
    // One decimal: 0.44 m reads "up to 0.4 m".
    std::snprintf(text, sizeof text, "up to %.1f m", metres);
    return QString::fromLatin1(text);
}

} // namespace

QString gridMovedWarning(double pixels, std::optional<double> metres)
{
    QString text = QStringLiteral("Camera moved ") + wholePixels(pixels) + QStringLiteral(" px since the grid was set");
    if (metres) text += QStringLiteral(" (") + upTo(*metres) + u')';
    return text + QStringLiteral(" \u2014 check the grid");
}

QString gridMovedJumpNote(double pixels, std::optional<double> metres)
{
    QString text = QStringLiteral("[camera moved ") + wholePixels(pixels) + QStringLiteral(" px since the grid was set");
    if (metres) text += QStringLiteral(", ") + upTo(*metres);
    return text + u']';
}

} // namespace tolvane
