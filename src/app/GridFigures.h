#pragma once
// The "Show Grid Info" figures over the video: a few hundred letters or numbers, one on each point
// of the grid, painted by one widget above the video area. The live picture repaints beneath them up
// to 60 times a second, so the figures are drawn once into one transparent picture, and each repaint
// copies from it only the bands where figures have ink: a few dozen strips, one per row of the grid,
// instead of a widget per figure or the whole picture's mostly empty pixels. The widget takes no
// presses: a press on a figure reaches the video area beneath it, as a press on the picture does.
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
    QImage m_layer;                     // every figure over transparency, in this widget's coordinates
    QList<QRect> m_strips;              // bands of the layer that hold all its ink, apart from each other
};
