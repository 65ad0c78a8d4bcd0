#pragma once
// The jump marker's picture: 39 × 39 pixels on a transparent background, its centre at (19, 19).
#include <QColor>
#include <QPixmap>
#include <QString>

namespace tolvane {

inline constexpr int kJumpMarkerSize = 39;
inline constexpr int kJumpMarkerCentre = 19;

// "circle": a ring 3 pixels wide inset by 3 pixels, and a dot at the centre with the same pen.
// "crosshair" and any other type: four strokes 3 pixels wide from the edges toward the centre,
// leaving it open, and a 1-pixel dot at the centre. A colour Qt does not know is drawn red.
QPixmap makeJumpMarkerPixmap(const QString &colourName, const QString &type);

} // namespace tolvane
