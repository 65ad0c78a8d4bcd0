#pragma once
// The main window's side of the configuration dialog: opens it (at every start and from the menu),
// then re-reads the configuration file and applies exactly what changed.
#include "VidOptions.h"

#include <QObject>

#include <functional>

class VideoCapture;

class SettingsController : public QObject {
    Q_OBJECT
public:
    explicit SettingsController(VideoCapture *window);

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
    VideoCapture *m_window;
};
