#pragma once
// The loupe: a magnified copy of the screen around the mouse pointer, so the landing point can be
// placed to the pixel. It grabs only the small square it magnifies.
#include <QPixmap>
#include <QPoint>
#include <QSize>

class QScreen;

namespace tolvane {

enum class LoupeMagnification { OneAndHalf, Two, Three, Four };

// The side of the square of screen that a loupe `loupeWidth` wide magnifies (whole pixels):
// 251 gives 167, 125, 83 and 62.
int loupeGrabSize(int loupeWidth, LoupeMagnification magnification);

// The square of side `grabSize` centred on `pointer` (its top-left is the pointer minus half the
// side, rounded down), scaled smoothly to `target` regardless of its shape. Empty when the screen
// cannot be read.
QPixmap grabLoupe(QScreen *screen, QPoint pointer, int grabSize, QSize target);

} // namespace tolvane
