// What the crash-safe PVR form costs: the same demonstration frames encoded by the software
// encoder as a plain MP4 (index written at the end) and as the PVR's fragmented MP4 (a key frame
// every second, a fragment per key frame). Prints FFmpeg's processor time and the file size of
// each, and their ratios.
//   bench_pvr_form [seconds=20] [width=1280] [height=720] [fps=30]
#include "DemoCamera.h"
#include "FFmpegManager.h"
#include "workers/FFmpegPipe.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <sys/resource.h>

using namespace tolvane;

namespace {

double childCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct Result {
    double cpuSeconds = 0;
    long long bytes = 0;
};

Result encode(const QStringList &command, const QString &file, const std::vector<cv::Mat> &frames)
{
    const double before = childCpuSeconds();
    FFmpegPipe pipe;
    std::string error;
    if (!pipe.start(command, &error)) {
        std::fprintf(stderr, "FFmpeg did not start: %s\n", error.c_str());
        std::exit(1);
    }
    for (const cv::Mat &frame : frames)
        if (pipe.write(frame.data, frame.total() * frame.elemSize(), &error) != FFmpegPipe::WriteResult::Ok) {
            std::fprintf(stderr, "write failed: %s\n", error.c_str());
            std::exit(1);
        }
    const auto code = pipe.closeAndWait(std::chrono::minutes(5), &error);
    if (!code || *code != 0) {
        std::fprintf(stderr, "FFmpeg failed: %s\n", error.c_str());
        std::exit(1);
    }
    return {childCpuSeconds() - before, QFileInfo(file).size()};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 20;
    DemoCameraSettings settings;
    settings.width = argc > 2 ? std::atoi(argv[2]) : 1280;
    settings.height = argc > 3 ? std::atoi(argv[3]) : 720;
    settings.fps = argc > 4 ? std::atof(argv[4]) : 30.0;

    // The frames are drawn once, so that both runs encode exactly the same picture.
    const DemoGeometry geometry = demoGeometry({settings.width, settings.height});
    std::vector<cv::Mat> frames(static_cast<std::size_t>(seconds * settings.fps));
    for (std::size_t i = 0; i < frames.size(); ++i)
        renderDemoFrame(geometry, static_cast<int64_t>(i), settings.fps, frames[i]);

    QTemporaryDir folder;
    const QStringList base = encodingCommand(locateFFmpeg(QString()), QString::fromLatin1(kSoftwareEncoder),
                                             settings.width, settings.height, settings.fps,
                                             softwareThreadCount(QThread::idealThreadCount()));
    const QString plainFile = folder.filePath("plain.mp4"), pvrFile = folder.filePath("pvr.mp4");
    const Result plain = encode(QStringList(base) << plainFile, plainFile, frames);
    const Result pvr = encode(pvrRecordingCommand(base, settings.fps, pvrFile), pvrFile, frames);

    std::printf("%d s of %dx%d at %g fps, software encoder\n", seconds, settings.width, settings.height, settings.fps);
    std::printf("plain MP4 (key frame every 2 s):      FFmpeg CPU %.2f s, %lld bytes\n", plain.cpuSeconds, plain.bytes);
    std::printf("fragmented MP4 (key frame every 1 s): FFmpeg CPU %.2f s, %lld bytes\n", pvr.cpuSeconds, pvr.bytes);
    std::printf("ratios fragmented / plain: CPU %.3f, size %.3f\n", pvr.cpuSeconds / plain.cpuSeconds,
                double(pvr.bytes) / double(plain.bytes));
    return 0;
}
