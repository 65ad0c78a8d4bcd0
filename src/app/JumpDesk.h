#pragma once
// The desk a measured jump leaves from: the one route of a jump's result out of the program, without
// widgets. It owns the skier of the jump (taken by the cycle when the jump began, else the skier the
// boxes' model shows) and, in the cycle's order:
//   Record   the measurement with its skier, taken once into the cycle (the snapshot), the distance
//            shown, the serial boards, the scorer, the crowd window's name;
//   next     the "more than 3 jumps" question, then the saved files (frame, marked picture, clip);
//   leave    the opened picture's save offer, then the daily log entry and its jump history row (once);
//   Pass / Fall, and a discipline change over a shown figure (its log line only).
// What only the window can do (the distance boxes, questions, writing the files, sending a score on
// the scoring link) it reaches through the narrow ports below; the boards and the crowd window are
// ResultDisplays behind `Boards`. The main window owns one desk for its life and delegates its
// operations (getDistance, nextJump, goLive, writeJumpDataToLog, saveIt, the discipline re-base)
// to it. GUI thread only, like the cycle and the log book it holds by reference.
#include "ConfigStore.h"
#include "DailyLog.h"
#include "names/SkierOfJump.h"

#include <QString>

#include <functional>
#include <optional>

class JumpCycle;
class LogBook;

class JumpDesk {
public:
    // The window's side: what the operator sees and answers.
    struct Window {
        std::function<tolvane::SkierOfJump()> shownSkier; // the skier the boxes show, with its athlete ID
        std::function<void(const QString &meters, const QString &feet)> showDistance; // the distance boxes
        // False when the operator goes back to correct a jump number over 3.
        std::function<bool()> jumpNumberAccepted;
    };
    // The serial scoreboards and the crowd window: each board sends the figure the distance boxes show.
    struct Boards {
        std::function<void()> sendToBoat;
        std::function<void()> sendToSplasheye;
        // The skier whose result the boxes hold: the crowd window names them beside the figure.
        std::function<void(const QString &skier)> nameSkier;
        std::function<void()> showOnCrowdWindow; // the boxes' figure and that name, when the window is open
    };
    // The scoring service: a jump's score under the skier of the jump.
    struct Scorer {
        std::function<bool()> connected;
        std::function<void(const QString &meters, const QString &feet, const tolvane::SkierOfJump &skier)> send;
    };
    // The files of a jump; the writing stays the window's.
    struct Files {
        std::function<bool(const QString &title, const QString &text)> ask; // Yes / No, Yes the default
        std::function<void(bool on)> gatherFailures; // the failures of one jump's saves told together
        // Writes the frame and marked picture (`frame`) or a copy of the clip; false when cancelled.
        std::function<bool(bool frame)> store;
        std::function<void()> closeClip;    // the clip's file closed before it is copied
        std::function<bool()> savePvrClip;  // the PVR's seconds around the measured frame
        std::function<void()> offerOpenedPicture; // an opened picture that was measured, under its own name
    };
    struct Ports {
        Window window;
        Boards boards;
        Scorer scorer;
        Files files;
    };

    JumpDesk(JumpCycle &cycle, LogBook &log, const tolvane::ConfigRecord &config, Ports ports);

    // The skier of the jump under way (taken when it began), or the one the boxes show when none is.
    tolvane::SkierOfJump skierOfJump() const;

    // How a measurement is recorded: a grid switch's re-measure keeps the jump's skier.
    struct Recording {
        bool again = false;
        bool toBoat = true;
        bool toSplasheye = true;
    };
    // Record: `measured` (distance and points, no skier) becomes the jump of the skier of the jump and
    // goes to the distance boxes, the enabled boards, the scorer when connected, and the crowd window.
    void record(const tolvane::JumpLogValues &measured, Recording how);

    // After a record: what the window does next.
    enum class Next { Stay, TryAgain, KeepPicture, GoLive };
    Next nextJump();
    // The jump whose files are being saved, or the measured one.
    const std::optional<tolvane::JumpLogValues> &jumpOfFiles() const;
    // A jump's save questions or files are under way (also the offer to save an opened picture). The
    // picture on screen must stay the jump's until they are done: the next skier's pass data waits.
    bool busyWithFiles() const { return m_busyWithFiles; }
    // One file of the measured jump: "frame" (frame and marked picture) or "video", when the
    // configuration wants it; false when the operator cancelled at "File Already Exists".
    bool save(const QString &what);

    // The measured picture is left: the opened picture's save offer, then its log entry (once).
    void leave();
    void writeJumpToLog();

    // Pass / Fall: the skier is named for the crowd window, a measured distance is dropped, and a connected
    // scorer gets "0.0" / "0". True when it went to the scorer (the scorer keeps the record then).
    bool passFall();
    // The pass/fall entry of jump `jump` for the skier the boxes show.
    void writePassFallToLog(int jump);

    // The discipline changed while `shownMeters` is shown: a recorded figure keeps its value; the
    // change is logged when there is such a figure.
    void rebaseDiscipline(const QString &shownMeters, const QString &oldDiscipline, const QString &newDiscipline);

private:
    bool saveFiles();

    JumpCycle &m_cycle;
    LogBook &m_log;
    const tolvane::ConfigRecord &m_config;
    Ports m_ports;
    std::optional<tolvane::JumpLogValues> m_savingJump; // the jump nextJump saves files for
    bool m_busyWithFiles = false;
};
