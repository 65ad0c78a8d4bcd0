// The window's side of the skier boxes: made with the window, the names menu, the skier a jump
// belongs to, and pass data taking the window live for the skier on the water.
#include "VideoCapture.h"

#include "JumpDesk.h"
#include "LogBook.h"
#include "ResultDisplays.h"
#include "ScoringLink.h"
#include "SkierBoxes.h"
#include "ui_TolvaneLayout.h"

#include <QStatusBar>

using namespace tolvane;

namespace {

// Told while the next skier's pass data waits for the jump under way.
QString nextSkierMessage(const SkierOfJump &next)
{
    return QStringLiteral("Next skier from WaterSkiConnect: ") + next.name + QStringLiteral(", Round ") +
           QString::number(next.round) + QStringLiteral(", Jump ") + QString::number(next.jump) +
           QStringLiteral(" (shown when this jump is done)");
}

} // namespace

void VideoCapture::createSkierBoxes()
{
    m_skiers = new SkierBoxes(this, {m_ui->cboxSkierNames, m_ui->spinBoxPass, m_ui->spinBoxRound},
                              m_context.paths.namesFile(), m_logBook->path(), m_config,
                              [this] { return wscConnection(); }, [this] { return m_cycle.gridSwitchedFlag(); });
    connect(m_skiers, &SkierBoxes::namesHandled, this, &VideoCapture::setBtnHitRampFocus);
    connect(m_skiers, &SkierBoxes::passNumberUpdated, this, [this] {
        if (m_resultDisplays->distDisplayExists()) _updateDistDisplay();
    });
    // What the operator changes in the boxes before a jump is recorded is that jump's (pass data
    // never changes them meanwhile: it waits for the return to live).
    connect(m_skiers, &SkierBoxes::shownSkierChanged, this, [this] {
        const SkierOfJump shown = m_skiers->shownSkier();
        m_cycle.correctSkier(shown.name, shown.round, shown.jump);
    });
    connect(&m_cycle, &JumpCycle::liveAgain, this, &VideoCapture::applyHeldPassData, Qt::QueuedConnection);
    connect(m_ui->actionImport_Names, &QAction::triggered, m_skiers, &SkierBoxes::loadSkierNames);
    connect(m_ui->actionClearSkierList, &QAction::triggered, m_skiers, &SkierBoxes::clearNamesList);
    m_skiers->loadNamesList();
}

SkierOfJump VideoCapture::shownSkier() const
{
    SkierOfJump skier = m_skiers->shownSkier();
    skier.athleteId = m_shownAthleteId;
    return skier;
}

SkierOfJump VideoCapture::skierOfThisJump() const
{
    return m_cycle.skierOfJump().value_or(shownSkier());
}

void VideoCapture::updateSkierNames(const QString &name, bool appendFlag, const QString &source, int roundNumber,
                                    int passNumber, std::optional<OrderedJson> athleteId)
{
    if (source == QLatin1String("pass_data") && (m_cycle.jumpUnderWay() || m_desk->busyWithFiles())) {
        // The next skier: the jump under way keeps its skier and is never given up for this one. The
        // boxes stay the jump's, so that what the operator marks and records is what they show.
        const SkierOfJump next{name, roundNumber, passNumber, athleteId};
        m_cycle.holdNextSkier(next);
        statusBar()->showMessage(nextSkierMessage(next));
        return;
    }
    // The skier on the water now is this one, even over a measured picture (which is logged as it
    // was measured), with their athlete ID, and the video shows their pass.
    if (source == QLatin1String("pass_data")) {
        m_shownAthleteId = athleteId;
        if (m_scoringLink) m_scoringLink->putPassOnVideo();
    }
    if (m_skiers->updateSkierNames(name, appendFlag, source, roundNumber, passNumber)) goLive(false);
}

void VideoCapture::applyHeldPassData()
{
    // Another jump started meanwhile, or a jump's files are still asked about: the skier waits.
    if (m_cycle.jumpUnderWay() || m_desk->busyWithFiles()) return;
    const auto next = m_cycle.takeNextSkier();
    if (!next) return;
    if (statusBar()->currentMessage() == nextSkierMessage(*next)) statusBar()->clearMessage();
    updateSkierNames(next->name, true, QStringLiteral("pass_data"), next->round, next->jump, next->athleteId);
}
