#pragma once
// What the operator sees and the log keeps of the camera watch (GridWatch.h). When the buoys have
// moved off the grid, one line over the top of the video, under the grid's description, and the same
// in the status bar: "Camera moved 6 px since the grid was set (up to 0.4 m) — check the grid". No
// box opens: the jump cycle goes on, and a jump recorded meanwhile carries a note in its log entry.
// The line stays until the camera is back, a grid comes into force again (load, switch, setup), or
// the operator accepts the new position (Grids ▸ Accept Camera Position), which takes the buoys'
// references anew. Each of these is a "Grid check" line in the daily log, with the shift and its cost.
//
// The grid's screen points are window pixels; the watch works in camera pixels. The picture is the
// frame scaled into the video area keeping its shape and centred there, as the live display shows it.
#include "GridWatch.h"
#include "grid/GridInForce.h"

#include <QObject>
#include <QPointF>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QLabel;
class QStatusBar;

class GridWatchNotice : public QObject {
    Q_OBJECT
public:
    struct Port {
        const tolvane::GridInForce *grid = nullptr;
        QLabel *vidWindow = nullptr; // the video area; the line over the video is its child
        QStatusBar *statusBar = nullptr;
        std::function<void(const QStringList &)> appendToLog;
    };
    // `enabled` false (the installation turned the watch off): nothing is watched or shown.
    GridWatchNotice(Port port, tolvane::GridWatchSettings settings, bool enabled, QObject *parent = nullptr);
    ~GridWatchNotice() override;

    // A build is up: its live frames are watched (`frameSize` is its camera's).
    void attach(GridWatch::FramePeek peek, QSize frameSize);
    // The build's frames are about to go (restart, shutdown): returns once nothing reads them.
    void detach();
    // A grid has come into force: a standing warning is cleared and its buoys are taken anew.
    void gridInForce();
    // The grid setup dialog opened over the grid in force; its close takes the buoys anew only when
    // the grid changed, so opening the dialog to look and leaving it accepts no moved camera.
    void setupOpened();
    void setupClosed();
    // Grids ▸ Accept Camera Position.
    void acceptPosition();
    QAction *acceptAction() const { return m_accept; }

    bool warning() const { return m_warning; }
    QString warningText() const { return m_text; }
    // The told shift in camera pixels and what it costs, while the warning stands.
    cv::Point2d shift() const { return m_shift; }
    std::optional<double> cost() const { return m_cost; }
    // The note for a jump recorded now: empty unless the warning stands.
    QString jumpNote() const;
    QLabel *videoLine() const { return m_videoLine; }
    QLabel *statusLine() const { return m_statusLine; }
    GridWatch *watch() const { return m_watch.get(); }
    // Buoys whose references showed enough to be found again (-1 before any were taken).
    int usableBuoys() const { return m_usable; }

signals:
    // The warning was raised, changed or cleared.
    void changed();

private:
    struct PictureMap {
        QPointF origin; // window position of the picture's top-left pixel
        double scale = 1.0; // window pixels per camera pixel
    };
    std::optional<PictureMap> pictureMap() const;
    void watchGrid(bool keepReferences = false);
    std::optional<tolvane::Img2Grd> m_gridAtSetup; // the coefficients in force when the setup opened
    void onReport(const GridWatchReport &report);
    void raise(const cv::Point2d &shift, const QString &what);
    void clear(const QString &what);
    void log(const QString &what);
    void showLines();
    std::optional<double> costOf(const cv::Point2d &shift) const;

    Port m_port;
    bool m_enabled;
    std::unique_ptr<GridWatch> m_watch;
    QSize m_frameSize;
    QLabel *m_videoLine = nullptr;
    QLabel *m_statusLine = nullptr;
    QAction *m_accept = nullptr;
    bool m_warning = false;
    cv::Point2d m_shift;
    std::optional<double> m_cost;
    QString m_text;
    int m_usable = -1;
};
