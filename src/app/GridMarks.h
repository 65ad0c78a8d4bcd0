#pragma once
// What the grid in force puts over the video: the five buoy markers (UL, UR, LL, LR, check buoy), the
// check arrow of the setup, the description banner and the "Show Grid Info" figures. The markers and
// the figures' layer are children of the window and placed in its coordinates, where the grid's
// screen points are; the banner is a child of the video area.
#include "ConfigStore.h"
#include "GridFigures.h"
#include "grid/GridInForce.h"
#include "grid/GridOverlay.h"

#include <QPixmap>

#include <array>
#include <optional>

class QLabel;
class QWidget;

class GridMarks {
public:
    GridMarks(QWidget *window, QWidget *vidWindow, const tolvane::ConfigRecord &config,
              const tolvane::GridInForce &grid);

    // The buoy marker in the configured grid marker colour, and the five markers made from it.
    QPixmap _makeGridMarkerPixmap() const;
    void makeGridMarkers();
    void _remakeGridMarkers();
    void _buildCheckArrow();

    QLabel *marker(int buoy) const;
    QPoint markerCentre(int buoy) const;
    QLabel *checkArrow() const { return m_checkArrow; }
    QLabel *banner() const { return m_banner; }
    const GridFigures *figures() const { return m_figures; }
    int numRows() const { return m_numRows; }

    // Every marker on the grid's screen point.
    void showGridBuoys();
    // One marker centred on a window point and shown (a setup press or a moved grid).
    void placeMarker(int buoy, double x, double y);
    void showGridDescription(const QString &description);
    void placeCheckArrow(const tolvane::ScreenPoint &p);
    void hideCheckArrow();

    // The overlay of `mode` for the grid in force (none: no figures).
    void showOverlay(std::optional<tolvane::OverlayMode> mode);
    void clearHomoGrid();
    bool overlayShown() const;
    // A window point over a shown figure, or over a buoy marker.
    bool overOverlay(const QPoint &windowPos) const;
    bool overMarker(const QPoint &windowPos) const;

    static void centreLabelOn(QLabel *label, double x, double y);

private:
    QWidget *m_window;
    QWidget *m_vidWindow;
    const tolvane::ConfigRecord &m_config;
    const tolvane::GridInForce &m_grid;
    std::array<QLabel *, 5> m_markers{}; // markerUL, markerUR, markerLL, markerLR, markerCk
    QLabel *m_checkArrow = nullptr;
    QLabel *m_banner = nullptr;          // a child of the video area
    GridFigures *m_figures = nullptr;
    int m_numRows = 0;
};
