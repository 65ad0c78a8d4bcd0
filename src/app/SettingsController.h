#pragma once
// The main window's side of the configuration dialog: opens it (at every start and from the menu),
// then re-reads the configuration file and applies exactly what changed.
#include "AppContext.h"
#include "ConfigStore.h"
#include "VidOptions.h"

#include <QObject>

#include <array>
#include <functional>

class GridMarks;
class PipelineHost;
class QAction;
class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QWidget;

class SettingsController : public QObject {
    Q_OBJECT
public:
    // What applying the settings needs of the main window, by the window's own operation names;
    // everything outlives this.
    struct Port {
        QWidget *window = nullptr;               // the dialog's parent
        tolvane::ConfigRecord *config = nullptr; // the record in use, replaced by the file the dialog left
        const AppContext *context = nullptr;     // the configuration file, the defaults, the session's camera
        QString programFolder;
        const PipelineHost *host = nullptr;      // whether a build failed or a restart is under way
        GridMarks *marks = nullptr;              // the buoy markers, remade in a new colour
        std::array<QRadioButton *, 4> slotButtons{}; // slots 1 to 4, shown up to `numGrids`
        QPushButton *pvrButton = nullptr;
        QAction *openPvrVideo = nullptr;
        QLabel *discipline = nullptr;            // the discipline in force
        const QLabel *distMeters = nullptr;      // a shown distance is re-based on a discipline change
        std::array<const QCheckBox *, 4> overlayBoxes{}; // the "Show Grid Info" boxes
        std::function<void()> restartCamera;
        std::function<void()> startPVR;
        std::function<void()> stopPVR;
        std::function<void()> makeJumpMarker;
        std::function<void(const QString &oldDiscipline)> recalcDistanceForDisciplineChange;
        std::function<void()> showHomologationGrid;
    };
    explicit SettingsController(Port port);

    // Opens the dialog modally and applies the outcome; returns once the dialog has closed.
    void showOptions();
    // The window's reaction to a record re-read after the dialog, given the record before it.
    void applyChanges(const tolvane::ConfigRecord &before);

    // Where the dialog learns about cameras, ports, resolutions and streams (tests replace parts).
    VidOptions::Sources sources = VidOptions::defaultSources();
    // "Test" of a serial display: sends the test figure "888" in metres with a 5-second clear on
    // `portName`. `display` is "boat" or "splasheye"; the window connects the scoreboard drivers.
    std::function<void(const QString &display, const QString &portName)> testDisplay;

private:
    Port m_port;
};
