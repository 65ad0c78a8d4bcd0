#pragma once
// The "Show Grid Info" figures over the video: a few hundred letters or numbers, one on each point
// of the grid. They are drawn once into one transparent picture, and a single widget above the video
// area shows it. The live picture repaints beneath them up to 60 times a second, so what is repainted
// with each frame is one picture, not a widget per figure. The widget takes no presses: a press on a
// figure reaches the video area beneath it, as a press on the picture does.
#include <QHash>
#include <QImage>
#include <QList>
#include <QPixmap>
#include <QRect>
#include <QString>
#include <QWidget>

struct GridFigure {
    QString text;
    QRect rect; // in the window's coordinates
};

class GridFigures : public QWidget {
public:
    static constexpr int kFigureSize = 37;

    explicit GridFigures(QWidget *window);

    // Shows `figures`, each centred on its point (whole pixels) in `colour` and `font`; none hides the layer.
    void showFigures(const QList<QPair<QString, QPointF>> &figures, const QColor &colour, const QFont &font);
    void hideFigures();
    bool figuresShown() const { return isVisible() && !m_figures.isEmpty(); }

    const QList<GridFigure> &figures() const { return m_figures; }
    // The picture a text is drawn with (null for a text not shown).
    QPixmap figurePicture(const QString &text) const { return m_pictures.value(text); }
    // A window point on a shown figure.
    bool overFigure(const QPoint &windowPos) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<GridFigure> m_figures;
    QHash<QString, QPixmap> m_pictures; // most figures repeat a few letters or numbers
    QImage m_layer;                     // every figure, drawn over transparency, the size of this widget
};
