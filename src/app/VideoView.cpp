#include "VideoView.h"

#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

namespace {

// Where the label puts a picture of `size` within its contents, and the part of it that shows
// (a picture wider than the contents is cut at their edges, as the label cuts a pixmap).
struct Placement {
    QRect aligned;
    QRect visible;
};

Placement place(const QLabel &label, QSize size)
{
    const int m = label.margin();
    const QRect contents = label.contentsRect().adjusted(m, m, -m, -m);
    const Qt::LayoutDirection direction = QGuiApplication::layoutDirection();
    const Qt::Alignment alignment = QStyle::visualAlignment(direction, label.alignment());
    const QRect aligned = QStyle::alignedRect(direction, alignment, size, contents);
    return {aligned, aligned.intersected(contents)};
}

} // namespace

VideoView::VideoView(QWidget *parent) : QLabel(parent)
{
    // Every pixel is painted here: the window's background beneath is left alone.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

bool VideoView::event(QEvent *event)
{
    // A style sheet without a background of its own marks the widget see-through when the style
    // polishes it; the border styles are such sheets.
    const bool handled = QLabel::event(event);
    if (event->type() == QEvent::Polish || event->type() == QEvent::StyleChange)
        setAttribute(Qt::WA_OpaquePaintEvent);
    return handled;
}

void VideoView::showLive(QImage picture)
{
    if (picture.isNull()) return;
    const bool wasLive = showsLive();
    const QSize before = wasLive ? liveSize() : QSize();
    if (!wasLive) QLabel::clear(); // the still under it is let go
    m_live = std::move(picture);
    if (liveSize() != before) updateGeometry();
    const QRect area = liveArea();
    if (wasLive && area == m_liveArea) {
        update(area);
    } else {
        update();
        m_liveArea = area;
    }
}

QPixmap VideoView::pixmap() const
{
    return showsLive() ? QPixmap::fromImage(m_live) : QLabel::pixmap();
}

void VideoView::setPixmap(const QPixmap &picture)
{
    const bool wasLive = showsLive();
    m_live = QImage();
    m_liveArea = QRect();
    QLabel::setPixmap(picture);
    if (wasLive) update();
}

QSize VideoView::sizeHint() const
{
    if (!showsLive()) return QLabel::sizeHint();
    // What the label asks for with a pixmap of the picture's size, so the layout stays as it was.
    const QMargins frame = contentsMargins();
    const QSize extra(2 * margin() + frame.left() + frame.right(), 2 * margin() + frame.top() + frame.bottom());
    return (liveSize() + extra).expandedTo(minimumSize());
}

QSize VideoView::minimumSizeHint() const
{
    return showsLive() ? sizeHint() : QLabel::minimumSizeHint();
}

QSize VideoView::liveSize() const
{
    return m_live.size() / m_live.devicePixelRatio();
}

QRect VideoView::liveArea() const
{
    return place(*this, liveSize()).visible;
}

QRect VideoView::pictureSourceRect(const QRect &area) const
{
    const QRect aligned = place(*this, liveSize()).aligned;
    const qreal ratio = m_live.devicePixelRatio();
    return QRectF(QPointF(area.topLeft() - aligned.topLeft()) * ratio, QSizeF(area.size()) * ratio).toRect();
}

void VideoView::paintSurround(const QRegion &region)
{
    QPainter painter(this);
    painter.setClipRegion(region);
    // The window's own background, as it would show through a label that paints none, then the
    // style sheet's border, which Qt draws as the widget's background.
    const QWidget *top = window();
    painter.fillRect(rect(), top->palette().brush(top->backgroundRole()));
    if (testAttribute(Qt::WA_StyledBackground)) {
        QStyleOption option;
        option.initFrom(this);
        style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    }
    if (showsLive()) drawFrame(&painter); // otherwise the label draws its frame with its contents
}

void VideoView::paintEvent(QPaintEvent *event)
{
    if (!showsLive()) {
        paintSurround(event->region());
        QLabel::paintEvent(event);
        return;
    }
    const QRect area = liveArea();
    const QRegion surround = event->region() - area;
    if (!surround.isEmpty()) paintSurround(surround);
    const QRect exposed = event->rect().intersected(area);
    if (exposed.isEmpty()) return;
    QPainter painter(this);
    // The picture is opaque and in the backing store's pixel layout: a straight copy.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QRectF(area), m_live, QRectF(pictureSourceRect(area)));
}
