// The main window's side of the grid setup: the buoy markers and the check arrow, opening the setup
// dialog, and the presses, nudges and arrow keys that place buoys while it is open.
#include "VideoCapture.h"

#include "GridSetupDialog.h"
#include "ui_TolvaneLayout.h"

#include <QDir>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

using namespace tolvane;

namespace {

constexpr const char *kScreenKeys[5] = {"screenUL", "screenUR", "screenLL", "screenLR", "screenCk"};
constexpr int kMarkerSize = 39;

QPoint stepOf(const QString &direction)
{
    if (direction == QLatin1String("Left")) return {-1, 0};
    if (direction == QLatin1String("Right")) return {1, 0};
    if (direction == QLatin1String("Up")) return {0, -1};
    if (direction == QLatin1String("Down")) return {0, 1};
    return {};
}

} // namespace

GridSetupDialog *VideoCapture::gridSetupDialog() const
{
    return qobject_cast<GridSetupDialog *>(gridSetupWidget.data());
}

QString VideoCapture::defaultGridsFolder() const
{
    return m_context.paths.inData(QStringLiteral("Grids")) + QDir::separator();
}

// ---- Pictures ----

QPixmap VideoCapture::_makeGridMarkerPixmap() const
{
    QPixmap picture(kMarkerSize, kMarkerSize);
    picture.fill(Qt::transparent);
    QColor colour(configString(m_config, "gridMarkColor", QStringLiteral("red")));
    if (!colour.isValid()) colour = Qt::red;
    QPainter painter(&picture);
    painter.setPen(QPen(colour, 3, Qt::SolidLine));
    painter.drawEllipse(QRect(3, 3, kMarkerSize - 6, kMarkerSize - 6));
    painter.drawPoint(19, 19);
    return picture;
}

void VideoCapture::makeGridMarkers()
{
    const QPixmap picture = _makeGridMarkerPixmap();
    for (QLabel *marker : m_gridMarkers) {
        marker->setPixmap(picture);
        marker->setFixedSize(kMarkerSize, kMarkerSize);
        marker->raise();
        marker->hide();
    }
}

void VideoCapture::_remakeGridMarkers()
{
    const QPixmap picture = _makeGridMarkerPixmap();
    for (QLabel *marker : m_gridMarkers) marker->setPixmap(picture);
}

void VideoCapture::_buildCheckArrow()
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
    arrowCk->setPixmap(picture);
    arrowCk->setFixedSize(picture.size());
    arrowCk->raise();
    arrowCk->hide();
}

QPoint VideoCapture::gridMarkerCentre(int buoy) const
{
    const QLabel *marker = gridMarker(buoy);
    return marker ? marker->pos() + marker->rect().center() : QPoint();
}

void VideoCapture::centreLabelOn(QLabel *label, double x, double y)
{
    // Cut to whole pixels, as the record's positions from clicks are.
    label->move(static_cast<int>(x) - label->rect().center().x(), static_cast<int>(y) - label->rect().center().y());
}

void VideoCapture::placeCheckArrow(const ScreenPoint &p)
{
    // The tip of the head lands next to where the surveyed check buoy ought to be.
    arrowCk->move(static_cast<int>(p.x + 2), static_cast<int>(p.y - 16));
    arrowCk->raise();
    m_gridMarkers[4]->raise();
    arrowCk->show();
}

void VideoCapture::hideCheckArrow()
{
    arrowCk->hide();
}

// ---- Opening ----

GridSetupDialog *VideoCapture::openGridSetup()
{
    // Not over a capture, a PVR cut or the after-record delay: the setup takes the window's clicks
    // and arrows, and the cycle's state with them.
    if (!m_cycle.look(m_grid.isSetup).gridSetup) return nullptr;
    if (GridSetupDialog *open = gridSetupDialog(); open && open->isVisible()) { // one dialog at a time
        open->raise();
        open->activateWindow();
        return open;
    }
    isInSetupMode = true;
    auto *dialog = new GridSetupDialog(this, m_grid);
    gridSetupWidget = dialog;
    connect(dialog, &QDialog::finished, this, [this, dialog] {
        if (gridSetupWidget == dialog) gridSetupWidget = nullptr;
        dialog->deleteLater();
    });
    return dialog;
}

void VideoCapture::setupGrid()
{
    if (GridSetupDialog *open = gridSetupDialog(); open && open->isVisible()) {
        openGridSetup();
        return;
    }
    // Not modal: while it waits here the window keeps taking the presses and keys that place buoys.
    QPointer<GridSetupDialog> dialog = openGridSetup();
    if (!dialog || !dialog->isVisible()) return;
    QEventLoop loop;
    connect(dialog, &QDialog::finished, &loop, &QEventLoop::quit);
    loop.exec();
}

void VideoCapture::prepareForGridSetup()
{
    markerJmp->hide();
    m_ui->groupBoxGridInfo->setEnabled(true);
    m_cycle.enterGridSetup();
    applyPhaseLook();
    for (QWidget *w : std::initializer_list<QWidget *>{m_ui->groupBoxGrids, m_ui->cboxSkierNames, m_ui->spinBoxPass,
                                                       m_ui->spinBoxRound})
        w->setEnabled(false);
    clearHomoGrid(); // the boxes keep their state
}

// ---- Presses, nudges and keys ----

void VideoCapture::_handleGridClick(QMouseEvent *event)
{
    GridSetupDialog *dialog = gridSetupDialog();
    if (!dialog) return;
    const QPoint press = event->position().toPoint();
    const int buoy = dialog->selectedBuoy();

    if (dialog->isGridLocked()) {
        // The whole grid moves with the chosen buoy; nothing is checked until the operator asks.
        const auto from = m_grid.gc.point(kScreenKeys[buoy]);
        const double dx = press.x() - from[0];
        const double dy = press.y() - from[1];
        for (int i = 0; i < 5; ++i) {
            const auto p = m_grid.gc.point(kScreenKeys[i]);
            m_grid.gc.setScreen(kScreenKeys[i], static_cast<int>(std::lround(p[0] + dx)), static_cast<int>(std::lround(p[1] + dy)));
            const auto moved = m_grid.gc.point(kScreenKeys[i]);
            centreLabelOn(m_gridMarkers[static_cast<std::size_t>(i)], moved[0], moved[1]);
            m_gridMarkers[static_cast<std::size_t>(i)]->show();
            dialog->showScreenPosition(i);
        }
        return;
    }

    m_grid.gc.setScreen(kScreenKeys[buoy], press.x(), press.y());
    QLabel *marker = m_gridMarkers[static_cast<std::size_t>(buoy)];
    centreLabelOn(marker, press.x(), press.y());
    marker->show();
    marker->raise();
    hideCheckArrow();
    dialog->showScreenPosition(buoy);
    if (buoy == 4) {
        // The check buoy tests the corners; a grid already set up stays as it is.
        if (!m_grid.isSetup) dialog->checkGridSetup();
    } else {
        dialog->markNotSetUp();
    }
}

void VideoCapture::nudgeMarker(const QString &direction)
{
    const QPoint step = stepOf(direction);
    if (GridSetupDialog *dialog = isInSetupMode ? gridSetupDialog() : nullptr) {
        const bool locked = dialog->isGridLocked();
        for (int i = 0; i < 5; ++i) {
            if (!locked && dialog->selectedBuoy() != i) continue;
            QLabel *marker = m_gridMarkers[static_cast<std::size_t>(i)];
            const QPoint centre = gridMarkerCentre(i) + step;
            m_grid.gc.setScreen(kScreenKeys[i], centre.x(), centre.y());
            marker->move(marker->pos() + step);
            marker->show();
            dialog->showScreenPosition(i);
        }
        if (!locked) dialog->checkGridSetup();
        return;
    }
    if (m_cycle.isMeasuring()) markerJmp->move(markerJmp->pos() + step);
}

void VideoCapture::nudgeMarkerUp() { nudgeMarker(QStringLiteral("Up")); }

void VideoCapture::nudgeMarkerDown() { nudgeMarker(QStringLiteral("Down")); }

void VideoCapture::chooseEast()
{
    // While a replayed clip's frame is being chosen the right arrow steps frames; that step belongs
    // to the replay and arrives with it.
    if (m_cycle.capReplayExist() && stepsFrames()) return;
    nudgeMarker(QStringLiteral("Right"));
}

void VideoCapture::chooseWest()
{
    if (m_cycle.capReplayExist() && stepsFrames()) return;
    nudgeMarker(QStringLiteral("Left"));
}

bool VideoCapture::handleSetupKey(int key)
{
    if (!isInSetupMode) return false;
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
        // Frame stepping takes these keys while a frame is being chosen on a set-up grid.
        if (stepsFrames()) return false;
        nudgeMarker(key == Qt::Key_Left ? QStringLiteral("Left") : QStringLiteral("Right"));
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
        nudgeMarker(key == Qt::Key_Up ? QStringLiteral("Up") : QStringLiteral("Down"));
        return true;
    default: return false;
    }
}

void VideoCapture::keyPressEvent(QKeyEvent *event)
{
    if (handleSetupKey(event->key())) {
        event->accept();
        return;
    }
    QMainWindow::keyPressEvent(event);
}
