/*
 * Builds and places what the grid in force puts over the video. The constructor makes the figures
 * layer and then the five marker labels and the check arrow as hidden children of the window, so
 * the labels stack above the figures. The labels get their pictures only when makeGridMarkers and
 * _buildCheckArrow run. Positions come from the grid's screen points or from callers, cut to whole
 * pixels by centreLabelOn. Overlay figures come from computeGridOverlay and go to GridFigures, and
 * the hit tests ask either the figures or each marker's rectangle in window coordinates.
 */
#include "GridMarks.h"
#include "ConfigView.h"

#include "grid/JumpDistance.h"

#include <QLabel>
#include <QPainter>

using namespace tolvane;

namespace {

// Index order matches m_markers, so showGridBuoys puts buoy i on screen key i.
constexpr const char *kScreenKeys[5] = {"screenUL", "screenUR", "screenLL", "screenLR", "screenCk"};
constexpr int kMarkerSize = 39;

// Maps the widget's top-left into window coordinates; a null or hidden widget never counts as hit.
bool over(const QWidget *w, const QWidget *window, const QPoint &windowPos)
{
    return w && w->isVisible() && QRect(w->mapTo(window, QPoint(0, 0)), w->size()).contains(windowPos);
}

} // namespace

GridMarks::GridMarks(QWidget *window, QWidget *vidWindow, const ConfigRecord &config, const GridInForce &grid)
    : m_window(window), m_vidWindow(vidWindow), m_config(config), m_grid(grid)
{
    // Made first, so that the markers, the check arrow and the jump marker made after it lie above the figures.
    m_figures = new GridFigures(window);
    const char *names[] = {"markerUL", "markerUR", "markerLL", "markerLR", "markerCk"};
    for (std::size_t i = 0; i < m_markers.size(); ++i) {
        m_markers[i] = new QLabel(window);
        m_markers[i]->setObjectName(QLatin1String(names[i]));
        m_markers[i]->hide();
    }
    m_checkArrow = new QLabel(window);
    m_checkArrow->setObjectName(QStringLiteral("arrowCk"));
    m_checkArrow->hide();
}

// A 3-pixel pen on an ellipse inset by 3 keeps the ring inside the 39-pixel square, and (19, 19)
// is its centre pixel. An invalid configured colour falls back to red.
QPixmap GridMarks::_makeGridMarkerPixmap() const
{
    QPixmap picture(kMarkerSize, kMarkerSize);
    picture.fill(Qt::transparent);
    QColor colour(ConfigView(m_config).gridMarkColor());
    if (!colour.isValid()) colour = Qt::red;
    QPainter painter(&picture);
    painter.setPen(QPen(colour, 3, Qt::SolidLine));
    painter.drawEllipse(QRect(3, 3, kMarkerSize - 6, kMarkerSize - 6));
    painter.drawPoint(19, 19);
    return picture;
}

// Also fixes the size and hides each marker; _remakeGridMarkers only swaps the picture, so
// position and visibility stay as they were.
void GridMarks::makeGridMarkers()
{
    const QPixmap picture = _makeGridMarkerPixmap();
    for (QLabel *marker : m_markers) {
        marker->setPixmap(picture);
        marker->setFixedSize(kMarkerSize, kMarkerSize);
        marker->raise();
        marker->hide();
    }
}

void GridMarks::_remakeGridMarkers()
{
    const QPixmap picture = _makeGridMarkerPixmap();
    for (QLabel *marker : m_markers) marker->setPixmap(picture);
}

// The head's tip sits at x=1 on row 15, the middle of the 31 rows, and the white fill leaves
// column 0 transparent.
void GridMarks::_buildCheckArrow()
{
    QPixmap picture(100, 31);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.fillRect(QRect(1, 0, 99, 31), Qt::white);
    painter.setPen(QPen(Qt::blue, 1));
    for (int d = 0; d <= 4; ++d) { // a head pointing left, five pixels thick
        painter.drawLine(1 + d, 15, 12 + d, 21);
        painter.drawLine(1 + d, 15, 12 + d, 6);
    }
    painter.setPen(QPen(Qt::blue, 5));
    painter.drawLine(7, 14, 30, 14);
    painter.setPen(QPen(Qt::blue, 1));
    painter.setFont(QFont(QStringLiteral("Calibri"), 10));
    painter.drawText(QPoint(40, 20), QStringLiteral("Check"));
    painter.end();
    m_checkArrow->setPixmap(picture);
    m_checkArrow->setFixedSize(picture.size());
    m_checkArrow->raise();
    m_checkArrow->hide();
}

// Out-of-range buoys give nullptr, which placeMarker and markerCentre turn into no action or a
// null point.
QLabel *GridMarks::marker(int buoy) const
{
    return buoy >= 0 && buoy < 5 ? m_markers[static_cast<std::size_t>(buoy)] : nullptr;
}

QPoint GridMarks::markerCentre(int buoy) const
{
    const QLabel *label = marker(buoy);
    // For a 39-pixel marker rect().center() is (19, 19), so a marker at (721, 300) reports (740,
    // 319).
    return label ? label->pos() + label->rect().center() : QPoint();
}

// Example: x=740.8 cuts to 740, and a 39-wide label moves its left edge to 740 − 19 = 721.
void GridMarks::centreLabelOn(QLabel *label, double x, double y)
{
    // Cut to whole pixels, as the record's positions from clicks are.
    label->move(static_cast<int>(x) - label->rect().center().x(), static_cast<int>(y) - label->rect().center().y());
}

void GridMarks::showGridBuoys()
{
    for (int i = 0; i < 5; ++i) {
        const auto p = m_grid.gc.point(kScreenKeys[i]);
        placeMarker(i, p[0], p[1]);
        m_markers[static_cast<std::size_t>(i)]->raise();
    }
}

void GridMarks::placeMarker(int buoy, double x, double y)
{
    QLabel *label = marker(buoy);
    if (!label) return;
    centreLabelOn(label, x, y);
    label->show();
}

void GridMarks::showGridDescription(const QString &description)
{
    // Each call replaces the banner outright, so only one exists under the video area.
    delete m_banner;
    m_banner = new QLabel(m_vidWindow);
    m_banner->setObjectName(QStringLiteral("lblDescription"));
    m_banner->setStyleSheet(QStringLiteral("background-color: rgba(255,255,255,127); border-width: 1px; color: black"));
    QFont font = m_banner->font();
    font.setPointSize(14);
    m_banner->setFont(font);
    m_banner->setText(QLatin1Char(' ') + description + QLatin1Char(' '));
    m_banner->setAlignment(Qt::AlignCenter);
    m_banner->adjustSize();
    // Centred across the video area using the size hint, 4 pixels below its top.
    m_banner->move((m_vidWindow->width() - m_banner->sizeHint().width()) / 2, 4);
    m_banner->show();
}

void GridMarks::placeCheckArrow(const ScreenPoint &p)
{
    // The tip of the head lands next to where the surveyed check buoy ought to be.
    m_checkArrow->move(static_cast<int>(p.x + 2), static_cast<int>(p.y - 16));
    // The check marker is raised after the arrow, so it stays visible above it.
    m_checkArrow->raise();
    m_markers[4]->raise();
    m_checkArrow->show();
}

void GridMarks::hideCheckArrow()
{
    m_checkArrow->hide();
}

void GridMarks::clearHomoGrid()
{
    m_figures->hideFigures();
}

bool GridMarks::overlayShown() const
{
    return m_figures->figuresShown();
}

void GridMarks::showOverlay(std::optional<OverlayMode> mode)
{
    // Without coefficients (no grid yet, or a failed computation) there is nothing to show.
    GridOverlay overlay;
    // With no mode the default overlay is empty, so m_numRows follows it and showFigures hides the
    // layer.
    if (mode) {
        const double adder = getJumpDistanceAdder(ConfigView(m_config).discipline().toStdString());
        overlay = computeGridOverlay(m_grid.gc, m_grid.img2grd, *mode, adder);
    }
    m_numRows = overlay.numRows;

    QColor colour(ConfigView(m_config).homoGridColor());
    if (!colour.isValid()) colour = Qt::red;
    // An empty optional never equals HomoLevel, so it takes the smaller size.
    const QFont font(QStringLiteral("Arial"), mode == OverlayMode::HomoLevel ? 12 : 10);
    QList<QPair<QString, QPointF>> figures;
    figures.reserve(static_cast<qsizetype>(overlay.points.size()));
    for (const OverlayPoint &p : overlay.points)
        if (!p.text.isEmpty()) figures.append({p.text, QPointF(p.x, p.y)}); // an empty text is on no water
    m_figures->showFigures(figures, colour, font);
}

bool GridMarks::overOverlay(const QPoint &windowPos) const
{
    return m_figures->overFigure(windowPos);
}

bool GridMarks::overMarker(const QPoint &windowPos) const
{
    // Only the five markers count; the arrow and banner are not tested.
    for (const QLabel *label : m_markers)
        if (over(label, m_window, windowPos)) return true;
    return false;
}
