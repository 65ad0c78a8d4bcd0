// Grid slots: loading a grid file into a slot, switching slots, the "Load Grid" dialog, and the
// ready state that a grid in force allows.
#include "VideoCapture.h"
#include "ConfigView.h"
#include "ConsoleLog.h"

#include "GridWatchNotice.h"

#include "grid/GridFile.h"
#include "grid/GridSlots.h"
#include "ui_TolvaneLayout.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>

using namespace tolvane;

namespace {
QByteArray slotKey(const char *stem, int slot) { return stem + QByteArray::number(slot); }
} // namespace

void VideoCapture::saveConfiguration(bool reportFailure, QString *error)
{
    QString why;
    if (!saveConfig(m_config, m_context.paths.configFile(), &why) && reportFailure && error) *error = why;
}

bool VideoCapture::getGridData(const QString &fname, int gridNum, bool fromDialog, bool fromSwitchGrids)
{
    const GridFileLoad load = readGridFile(fname);
    QString configError;
    if (load.grid) {
        const GridFile &grid = *load.grid;
        m_grid.gc = grid.gridCoordinates;
        m_grid.slot = gridNum;
        m_grid.img2grd = grid.img2grd;
        m_grid.description = grid.gridDescription;

        m_config[slotKey("gridFileName", gridNum).constData()] = fname.toStdString();
        m_config[slotKey("gridDescription", gridNum).constData()] = m_grid.description.toStdString();
        if (QRadioButton *button = gridSlotButton(gridNum)) button->setText(slotText(gridNum, m_grid.description));
        saveConfiguration(true, &configError);
    }
    if (fromDialog && m_dialogGridLoad) m_dialogGridLoad->close();

    if (!load.grid || !configError.isEmpty()) {
        tolvane::log::warning("grids", QStringLiteral("Grid %1: %2").arg(gridNum).arg(load.grid ? configError : load.error));
        m_grid.isSetup = false;
        if (m_cycle.phase() == JumpCycle::Phase::Live || m_cycle.phase() == JumpCycle::Phase::NotReady ||
            m_cycle.phase() == JumpCycle::Phase::GridSetup) {
            m_cycle.enterNotReady();
            applyPhaseLook();
        } else {
            // In the middle of a jump the cycle goes on; measuring waits for a grid.
            setVideoBorder(QStringLiteral("border-color: red; border-style: solid; border-width: 4px"));
            for (QWidget *w : std::initializer_list<QWidget *>{m_ui->btnHitRamp, m_ui->btnCapFrame, m_ui->btnPassFall,
                                                               m_ui->btnReset, m_ui->btnReselectFrame})
                w->setEnabled(false);
        }
        const auto answer = QMessageBox::question(
            this, QStringLiteral("Setup Grid?"),
            QStringLiteral("Grid %1 file could not be loaded.\n\nDo you want to set up the grid?").arg(gridNum),
            QMessageBox::Yes | QMessageBox::No);
        if (answer == QMessageBox::Yes) emit gridSetupRequested();
        return false;
    }

    if (m_fromLaunch) {
        writeSetupToLog();
        m_fromLaunch = false;
    }
    showGridDescription(m_grid.description);
    m_grid.isSetup = true;
    // A switch keeps the cycle where it is (a shown distance is measured again); a window that had
    // no usable grid before is made ready, since nothing else would enable its buttons.
    if (!fromSwitchGrids || m_cycle.phase() == JumpCycle::Phase::NotReady) getReadyToJump();
    placeGridMarkers();
    redrawOverlay();
    m_grid.isSaved = true;
    if (m_gridWatch) m_gridWatch->gridInForce();
    return true;
}

void VideoCapture::switchGrids()
{
    for (int slot = 1; slot <= 4; ++slot) {
        if (!gridSlotButton(slot)->isChecked()) continue;
        getGridData(ConfigView(m_config).gridFileName(slot), slot, false, true);
        m_config["gridCurrent"] = slot;
        break;
    }
    writeSwitchToLog();
    saveConfiguration(false);
    // A measured picture still on screen (not yet left and logged) is measured again at the same
    // marker with the new grid; the scoreboards are not sent the figure a second time, and the
    // re-measure neither saves nor advances the jump. In the live state nothing is re-measured.
    if (m_cycle.isMeasured() && m_grid.isSetup && m_markerJmp->isVisible()) {
        m_cycle.setGridSwitched();
        m_sendToBoat = false;
        m_sendToSplasheye = false;
        m_remeasuring = true;
        getDistance();
        m_remeasuring = false;
    }
}

void VideoCapture::loadGrid()
{
    delete m_dialogGridLoad;
    m_dialogGridLoad = new QDialog(this);
    m_dialogGridLoad->setWindowTitle(QStringLiteral("Load Grid"));
    m_dialogGridLoad->setFixedSize(743, 188);
    m_dialogGridLoad->setModal(true);
    QFont font12 = m_dialogGridLoad->font();
    font12.setPointSize(12);

    auto *lblNum = new QLabel(QStringLiteral("Grid Number"), m_dialogGridLoad);
    lblNum->setGeometry(20, 30, 121, 31);
    lblNum->setFont(font12);
    m_spinboxGridNum = new QSpinBox(m_dialogGridLoad);
    m_spinboxGridNum->setObjectName(QStringLiteral("spinboxGridNum"));
    m_spinboxGridNum->setGeometry(140, 30, 51, 31);
    m_spinboxGridNum->setFont(font12);
    m_spinboxGridNum->setAlignment(Qt::AlignCenter);
    m_spinboxGridNum->setRange(1, std::clamp(ConfigView(m_config).numGrids(), 1, 4));
    m_spinboxGridNum->setValue(ConfigView(m_config).gridCurrent());
    auto *lblFile = new QLabel(QStringLiteral("Grid File"), m_dialogGridLoad);
    lblFile->setGeometry(20, 80, 91, 31);
    lblFile->setFont(font12);
    m_txtGridFileName = new QLineEdit(m_dialogGridLoad);
    m_txtGridFileName->setObjectName(QStringLiteral("txtGridFileName"));
    m_txtGridFileName->setGeometry(140, 80, 501, 31);
    auto *find = new QPushButton(QStringLiteral("Find"), m_dialogGridLoad);
    find->setObjectName(QStringLiteral("btnFind"));
    find->setGeometry(650, 80, 71, 31);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, m_dialogGridLoad);
    buttons->setGeometry(380, 140, 341, 32);

    connect(find, &QPushButton::clicked, this, &VideoCapture::getGridFileNameLoad);
    connect(buttons, &QDialogButtonBox::accepted, this, &VideoCapture::acceptLoadGrid);
    connect(buttons, &QDialogButtonBox::rejected, this, &VideoCapture::rejectLoadGrid);
    m_dialogGridLoad->show();
}

void VideoCapture::getGridFileNameLoad()
{
    const QString chosen = QFileDialog::getOpenFileName(m_dialogGridLoad, QStringLiteral("Load Grid File"),
                                                        ConfigView(m_config).gridsDirectory(),
                                                        QStringLiteral("JSON (*.json);; Any (*.*)"));
    if (!chosen.isEmpty()) m_txtGridFileName->setText(QDir::toNativeSeparators(chosen));
}

void VideoCapture::acceptLoadGrid()
{
    const QString path = resolveGridFileName(m_txtGridFileName->text(), ConfigView(m_config).gridsDirectory());
    getGridData(path, m_spinboxGridNum->value(), true, false);
}

void VideoCapture::rejectLoadGrid()
{
    m_dialogGridLoad->close();
}

void VideoCapture::setVideoBorder(const QString &style)
{
    m_ui->vidWindow->setStyleSheet(style);
}

void VideoCapture::getReadyToJump()
{
    // Loaded or set up: the buoys are taken as they are now (a setup that changed nothing keeps them).
    if (m_gridWatch) m_gridWatch->setupClosed();
    m_ui->groupBoxGridInfo->setEnabled(true);
    m_ui->groupBoxGrids->setEnabled(true);
    switch (m_cycle.phase()) {
    case JumpCycle::Phase::GridSetup:
        // Frame selection resumes on the clip open (a grid set up from frame selection).
        if (m_cycle.leaveGridSetup()) {
            showMeasure();
            return;
        }
        break;
    case JumpCycle::Phase::Capturing:
    case JumpCycle::Phase::GoingLive:
    case JumpCycle::Phase::PvrCut:
    case JumpCycle::Phase::Measured:
        applyPhaseLook(); // a grid loaded meanwhile does not interrupt the jump
        return;
    case JumpCycle::Phase::Selecting:
    case JumpCycle::Phase::Marked:
    case JumpCycle::Phase::StillMarking:
        if (m_cycle.capReplayExist() && !m_cycle.frameOnly()) showMeasure();
        else applyPhaseLook();
        return;
    case JumpCycle::Phase::Live:
    case JumpCycle::Phase::NotReady: m_cycle.enterLive(); break;
    }
    applyPhaseLook();
    m_ui->btnHitRamp->setFocus();
    setMainButtonReadyLook(m_ui->btnHitRamp->hasFocus());
}
