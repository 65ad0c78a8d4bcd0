#include "SettingsController.h"

#include "AddressMask.h"
#include "ConfigChoices.h"
#include "ConfigRanges.h"
#include "ConfigStore.h"
#include "ConfigView.h"
#include "ConsoleLog.h"
#include "GridMarks.h"
#include "PipelineHost.h"
#include "grid/JumpDistance.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>

using namespace tolvane;

SettingsController::SettingsController(Port port) : m_port(std::move(port)) {}

void SettingsController::showOptions()
{
    const AppContext &context = *m_port.context;
    const ConfigRecord before = *m_port.config;
    {
        VidOptions dialog(before, context.paths, m_port.programFolder, sources, m_port.window);
        dialog.setWindowFlag(Qt::WindowStaysOnTopHint);
        dialog.setWindowModality(Qt::ApplicationModal);
        if (!context.site.cameraOverride.isEmpty())
            dialog.showSessionCamera(maskedAddress(context.site.cameraOverride));
        connect(&dialog, &VidOptions::testDisplayRequested, this, [this](const QString &display, const QString &port) {
            if (testDisplay) testDisplay(display, port);
        });
        dialog.exec();
    }
    // The file is the truth: whatever the dialog left unsaved in memory is dropped.
    ConfigRecord reread;
    if (readConfigFile(context.paths.configFile(), &reread)) {
        // A hand edit made while the dialog was open gets the same limits as one made before a start.
        const ConfigRecord defaults = defaultConfig(context.paths, context.site.defaultCameraIP);
        for (const QString &line : replaceOutOfRangeNumbers(reread, defaults)) log::warning("settings", line);
        for (const QString &line : limitCameraList(reread)) log::warning("settings", line);
        *m_port.config = std::move(reread);
    } else {
        log::warning("settings", "The configuration file could not be read back; the settings in use stay as they were.");
    }
    applyChanges(before);
}

void SettingsController::applyChanges(const ConfigRecord &before)
{
    const Port &window = m_port;
    const ConfigRecord &now = *window.config;
    const bool pvr = ConfigView(now).pvr();

    // Camera first: a restart rebuilds the pipeline with the new size and source (and PVR as set).
    // A pipeline that could not be built is built now (the operator came here to fix the camera).
    // (At start the pipeline is built after this, from the record as it now stands.)
    const bool failedBefore = !window.host->pipeline() && window.host->buildTried();
    if (failedBefore || (window.host->pipeline() && cameraKey(before) != cameraKey(now))) {
        if (!window.host->restarting()) window.restartCamera();
    } else if (pvr) {
        window.startPVR(); // also replaces a writer whose folder or file length changed
    } else if (ConfigView(before).pvr()) {
        window.stopPVR();
    }
    if (ConfigView(before).gridMarkColor() != ConfigView(now).gridMarkColor()) window.marks->_remakeGridMarkers();
    if (ConfigView(before).jumpMarkColor() != ConfigView(now).jumpMarkColor() ||
        ConfigView(before).jumpMarkType() != ConfigView(now).jumpMarkType())
        window.makeJumpMarker();

    const int numGrids = ConfigView(now).numGrids();
    for (std::size_t i = 0; i < window.slotButtons.size(); ++i)
        if (QRadioButton *button = window.slotButtons[i]) button->setVisible(static_cast<int>(i) + 1 <= numGrids);

    window.pvrButton->setVisible(pvr);
    window.openPvrVideo->setEnabled(pvr);

    // The discipline decides the adder of every distance, so the window always shows which is in force
    // (read as the measurement reads it).
    window.discipline->setText(QStringLiteral("Discipline: ") + disciplineName(ConfigView(now).discipline()));

    const QString oldDiscipline = ConfigView(before).discipline();
    if (oldDiscipline != ConfigView(now).discipline() && !window.distMeters->text().isEmpty())
        window.recalcDistanceForDisciplineChange(oldDiscipline);

    // A shown overlay picks up a new overlay colour.
    const auto checked = [](const QCheckBox *box) { return box->isChecked(); };
    if (std::any_of(window.overlayBoxes.begin(), window.overlayBoxes.end(), checked)) window.showHomologationGrid();
}
