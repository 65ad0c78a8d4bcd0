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
    // A jump already logged keeps its figure everywhere (boxes, boards, crowd window): it was
    // jumped under the old discipline, and a new figure would be a distance nobody jumped.
    if (m_cycle.rebasesMeasurement()) {
        m_ui->txtDistMeters->setText(metersText(changed->distMeters));
        m_ui->txtDistFeet->setText(feetText(changed->distFeet));
        // The measured jump is logged with the discipline it now shows.
        m_cycle.rebaseMeasurement(m_ui->txtDistMeters->text(), m_ui->txtDistFeet->text());
        // Every enabled board, whatever the per-jump send flags say.
        if (ConfigView(m_config).isBoatDisplayEnabled()) sendToBoatDisplay();
        if (ConfigView(m_config).isSplasheyeDisplayEnabled()) sendToSplasheyeDisplay();
        if (m_resultDisplays->distDisplayExists()) _updateDistDisplay();
    }
    writeDisciplineToLog(oldDiscipline, newDiscipline);
}
