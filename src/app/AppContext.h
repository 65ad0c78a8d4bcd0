#pragma once
#include "DataPaths.h"
#include "ProgramVersion.h"
#include "SiteSettings.h"

#include <QString>

#include <functional>

// What the entry hands the main window besides the configuration record: where the data lives,
// the installation's settings and the program's version text.
struct AppContext {
    tolvane::DataPaths paths;
    tolvane::SiteSettings site;
    QString version = tolvane::programVersion();
    // The operator confirms the settings at every start; window tests that build the window turn it off.
    bool showOptionsAtStart = true;
    // Asked once the window is built and before any of it shows: the update check's questions come
    // first, and true (an installer was downloaded, or the session ended meanwhile) ends the start.
    // Window tests leave it empty.
    std::function<bool()> endsBeforeShowing = {};
};
