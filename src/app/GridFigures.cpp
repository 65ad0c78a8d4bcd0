#include "GridFigures.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

namespace {

QPixmap figurePictureFor(const QString &text, const QColor &colour, const QFont &font)
{
    QPixmap picture(GridFigures::kFigureSize, GridFigures::kFigureSize);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setPen(QPen(colour, 1, Qt::SolidLine));
    painter.setFont(font);
    painter.drawText(picture.rect(), Qt::AlignCenter, text);
    return picture;
}

// The part of a picture that is not transparent.
QRect inkOf(const QPixmap &picture)
{
    const QImage image = picture.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int left = image.width(), right = -1, top = image.height(), bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(row[x]) != 0) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// Rectangles gathered into bands whose rows do not meet, each as wide as what it holds.
QList<QRect> stripsOf(QList<QRect> rects)
{
    std::sort(rects.begin(), rects.end(), [](const QRect &a, const QRect &b) { return a.top() < b.top(); });
    QList<QRect> strips;
    for (const QRect &r : std::as_const(rects)) {
        if (!strips.isEmpty() && r.top() <= strips.last().bottom()) strips.last() |= r;
        else strips.append(r);
    }
    return strips;
}

} // namespace

GridFigures::GridFigures(QWidget *window) : QWidget(window)
{
    setObjectName(QStringLiteral("gridFigures"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    hide();
}

void GridFigures::showFigures(const QList<QPair<QString, QPointF>> &figures, const QColor &colour, const QFont &font)
{
    m_figures.clear();
    m_pictures.clear();
    QHash<QString, QRect> inks;
    QRect bounds;
    for (const auto &[text, centre] : figures) {
        if (!m_pictures.contains(text)) {
            m_pictures.insert(text, figurePictureFor(text, colour, font));
            inks.insert(text, inkOf(m_pictures.value(text)));
        }
        // Cut to whole pixels, as the grid's screen points from clicks are.
        const QPoint topLeft(static_cast<int>(centre.x()) - kFigureSize / 2, static_cast<int>(centre.y()) - kFigureSize / 2);
        m_figures.append({text, QRect(topLeft, QSize(kFigureSize, kFigureSize))});
        bounds |= m_figures.last().rect;
    }
    // Only what lies on the window is drawn: a grid point far off it (a typing slip in a grid file)
    // must not ask for a picture the size of the distance.
    bounds &= parentWidget()->rect();
    if (m_figures.isEmpty() || bounds.isEmpty()) {
        hideFigures();
        return;
    }

    // In the order given, each over those before it, as overlapping squares would be.
    const qreal ratio = devicePixelRatioF();
    m_layer = QImage((QSizeF(bounds.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    m_layer.setDevicePixelRatio(ratio);
    m_layer.fill(Qt::transparent);
    QPainter painter(&m_layer);
    QList<QRect> inked;
    for (const GridFigure &figure : std::as_const(m_figures)) {
        if (!figure.rect.intersects(bounds)) continue;
        const QPoint at = figure.rect.topLeft() - bounds.topLeft();
        painter.drawPixmap(at, m_pictures.value(figure.text));
        const QRect ink = inks.value(figure.text).translated(at) & QRect(QPoint(0, 0), bounds.size());
        if (!ink.isEmpty()) inked.append(ink);
    }
    painter.end();
    m_strips = stripsOf(inked);

    setGeometry(bounds);
    show();
    update();
}

void GridFigures::hideFigures()
{
    m_figures.clear();
    m_pictures.clear();
    m_layer = QImage();
    m_strips.clear();
    hide();
}

bool GridFigures::overFigure(const QPoint &windowPos) const
{
    if (!isVisible()) return false;
    for (const GridFigure &figure : m_figures)
        if (figure.rect.contains(windowPos)) return true;
    return false;
}

void GridFigures::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const qreal ratio = m_layer.devicePixelRatio();
    for (const QRect &strip : std::as_const(m_strips)) {
        const QRect part = strip & event->rect();
        if (!part.isEmpty())
            painter.drawImage(part, m_layer, QRectF(QPointF(part.topLeft()) * ratio, QSizeF(part.size()) * ratio));
    }
}
