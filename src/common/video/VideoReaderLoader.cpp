#include "VideoReader.h"
#include "ConsoleLog.h"

#include "platform/ThreadName.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#include <cstdio>
#include <mutex>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#endif

namespace tolvane {
namespace {

// A reader for when the module is missing: it opens nothing, as a camera that is not there.
class NoVideoReader final : public VideoReader {
public:
    bool openDevice(int, int) override { return false; }
    bool openUrl(const std::string &, int, const std::vector<int> &) override { return false; }
    bool isOpened() const override { return false; }
    bool set(int, double) override { return false; }
    double get(int) const override { return 0.0; }
    bool grab() override { return false; }
    bool retrieve(cv::Mat &) override { return false; }
    bool read(cv::Mat &) override { return false; }
    void release() override {}
};

// The module sits beside the executable (workers run without a Qt application object).
QString executableFolder()
{
    if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath();
#ifdef _WIN32
    wchar_t path[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    return QFileInfo(QString::fromWCharArray(path, static_cast<int>(n))).absolutePath();
#else
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(QLatin1Char('/'), 0, -2);
#endif
}

std::once_flag g_loadOnce;
TolvaneMakeVideoReader *g_make = nullptr;
TolvaneVideoInputs *g_inputs = nullptr;

void load(const QString &folder)
{
    // Never unloaded: readers made from it live until the process ends.
    auto *module = new QLibrary(folder + QDir::separator() + QStringLiteral("tolvane_videoio"));
    if (module->load()) {
        g_make = reinterpret_cast<TolvaneMakeVideoReader *>(module->resolve("tolvane_make_video_reader"));
        g_inputs = reinterpret_cast<TolvaneVideoInputs *>(module->resolve("tolvane_video_inputs"));
    }
    if (!g_make)
        log::error("video", "The video module could not be loaded (" + module->errorString() +
                                "): no camera or video file can be read");
}

void loadOnce()
{
    std::call_once(g_loadOnce, [] { load(executableFolder()); });
}

} // namespace

std::unique_ptr<VideoReader> makeVideoReader()
{
    loadOnce();
    if (!g_make) return std::make_unique<NoVideoReader>();
    return std::unique_ptr<VideoReader>(g_make());
}

QList<CameraInput> videoInputs()
{
    loadOnce();
    QList<CameraInput> inputs;
    if (g_inputs) g_inputs(&inputs);
    return inputs;
}

void preloadVideoReaders()
{
    // Joined at exit, so that the process never ends in the middle of loading.
    struct Preload {
        std::thread thread;
        ~Preload()
        {
            if (thread.joinable()) thread.join();
        }
    };
    static Preload preload;
    if (preload.thread.joinable()) return;
    preload.thread = std::thread([folder = executableFolder()] {
        setCurrentThreadName("tv-video-load");
        std::call_once(g_loadOnce, [&] { load(folder); });
    });
}

} // namespace tolvane
