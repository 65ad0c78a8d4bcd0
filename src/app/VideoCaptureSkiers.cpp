// The window's side of the skier boxes: made with the window, the names menu, and pass data taking
// the window live for the skier on the water.
#include "VideoCapture.h"

#include "ResultDisplays.h"
#include "SkierBoxes.h"
#include "ui_TolvaneLayout.h"

void VideoCapture::createSkierBoxes()
{
    m_skiers = new SkierBoxes(this, {m_ui->cboxSkierNames, m_ui->spinBoxPass, m_ui->spinBoxRound},
                              m_context.paths.namesFile(), m_config, [this] { return wscConnection(); },
                              [this] { return m_cycle.gridSwitchedFlag(); });
    connect(m_skiers, &SkierBoxes::namesHandled, this, &VideoCapture::setBtnHitRampFocus);
    connect(m_skiers, &SkierBoxes::passNumberUpdated, this, [this] {
        if (m_resultDisplays->distDisplayExists()) _updateDistDisplay();
    });
    connect(m_ui->actionImport_Names, &QAction::triggered, m_skiers, &SkierBoxes::loadSkierNames);
    connect(m_ui->actionClearSkierList, &QAction::triggered, m_skiers, &SkierBoxes::clearNamesList);
    m_skiers->loadNamesList();
}

void VideoCapture::updateSkierNames(const QString &name, bool appendFlag, const QString &source, int roundNumber,
                                    int passNumber)
{
    // The skier on the water now is this one, even over a picture open for marking; a clip being
    // captured is finished first (it opens for frame selection as usual).
    if (m_skiers->updateSkierNames(name, appendFlag, source, roundNumber, passNumber) && !m_cycle.isCapturing())
        goLive(false);
}
