// The operator's cycle from the ramp to a recorded distance and back to live video: the main
// button and its states, frame selection, the jump marker, recording, saving and going live,
// Pass / Fall, and the keys.
#include "VideoCapture.h"

#include "ClipEncoder.h"
#include "ClipReplay.h"
#include "JumpMarker.h"
#include "LiveDisplay.h"
#include "Pipeline.h"
#include "grid/JumpDistance.h"
#include "ui_TolvaneLayout.h"

#include <QApplication>
#include <QCursor>
#include <QDateTime>
#include <QKeyEvent>
#include <QMessageBox>
#include <QSignalBlocker>
#include <QTimer>

#include <algorithm>
#include <cmath>

using namespace tolvane;

namespace {

const QString kSkierHitsRamp = QStringLiteral("Skier Hits Ramp");
const QString kSelectFrame = QStringLiteral("Select Frame\nand Mark Jump");
const QString kMarkJump = QStringLiteral("Mark Jump");
const QString kRecordJump = QStringLiteral("Record Jump");

const QString kBorderGreen = QStringLiteral("border: 4px solid rgb(0, 255, 0);");
const QString kBorderBlue = QStringLiteral("border: 4px solid blue;");
const QString kBorderOrange = QStringLiteral("border: 8px solid #ff6600;");

// The main button's text is Arial 11 point in every look.
const QString kMainButtonFont = QStringLiteral("font-family: Arial; font-size: 11pt; ");

const QString kPvrReplayCaption = QStringLiteral("PVR Replay");
const QString kPvrLiveLook = QStringLiteral("background-color: rgb(255,148,75)");
const QString kPvrReplayLook = QStringLiteral("background-color: blue; color: white");

double wallClockSeconds()
{
    return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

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
    if (m_pipeline) emit m_pipeline->signal->pauseDisplay();
}

void VideoCapture::resumeLiveDisplay()
{
    if (m_pipeline) emit m_pipeline->signal->resumeDisplay();
}

void VideoCapture::makeJumpMarker()
{
    markerJmp->setPixmap(makeJumpMarkerPixmap(configString(m_config, "jumpMarkColor", QStringLiteral("red")),
                                              configString(m_config, "jumpMarkType", QStringLiteral("crosshair"))));
    markerJmp->setFixedSize(kJumpMarkerSize, kJumpMarkerSize);
}

// ---- The main button ----

void VideoCapture::chooseCapSelectMeasure()
{
    if (isCapturing) {
        // A press during the capture marks the moment at which frame selection starts.
        displayTime = wallClockSeconds() - startTime;
        return;
    }
    const QString caption = m_ui->btnHitRamp->text();
    if (caption == kSkierHitsRamp) {
        skierHitsRamp();
        return;
    }
    if (caption != kRecordJump) return;
    // Only a placed marker is recorded, and a jump on its way back to live is not recorded twice.
    if (m_goingLive || !isMeasuring || !markerJmp->isVisible()) return;
    if (!isSetup) {
        QMessageBox::warning(this, QStringLiteral("Cannot Measure"), QStringLiteral("Set up the grid first."));
        return;
    }
    sendToBoat = true;
    sendToSplasheye = true;
    getDistance();
}

void VideoCapture::setBtnHitRampFocus()
{
    QPushButton *button = m_ui->btnHitRamp;
    button->setEnabled(true);
    button->setFocus();
    const QString caption = button->text();
    if (caption == kRecordJump || (caption.isEmpty() && !isCapturing)) {
        button->setText(kRecordJump);
        setMainButtonRecordLook();
    } else if (caption == kSkierHitsRamp) {
        setMainButtonReadyLook(true);
    }
}

void VideoCapture::focusChanged(QWidget *, QWidget *)
{
    const QString caption = m_ui->btnHitRamp->text();
    if (caption == kSkierHitsRamp) setMainButtonReadyLook(m_ui->btnHitRamp->hasFocus());
    else if (caption == kRecordJump) setMainButtonRecordLook();
}

// ---- Frame selection and marking ----

void VideoCapture::showMeasure()
{
    pauseLiveDisplay();
    markerJmp->hide();
    centreVideo();
    if (fromPVR) {
        setVideoBorder(kBorderOrange);
        m_ui->btnPVR->setStyleSheet(kPvrReplayLook);
        m_ui->btnPVR->setText(QStringLiteral("Go To Live"));
    } else {
        setVideoBorder(kBorderBlue);
    }

    m_ui->btnHitRamp->setText(kSelectFrame);
    setMainButtonGreyLook();
    m_ui->btnHitRamp->setEnabled(false);
    m_ui->btnCapFrame->setEnabled(false);
    m_ui->btnPassFall->setEnabled(true);
    m_ui->btnReset->setEnabled(!frameOnly);

    const int count = cap_length;
    {
        const QSignalBlocker blocker(m_ui->vidSlider);
        m_ui->vidSlider->setEnabled(true);
        m_ui->vidSlider->setRange(0, std::max(0, count - 1));
    }
    m_ui->vidSlider->show();
    m_ui->lblSlider->setText(QString::number(count - 1));
    m_ui->lblSlider->show();

    // The starting frame: the moment the operator marked, the end after Escape, the newest frame of
    // a PVR replay, or the middle of the clip.
    int frame = count / 2;
    if (displayTime > 0) {
        const double capLength = m_pipeline ? m_pipeline->settings.capLength : configDouble(m_config, "capLength", 5);
        frame = static_cast<int>(displayTime / capLength * count);
        displayTime = 0.0;
    } else if (fromESC) {
        frame = static_cast<int>(count - secondsAfterESC * cap_fps - 1);
        fromESC = false;
    } else if (fromPVR) {
        frame = count - 1;
    }
    nudge(frame);

    isMeasuring = true;
    isSelectFrame = true;
    m_ui->vidWindow->setFocus();
    m_ui->btnClickUp->setEnabled(false);
    m_ui->btnClickDown->setEnabled(false);
    m_ui->btnClickLeft->setEnabled(true);
    m_ui->btnClickRight->setEnabled(true);

    if (!isSetup) {
        m_ui->btnHitRamp->setEnabled(false);
        m_ui->btnCapFrame->setEnabled(false);
        emit gridSetupRequested(); // frame selection resumes when the grid is set up
    }
    if (!gridSwitchedFlag && m_primaryScreen) {
        // The pointer goes where the operator will look for the landing.
        QCursor::setPos(m_primaryScreen, m_ui->btnClickLeft->pos() + QPoint(12, 125));
    }
}

void VideoCapture::_handleJumpMarkerClick(const QPoint &windowPos)
{
    if (markerJmp->pixmap().isNull()) makeJumpMarker();
    m_ui->btnHitRamp->setText(kRecordJump);
    setMainButtonRecordLook();
    m_ui->btnHitRamp->setEnabled(true);
    m_ui->btnHitRamp->setFocus();
    m_ui->btnClickUp->setEnabled(true);
    m_ui->btnClickDown->setEnabled(true);
    m_ui->btnReselectFrame->setEnabled(!frameOnly);
    m_ui->btnPassFall->setEnabled(true);
    m_ui->btnReset->setEnabled(false);
    markerJmp->move(windowPos - QPoint(kJumpMarkerCentre, kJumpMarkerCentre));
    markerJmp->setFocus();
    markerJmp->raise();
    markerJmp->show();
}

void VideoCapture::capFrame(const std::optional<QPixmap> &opened)
{
    pauseLiveDisplay();
    m_ui->txtDistMeters->clear();
    m_ui->txtDistFeet->clear();
    markerJmp->hide();
    markerJmp->lower();
    m_ui->btnReselectFrame->setEnabled(false);
    frameOnly = true;
    centreVideo();
    setVideoBorder(kBorderBlue);
    markerJmp->raise();

    const QPixmap still = opened ? *opened : m_ui->vidWindow->pixmap();
    if (still.isNull()) return; // nothing to mark: the window stays paused, the main button leads on
    m_stillPix = still;
    capPix = still;
    m_ui->vidWindow->setPixmap(still);
    m_ui->vidSlider->setEnabled(false);
    m_ui->btnHitRamp->setText(kMarkJump);
    uncheckOverlayBoxes();
    if (distDisplayExists) clearDistanceDisplay();
    measureJump();
}

void VideoCapture::measureJump()
{
    isMeasuring = true;
    isSelectFrame = false;
    m_ui->btnCapFrame->setEnabled(false);
    m_ui->btnReselectFrame->setEnabled(!frameOnly);
    m_ui->btnReset->setEnabled(true);
    for (QPushButton *arrow : {m_ui->btnClickUp, m_ui->btnClickDown, m_ui->btnClickLeft, m_ui->btnClickRight})
        arrow->setEnabled(true);
    if (m_ui->vidSlider->isVisible()) m_ui->vidSlider->setEnabled(false);
    m_ui->vidSlider->show();
}

void VideoCapture::reselectFrame()
{
    showMeasure();
}

// ---- Recording ----

void VideoCapture::getDistance()
{
    const QPoint centre = markerJmp->pos() + QPoint(kJumpMarkerCentre, kJumpMarkerCentre);
    const auto ramp = gc.point("surveyRp");
    const std::string discipline = configString(m_config, "discipline", QStringLiteral("waterski")).toStdString();
    const auto distance = measureJumpDistance(img2grd, GroundPoint{ramp[0], ramp[1]}, getJumpDistanceAdder(discipline),
                                              centre.x(), centre.y());
    if (!distance) {
        QMessageBox::warning(this, QStringLiteral("Cannot Measure"),
                             QStringLiteral("The marked point is not on the water of this grid.\n\n"
                                            "Mark the landing point again."));
        return;
    }
    jumpScreenPoint = centre;
    jumpGroundPoint = QPointF(distance->ground.X, distance->ground.Y);
    const QString meters = metersText(distance->distMeters);
    const QString feet = feetText(distance->distFeet);
    m_ui->txtDistMeters->setText(meters);
    m_ui->txtDistMeters->setAlignment(Qt::AlignCenter);
    m_ui->txtDistFeet->setText(feet);
    m_ui->txtDistFeet->setAlignment(Qt::AlignCenter);

    if (configBool(m_config, "isBoatDisplayEnabled", false) && sendToBoat) sendDistanceToBoatDisplay(meters, feet);
    if (configBool(m_config, "isSplasheyeDisplayEnabled", false) && sendToSplasheye)
        sendDistanceToSplasheyeDisplay(meters, feet);
    if (wscConnection) sendJumpScore(meters, feet);
    if (distDisplayExists) updateDistanceDisplay();

    for (QPushButton *arrow : {m_ui->btnClickUp, m_ui->btnClickDown, m_ui->btnClickLeft, m_ui->btnClickRight})
        arrow->setEnabled(false);
    m_ui->btnPVR->setEnabled(false);
    screenCapPix = saveScreenCapToPixmap();
    isMeasured = true;
    nextJump(true);
}

void VideoCapture::nextJump(bool withDelay)
{
    if (m_goingLive) return; // already on its way back
    const int jump = m_ui->spinBoxPass->value();
    if (jump > 3 && configBool(m_config, "notifyExceed3", true) && !wscConnection && !msgJumpExceeds3()) {
        tryAgain(); // the operator corrects name, jump or round and records again
        return;
    }
    const bool fromOpenedFile = fromAlreadySaved;
    if (!fromOpenedFile) {
        const auto wanted = [this](const char *askKey, const QString &title, const QString &text) {
            if (!configBool(m_config, askKey, true)) return true;
            return QMessageBox::question(this, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) ==
                   QMessageBox::Yes;
        };
        bool carryOn = true;
        if (configBool(m_config, "saveFrames", true) &&
            wanted("askSaveFrames", QStringLiteral("Save Frame?"), QStringLiteral("Save the measured frame?")))
            carryOn = saveIt(QStringLiteral("frame"));
        // A clip save follows a cancelled frame save all the same.
        if (configBool(m_config, "saveCaps", true) && !frameOnly &&
            wanted("askSaveCaps", QStringLiteral("Save Video?"), QStringLiteral("Save the captured video?"))) {
            bool clipSaved;
            if (fromPVR) {
                clipSaved = savePVRClip();
            } else {
                // The clip's file must be closed before it is moved; the replay moves onto it first.
                finishClipFile();
                onClipFileClosed(m_clipGeneration);
                clipSaved = saveIt(QStringLiteral("video"));
            }
            carryOn = clipSaved && carryOn;
        }
        if (!carryOn) return; // cancelled at "File Already Exists": stays on the measured picture
    }
    if (fromPVR || fromOpenedFile) {
        // The operator leaves with Reset or "Go To Live".
        m_ui->btnReset->setEnabled(true);
        m_ui->btnPassFall->setEnabled(true);
        m_ui->btnPVR->setEnabled(true);
        return;
    }
    goLive(withDelay);
}

// ---- Back to live ----

void VideoCapture::goLive(bool withDelay)
{
    m_goLiveFromAlreadySaved = fromAlreadySaved;
    _checkSaveMarkedFrame();
    writeJumpDataToLog(); // once per measurement: when the measured picture is left
    isMeasured = false;
    m_ui->btnPassFall->setEnabled(false);
    m_ui->btnReset->setEnabled(false);
    m_ui->btnReselectFrame->setEnabled(false);
    isMeasuring = false;
    isSelectFrame = false;
    m_ui->vidSlider->setEnabled(false);
    m_ui->vidSlider->hide();
    m_ui->lblSlider->hide();

    if (!m_goLiveTimer) {
        m_goLiveTimer = new QTimer(this);
        m_goLiveTimer->setSingleShot(true);
        connect(m_goLiveTimer, &QTimer::timeout, this, &VideoCapture::finishGoLive);
    }
    if (withDelay) {
        // The measured picture, the marker and "Record Jump" stay on screen meanwhile.
        m_goingLive = true;
        const double seconds = configDouble(m_config, "afterRecordDelay", 5.0);
        m_goLiveTimer->start(static_cast<int>(std::max(0.0, seconds) * 1000));
    } else {
        m_goLiveTimer->stop();
        finishGoLive();
    }
}

void VideoCapture::finishGoLive()
{
    m_goingLive = false;
    if (m_goLiveTimer) m_goLiveTimer->stop();
    frameOnly = false;
    m_ui->btnPVR->setStyleSheet(kPvrLiveLook);
    m_ui->btnPVR->setText(kPvrReplayCaption);
    fromPVR = false;

    if (!wscConnection && !gridSwitchedFlag && !m_goLiveFromAlreadySaved)
        m_ui->spinBoxPass->setValue(m_ui->spinBoxPass->value() + 1);
    fromAlreadySaved = false;
    m_goLiveFromAlreadySaved = false;

    m_ui->btnPVR->setEnabled(true);
    if (!wscConnection) setSkierBoxesLocked(false);

    // The clip is left with the picture: nothing reopens it until a new one is opened.
    if (!isCapturing) {
        ++m_clipGeneration;
        closeCapReplay();
        capReplayExist = false;
        if (m_clipEncoder && m_clipEncoder->finished()) m_clipEncoder.reset(); // and its frames in memory
    }

    setVideoBorder(kBorderGreen);
    m_ui->btnHitRamp->setText(kSkierHitsRamp);
    m_ui->btnHitRamp->setEnabled(true);
    m_ui->btnHitRamp->setFocus();
    setMainButtonReadyLook(true);
    m_ui->btnCapFrame->setEnabled(true);
    m_ui->btnPassFall->setEnabled(true);
    m_ui->btnReset->setEnabled(false);
    markerJmp->hide();
    markerJmp->lower();
    gridSwitchedFlag = false;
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

    if (wscConnection) {
        sendJumpScore(QStringLiteral("0.0"), QStringLiteral("0"));
        goLive(false);
        return;
    }
    if (gridSwitchedFlag) return;
    const int jump = m_ui->spinBoxPass->value(); // the line carries the number shown at the press
    if (m_ui->btnHitRamp->text() != kSkierHitsRamp) {
        writePassFallToLog(jump);
        goLive(false);
        return;
    }
    if (jump + 1 > 4 && configBool(m_config, "notifyExceed3", true)) {
        if (!passExceeds4()) return;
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
    // The window's keys: the grid setup's nudges first, then the measurement cycle's. The main
    // button would take the arrows to move the focus; they step frames or nudge markers instead.
    if (event->type() == QEvent::KeyPress && (watched == this || watched == m_ui->btnHitRamp)) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        const bool arrow = key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
        if (watched == m_ui->btnHitRamp && !arrow) return false;
        if (_handleSetupKey(key) || _handleCycleKey(key)) {
            event->accept();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

bool VideoCapture::_handleCycleKey(int key)
{
    const QString caption = m_ui->btnHitRamp->text();
    const bool stepsFrames = isSelectFrame && isSetup && caption != kRecordJump;
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
        if (stepsFrames) {
            key == Qt::Key_Left ? leftNudge() : rightNudge();
            return true;
        }
        if (!isMeasuring && !isInSetupMode) return false;
        nudgeMarker(key == Qt::Key_Left ? QStringLiteral("Left") : QStringLiteral("Right"));
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (!isMeasuring && !isInSetupMode) return false;
        nudgeMarker(key == Qt::Key_Up ? QStringLiteral("Up") : QStringLiteral("Down"));
        return true;
    case Qt::Key_Escape:
        if (!isCapturing) return false;
        fromESC = true;
        return true;
    case Qt::Key_R:
        if (caption != kRecordJump) return false;
        chooseCapSelectMeasure();
        return true;
    case Qt::Key_Enter:
    case Qt::Key_Return:
        if (caption == kRecordJump) {
            chooseCapSelectMeasure();
            return true;
        }
        // Only a measured picture moves on: a distance left in the box from an earlier jump does not.
        if (m_ui->txtDistMeters->text().isEmpty() || !isMeasured) return false;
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
    if (!capReplayExist || !isSetup || !isSelectFrame || m_ui->btnHitRamp->text() == kRecordJump) return;
    forward ? rightNudge() : leftNudge();
}
