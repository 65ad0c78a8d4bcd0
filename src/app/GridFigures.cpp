#include "GridFigures.h"

#include <QPaintEvent>
#include <QPainter>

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
    QRect bounds;
    for (const auto &[text, centre] : figures) {
        if (!m_pictures.contains(text)) m_pictures.insert(text, figurePictureFor(text, colour, font));
        // Cut to whole pixels, as the grid's screen points from clicks are.
        const QPoint topLeft(static_cast<int>(centre.x()) - kFigureSize / 2, static_cast<int>(centre.y()) - kFigureSize / 2);
        m_figures.append({text, QRect(topLeft, QSize(kFigureSize, kFigureSize))});
        bounds |= m_figures.last().rect;
    }
    if (m_figures.isEmpty()) {
        hideFigures();
        return;
    }

    const qreal ratio = devicePixelRatioF();
    m_layer = QImage((QSizeF(bounds.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    m_layer.setDevicePixelRatio(ratio);
    m_layer.fill(Qt::transparent);
    QPainter painter(&m_layer);
    for (const GridFigure &figure : std::as_const(m_figures))
        painter.drawPixmap(figure.rect.topLeft() - bounds.topLeft(), m_pictures.value(figure.text));
    painter.end();

    setGeometry(bounds);
    raise();
    show();
    update();
}

void GridFigures::hideFigures()
{
    m_figures.clear();
    m_pictures.clear();
    m_layer = QImage();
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
    const QRect area = event->rect();
    const qreal ratio = m_layer.devicePixelRatio();
    painter.drawImage(area, m_layer, QRectF(QPointF(area.topLeft()) * ratio, QSizeF(area.size()) * ratio));
}
