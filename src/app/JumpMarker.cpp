/*
 * Draws the jump marker as a square transparent pixmap: a ring with a centre dot when the type is
 * "circle", otherwise a crosshair of four open-ended arms around a one-pixel centre dot.
 */
#include "JumpMarker.h"

#include <QPainter>

namespace tolvane {

QPixmap makeJumpMarkerPixmap(const QString &colourName, const QString &type)
{
    QPixmap picture(kJumpMarkerSize, kJumpMarkerSize);
    picture.fill(Qt::transparent);
    QColor colour(colourName);
    // An unknown or empty colour name falls back to red.
    if (!colour.isValid()) colour = Qt::red;
    QPainter painter(&picture);
    const int c = kJumpMarkerCentre;
    if (type == QLatin1String("circle")) {
        painter.setPen(QPen(colour, 3, Qt::SolidLine));
        painter.drawEllipse(QRect(3, 3, kJumpMarkerSize - 6, kJumpMarkerSize - 6));
        painter.drawPoint(c, c);
        return picture;
    }
    painter.setPen(QPen(colour, 3, Qt::SolidLine));
    // Each arm stops at 12 or starts at 25, leaving the middle open.
    painter.drawLine(c, 0, c, 12);
    painter.drawLine(c, 38, c, 25);
    painter.drawLine(0, c, 12, c);
    painter.drawLine(25, c, 38, c);
    // Narrowed pen makes the centre dot a single pixel.
    painter.setPen(QPen(colour, 1));
    painter.drawPoint(c, c);
    return picture;
}

} // namespace tolvane
