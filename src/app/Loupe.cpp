/*
 * Works out how much screen the loupe magnifies and grabs that square around the pointer, scaled
 * up to the loupe's size.
 */
#include "Loupe.h"

#include <QScreen>

namespace tolvane {

int loupeGrabSize(int loupeWidth, LoupeMagnification magnification)
{
    switch (magnification) {
    // Truncates toward zero: 251 / 1.5 is 167.33, giving 167.
    case LoupeMagnification::OneAndHalf: return static_cast<int>(loupeWidth / 1.5);
    case LoupeMagnification::Two: return loupeWidth / 2;
    case LoupeMagnification::Three: return loupeWidth / 3;
    // Four falls through to the return below, which also serves any value outside the enum.
    case LoupeMagnification::Four: break;
    }
    return loupeWidth / 4;
}

QPixmap grabLoupe(QScreen *screen, QPoint pointer, int grabSize, QSize target)
{
    if (!screen || grabSize <= 0 || target.isEmpty()) return {};
    // grabWindow takes coordinates relative to the screen's own origin.
    const QPoint local = pointer - screen->geometry().topLeft();
    // Window 0 asks for the screen itself, cut to this square.
    const QPixmap square = screen->grabWindow(0, local.x() - grabSize / 2, local.y() - grabSize / 2, grabSize, grabSize);
    if (square.isNull()) return {};
    return square.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace tolvane
