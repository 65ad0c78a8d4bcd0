/*
 * Turns the camera watch's reports into a warning the operator sees and the daily log keeps. The
 * constructor always makes the accept action; only when enabled does it make the watch, the line
 * over the video and the status line. attach starts the watch on a build's frames and detach stops
 * it. watchGrid maps the grid's five screen points from window pixels to camera pixels through
 * pictureMap and hands them to the watch. Reports arrive queued on this object's thread; onReport
 * raises, updates or clears the warning, which logs a grid-check line, redraws both lines and
 * emits changed.
 */
#include "GridWatchNotice.h"
#include "StatusLine.h"
#include "ConsoleLog.h"

#include "DailyLog.h"
#include "grid/GridShiftCost.h"
#include "watch/GridCheckTexts.h"

#include <QAction>
#include <QDateTime>
#include <QLabel>
#include <QStatusBar>
#include <QStyle>

#include <array>
#include <utility>

using namespace tolvane;

namespace {
// The warning's look: the storage warnings' orange, as a banner like the grid's description.
const QString kVideoLineStyle = QStringLiteral(
    "background-color: rgba(255,148,75,225); border-width: 1px; color: black; font-weight: bold");
// The grid's screen points, in the order they are handed to the watch.
constexpr std::array<const char *, 5> kBuoyKeys = {"screenUL", "screenUR", "screenLL", "screenLR", "screenCk"};
} // namespace

GridWatchNotice::GridWatchNotice(Port port, GridWatchSettings settings, bool enabled, QObject *parent)
    : QObject(parent), m_port(std::move(port)), m_enabled(enabled)
{
    m_accept = new QAction(QStringLiteral("Accept Camera Position"), this);
    m_accept->setObjectName(QStringLiteral("actionAcceptCameraPosition"));
    m_accept->setToolTip(QStringLiteral("The camera stays where it is now: the buoys are taken again as they look now"));
    m_accept->setVisible(enabled);
    connect(m_accept, &QAction::triggered, this, &GridWatchNotice::acceptPosition);
    // Disabled: the action is hidden, and m_watch, m_videoLine and m_statusLine stay null; the
    // methods that use them check first and do nothing.
    if (!enabled) return;

    m_watch = std::make_unique<GridWatch>(settings);
    // Queued: the watch emits from its own thread, so these slots run on this object's thread,
    // where widgets may be touched.
    connect(m_watch.get(), &GridWatch::reported, this, &GridWatchNotice::onReport, Qt::QueuedConnection);
    connect(m_watch.get(), &GridWatch::referencesTaken, this, [this](int usable) { m_usable = usable; },
            Qt::QueuedConnection);

    m_videoLine = new QLabel(m_port.vidWindow);
    m_videoLine->setObjectName(QStringLiteral("lblGridWatch"));
    m_videoLine->setStyleSheet(kVideoLineStyle);
    QFont font = m_videoLine->font();
    font.setPointSize(14);
    m_videoLine->setFont(font);
    m_videoLine->setAlignment(Qt::AlignCenter);
    m_videoLine->setTextFormat(Qt::PlainText);
    m_videoLine->hide();

    m_statusLine = addStatusLine(m_port.statusBar, QStringLiteral("lblGridWatchStatus"));
}

GridWatchNotice::~GridWatchNotice()
{
    detach();
}

void GridWatchNotice::attach(GridWatch::FramePeek peek, QSize frameSize)
{
    if (!m_watch) return;
    // Kept before the watch starts, since watchGrid maps the buoys through it.
    m_frameSize = frameSize;
    m_watch->start(std::move(peek));
    // The references belong to the grid, not to a build: a restart keeps them (and a standing warning
    // goes on being checked against them), scaled when the new build's frames have another size.
    watchGrid(true);
}

void GridWatchNotice::detach()
{
    if (m_watch) m_watch->stop();
}

std::optional<GridWatchNotice::PictureMap> GridWatchNotice::pictureMap() const
{
    QLabel *video = m_port.vidWindow;
    // With no video area or frame size there is no map, and watchGrid then gives the watch no
    // buoys.
    if (!video || m_frameSize.isEmpty()) return std::nullopt;
    // As the live display places it: the frame scaled to the area keeping its shape, aligned as the label.
    const QSize shown = m_frameSize.scaled(video->size(), Qt::KeepAspectRatio);
    if (shown.isEmpty()) return std::nullopt;
    const QRect rect = QStyle::alignedRect(video->layoutDirection(), video->alignment(), shown, video->contentsRect());
    // The picture's origin is its top-left corner mapped from the label into its window. For
    // example, a 1920×1080 frame in a 960×600 label shows as 960×540, so the scale is 0.5; if the
    // label centres vertically, the top-left lies 30 px down.
    return PictureMap{QPointF(video->mapTo(video->window(), rect.topLeft())), double(shown.width()) / m_frameSize.width()};
}

void GridWatchNotice::watchGrid(bool keepReferences)
{
    if (!m_watch) return;
    const auto map = pictureMap();
    // No grid set up, or nothing to map through: the watch gets an empty list and watches nothing.
    if (!m_port.grid->isSetup || !map) {
        m_watch->setBuoys({});
        return;
    }
    std::vector<cv::Point2d> points;
    for (const char *key : kBuoyKeys) {
        const auto p = m_port.grid->gc.point(key); // window pixels: the centre of the pixel clicked
        // The picture map inverted at pixel centres. With origin 0 and scale 0.5, window x 100
        // gives (100 + 0.5) / 0.5 − 0.5 = 200.5 camera pixels.
        points.emplace_back((p[0] - map->origin.x() + 0.5) / map->scale - 0.5, (p[1] - map->origin.y() + 0.5) / map->scale - 0.5);
    }
    // References will be taken anew, so the usable count is unknown until referencesTaken reports
    // it.
    if (!keepReferences) m_usable = -1;
    m_watch->setBuoys(std::move(points), keepReferences);
}

void GridWatchNotice::gridInForce()
{
    if (!m_watch) return;
    // A new grid brings new references, so a shift measured against the old ones no longer
    // applies.
    if (m_warning) clear(QStringLiteral("grid set up again"));
    watchGrid();
}

void GridWatchNotice::setupOpened()
{
    m_gridAtSetup = m_port.grid->img2grd;
}

void GridWatchNotice::setupClosed()
{
    const std::optional<tolvane::Img2Grd> before = std::exchange(m_gridAtSetup, std::nullopt);
    // No coefficients were recorded, or they changed: the grid counts as new. Unchanged
    // coefficients keep both the references and any standing warning.
    if (!before || *before != m_port.grid->img2grd) gridInForce();
}

void GridWatchNotice::acceptPosition()
{
    if (!m_watch) return;
    if (m_warning) {
        log(QStringLiteral("new camera position accepted"));
        m_warning = false;
        showLines();
        emit changed();
    }
    // Retaken even with no warning standing, so the camera's present look becomes the reference.
    m_usable = -1;
    m_watch->retakeReferences();
}

QString GridWatchNotice::jumpNote() const
{
    return m_warning ? gridMovedJumpNote(cv::norm(m_shift), m_cost) : QString();
}

std::optional<double> GridWatchNotice::costOf(const cv::Point2d &shift) const
{
    const auto map = pictureMap();
    if (!map || !m_port.grid->isSetup) return std::nullopt;
    // The shift is in camera pixels; times the scale it is in window pixels, the units of the
    // grid's screen points.
    return gridShiftCost(m_port.grid->gc, m_port.grid->img2grd, shift.x * map->scale, shift.y * map->scale);
}

void GridWatchNotice::onReport(const GridWatchReport &report)
{
    // After detach, queued reports can still arrive; running() is false then, so they are dropped.
    if (!m_watch || !m_watch->running()) return; // a report of a build since let go
    switch (report.event) {
    case GridWatchDecision::Event::Raised: raise(report.shift, QStringLiteral("warning raised")); break;
    case GridWatchDecision::Event::Changed: raise(report.shift, QStringLiteral("camera moved again")); break;
    case GridWatchDecision::Event::Cleared:
        if (m_warning) {
            // Stored before clear, so the daily-log line carries the final shift and its cost.
            m_shift = report.shift;
            m_cost = costOf(m_shift);
            clear(QStringLiteral("camera back on the grid"));
        }
        break;
    case GridWatchDecision::Event::None:
        // More samples of the same shift make a finer figure; the line shows the whole pixels.
        if (m_warning && report.moved) {
            m_shift = report.shift;
            m_cost = costOf(m_shift);
            m_text = gridMovedWarning(cv::norm(m_shift), m_cost);
            showLines();
        }
        break;
    }
}

void GridWatchNotice::raise(const cv::Point2d &shift, const QString &what)
{
    m_warning = true;
    m_shift = shift;
    m_cost = costOf(shift);
    m_text = gridMovedWarning(cv::norm(shift), m_cost);
    // The console gets the warning text; log adds the daily-log line.
    log::warning("gridwatch", m_text);
    log(what);
    showLines();
    emit changed();
}

void GridWatchNotice::clear(const QString &what)
{
    log(what);
    m_warning = false;
    showLines();
    emit changed();
}

void GridWatchNotice::log(const QString &what)
{
    // Without an appendToLog callback no daily-log entry is written.
    if (m_port.appendToLog)
        m_port.appendToLog(logentry::gridCheck(QDateTime::currentDateTime(), what, m_shift.x, m_shift.y, m_cost));
}

void GridWatchNotice::showLines()
{
    if (!m_videoLine) return;
    if (!m_warning) {
        m_videoLine->hide();
        m_statusLine->hide();
        return;
    }
    QLabel *video = m_port.vidWindow;
    m_videoLine->setText(QLatin1Char(' ') + m_text + QLatin1Char(' '));
    m_videoLine->adjustSize();
    // Under the grid's description banner when there is one, else where it would be.
    int top = 4;
    // The description banner is looked up by its object name among the video area's children.
    if (const QLabel *description = video->findChild<QLabel *>(QStringLiteral("lblDescription"));
        description && description->isVisible())
        top = description->geometry().bottom() + 4;
    // Centred across the video area; the raise that follows keeps the line above the area's other
    // children.
    m_videoLine->move((video->width() - m_videoLine->width()) / 2, top);
    m_videoLine->show();
    m_videoLine->raise();
    m_statusLine->setText(m_text);
    m_statusLine->setToolTip(m_text);
    m_statusLine->show();
}
