#pragma once
// The "Show Grid Info" figures over the video: a few hundred letters or numbers, one on each point
// of the grid, painted by one widget above the video area. The live picture repaints beneath them up
// to 60 times a second, so each figure is painted as only the pixels its text covers, from a picture
// made once per text, with no widget of its own. The widget takes no presses: a press on a figure
// reaches the video area beneath it, as a press on the picture does.
#include <QHash>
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
    QPixmap figurePicture(const QString &text) const { return m_pictures.value(text).whole; }
    // A window point on a shown figure.
    bool overFigure(const QPoint &windowPos) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Picture {
        QPixmap whole; // the figure's square
        QRect ink;     // the part of it that is not transparent
        QPixmap inked; // that part alone
    };
    static Picture pictureFor(const QString &text, const QColor &colour, const QFont &font);

    QList<GridFigure> m_figures;
    QHash<QString, Picture> m_pictures; // most figures repeat a few letters or numbers
};
