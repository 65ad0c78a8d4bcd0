// The window's side of the jump cycle: the main button, frame selection, the jump marker,
// recording, saving and going live, Pass / Fall, and the keys. The state and its rules live in
// JumpCycle; these operations do what it decides and show its look (applyPhaseLook).
#include "VideoCapture.h"
#include "ConfigView.h"
#include "GridWatchNotice.h"
#include "JumpDesk.h"

#include "ClipEncoder.h"
#include "ClipReplay.h"
#include "JumpMarker.h"
#include "LiveDisplay.h"
#include "Pipeline.h"
#include "PipelineHost.h"
#include "SkierBoxes.h"
#include "WaitingSpinner.h"
#include "StorageWatch.h"
#include "grid/JumpDistance.h"
#include "ui_TolvaneLayout.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QMessageBox>
#include <QSignalBlocker>
#include <QTimer>

#include <algorithm>
#include <cmath>

using namespace tolvane;

namespace {

const QString kBorderRed = QStringLiteral("border-color: red; border-style: solid; border-width: 4px");
const QString kBorderGreen = QStringLiteral("border: 4px solid rgb(0, 255, 0);");
const QString kBorderBlue = QStringLiteral("border: 4px solid blue;");
const QString kBorderOrange = QStringLiteral("border: 8px solid #ff6600;");

// The main button's text is Arial 11 point in every look.
const QString kMainButtonFont = QStringLiteral("font-family: Arial; font-size: 11pt; ");

// A widget the operator types text into.
bool takesTypedText(const QWidget *widget)
{
    if (qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QAbstractSpinBox *>(widget) ||
        qobject_cast<const QTextEdit *>(widget) || qobject_cast<const QPlainTextEdit *>(widget))
        return true;
    const auto *combo = qobject_cast<const QComboBox *>(widget);
    return combo && combo->isEditable();
}

const QString kPvrLiveLook = QStringLiteral("background-color: rgb(255,148,75)");
const QString kPvrReplayLook = QStringLiteral("background-color: blue; color: white");

} // namespace

// ---- Looks ----

void VideoCapture::setMainButtonReadyLook(bool focused)
{
    m_ui->btnHitRamp->setStyleSheet(kMainButtonFont + (focused ? QStringLiteral("background-color: rgb(0, 255, 0); "
                                                                                "color: black; border: 4px inset gray;")
                                                               : QStringLiteral("border: 1px solid gray;")));
}

void VideoCapture::setMainButtonRecordLook()
{
    m_ui->btnHitRamp->setStyleSheet(
        kMainButtonFont + QStringLiteral("background-color: rgb(0, 102, 255); color: white; border: 4px inset black;"));
}

void VideoCapture::setMainButtonGreyLook()
{
    m_ui->btnHitRamp->setStyleSheet(kMainButtonFont +
                                    QStringLiteral("background-color: lightgray; color: black; border: 1px solid gray;"));
}

void VideoCapture::applyPhaseLook()
{
    const PhaseLook look = m_cycle.look(m_grid.isSetup);
    QPushButton *main = m_ui->btnHitRamp;
    if (!look.keepCaption) main->setText(look.caption);
    main->setEnabled(look.mainEnabled);
    switch (look.look) {
    case MainButtonLook::Keep: break;
    case MainButtonLook::Ready: setMainButtonReadyLook(main->hasFocus()); break;
    case MainButtonLook::Grey: setMainButtonGreyLook(); break;
    case MainButtonLook::Record: setMainButtonRecordLook(); break;
    case MainButtonLook::SetupGrey:
        main->setStyleSheet(QStringLiteral("background-color: light gray; border: 1px solid black; color: gray"));
        break;
    }
    switch (look.border) {
    case VideoBorder::Keep: break;
    case VideoBorder::Red: setVideoBorder(kBorderRed); break;
    case VideoBorder::Green: setVideoBorder(kBorderGreen); break;
    case VideoBorder::Blue: setVideoBorder(kBorderBlue); break;
    case VideoBorder::Orange: setVideoBorder(kBorderOrange); break;
    }
    m_ui->btnCapFrame->setEnabled(look.capFrame);
    m_ui->btnPassFall->setEnabled(look.passFall);
    m_ui->btnReset->setEnabled(look.reset);
    m_ui->btnReselectFrame->setEnabled(look.reselect);
    m_ui->btnClickUp->setEnabled(look.upDown);
    m_ui->btnClickDown->setEnabled(look.upDown);
    if (!look.keepLeftRight) {
        m_ui->btnClickLeft->setEnabled(look.leftRight);
        m_ui->btnClickRight->setEnabled(look.leftRight);
    }
    switch (look.slider) {
    case SliderState::Keep: break;
    case SliderState::Hidden:
        m_ui->vidSlider->setEnabled(false);
        m_ui->vidSlider->hide();
        m_ui->lblSlider->hide();
        break;
    case SliderState::Enabled:
        m_ui->vidSlider->setEnabled(true);
        m_ui->vidSlider->show();
        m_ui->lblSlider->show();
        break;
    case SliderState::ShownDisabled:
        m_ui->vidSlider->setEnabled(false);
        m_ui->vidSlider->show();
        break;
    }
    m_ui->btnPVR->setEnabled(look.pvrEnabled);
    m_ui->btnGridSetup->setEnabled(look.gridSetup);
    m_ui->actionSetupGrids->setEnabled(look.gridSetup);
    m_ui->btnPVR->setStyleSheet(look.pvrGoToLive ? kPvrReplayLook : kPvrLiveLook);
    m_ui->btnPVR->setText(look.pvrGoToLive ? QStringLiteral("Go To Live") : QStringLiteral("PVR Replay"));
    if (m_storage) m_storage->applyPvrButtonLook(); // no replay offered while nothing is recorded
}

void VideoCapture::uncheckOverlayBoxes()
{
    for (QCheckBox *box : {m_ui->chkboxShowHomoLevel, m_ui->chkboxShowGridAccuracy, m_ui->chkboxShowDistancesMeters,
                           m_ui->chkboxShowDistancesFeet})
        box->setChecked(false);
}

void VideoCapture::centreVideo()
{
    m_ui->vidWindow->setAlignment(Qt::AlignCenter);
}

void VideoCapture::pauseLiveDisplay()
{
    if (Pipeline *p = pipeline()) p->pauseDisplay();
}

void VideoCapture::resumeLiveDisplay()
{
    // Never once the shutdown has begun: its thread frees the buffers the display reads.
    if (pipeline() && !m_host->shuttingDown()) pipeline()->resumeDisplay();
}

void VideoCapture::makeJumpMarker()
{
    m_markerJmp->setPixmap(makeJumpMarkerPixmap(ConfigView(m_config).jumpMarkColor(),
                                              ConfigView(m_config).jumpMarkType()));
    m_markerJmp->setFixedSize(kJumpMarkerSize, kJumpMarkerSize);
}

// ---- The main button ----

void VideoCapture::chooseCapSelectMeasure()
{
    switch (m_cycle.phase()) {
    case JumpCycle::Phase::Capturing:
        // A press during the capture marks the moment at which frame selection starts.
        m_cycle.markMoment(JumpCycle::clockSeconds());
        return;
    case JumpCycle::Phase::GoingLive:
        // After a record nothing is recorded twice; after a live Pass / Fall the next jump may start.
        if (!m_cycle.goingLiveFromLive()) return;
        settlePendingGoLive();
        skierHitsRamp();
        return;
    case JumpCycle::Phase::PvrCut:
        // The skier comes first: the cut's result will be dropped, and its spinner goes.
        hidePvrSpinner();
        skierHitsRamp();
        return;
    case JumpCycle::Phase::Live:
    case JumpCycle::Phase::NotReady: skierHitsRamp(); return;
    case JumpCycle::Phase::Marked:
    case JumpCycle::Phase::Measured:
        if (!m_grid.isSetup) {
            QMessageBox::warning(this, QStringLiteral("Cannot Measure"), QStringLiteral("Set up the grid first."));
            return;
        }
        m_sendToBoat = true;
        m_sendToSplasheye = true;
        getDistance();
        return;
    default: return; // "Mark Jump" and frame selection: nothing
    }
}

void VideoCapture::setBtnHitRampFocus()
{
    // Names and numbers never open the cycle before a grid is in force: there is nothing to measure with.
    if (m_cycle.phase() == JumpCycle::Phase::NotReady) return;
    QPushButton *button = m_ui->btnHitRamp;
    button->setEnabled(true);
    button->setFocus();
    const PhaseLook look = m_cycle.look(m_grid.isSetup);
    if (look.look == MainButtonLook::Record) setMainButtonRecordLook();
    else if (look.look == MainButtonLook::Ready && m_cycle.phase() != JumpCycle::Phase::GoingLive) setMainButtonReadyLook(true);
}

void VideoCapture::focusChanged(QWidget *, QWidget *now)
{
    // The text field the operator types in, until the keyboard goes to another control of this
    // window (not when it goes to a menu, another window or nowhere, nor to the window itself: a
    // click on the menu bar, which takes no keyboard, hands it to the window).
    if (now && now != this && now->window() == this && !qobject_cast<QMenuBar *>(now))
        m_typingIn = takesTypedText(now) ? now : nullptr;
    const PhaseLook look = m_cycle.look(m_grid.isSetup);
    if (look.look == MainButtonLook::Ready && !look.keepCaption) setMainButtonReadyLook(m_ui->btnHitRamp->hasFocus());
    else if (look.look == MainButtonLook::Record) setMainButtonRecordLook();
}

void VideoCapture::takeBackMainButtonFocus()
{
    const bool live = m_cycle.phase() == JumpCycle::Phase::Live || m_cycle.goingLiveFromLive();
    if (!live || !m_ui->btnHitRamp->isEnabled() || !isActiveWindow()) return;
    // Not from under an open menu (moving from one menu to the next) or a dialog.
    if (QApplication::activePopupWidget() || QApplication::activeModalWidget()) return;
    // Not from a text field the operator was typing in (a name half typed when they looked elsewhere
    // or opened a menu): the keyboard goes back there, and Enter in it hands it to the main button.
    if (m_typingIn && m_typingIn->isEnabled() && m_typingIn->isVisible()) {
        m_typingIn->setFocus(Qt::OtherFocusReason);
        return;
    }
    m_ui->btnHitRamp->setFocus(Qt::OtherFocusReason);
}

// ---- Frame selection and marking ----

void VideoCapture::showMeasure()
{
    pauseLiveDisplay();
    m_markerJmp->hide();
    centreVideo();
    m_cycle.enterSelecting(m_cycle.clipOrigin());
    applyPhaseLook();

    const int count = m_cycle.capLength;
    {
        const QSignalBlocker blocker(m_ui->vidSlider);
        m_ui->vidSlider->setRange(0, std::max(0, count - 1));
    }
    m_ui->lblSlider->setText(QString::number(count - 1));

    // The starting frame: the moment the operator marked, the end after Escape, the newest frame of
    // a PVR replay, or the middle of the clip.
    const double capLength = pipeline() ? pipeline()->settings().capLength : ConfigView(m_config).capLength();
    nudge(m_cycle.startingFrame(count, m_cycle.capFps, capLength));

    m_ui->vidWindow->setFocus();
    if (!m_grid.isSetup) emit gridSetupRequested(); // frame selection resumes when the grid is set up
    if (!m_cycle.gridSwitchedFlag() && m_primaryScreen) {
        // The pointer goes where the operator will look for the landing.
        QCursor::setPos(m_primaryScreen, m_ui->btnClickLeft->pos() + QPoint(12, 125));
    }
}

void VideoCapture::_handleJumpMarkerClick(const QPoint &windowPos)
{
    if (m_markerJmp->pixmap().isNull()) makeJumpMarker();
    m_cycle.markerPlaced();
    applyPhaseLook();
    m_ui->btnHitRamp->setFocus();
    m_markerJmp->move(windowPos - QPoint(kJumpMarkerCentre, kJumpMarkerCentre));
    m_markerJmp->setFocus();
    m_markerJmp->raise();
    m_markerJmp->show();
}

void VideoCapture::capFrame(const std::optional<QPixmap> &opened)
{
    settlePendingGoLive();
    pauseLiveDisplay();
    m_ui->txtDistMeters->clear();
    m_ui->txtDistFeet->clear();
    m_markerJmp->hide();
    m_markerJmp->lower();
    centreVideo();
    m_cycle.enterStillMarking(opened ? Origin::OpenedFrame : Origin::Still);
    m_cycle.takeSkier(shownSkier());
    applyPhaseLook();
    m_markerJmp->raise();

    const QPixmap still = opened ? *opened : m_ui->vidWindow->pixmap();
    if (still.isNull()) {
        // Nothing to mark: the window stays paused with the blue border; the main button and
        // Pass / Fall lead back to live video.
        m_cycle.enterLive();
        m_cycle.setOrigin(opened ? Origin::OpenedFrame : Origin::Still); // an opened file keeps the jump number
        applyPhaseLook();
        setVideoBorder(kBorderBlue);
        return;
    }
    m_stillPix = still;
    m_capPix = still;
    m_ui->vidWindow->setPixmap(still);
    uncheckOverlayBoxes();
    clearDistanceDisplay(); // the emptied boxes take their skier with them
}

void VideoCapture::measureJump()
{
    m_cycle.enterStillMarking(m_cycle.origin());
    applyPhaseLook();
}

void VideoCapture::reselectFrame()
{
    // The operator corrects the measurement: the one on screen is dropped, the next record replaces it.
    if (m_cycle.isMeasured()) {
        m_ui->txtDistMeters->clear();
        m_ui->txtDistFeet->clear();
    }
    m_cycle.reselect();
    showMeasure();
}

void VideoCapture::leaveMeasuredPicture()
{
    m_desk->leave();
    offerHeldPassData();
}

void VideoCapture::offerHeldPassData()
{
    // Pass data that waited for a jump's files is applied once they are done (over a picture kept on
    // screen it takes the window live, as it would have on arrival).
    QMetaObject::invokeMethod(this, &VideoCapture::applyHeldPassData, Qt::QueuedConnection);
}

void VideoCapture::stopCycleTimers()
{
    m_cycle.stop();
    if (m_loupeTimer) m_loupeTimer->stop();
}

void VideoCapture::settlePendingGoLive()
{
    // A new capture, still or file must not be overrun by the delayed return to live of the last one.
    if (m_cycle.settlePendingGoLive()) finishGoLive();
}

// ---- Recording ----

void VideoCapture::getDistance()
{
    const QPoint centre = m_markerJmp->pos() + QPoint(kJumpMarkerCentre, kJumpMarkerCentre);
    const auto ramp = m_grid.gc.point("surveyRp");
    const std::string discipline = ConfigView(m_config).discipline().toStdString();
    const auto distance = measureJumpDistance(m_grid.img2grd, GroundPoint{ramp[0], ramp[1]}, getJumpDistanceAdder(discipline),
                                              centre.x(), centre.y());
    if (!distance) {
        QMessageBox::warning(this, QStringLiteral("Cannot Measure"),
                             QStringLiteral("The marked point is not on the water of this grid.\n\n"
                                            "Mark the landing point again."));
        return;
    }
    JumpLogValues measured; // the skier of the jump is the desk's
    measured.meters = metersText(distance->distMeters);
    measured.feet = feetText(distance->distFeet);
    measured.groundX = distance->ground.X;
    measured.groundY = distance->ground.Y;
    measured.screenX = centre.x();
    measured.screenY = centre.y();
    if (m_gridWatch) measured.note = m_gridWatch->jumpNote();
    m_desk->record(measured, {m_remeasuring, m_sendToBoat, m_sendToSplasheye});

    applyPhaseLook();
    m_ui->btnPVR->setEnabled(false);
    m_screenCapPix = saveScreenCapToPixmap();
    nextJump(true);
}

void VideoCapture::nextJump(bool withDelay)
{
    const auto next = m_desk->nextJump();
    offerHeldPassData();
    switch (next) {
    case JumpDesk::Next::Stay: return;
    case JumpDesk::Next::TryAgain: tryAgain(); return;
    case JumpDesk::Next::KeepPicture: applyPhaseLook(); return; // left with Reset or "Go To Live"
    case JumpDesk::Next::GoLive: goLive(withDelay); return;
    }
}

// ---- Back to live ----

void VideoCapture::goLive(bool withDelay)
{
    leaveMeasuredPicture();
    const double seconds = ConfigView(m_config).afterRecordDelay();
    m_cycle.beginGoLive(withDelay, static_cast<int>(std::max(0.0, seconds) * 1000));
    if (!withDelay) {
        finishGoLive();
        return;
    }
    applyPhaseLook(); // the measured picture, the marker and "Record Jump" stay on screen meanwhile
}

void VideoCapture::finishGoLive()
{
    if (m_cycle.finishGoLive(wscConnection())) m_ui->spinBoxPass->setValue(m_ui->spinBoxPass->value() + 1);
    // Live video without a grid in force (pass data before any grid) is not ready for a jump.
    if (!m_grid.isSetup) m_cycle.enterNotReady();
    if (!wscConnection()) m_skiers->setSkierBoxesLocked(false);

    // The clip is left with the picture: nothing reopens it until a new one is opened.
    m_cycle.newClipGeneration();
    m_cycle.releaseClip();

    applyPhaseLook();
    m_ui->btnHitRamp->setFocus();
    setMainButtonReadyLook(true);
    m_markerJmp->hide();
    m_markerJmp->lower();
    resumeLiveDisplay();
}

void VideoCapture::resetForNextJump()
{
    goLive(false);
}

void VideoCapture::zeroScore()
{
    if (!m_stillPix.isNull()) m_ui->vidWindow->setPixmap(m_stillPix);
    m_ui->txtDistMeters->setText(QStringLiteral("0.0"));
    m_ui->txtDistFeet->setText(QStringLiteral("0"));
    if (m_desk->passFall()) {
        goLive(false); // the scorer has the pass or fall
        return;
    }
    if (m_cycle.gridSwitchedFlag()) return;
    const int jump = m_ui->spinBoxPass->value(); // the line carries the number shown at the press
    const bool live = m_cycle.phase() == JumpCycle::Phase::Live || m_cycle.phase() == JumpCycle::Phase::PvrCut;
    if (m_cycle.phase() == JumpCycle::Phase::PvrCut) hidePvrSpinner(); // the cut is given up with the jump
    if (!live) {
        writePassFallToLog(jump);
        goLive(false);
        return;
    }
    if (jump + 1 > 4 && ConfigView(m_config).notifyExceed3()) {
        if (!m_skiers->passExceeds4()) return;
        m_ui->spinBoxPass->setValue(jump + 1);
        writePassFallToLog(jump);
        return;
    }
    writePassFallToLog(jump);
    goLive(true);
}

// ---- Keys ----

bool VideoCapture::eventFilter(QObject *watched, QEvent *event)
{
    // Activated again (after a dialog, the crowd window or another program): before Qt gives the
    // focus back to the widget that last had it, so a click that activated the window still puts
    // the focus where it lands.
    if (watched == this && event->type() == QEvent::WindowActivate) takeBackMainButtonFocus();
    // The window's keys: the grid setup's nudges first, then the measurement cycle's. The main
    // button would take the arrows to move the focus; they step frames or nudge markers instead.
    if (event->type() == QEvent::KeyPress && (watched == this || watched == m_ui->btnHitRamp)) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        const bool arrow = key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
        if (watched == m_ui->btnHitRamp && !arrow) return false;
        if (handleSetupKey(key) || handleCycleKey(key)) {
            event->accept();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

bool VideoCapture::stepsFrames() const
{
    // Frame stepping on a clip until the marker is placed.
    return m_grid.isSetup && m_cycle.phase() == JumpCycle::Phase::Selecting;
}

bool VideoCapture::handleCycleKey(int key)
{
    const bool recordable = m_cycle.phase() == JumpCycle::Phase::Marked || m_cycle.phase() == JumpCycle::Phase::Measured;
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
        if (stepsFrames()) {
            key == Qt::Key_Left ? leftNudge() : rightNudge();
            return true;
        }
        if (!m_cycle.isMeasuring() && !m_isInSetupMode) return false;
        nudgeMarker(key == Qt::Key_Left ? QStringLiteral("Left") : QStringLiteral("Right"));
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (!m_cycle.isMeasuring() && !m_isInSetupMode) return false;
        nudgeMarker(key == Qt::Key_Up ? QStringLiteral("Up") : QStringLiteral("Down"));
        return true;
    case Qt::Key_Escape:
        if (!m_cycle.isCapturing()) return false;
        m_cycle.escapeDuringCapture();
        return true;
    case Qt::Key_R:
        if (!recordable) return false;
        chooseCapSelectMeasure();
        return true;
    case Qt::Key_Enter:
    case Qt::Key_Return:
        if (recordable) {
            chooseCapSelectMeasure();
            return true;
        }
        // Only a measured picture moves on: a distance left in the box from an earlier jump does not.
        if (m_ui->txtDistMeters->text().isEmpty() || !m_cycle.isMeasured()) return false;
        nextJump(true);
        return true;
    case Qt::Key_S:
        m_ui->btnReselectFrame->click(); // does nothing while disabled
        return true;
    case Qt::Key_C:
        m_ui->btnCapFrame->click();
        return true;
    default: return false;
    }
}

void VideoCapture::stepWithArrowButton(bool forward)
{
    // The grid setup's arrow handlers leave this case to the replay.
    if (!m_cycle.capReplayExist() || !stepsFrames()) return;
    forward ? rightNudge() : leftNudge();
}
