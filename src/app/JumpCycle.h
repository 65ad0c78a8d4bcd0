#pragma once
// The operator's jump cycle as a state machine, without widgets: the phase the window is in, where
// the picture on screen came from, the clip being captured and replayed, and the measured jump as it
// was recorded. The main window asks it what to do and shows what it says (PhaseLook); it never reads
// a caption back to learn the state.
//
//   NotReady --grid loaded--> Live --press--> Capturing --clip ready--> Selecting --click--> Marked
//   Live --Capture Frame / Open Frame--> StillMarking --click--> Marked --Record--> Measured
//   Measured --go live with delay--> GoingLive --delay over--> Live
//   Selecting/StillMarking/Marked/Measured --Reset, Pass/Fall, pass data--> Live
//   Marked/Measured --Reselect Frame--> Selecting (a recorded measurement is dropped, not logged)
//   Live --PVR Replay--> PvrCut --cut done--> Selecting (picture from the PVR)
//   any --grid setup opened--> GridSetup --closed--> Live, or Selecting again on the open clip
#include "ClipEncoder.h"
#include "ClipReplay.h"
#include "DailyLog.h"
#include "PhaseLook.h"
#include "names/SkierOfJump.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>
#include <utility>

class JumpCycle : public QObject {
    Q_OBJECT
public:
    using Phase = CyclePhase;

    explicit JumpCycle(QObject *parent = nullptr);
    ~JumpCycle() override;

    Phase phase() const { return m_phase; }
    Origin origin() const { return m_origin; }
    // Where the clip about to open comes from (a capture unless set otherwise).
    void setOrigin(Origin origin) { m_origin = origin; }
    Origin clipOrigin() const
    {
        return m_origin == Origin::Pvr || m_origin == Origin::OpenedClip || m_origin == Origin::OpenedPvr ? m_origin
                                                                                                         : Origin::Clip;
    }
    // What the window shows in this phase (captions, looks, border, enabled controls).
    PhaseLook look(bool gridReady) const;

    // ---- Questions the window's operations ask ----
    bool isCapturing() const { return m_phase == Phase::Capturing; }
    // A picture is open for marking (frame selection, still, marked or measured).
    bool isMeasuring() const;
    bool isMeasured() const { return m_phase == Phase::Measured || (m_phase == Phase::GridSetup && m_measuredBeforeSetup); }
    // A clip (not a still) is open for marking: the arrow keys step its frames until a marker is placed.
    bool isSelectFrame() const { return isMeasuring() && !frameOnly(); }
    bool isGoingLive() const { return m_phase == Phase::GoingLive; }
    // The delayed return to live follows a Pass / Fall in the live state (not a record).
    bool goingLiveFromLive() const { return isGoingLive() && m_goingLiveFrom == Phase::Live; }
    // A press on the picture places the jump marker.
    bool placesMarker() const { return isMeasuring() && !isMeasured(); }
    bool frameOnly() const { return m_origin == Origin::Still || m_origin == Origin::OpenedFrame; }
    bool fromPVR() const { return m_origin == Origin::Pvr || m_origin == Origin::OpenedPvr; }
    bool fromAlreadySaved() const
    {
        return m_origin == Origin::OpenedFrame || m_origin == Origin::OpenedClip || m_origin == Origin::OpenedPvr;
    }
    // A measured picture stays on screen after recording (PVR and opened files) until Reset.
    bool keepsMeasuredPicture() const { return fromPVR() || fromAlreadySaved(); }

    // ---- Transitions ----
    // A grid is in force and nothing is open: live and ready.
    void enterLive();
    void enterNotReady();
    // The main button while live: a capture starts now (in clockSeconds()).
    void startCapture(double now);
    // The main button during a capture: frame selection will open at this moment of the clip.
    void markMoment(double now) { m_displayTime = now - m_startTime; }
    // The clock of the capture's moments: monotonic, so a clock set by the operator or a time sync
    // during a capture neither cuts nor stretches the wait for its clip.
    static double clockSeconds()
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }
    // Escape during a capture: frame selection opens near the end.
    void escapeDuringCapture() { m_fromESC = true; }
    // The capture's clip (or a PVR cut, or an opened clip) is open for frame selection.
    void enterSelecting(Origin origin);
    // Capture Frame or Open Frame: a still is open for marking.
    void enterStillMarking(Origin origin);
    void markerPlaced();
    // Record: the jump as measured. The re-measure after a grid switch keeps the skier of the jump.
    void recordMeasurement(const tolvane::JumpLogValues &jump, bool keepSkier = false);
    // Reselect Frame: back to frame selection. A record made there replaces the measurement; leaving
    // without one still logs it (it has already gone to the displays and the scorer).
    void reselect();
    // Pass / Fall over a measured picture: the jump is a fall, its distance is not logged.
    void dropMeasurement() { m_measurementLogged = true; }
    void startPvrCut();
    void enterGridSetup();
    // The setup closed: frame selection resumes when a clip is open, else live.
    bool leaveGridSetup();

    // Going live: with a delay the measured picture stays for `delayMs`, then goLiveDue fires.
    void beginGoLive(bool withDelay, int delayMs);
    // The return to live is done: the jump advances unless this returns false.
    bool finishGoLive(bool wscConnected);
    // A pending delayed return to live is finished now (true when there was one to finish).
    bool settlePendingGoLive();
    // The program is closing: no timer or late report of the cycle may run any more.
    void stop();

    // ---- The frame at which selection opens, and its inputs ----
    // `count` frames at `clipFps`; a press during the capture, Escape, the newest frame of a PVR
    // replay, or the middle. Consumes the press and the Escape.
    int startingFrame(int count, double clipFps, double capLength);
    double displayTime() const { return m_displayTime; }
    bool fromESC() const { return m_fromESC; }
    double startTime() const { return m_startTime; }
    static constexpr double kSecondsAfterESC = 0.5;

    // ---- The grid switch over a measured picture ----
    bool gridSwitchedFlag() const { return m_gridSwitched; }
    void setGridSwitched(bool switched = true) { m_gridSwitched = switched; }

    // ---- The measured jump (snapshot at Record) ----
    const std::optional<tolvane::JumpLogValues> &measuredJump() const { return m_measuredJump; }
    // The picture is left: true once, when its log entry is due (measured with a distance).
    bool takeMeasurementToLog();

    // ---- The skier of the jump, and the next skier ----
    // The jump starting now belongs to `skier` until the window is live again.
    void takeSkier(const tolvane::SkierOfJump &skier) { m_skier = skier; }
    const std::optional<tolvane::SkierOfJump> &skierOfJump() const { return m_skier; }
    // The operator changed name, round or jump in the boxes before the jump went out (or to record it
    // again): the jump is theirs. The athlete ID stays the one taken with the jump.
    void correctSkier(const QString &name, int round, int jump);
    // A jump is under way (captured, cut from the PVR, open for marking, not yet recorded) or the grid
    // is being set up: the scoring service's next skier waits for the return to live.
    bool jumpUnderWay() const;
    void holdNextSkier(const tolvane::SkierOfJump &next) { m_nextSkier = next; }
    std::optional<tolvane::SkierOfJump> takeNextSkier() { return std::exchange(m_nextSkier, std::nullopt); }

    // ---- The clip: encoder and replay ----
    int clipGeneration() const { return m_clipGeneration; }
    int newClipGeneration() { return ++m_clipGeneration; }
    ClipEncoder *clipEncoder() const { return m_clipEncoder.get(); }
    void setClipEncoder(std::shared_ptr<ClipEncoder> encoder) { m_clipEncoder = std::move(encoder); }
    ClipReplay &replay();
    ClipReplay *replayIfAny() const { return m_replay.get(); }
    bool capReplayExist() const { return m_capReplayExist; }
    void setCapReplayExist(bool exists) { m_capReplayExist = exists; }
    // Waits at most `timeoutMs` for the clip file to be closed; true when it is or none is written.
    bool finishClipFile(int timeoutMs);
    // Drops the clip: its encoder (once finished) and the replay.
    void releaseClip();
    QString captureFileName;
    int capLength = 0; // frames of the clip open for replay
    double capFps = 0.0;

signals:
    // The after-record delay is over: the window finishes going live.
    void goLiveDue();
    // The window is live and ready again (a skier held meanwhile may take the boxes).
    void liveAgain();

private:
    void setPhase(Phase phase);

    Phase m_phase = Phase::NotReady;
    Origin m_origin = Origin::Live;
    Phase m_goingLiveFrom = Phase::Live; // the look kept during the delay
    Phase m_beforeSetup = Phase::Live;
    bool m_measuredBeforeSetup = false;
    bool m_measurementLogged = false;
    bool m_stopped = false;
    bool m_gridSwitched = false;
    bool m_goLiveFromOpenedFile = false;
    double m_startTime = 0.0;
    double m_displayTime = 0.0;
    bool m_fromESC = false;
    bool m_capReplayExist = false;
    int m_clipGeneration = 0;
    std::optional<tolvane::JumpLogValues> m_measuredJump;
    std::optional<tolvane::SkierOfJump> m_skier;
    std::optional<tolvane::SkierOfJump> m_nextSkier;
    std::shared_ptr<ClipEncoder> m_clipEncoder;
    std::shared_ptr<ClipReplay> m_replay;
    QTimer m_goLiveTimer;
};
