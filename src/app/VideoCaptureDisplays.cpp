// The main window's side of the result displays: it owns them and hands its operations over.
#include "VideoCapture.h"
#include "ConfigView.h"

#include "JumpDesk.h"
#include "ResultDisplays.h"
#include "ui_TolvaneLayout.h"

using namespace tolvane;

// Makes the result displays, handing them the window, the configuration, both distance boxes and
// the display menu actions through one Port, plus the site's COM ports and the icon file.
void VideoCapture::createResultDisplays()
{
    // A repeated call keeps the displays already made.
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

// This and the forwarding calls below need createResultDisplays to have run first, since they use
// m_resultDisplays unchecked.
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
    // The metres in the box are rebased from the old discipline to the one the configuration now
    // holds.
    m_desk->rebaseDiscipline(m_ui->txtDistMeters->text(), oldDiscipline, ConfigView(m_config).discipline());
}
