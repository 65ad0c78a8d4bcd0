#include "GridFigures.h"

#include <QPaintEvent>
#include <QPainter>

GridFigures::Picture GridFigures::pictureFor(const QString &text, const QColor &colour, const QFont &font)
{
    Picture picture;
    picture.whole = QPixmap(kFigureSize, kFigureSize);
    picture.whole.fill(Qt::transparent);
    QPainter painter(&picture.whole);
    painter.setPen(QPen(colour, 1, Qt::SolidLine));
    painter.setFont(font);
    painter.drawText(picture.whole.rect(), Qt::AlignCenter, text);
    painter.end();

    const QImage image = picture.whole.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0) picture.ink |= QRect(x, y, 1, 1);
    if (!picture.ink.isEmpty()) picture.inked = picture.whole.copy(picture.ink);
    return picture;
}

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
        if (!m_pictures.contains(text)) m_pictures.insert(text, pictureFor(text, colour, font));
        // Cut to whole pixels, as the grid's screen points from clicks are.
        const QPoint topLeft(static_cast<int>(centre.x()) - kFigureSize / 2, static_cast<int>(centre.y()) - kFigureSize / 2);
        m_figures.append({text, QRect(topLeft, QSize(kFigureSize, kFigureSize))});
        bounds |= m_figures.last().rect;
    }
    if (m_figures.isEmpty()) {
        hideFigures();
        return;
    }

    setGeometry(bounds);
    raise();
    show();
    update();
}

void GridFigures::hideFigures()
{
    m_figures.clear();
    m_pictures.clear();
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
    // In the order they were given, each over those before it, as overlapping squares would be.
    QPainter painter(this);
    const QRect area = event->rect().translated(pos()); // in the window's coordinates, as the figures are
    for (const GridFigure &figure : std::as_const(m_figures)) {
        const Picture &picture = *m_pictures.constFind(figure.text);
        const QRect ink = picture.ink.translated(figure.rect.topLeft());
        if (ink.intersects(area)) painter.drawPixmap(ink.topLeft() - pos(), picture.inked);
    }
}
