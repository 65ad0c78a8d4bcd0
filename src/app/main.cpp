// Tolvane's entry: worker dispatch, then update check, configuration, main window and event loop.
#include "ConfigStore.h"
#include "ConsoleLog.h"
#include "FFmpegManager.h"
#include "FirstPaintMarker.h"
#include "PipelineHost.h"
#include "SessionEnd.h"
#include "SoftwareUpdate.h"
#include "UpdateAtStart.h"
#include "VideoCapture.h"
#include "WorkerDispatch.h"
#include "paths.h"
#include "pipeline/ShmNames.h"

#include <QApplication>
#include <QMessageBox>

#include <memory>

#include <cstdio>

namespace {

// The software update check. Its look-up on the network starts at once and runs beside the start;
// its questions come before the window shows.
std::unique_ptr<tolvane::SoftwareUpdate> makeUpdateCheck(const AppContext &context)
{
    const tolvane::SiteSettings &site = context.site;
    return std::make_unique<tolvane::SoftwareUpdate>(
        context.version, QStringLiteral("Tolvane"), QStringLiteral("TolvaneIconSmall.ico"), QStringLiteral("Tolvane"),
        tolvane::UpdateSettings{site.updateRepository, site.internetTestSite, site.resourcesPage, site.caFile, {}});
}

} // namespace

int main(int argc, char **argv)
{
    // A pipeline worker is this executable started with a worker argument: run it and nothing else.
    if (auto code = tolvane::runWorkerIfRequested(argc, argv)) return *code;

    // Shared memory left behind by a run that crashed would otherwise fill up over a tournament day.
    for (const std::string &name : tolvane::removeStaleBlocks())
        tolvane::log::info("startup", "Removed shared memory left by an earlier run: " + name);

    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    QApplication app(argc, argv);
    // However the start ends, the encoder detection it began ends before the application does.
    struct DetectionsFinished {
        ~DetectionsFinished() { tolvane::FFmpegManager::finishDetections(); }
    } detectionsFinished;
    // From here on, the end of the session from outside runs the shutdown (held until the window is
    // built); before the window exists it simply ends the program.
    auto *sessionEnd = new SessionEnd(app);

    AppContext context{tolvane::DataPaths::fromEnvironment(), tolvane::SiteSettings::load(tolvane::get_paths())};
    const std::unique_ptr<tolvane::SoftwareUpdate> updateCheck = makeUpdateCheck(context);
    UpdateAtStart update(*updateCheck);
    // An end of the session that comes while the look-up is waited for ends the start there, as one
    // that came before the settings were read does.
    context.endsBeforeShowing = [&update, sessionEnd] { return update.installerDownloaded() || sessionEnd->requested(); };
    // Benchmarks and scripted runs have no operator to confirm the settings at start.
    context.showOptionsAtStart = !qEnvironmentVariableIsSet("TOLVANE_NO_START_OPTIONS");

    tolvane::ConfigLoad load = tolvane::getConfigData(context.paths, context.site.defaultCameraIP);
    if (!load.keptAsidePath.isEmpty())
        tolvane::log::warning("startup", "The configuration file could not be read; it was kept as " + load.keptAsidePath +
                                             " and the defaults are in use.");
    if (sessionEnd->requested()) return 0;
    if (load.record.empty()) {
        if (update.installerDownloaded()) return 0;
        QMessageBox::critical(nullptr, QStringLiteral("Cannot Start"), load.error);
        return 1;
    }
    if (!load.error.isEmpty()) tolvane::log::warning("startup", load.error);

    // The start-up benchmark ends the run as soon as the first window has been painted once.
    // (It exits, not quits: quitting would ask the window to close, which asks the operator first.)
    std::unique_ptr<FirstPaintMarker> firstPaint;
    // Tests that act on the first window (TOLVANE_MARK_WHEN_SHOWN) only read the marker.
    if (qEnvironmentVariableIsSet("TOLVANE_QUIT_WHEN_SHOWN"))
        firstPaint = std::make_unique<FirstPaintMarker>(true);
    else if (qEnvironmentVariableIsSet("TOLVANE_MARK_WHEN_SHOWN"))
        firstPaint = std::make_unique<FirstPaintMarker>(false);

    VideoCapture window(std::move(load.record), context); // shown maximised as it is built
    if (window.endedBeforeShowing()) return 0;
    // A close confirmed during the start has its shutdown under way: it quits the loop below when it
    // is done, or has already finished.
    if (window.pipelineHost()->shutdownComplete()) return 0;
    sessionEnd->attach(&window, [&window] { window.shutDown(); });
    return app.exec();
}
