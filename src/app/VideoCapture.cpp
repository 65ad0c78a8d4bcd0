#include "VideoCapture.h"
#include "ConfigView.h"

#include "GridWatchNotice.h"

#include "FFmpegManager.h"
#include "GridMarks.h"
#include "JumpDesk.h"
#include "LogBook.h"
#include "StorageWatch.h"
#include "Pipeline.h"
#include "PipelineHost.h"
#include "VideoControls.h"
#include "pipeline/DebugQueue.h"
#include "pipeline/IpcQueue.h"
#include "ScoringLink.h"
#include "SettingsController.h"
#include "ShowJumpHistory.h"
#include "TextWindow.h"
#include "WindowFirstPaint.h"
#include "video/VideoReader.h"
#include "ui_TolvaneLayout.h"
#include "paths.h"
#include "names/NamesFile.h"

#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScreen>
#include <QSignalBlocker>
#include <QTimer>

using namespace tolvane;

VideoCapture::VideoCapture(ConfigRecord config, AppContext context, QWidget *parent)
    : QMainWindow(parent),
      m_ui(std::make_unique<Ui::MainWindow>()),
      m_config(std::move(config)),
      m_context(std::move(context))
{
    // 1. Form, focus, companion files, icon.
    m_ui->setupUi(this);
    setFocusPolicy(Qt::StrongFocus);
    m_programFolder = get_paths();
    m_iconFile = programFile(QStringLiteral("TolvaneIconSmall.ico"));
    setWindowIcon(QIcon(m_iconFile));
    m_logBook = std::make_unique<LogBook>(m_context.paths.logFile(QDate::currentDate()), this, m_iconFile);
    setWindowTitle(QStringLiteral("Tolvane ") + m_context.version);

    // 2. Controls and menus; the scoring link starts disconnected. The pipeline's keeper comes first
    // of all, so that a close at any moment of the start runs the shutdown.
    connectControls();
    createPipelineHost();
    createResultDisplays();
    createJumpDesk();
    createScoringLink();
    if (QLineEdit *edit = m_ui->cboxSkierNames->lineEdit()) {
        QFont font = edit->font();
        font.setPointSize(12);
        edit->setFont(font);
    }
    for (QWidget *w : std::initializer_list<QWidget *>{m_ui->grpboxLoupe, m_ui->radbtn2x, m_ui->radbtn3x,
                                                       m_ui->radbtn4x, m_ui->radbtn5x})
        w->setFocusPolicy(Qt::NoFocus);

    // 3. Loupe grab size; the video area starts red: no grid is ready yet.
    m_loupeGrabSize = m_ui->lblLoupe->width() / 2;
    m_ui->vidWindow->setAlignment(Qt::AlignCenter);
    m_ui->vidWindow->setStyleSheet(QStringLiteral("border: 4px solid red;"));

    // 4. Markers and arrow pictures.
    createMarkers();
    placeCompanionPictures();

    // 5. The replay slider keeps its place while hidden.
    prepareSlider();

    // 6. The loupe and the marked-screen picture read the primary screen.
    m_primaryScreen = QGuiApplication::primaryScreen();

    // 7. Initial state: nothing to measure until a grid is ready.
    setInitialState();
    m_marks->_buildCheckArrow();

    // 8-9. Grid slot labels and the names list.
    labelGridSlots();
    createSkierBoxes();

    // The update check's questions come before anything of the window shows; a downloaded installer
    // or an end of the session meanwhile ends the start here.
    if (m_context.endsBeforeShowing && m_context.endsBeforeShowing()) {
        m_endedBeforeShowing = true;
        return;
    }

    // 10. The layout is designed for 1920x1080.
    warnIfScreenTooSmall();

    // 11. The current slot.
    if (QRadioButton *current = gridSlotButton(ConfigView(m_config).gridCurrent())) current->setChecked(true);

    // 12. The pipeline's keeper (made at step 2; built at step 17) and the Video Stream Info panel,
    // hidden until asked for.

    // 13-14. Show, then log the video area's size as the layout made it.
    if (QLayout *l = centralWidget()->layout()) l->activate();
    // Disk space and PVR recording are watched in the status bar from the start.
    createStorageWatch();
    createGridWatch();
    showMaximized();
    // The window is on the screen before the slower steps below (settings, pipeline, grid) run.
    waitForFirstPaint(this, std::chrono::milliseconds(1000));
    // A close confirmed while the window was being painted ends the start here: nothing more is built.
    if (m_host->shuttingDown()) return;
    // The encoder detection (a few runs of ffmpeg) goes on in the background from here; the
    // pipeline's recordings take its result when it is known.
    FFmpegManager::detectInBackground(m_programFolder);
    preloadVideoReaders(); // clips and cameras are read through it; it loads while the steps below run
    writeVideoWindowDimensionsToLog(m_ui->vidWindow->width(), m_ui->vidWindow->height());

    // 15-16. Display drivers arrive with their own module. The operator confirms the settings (the
    // camera above all) before the pipeline is built from them.
    createSettingsController();
    connect(m_ui->actionConfigurations, &QAction::triggered, this, &VideoCapture::showOptions);
    connect(this, &VideoCapture::configurationsRequested, this, &VideoCapture::showOptions);
    if (m_context.showOptionsAtStart) showOptions();
    else m_settings->applyChanges(m_config);
    if (m_host->shuttingDown()) return;

    // 17. The video pipeline, with the live display and the loupe timer. What its processes report is
    // printed, and a live picture that stops is reported to the operator.
    _buildPipeline();
    if (m_host->shuttingDown()) return; // closed while the pipeline was being built

    // 18. The grid of the current slot; a success makes the window ready for the first jump.
    {
        const int current = ConfigView(m_config).gridCurrent();
        getGridData(ConfigView(m_config).gridFileName(current), current, false, false);
    }

    // 19. The PVR button only when recording is on.
    m_ui->btnPVR->setVisible(ConfigView(m_config).pvr());

    // 20. The demonstration grid shows its class-level overlay.
    if (QFileInfo(ConfigView(m_config).gridFileName1()).fileName() == QLatin1String("Demo Grid.json"))
        m_ui->chkboxShowHomoLevel->setChecked(true);
}

VideoCapture::~VideoCapture()
{
    m_gridWatch.reset(); // it reads the live frames: first of all
    if (m_storage) m_storage->stop(); // it reads the pipeline host
    // The pipeline host (a child) waits for a PVR job still under way (bounded), then ends the workers.
    delete m_host;
    m_host = nullptr;
}

void VideoCapture::createStorageWatch()
{
    StorageWatch::Port port;
    port.window = this;
    port.statusBar = statusBar();
    port.pvrButton = m_ui->btnPVR;
    port.config = &m_config;
    port.host = m_host;
    port.pvrEnabled = [this] { return m_isPVREnabled; };
    port.startPVR = [this] { startPVR(); };
    port.applyPhaseLook = [this] { applyPhaseLook(); };
    m_storage = std::make_unique<StorageWatch>(std::move(port));
}

void VideoCapture::createGridWatch()
{
    GridWatchSettings settings;
    settings.thresholdPx = m_context.site.gridWatchThresholdPx;
    m_gridWatch = std::make_unique<GridWatchNotice>(
        GridWatchNotice::Port{&m_grid, m_ui->vidWindow, statusBar(), [this](const QStringList &lines) { m_logBook->append(lines); }},
        settings, m_context.site.gridWatch);
    m_ui->menuGrids->addAction(m_gridWatch->acceptAction());
}

void VideoCapture::connectControls()
{
    connect(m_ui->actionExit, &QAction::triggered, this, &QWidget::close);
    connect(&m_cycle, &JumpCycle::goLiveDue, this, &VideoCapture::finishGoLive);
    connect(m_ui->actionOpenLogFile, &QAction::triggered, this, &VideoCapture::showLogFile);
    connect(m_ui->actionShowJumpHistory, &QAction::triggered, this, &VideoCapture::showJumpHistory);
    connect(m_ui->actionManual, &QAction::triggered, this, &VideoCapture::showManual);
    connect(m_ui->actionVideoStreamInfo, &QAction::triggered, this, &VideoCapture::showVideoStreamInfo);
    connect(m_ui->actionLicense, &QAction::triggered, this, &VideoCapture::showLicense);
    connect(m_ui->actionHistory, &QAction::triggered, this, &VideoCapture::showHistory);
    connect(m_ui->actionAbout, &QAction::triggered, this, &VideoCapture::showAbout);
    connect(m_ui->actionLoadGrid, &QAction::triggered, this, &VideoCapture::loadGrid);
    connect(m_ui->actionVidAdjust, &QAction::triggered, this, &VideoCapture::adjustVideo);
    for (int slot = 1; slot <= 4; ++slot)
        connect(gridSlotButton(slot), &QRadioButton::clicked, this, &VideoCapture::switchGrids);
    // Grid setup: the dialog, the arrow buttons' nudges and the overlay boxes. The setup offered after
    // a failed load opens once the load has finished.
    connect(m_ui->btnGridSetup, &QPushButton::clicked, this, &VideoCapture::setupGrid);
    connect(m_ui->actionSetupGrids, &QAction::triggered, this, &VideoCapture::setupGrid);
    connect(this, &VideoCapture::gridSetupRequested, this, &VideoCapture::setupGrid, Qt::QueuedConnection);
    connect(m_ui->btnClickUp, &QPushButton::clicked, this, &VideoCapture::nudgeMarkerUp);
    connect(m_ui->btnClickDown, &QPushButton::clicked, this, &VideoCapture::nudgeMarkerDown);
    connect(m_ui->btnClickRight, &QPushButton::clicked, this, &VideoCapture::chooseEast);
    connect(m_ui->btnClickLeft, &QPushButton::clicked, this, &VideoCapture::chooseWest);
    connect(m_ui->chkboxShowHomoLevel, &QCheckBox::toggled, this, &VideoCapture::toggleShowHomoLevel);
    connect(m_ui->chkboxShowGridAccuracy, &QCheckBox::toggled, this, &VideoCapture::toggleShowGridAccuracy);
    connect(m_ui->chkboxShowDistancesMeters, &QCheckBox::toggled, this, &VideoCapture::toggleShowDistanceMeters);
    connect(m_ui->chkboxShowDistancesFeet, &QCheckBox::toggled, this, &VideoCapture::toggleShowDistanceFeet);
    // The measurement cycle: the main button, the side buttons, frame stepping on the arrow buttons
    // (the nudges above leave that to it), PVR, the slider, the loupe, opening files, and the keys.
    connect(m_ui->btnHitRamp, &QPushButton::clicked, this, &VideoCapture::chooseCapSelectMeasure);
    connect(m_ui->btnCapFrame, &QPushButton::clicked, this, [this] { capFrame(); });
    connect(m_ui->btnPassFall, &QPushButton::clicked, this, &VideoCapture::zeroScore);
    connect(m_ui->btnReset, &QPushButton::clicked, this, &VideoCapture::resetForNextJump);
    connect(m_ui->btnReselectFrame, &QPushButton::clicked, this, &VideoCapture::reselectFrame);
    connect(m_ui->btnClickRight, &QPushButton::clicked, this, [this] { stepWithArrowButton(true); });
    connect(m_ui->btnClickLeft, &QPushButton::clicked, this, [this] { stepWithArrowButton(false); });
    connect(m_ui->btnPVR, &QPushButton::clicked, this, &VideoCapture::chooseBtnPVR);
    connect(m_ui->vidSlider, &QSlider::valueChanged, this, &VideoCapture::nudge);
    for (QRadioButton *magnification : {m_ui->radbtn2x, m_ui->radbtn3x, m_ui->radbtn4x, m_ui->radbtn5x})
        connect(magnification, &QRadioButton::toggled, this, &VideoCapture::_updateLoupeOffset);
    connect(qApp, &QApplication::focusChanged, this, &VideoCapture::focusChanged);
    // A menu closed with Escape leaves the menu bar holding the keys (Space would open the menu again);
    // after the menu's own handling, the main button takes them back.
    for (QMenu *menu : m_ui->menubar->findChildren<QMenu *>())
        connect(menu, &QMenu::aboutToHide, this, [this] {
            QTimer::singleShot(0, this, &VideoCapture::takeBackMainButtonFocus);
        });
    connect(m_ui->actionOpenSavedFrame, &QAction::triggered, this, &VideoCapture::openFrame);
    connect(m_ui->actionOpenSavedVideo, &QAction::triggered, this, &VideoCapture::openCapturedVideo);
    connect(m_ui->actionOpenPVRVid, &QAction::triggered, this, &VideoCapture::openPVRVideo);
    m_ui->actionOpenPVRVid->setEnabled(ConfigView(m_config).pvr());
    m_loupeTimer = new QTimer(this);
    m_loupeTimer->setTimerType(Qt::PreciseTimer);
    m_loupeTimer->setInterval(1000 / 15);
    connect(m_loupeTimer, &QTimer::timeout, this, &VideoCapture::loupeNextFrameSlot);
    m_loupeTimer->start();
    installEventFilter(this);
    m_ui->btnHitRamp->installEventFilter(this);
}

void VideoCapture::placeCompanionPictures()
{
    const std::pair<QPushButton *, const char *> arrows[] = {
        {m_ui->btnClickUp, "ArrowUp.png"}, {m_ui->btnClickRight, "ArrowRight.png"},
        {m_ui->btnClickDown, "ArrowDown.png"}, {m_ui->btnClickLeft, "ArrowLeft.png"}};
    for (const auto &[button, file] : arrows) button->setIcon(QIcon(programFile(QLatin1String(file))));
}

void VideoCapture::createMarkers()
{
    m_marks = std::make_unique<GridMarks>(this, m_ui->vidWindow, m_config, m_grid);
    m_marks->makeGridMarkers();
    m_markerJmp = new QLabel(this);
    m_markerJmp->setObjectName(QStringLiteral("markerJmp"));
    m_markerJmp->hide();
}

void VideoCapture::prepareSlider()
{
    m_ui->vidSlider->setStyleSheet(QStringLiteral(
        "QSlider::handle:horizontal { background: red; border: 1px solid #5c0000; width: 12px; margin: -6px 0; border-radius: 3px; }"
        "QSlider::groove:horizontal { height: 6px; background: #c8c8c8; }"));
    for (QWidget *w : std::initializer_list<QWidget *>{m_ui->vidSlider, m_ui->lblSlider}) {
        QSizePolicy policy = w->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        w->setSizePolicy(policy);
        w->hide();
    }
}

void VideoCapture::setInitialState()
{
    m_cycle.captureFileName = ConfigView(m_config).saveDirectoryCaps() + QDir::separator() + QStringLiteral("temp.mp4");
    for (QWidget *w : std::initializer_list<QWidget *>{m_ui->btnHitRamp, m_ui->btnCapFrame, m_ui->btnReselectFrame,
                                                       m_ui->btnPassFall, m_ui->btnReset, m_ui->groupBoxGridInfo})
        w->setEnabled(false);
    m_ui->btnPVR->hide();
    for (int slot = 1; slot <= 4; ++slot) gridSlotButton(slot)->hide();
}

QRadioButton *VideoCapture::gridSlotButton(int slot) const
{
    switch (slot) {
    case 1: return m_ui->radbtnGrid1;
    case 2: return m_ui->radbtnGrid2;
    case 3: return m_ui->radbtnGrid3;
    case 4: return m_ui->radbtnGrid4;
    default: return nullptr;
    }
}

void VideoCapture::labelGridSlots()
{
    for (int slot = 1; slot <= 4; ++slot) {
        const QString file = ConfigView(m_config).gridFileName(slot);
        if (!file.isEmpty() && QFileInfo::exists(file))
            gridSlotButton(slot)->setText(QStringLiteral("%1:  %2").arg(slot).arg(
                ConfigView(m_config).gridDescription(slot)));
    }
}

void VideoCapture::warnIfScreenTooSmall()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QSize size = screen->size();
    if (size.width() >= 1920 && size.height() >= 1080) return;
    QMessageBox box(QMessageBox::Information, QStringLiteral("High Resolution Needed"),
                    QStringLiteral("Tolvane requires 1920\u00d71080 or better.\nYour primary screen is %1\u00d7%2.\n\n"
                                   "Use an extended display or undock and drag the window there.")
                        .arg(size.width())
                        .arg(size.height()),
                    QMessageBox::Ok, this);
    box.exec();
}

bool VideoCapture::isOverVideoOrMarkers(const QPoint &windowPos, bool includeGridMarkers) const
{
    const auto over = [&](const QWidget *w) {
        return w && w->isVisible() && QRect(w->mapTo(this, QPoint(0, 0)), w->size()).contains(windowPos);
    };
    if (over(m_ui->vidWindow) || m_marks->overOverlay(windowPos)) return true;
    return includeGridMarkers ? m_marks->overMarker(windowPos) : over(m_markerJmp);
}

VideoCapture::PressTarget VideoCapture::pressTargetAt(const QPoint &windowPos) const
{
    if (m_isInSetupMode) return isOverVideoOrMarkers(windowPos, true) ? PressTarget::GridSetup : PressTarget::Nothing;
    if (m_cycle.placesMarker() && isOverVideoOrMarkers(windowPos, false)) return PressTarget::JumpMarker;
    return PressTarget::Nothing;
}

void VideoCapture::mousePressEvent(QMouseEvent *event)
{
    QMainWindow::mousePressEvent(event);
    switch (pressTargetAt(event->position().toPoint())) {
    case PressTarget::GridSetup: _handleGridClick(event); break;
    case PressTarget::JumpMarker: _handleJumpMarkerClick(event->position().toPoint()); break;
    case PressTarget::Nothing: break;
    }
}
