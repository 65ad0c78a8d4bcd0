// The main window's side of the grid setup: opening the setup dialog, and the presses, nudges and
// arrow keys that place buoys (GridMarks) while it is open.
#include "VideoCapture.h"
#include "GridWatchNotice.h"

#include "GridMarks.h"
#include "GridSetupDialog.h"
#include "ui_TolvaneLayout.h"

#include <QDir>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>

#include <cmath>

using namespace tolvane;

namespace {

constexpr const char *kScreenKeys[5] = {"screenUL", "screenUR", "screenLL", "screenLR", "screenCk"};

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
    return qobject_cast<GridSetupDialog *>(m_gridSetupWidget.data());
}

QString VideoCapture::defaultGridsFolder() const
{
    return m_context.paths.inData(QStringLiteral("Grids")) + QDir::separator();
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
    m_isInSetupMode = true;
    GridSetupDialog::Port port;
    port.window = this;
    port.vidWindow = m_ui->vidWindow;
    port.gridSlots = m_ui->groupBoxGrids;
    port.slotButtons = {gridSlotButton(1), gridSlotButton(2), gridSlotButton(3), gridSlotButton(4)};
    port.showHomoLevel = m_ui->chkboxShowHomoLevel;
    port.marks = m_marks.get();
    port.config = &m_config;
    port.gridsFolder = defaultGridsFolder();
    port.prepareForGridSetup = [this] { prepareForGridSetup(); };
    port.handleSetupKey = [this](int key) { return handleSetupKey(key); };
    port.setInSetupMode = [this](bool on) { m_isInSetupMode = on; };
    port.saveConfiguration = [this] {
        QString error;
        saveConfiguration(true, &error);
        return error;
    };
    port.writeSetupToLog = [this] { writeSetupToLog(); };
    port.redrawShownOverlay = [this] { redrawShownOverlay(); };
    port.showGridDescription = [this](const QString &description) { showGridDescription(description); };
    port.getGridData = [this](const QString &fname, int gridNum, bool fromDialog, bool fromSwitchGrids) {
        return getGridData(fname, gridNum, fromDialog, fromSwitchGrids);
    };
    port.getReadyToJump = [this] { getReadyToJump(); };
    auto *dialog = new GridSetupDialog(std::move(port), m_grid);
    m_gridSetupWidget = dialog;
    connect(dialog, &QDialog::finished, this, [this, dialog] {
        if (m_gridSetupWidget == dialog) m_gridSetupWidget = nullptr;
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
    m_markerJmp->hide();
    m_ui->groupBoxGridInfo->setEnabled(true);
    if (m_gridWatch) m_gridWatch->setupOpened();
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
            m_marks->placeMarker(i, moved[0], moved[1]);
            dialog->showScreenPosition(i);
        }
        return;
    }

    m_grid.gc.setScreen(kScreenKeys[buoy], press.x(), press.y());
    m_marks->placeMarker(buoy, press.x(), press.y());
    m_marks->marker(buoy)->raise();
    m_marks->hideCheckArrow();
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
    if (GridSetupDialog *dialog = m_isInSetupMode ? gridSetupDialog() : nullptr) {
        const bool locked = dialog->isGridLocked();
        for (int i = 0; i < 5; ++i) {
            if (!locked && dialog->selectedBuoy() != i) continue;
            QLabel *marker = m_marks->marker(i);
            const QPoint centre = m_marks->markerCentre(i) + step;
            m_grid.gc.setScreen(kScreenKeys[i], centre.x(), centre.y());
            marker->move(marker->pos() + step);
            marker->show();
            dialog->showScreenPosition(i);
        }
        if (!locked) dialog->checkGridSetup();
        return;
    }
    if (m_cycle.isMeasuring()) m_markerJmp->move(m_markerJmp->pos() + step);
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
    if (!m_isInSetupMode) return false;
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
