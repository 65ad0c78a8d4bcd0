#include "SettingsController.h"

#include "AddressMask.h"
#include "ConfigChoices.h"
#include "ConfigRanges.h"
#include "ConfigStore.h"
#include "ConfigView.h"
#include "ConsoleLog.h"
#include "Pipeline.h"
#include "VideoCapture.h"
#include "PipelineHost.h"
#include "GridMarks.h"
#include "grid/JumpDistance.h"
#include "ui_TolvaneLayout.h"
#include "workers/Writer.h"

#include <QCheckBox>
#include <QRadioButton>

using namespace tolvane;

SettingsController::SettingsController(VideoCapture *window) : m_window(window) {}

void SettingsController::showOptions()
{
    const ConfigRecord before = m_window->m_config;
    {
        VidOptions dialog(before, m_window->m_context.paths, m_window->m_programFolder, sources, m_window);
        dialog.setWindowFlag(Qt::WindowStaysOnTopHint);
        dialog.setWindowModality(Qt::ApplicationModal);
        if (!m_window->m_context.site.cameraOverride.isEmpty())
            dialog.showSessionCamera(maskedAddress(m_window->m_context.site.cameraOverride));
        connect(&dialog, &VidOptions::testDisplayRequested, this, [this](const QString &display, const QString &port) {
            if (testDisplay) testDisplay(display, port);
        });
        dialog.exec();
    }
    // The file is the truth: whatever the dialog left unsaved in memory is dropped.
    ConfigRecord reread;
    if (readConfigFile(m_window->m_context.paths.configFile(), &reread)) {
        // A hand edit made while the dialog was open gets the same limits as one made before a start.
        const ConfigRecord defaults = defaultConfig(m_window->m_context.paths, m_window->m_context.site.defaultCameraIP);
        for (const QString &line : replaceOutOfRangeNumbers(reread, defaults)) log::warning("settings", line);
        for (const QString &line : limitCameraList(reread)) log::warning("settings", line);
        m_window->m_config = std::move(reread);
    } else {
        log::warning("settings", "The configuration file could not be read back; the settings in use stay as they were.");
    }
    applyChanges(before);
}

void SettingsController::applyChanges(const ConfigRecord &before)
{
    VideoCapture *w = m_window;
    const ConfigRecord &now = w->m_config;
    Ui::MainWindow *ui = w->ui();
    const bool pvr = ConfigView(now).pvr();

    // Camera first: a restart rebuilds the pipeline with the new size and source (and PVR as set).
    // A pipeline that could not be built is built now (the operator came here to fix the camera).
    // (At start the pipeline is built after this, from the record as it now stands.)
    const bool failedBefore = !w->pipeline() && w->m_host->buildTried();
    if (failedBefore || (w->pipeline() && cameraKey(before) != cameraKey(now))) {
        if (!w->m_host->restarting()) w->restartCamera();
    } else if (pvr) {
        w->startPVR(); // also replaces a writer whose folder or file length changed
    } else if (ConfigView(before).pvr()) {
        w->stopPVR();
    }
    if (ConfigView(before).gridMarkColor() != ConfigView(now).gridMarkColor()) w->gridMarks()->_remakeGridMarkers();
    if (ConfigView(before).jumpMarkColor() != ConfigView(now).jumpMarkColor() ||
        ConfigView(before).jumpMarkType() != ConfigView(now).jumpMarkType())
        w->makeJumpMarker();

    const int numGrids = ConfigView(now).numGrids();
    for (int slot = 1; slot <= 4; ++slot)
        if (QRadioButton *button = w->gridSlotButton(slot)) button->setVisible(slot <= numGrids);

    ui->btnPVR->setVisible(pvr);
    ui->actionOpenPVRVid->setEnabled(pvr);

    // The discipline decides the adder of every distance, so the window always shows which is in force
    // (read as the measurement reads it).
    ui->lblDiscipline->setText(QStringLiteral("Discipline: ") + disciplineName(ConfigView(now).discipline()));

    const QString oldDiscipline = ConfigView(before).discipline();
    if (oldDiscipline != ConfigView(now).discipline() && !ui->txtDistMeters->text().isEmpty())
        w->_recalcDistanceForDisciplineChange(oldDiscipline);

    // A shown overlay picks up a new overlay colour.
    if (ui->chkboxShowHomoLevel->isChecked() || ui->chkboxShowGridAccuracy->isChecked() ||
        ui->chkboxShowDistancesMeters->isChecked() || ui->chkboxShowDistancesFeet->isChecked())
        w->showHomologationGrid();
}

void VideoCapture::showOptions() { m_settings->showOptions(); }
