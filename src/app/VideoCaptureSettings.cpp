// The main window's side of the settings: the controller gets the window's parts it applies a
// changed configuration to, and the dialog's Test buttons reach the scoreboards.
#include "VideoCapture.h"

#include "BoatDisplay.h"
#include "ComPorts.h"
#include "SettingsController.h"
#include "SplasheyeDisplay.h"
#include "ui_TolvaneLayout.h"

void VideoCapture::createSettingsController()
{
    SettingsController::Port port;
    port.window = this;
    port.config = &m_config;
    port.context = &m_context;
    port.programFolder = m_programFolder;
    port.host = m_host;
    port.marks = m_marks.get();
    port.slotButtons = {gridSlotButton(1), gridSlotButton(2), gridSlotButton(3), gridSlotButton(4)};
    port.pvrButton = m_ui->btnPVR;
    port.openPvrVideo = m_ui->actionOpenPVRVid;
    port.discipline = m_ui->lblDiscipline;
    port.distMeters = m_ui->txtDistMeters;
    port.overlayBoxes = {m_ui->chkboxShowHomoLevel, m_ui->chkboxShowGridAccuracy, m_ui->chkboxShowDistancesMeters,
                         m_ui->chkboxShowDistancesFeet};
    port.restartCamera = [this] { restartCamera(); };
    port.startPVR = [this] { startPVR(); };
    port.stopPVR = [this] { stopPVR(); };
    port.makeJumpMarker = [this] { makeJumpMarker(); };
    port.recalcDistanceForDisciplineChange = [this](const QString &oldDiscipline) {
        _recalcDistanceForDisciplineChange(oldDiscipline);
    };
    port.showHomologationGrid = [this] { showHomologationGrid(); };
    m_settings = std::make_unique<SettingsController>(std::move(port));
    // The dialog's Test buttons send "888" through fresh scoreboard drivers on the chosen port.
    m_settings->testDisplay = [this](const QString &display, const QString &portName) {
        if (display == QLatin1String("boat")) BoatDisplay::sendTest(portName, m_context.site.comPorts);
        else SplasheyeDisplay::sendTest(portName, m_context.site.comPorts);
    };
    m_settings->sources.comPorts = [this] { return presentComPorts(m_context.site.comPorts); };
}

void VideoCapture::showOptions() { m_settings->showOptions(); }
