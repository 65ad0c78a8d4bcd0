// The main window's side of the result displays: it owns them and hands its operations over.
#include "VideoCapture.h"
#include "ConfigView.h"

#include "ResultDisplays.h"
#include "grid/JumpDistance.h"
#include "ui_TolvaneLayout.h"

using namespace tolvane;

void VideoCapture::createResultDisplays()
{
    if (m_resultDisplays) return;
    const ResultDisplays::Port port{this,
                                    &m_config,
                                    m_ui->txtDistMeters,
                                    m_ui->txtDistFeet,
                                    m_ui->actionFlashMob,
                                    m_ui->actionPeasInAPod,
                                    m_ui->actionMeterORama,
                                    m_ui->actionBigfoot,
                                    m_ui->actionDisableDistDisplay};
    m_resultDisplays = new ResultDisplays(port, m_context.site.comPorts, m_iconFile);
}

void VideoCapture::sendToBoatDisplay()
{
    m_resultDisplays->sendToBoatDisplay();
}

void VideoCapture::sendToSplasheyeDisplay()
{
    m_resultDisplays->sendToSplasheyeDisplay();
}

void VideoCapture::_updateDistDisplay()
{
    m_resultDisplays->_updateDistDisplay();
}

void VideoCapture::_clearDistDisplay()
{
    m_resultDisplays->_clearDistDisplay();
}

void VideoCapture::_recalcDistanceForDisciplineChange(const QString &oldDiscipline)
{
    const QString newDiscipline = ConfigView(m_config).discipline();
    const auto changed = recalcDistanceForDisciplineChange(m_ui->txtDistMeters->text(), oldDiscipline.toStdString(),
                                                           newDiscipline.toStdString());
    if (!changed) return;
    // The figure shown is always a recorded jump's: Record sent it to the boards and the scorer. It
    // keeps that figure everywhere (boxes, log, boards, crowd window): it was jumped under the old
    // discipline, and a new figure would be a distance nobody jumped and the scorer never got. A jump
    // recorded after the change is measured under the new discipline.
    writeDisciplineToLog(oldDiscipline, newDiscipline);
}
