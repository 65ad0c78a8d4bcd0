#pragma once
// Starts the main window the way the program does, in a throw-away profile folder.
#include "ConfigStore.h"
#include "LogBook.h"
#include "TempHome.h"
#include "PipelineHost.h"
#include "StreamInfoPanel.h"
#include "VideoCapture.h"

#include <functional>
#include <memory>

// Window tests watch the demo camera: a real capture worker with frames, on any machine.
inline tolvane::SiteSettings demoCameraSite()
{
    tolvane::SiteSettings site;
    site.cameraOverride = QStringLiteral("demo://jump?fps=30");
    return site;
}

// The configuration dialog that opens at every start would stop a window test; tests open it themselves.
inline AppContext windowTestContext(const QString &home)
{
    AppContext context{tolvane::DataPaths(home), demoCameraSite()};
    context.showOptionsAtStart = false;
    return context;
}

struct MainWindowFixture {
    TempHome home;
    AppContext context = windowTestContext(home.path());
    std::unique_ptr<VideoCapture> window;

    // The configuration file as the start finds it, changed by `change` (before start()).
    void configure(const std::function<void(tolvane::ConfigRecord &)> &change)
    {
        tolvane::getConfigData(context.paths, {});
        tolvane::ConfigRecord config;
        tolvane::readConfigFile(context.paths.configFile(), &config);
        change(config);
        tolvane::saveConfig(config, context.paths.configFile());
    }
    VideoCapture *start()
    {
        tolvane::ConfigLoad load = tolvane::getConfigData(context.paths, context.site.defaultCameraIP);
        window = std::make_unique<VideoCapture>(std::move(load.record), context);
        return window.get();
    }
    QByteArray logText() const { return TempHome::read(window->logBook()->path()); }
};
