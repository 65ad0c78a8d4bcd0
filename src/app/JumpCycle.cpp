#include "JumpCycle.h"

#include <algorithm>
#include <cmath>

namespace {

const QString kSkierHitsRamp = QStringLiteral("Skier Hits Ramp");
const QString kSelectFrame = QStringLiteral("Select Frame\nand Mark Jump");
const QString kMarkJump = QStringLiteral("Mark Jump");
const QString kRecordJump = QStringLiteral("Record Jump");

} // namespace

JumpCycle::JumpCycle(QObject *parent) : QObject(parent)
{
    m_goLiveTimer.setSingleShot(true);
    connect(&m_goLiveTimer, &QTimer::timeout, this, &JumpCycle::goLiveDue);
}

JumpCycle::~JumpCycle()
{
    m_goLiveTimer.stop();
    m_clipEncoder.reset(); // joins its thread before the replay goes
}

void JumpCycle::setPhase(Phase phase)
{
    m_phase = phase;
}

bool JumpCycle::isMeasuring() const
{
    switch (m_phase) {
    case Phase::Selecting:
    case Phase::StillMarking:
    case Phase::Marked:
    case Phase::Measured: return true;
    case Phase::GridSetup: return m_beforeSetup == Phase::Selecting || m_beforeSetup == Phase::Marked ||
                                  m_beforeSetup == Phase::StillMarking || m_beforeSetup == Phase::Measured;
    default: return false;
    }
}

// ---- The look of each phase ----

PhaseLook JumpCycle::look(bool gridReady) const
{
    const Phase shown = m_phase == Phase::GoingLive ? m_goingLiveFrom : m_phase;
    PhaseLook l;
    l.pvrGoToLive = fromPVR();
    switch (shown) {
    case Phase::NotReady:
        l.caption = kSkierHitsRamp;
        l.look = MainButtonLook::Ready;
        l.border = VideoBorder::Red;
        l.slider = SliderState::Hidden;
        break;
    case Phase::Live:
    case Phase::PvrCut:
        l.caption = kSkierHitsRamp;
        l.look = MainButtonLook::Ready;
        l.mainEnabled = true;
        l.border = VideoBorder::Green;
        l.capFrame = true;
        l.passFall = true;
        l.slider = SliderState::Hidden;
        l.pvrGoToLive = shown == Phase::PvrCut; // "Go To Live" gives up the cut under way
        break;
    case Phase::Capturing:
        l.caption = QString();
        l.look = MainButtonLook::Grey;
        l.mainEnabled = true;
        l.border = VideoBorder::Keep;
        l.slider = SliderState::Hidden;
        l.pvrEnabled = false; // a replay would take the working clip from under the capture
        break;
    case Phase::Selecting:
        l.caption = kSelectFrame;
        l.look = MainButtonLook::Grey;
        l.border = fromPVR() ? VideoBorder::Orange : VideoBorder::Blue;
        l.passFall = true;
        l.reset = !frameOnly();
        l.leftRight = true;
        l.slider = SliderState::Enabled;
        break;
    case Phase::StillMarking:
        l.caption = kMarkJump;
        l.border = VideoBorder::Blue;
        l.mainEnabled = true;
        l.passFall = true;
        l.reset = true;
        l.reselect = !frameOnly();
        l.upDown = true;
        l.leftRight = true;
        l.slider = SliderState::ShownDisabled;
        break;
    case Phase::Marked:
        l.caption = kRecordJump;
        l.look = MainButtonLook::Record;
        l.mainEnabled = true;
        l.passFall = true;
        l.reselect = !frameOnly();
        l.upDown = true;
        l.keepLeftRight = true;
        break;
    case Phase::Measured:
        l.caption = kRecordJump;
        l.look = MainButtonLook::Record;
        l.mainEnabled = true;
        l.passFall = true;
        l.reselect = !frameOnly();
        // A PVR or opened picture stays measured until Reset or "Go To Live".
        l.reset = keepsMeasuredPicture();
        l.pvrEnabled = keepsMeasuredPicture();
        break;
    case Phase::GridSetup:
        l.keepCaption = true;
        l.look = MainButtonLook::SetupGrey;
        l.border = VideoBorder::Red;
        l.upDown = true;
        l.leftRight = true;
        l.pvrEnabled = false;
        break;
    case Phase::GoingLive: break; // shown as the phase it left
    }
    // The setup would take the window's clicks and arrows from a capture, a cut or the delay.
    l.gridSetup = !(m_phase == Phase::Capturing || m_phase == Phase::PvrCut || m_phase == Phase::GoingLive);
    if (m_phase == Phase::GoingLive) {
        // The measured picture and its button stay; nothing else can be done meanwhile.
        l.passFall = false;
        l.reset = false;
        l.reselect = false;
        l.upDown = false;
        l.leftRight = false;
        l.keepLeftRight = false;
        l.slider = SliderState::Hidden;
        l.pvrEnabled = false;
    }
    if (!gridReady && (shown == Phase::Selecting || shown == Phase::StillMarking)) {
        l.mainEnabled = false; // the grid setup opens; measuring waits for it
        l.capFrame = false;
    }
    return l;
}

// ---- Transitions ----

void JumpCycle::enterLive()
{
    m_origin = Origin::Live;
    m_skier.reset(); // the jump is over: the boxes speak for the next one
    setPhase(Phase::Live);
    emit liveAgain();
}

void JumpCycle::enterNotReady()
{
    m_skier.reset();
    setPhase(Phase::NotReady);
}

void JumpCycle::startCapture(double now)
{
    m_measuredJump.reset(); // a new jump: an earlier measurement was logged or given up
    m_startTime = now;
    m_displayTime = 0.0;
    m_fromESC = false;
    m_origin = Origin::Live;
    ++m_clipGeneration; // reports of an earlier clip are dropped from now on
    setPhase(Phase::Capturing);
}

void JumpCycle::enterSelecting(Origin origin)
{
    m_origin = origin;
    m_capReplayExist = true;
    setPhase(Phase::Selecting);
}

void JumpCycle::enterStillMarking(Origin origin)
{
    m_origin = origin;
    setPhase(Phase::StillMarking);
}

void JumpCycle::markerPlaced()
{
    setPhase(Phase::Marked);
}

void JumpCycle::recordMeasurement(const tolvane::JumpLogValues &jump, bool keepSkier)
{
    tolvane::JumpLogValues taken = jump;
    if (keepSkier && m_measuredJump) {
        // Measured again with another grid: the same skier's jump, a new distance.
        taken.name = m_measuredJump->name;
        taken.round = m_measuredJump->round;
        taken.jump = m_measuredJump->jump;
    }
    m_measuredJump = taken;
    m_measurementLogged = false;
    setPhase(Phase::Measured);
}

void JumpCycle::reselect()
{
    setPhase(Phase::Selecting);
}

void JumpCycle::startPvrCut()
{
    ++m_clipGeneration;
    setPhase(Phase::PvrCut);
}

void JumpCycle::enterGridSetup()
{
    if (m_phase == Phase::GridSetup) return;
    m_beforeSetup = m_phase;
    m_measuredBeforeSetup = m_phase == Phase::Measured;
    setPhase(Phase::GridSetup);
}

bool JumpCycle::leaveGridSetup()
{
    if (m_phase != Phase::GridSetup) return false;
    m_measuredBeforeSetup = false;
    if (m_capReplayExist && m_beforeSetup != Phase::Live && m_beforeSetup != Phase::NotReady) {
        setPhase(Phase::Selecting);
        return true;
    }
    enterLive();
    return false;
}

// ---- The skier of the jump ----

void JumpCycle::correctSkier(const QString &name, int round, int jump)
{
    // Once the jump is on its way back to live it has gone out (log, files, score) as it was.
    if (!m_skier || m_phase == Phase::GoingLive) return;
    m_skier->name = name;
    m_skier->round = round;
    m_skier->jump = jump;
}

bool JumpCycle::jumpUnderWay() const
{
    switch (m_phase) {
    case Phase::Capturing:
    case Phase::PvrCut:
    case Phase::Selecting:
    case Phase::StillMarking:
    case Phase::Marked:
    case Phase::GridSetup: return true;
    default: return false; // a recorded jump is logged when the window leaves it
    }
}

bool JumpCycle::takeMeasurementToLog()
{
    if (!m_measuredJump || m_measurementLogged) return false;
    const QString &meters = m_measuredJump->meters;
    if (meters.isEmpty() || meters == QLatin1String("0.0")) return false;
    m_measurementLogged = true;
    return true;
}

void JumpCycle::beginGoLive(bool withDelay, int delayMs)
{
    if (m_stopped) return; // closing: the window is not brought back to live
    m_goLiveFromOpenedFile = fromAlreadySaved();
    // Pass / Fall while a PVR cut is made: the live picture never left the screen, so the next skier
    // may start at once; the cut's result is dropped.
    const bool fromCut = m_phase == Phase::PvrCut;
    if (fromCut) ++m_clipGeneration;
    if (!withDelay) {
        m_goLiveTimer.stop();
        return;
    }
    m_goingLiveFrom = m_phase == Phase::GoingLive ? m_goingLiveFrom : fromCut ? Phase::Live : m_phase;
    setPhase(Phase::GoingLive);
    m_goLiveTimer.start(std::max(0, delayMs));
}

bool JumpCycle::finishGoLive(bool wscConnected)
{
    m_goLiveTimer.stop();
    const bool advance = !wscConnected && !m_gridSwitched && !m_goLiveFromOpenedFile;
    m_goLiveFromOpenedFile = false;
    m_gridSwitched = false;
    m_measuredJump.reset();
    enterLive();
    return advance;
}

bool JumpCycle::settlePendingGoLive()
{
    return m_phase == Phase::GoingLive;
}

void JumpCycle::stop()
{
    m_stopped = true;
    m_goLiveTimer.stop();
    ++m_clipGeneration;
    if (m_phase == Phase::GoingLive) setPhase(m_goingLiveFrom);
}

// ---- The starting frame ----

int JumpCycle::startingFrame(int count, double clipFps, double capLength)
{
    int frame = count / 2;
    if (m_displayTime > 0) {
        frame = static_cast<int>(m_displayTime / capLength * count);
        m_displayTime = 0.0;
    } else if (m_fromESC) {
        frame = static_cast<int>(count - kSecondsAfterESC * clipFps - 1);
        m_fromESC = false;
    } else if (fromPVR()) {
        frame = count - 1;
    }
    return frame;
}

// ---- The clip ----

ClipReplay &JumpCycle::replay()
{
    if (!m_replay) m_replay = std::make_shared<ClipReplay>();
    return *m_replay;
}

bool JumpCycle::finishClipFile(int timeoutMs)
{
    if (!m_clipEncoder) return true;
    return m_clipEncoder->waitFinished(std::chrono::milliseconds(timeoutMs));
}

void JumpCycle::releaseClip()
{
    if (m_replay) m_replay->close();
    m_capReplayExist = false;
    if (m_clipEncoder && m_clipEncoder->finished()) m_clipEncoder.reset(); // and its frames in memory
}
