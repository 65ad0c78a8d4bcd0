#include "JumpDesk.h"

#include "ConfigView.h"
#include "JumpCycle.h"
#include "LogBook.h"
#include "grid/JumpDistance.h"

#include <QDateTime>
#include <QScopedValueRollback>

#include <utility>

using namespace tolvane;

JumpDesk::JumpDesk(JumpCycle &cycle, LogBook &log, const ConfigRecord &config, Ports ports)
    : m_cycle(cycle), m_log(log), m_config(config), m_ports(std::move(ports))
{
}

SkierOfJump JumpDesk::skierOfJump() const
{
    return m_cycle.skierOfJump().value_or(m_ports.window.shownSkier());
}

// ---- Record ----

void JumpDesk::record(const JumpLogValues &measured, Recording how)
{
    // The skier of the jump, taken when it started: pass data for the next skier may have come since.
    const SkierOfJump skier = skierOfJump();
    JumpLogValues jump = measured;
    jump.name = skier.name;
    jump.jump = skier.jump;
    jump.round = skier.round;
    m_cycle.recordMeasurement(jump, how.again); // a re-measure keeps the skier of the jump
    m_ports.window.showDistance(jump.meters, jump.feet);

    // The boards send what the distance boxes show now.
    const ConfigView config(m_config);
    if (config.isBoatDisplayEnabled() && how.toBoat) m_ports.boards.sendToBoat();
    if (config.isSplasheyeDisplayEnabled() && how.toSplasheye) m_ports.boards.sendToSplasheye();
    if (m_ports.scorer.connected()) m_ports.scorer.send(jump.meters, jump.feet, skier);
    // The crowd window names the skier who made this jump, whatever the name box shows later.
    m_ports.boards.nameSkier(m_cycle.measuredJump()->name);
    m_ports.boards.showOnCrowdWindow();
}

// ---- After a record: the files ----

JumpDesk::Next JumpDesk::nextJump()
{
    if (!m_cycle.isMeasured()) return Next::Stay; // already on its way back, or nothing measured
    // A re-measure after a grid switch asks nothing and saves nothing: the jump was recorded already.
    if (!m_cycle.gridSwitchedFlag() && !m_ports.window.jumpNumberAccepted())
        return Next::TryAgain; // the operator corrects name, jump or round and records again
    // The files are named for this jump, and what they are (a still's frame only, a PVR piece, a
    // clip) is this jump's: the next skier's pass data waits until they are done.
    m_savingJump = m_cycle.measuredJump();
    const bool carryOn = [this] {
        const QScopedValueRollback busy(m_busyWithFiles, true);
        return saveFiles();
    }();
    m_savingJump.reset();
    if (!carryOn) return Next::Stay;
    // A PVR or opened picture stays: the operator leaves with Reset or "Go To Live".
    return m_cycle.keepsMeasuredPicture() ? Next::KeepPicture : Next::GoLive;
}

bool JumpDesk::saveFiles()
{
    if (m_cycle.fromAlreadySaved() || m_cycle.gridSwitchedFlag()) return true;
    const ConfigView config(m_config);
    const auto wanted = [this](bool ask, const QString &title, const QString &text) {
        return !ask || m_ports.files.ask(title, text);
    };
    bool carryOn = true;
    m_ports.files.gatherFailures(true); // the jump's files not saved are told together
    if (config.saveFrames() &&
        wanted(config.askSaveFrames(), QStringLiteral("Save Frame?"), QStringLiteral("Save the measured frame?")))
        carryOn = save(QStringLiteral("frame"));
    // A clip save follows a cancelled frame save all the same.
    if (config.saveCaps() && !m_cycle.frameOnly() &&
        wanted(config.askSaveCaps(), QStringLiteral("Save Video?"), QStringLiteral("Save the captured video?"))) {
        bool clipSaved;
        if (m_cycle.fromPVR()) {
            clipSaved = m_ports.files.savePvrClip();
        } else {
            // The clip's file must be closed before it is moved; the replay moves onto it first.
            m_ports.files.closeClip();
            clipSaved = save(QStringLiteral("video"));
        }
        carryOn = clipSaved && carryOn;
    }
    m_ports.files.gatherFailures(false);
    // Cancelled at "File Already Exists": stays on the measured picture.
    return carryOn && m_cycle.isMeasured();
}

const std::optional<JumpLogValues> &JumpDesk::jumpOfFiles() const
{
    return m_savingJump ? m_savingJump : m_cycle.measuredJump();
}

bool JumpDesk::save(const QString &what)
{
    // After a grid switch the distance was measured again for display only; it is not a new jump.
    if (m_cycle.gridSwitchedFlag()) return true;
    const ConfigView config(m_config);
    if (what == QLatin1String("frame")) return !config.saveFrames() || m_ports.files.store(true);
    // A still (Capture Frame) has no clip of its own: the working clip belongs to an earlier jump.
    if (what == QLatin1String("video")) return !config.saveCaps() || m_cycle.frameOnly() || m_ports.files.store(false);
    return true;
}

// ---- Leaving the measured picture: the log ----

void JumpDesk::leave()
{
    {
        const QScopedValueRollback busy(m_busyWithFiles, true);
        m_ports.files.offerOpenedPicture();
    }
    writeJumpToLog(); // a measured picture is logged once, when it is left
}

void JumpDesk::writeJumpToLog()
{
    // The jump as it was measured: name, round and jump of the skier who jumped, even when pass
    // data for the next skier has changed the boxes meanwhile.
    if (!m_cycle.takeMeasurementToLog()) return; // once, and only a jump with a distance
    const JumpLogValues &v = *m_cycle.measuredJump();
    const QDateTime now = QDateTime::currentDateTime();
    m_log.appendWithHistory(logentry::jump(now, v), jumpHistoryRow(v.name, now, v.round, v.jump, v.meters, v.feet));
}

// ---- Pass / Fall ----

bool JumpDesk::passFall()
{
    // The boxes hold this skier's pass or fall now (of the measured jump when one is on screen).
    const auto &measured = m_cycle.measuredJump();
    const SkierOfJump skier = skierOfJump();
    m_ports.boards.nameSkier(measured ? measured->name : skier.name);
    // A measured picture that turns out to be a fall: its distance is not logged.
    m_cycle.dropMeasurement();
    if (!m_ports.scorer.connected()) return false;
    m_ports.scorer.send(QStringLiteral("0.0"), QStringLiteral("0"), skier);
    return true;
}

void JumpDesk::writePassFallToLog(int jump)
{
    const QDateTime now = QDateTime::currentDateTime();
    const SkierOfJump shown = m_ports.window.shownSkier();
    m_log.appendWithHistory(logentry::passFall(now, shown.name, jump, shown.round),
                            jumpHistoryRow(shown.name, now, shown.round, jump, QStringLiteral("0.0"), QStringLiteral("0")));
}

// ---- Discipline ----

void JumpDesk::rebaseDiscipline(const QString &shownMeters, const QString &oldDiscipline, const QString &newDiscipline)
{
    if (!recalcDistanceForDisciplineChange(shownMeters, oldDiscipline.toStdString(), newDiscipline.toStdString()))
        return;
    // The figure shown is always a recorded jump's: Record sent it to the boards and the scorer. It
    // keeps that figure everywhere (boxes, log, boards, crowd window): it was jumped under the old
    // discipline, and a new figure would be a distance nobody jumped and the scorer never got. A jump
    // recorded after the change is measured under the new discipline.
    m_log.append(logentry::discipline(QDateTime::currentDateTime(), oldDiscipline, newDiscipline));
}
