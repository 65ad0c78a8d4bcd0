// The whole program's processor use while live: tolvane with every process it starts (the capture
// worker, the PVR writer and its FFmpeg) watching the RTSP test server at 1920x1080, 60 fps, with
// PVR recording on at the configured 15 fps, against the floor of decoding that stream alone with
// `ffmpeg -f null`. Both are shares of one core over the same measuring window; the ratio is the
// whole program's cost in decodings of its camera. Needs a display (run under xvfb-run); the test
// server's own encoding is the camera's work and is not counted.
// Usage: bench_whole_program [seconds=10] [width=1920] [height=1080] [fps=60]
#include "ProcessTicks.h"
#include "ConfigStore.h"
#include "DataPaths.h"
#include "RtspFixture.h"
#include "pipeline/ShmNames.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <map>
#include <unistd.h>

namespace {

std::map<long long, ProcessTicks> allProcesses()
{
    std::map<long long, ProcessTicks> all;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const long long pid = entry.toLongLong(&number);
        if (!number) continue;
        if (const auto p = readProcessTicks(pid)) all[pid] = *p;
    }
    return all;
}

// Processor ticks of `root` and all its descendants, by process.
std::map<long long, long long> treeTicks(long long root)
{
    const auto all = allProcesses();
    std::map<long long, long long> tree;
    for (const auto &[pid, p] : all) {
        for (long long at = pid; at > 1;) {
            if (at == root) {
                tree[pid] = p.ticks;
                break;
            }
            const auto up = all.find(at);
            if (up == all.end()) break;
            at = up->second.parent;
        }
    }
    return tree;
}

struct Share {
    double total = 0, main = 0; // % of one core
    int processes = 0;
};

// The tree's use over `seconds`, after `warmUp` seconds; processes that start meanwhile count from 0.
Share measureTree(long long root, int warmUp, int seconds)
{
    QThread::sleep(static_cast<unsigned long>(warmUp));
    const auto before = treeTicks(root);
    QElapsedTimer wall;
    wall.start();
    QThread::sleep(static_cast<unsigned long>(seconds));
    const auto after = treeTicks(root);
    const double elapsed = wall.nsecsElapsed() / 1e9, tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    Share share;
    for (const auto &[pid, ticks] : after) {
        const auto was = before.find(pid);
        const double used = (ticks - (was == before.end() ? 0 : was->second)) / tick;
        share.total += 100.0 * used / elapsed;
        if (pid == root) share.main = 100.0 * used / elapsed;
        ++share.processes;
    }
    return share;
}

void end(QProcess &p)
{
    p.terminate();
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished(2000);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(2, atoi(argv[1])) : 10;
    const int width = argc > 2 ? atoi(argv[2]) : 1920, height = argc > 3 ? atoi(argv[3]) : 1080;
    const int fps = argc > 4 ? atoi(argv[4]) : 60;
    RtspFixture camera(width, height, fps, 3 * seconds + 90);
    if (camera.url().isEmpty()) {
        std::fprintf(stderr, "the RTSP test server did not start\n");
        return 1;
    }

    // The program: a first start's data folder configured for the camera's size, PVR on.
    QTemporaryDir home;
    const tolvane::DataPaths paths(home.path());
    tolvane::getConfigData(paths, {});
    tolvane::ConfigRecord config;
    tolvane::readConfigFile(paths.configFile(), &config);
    config["frameWidth"] = width;
    config["frameHeight"] = height;
    config["pvr"] = true;
    config["pvrDirectory"] = QDir(home.path()).filePath(QStringLiteral("PVR")).toStdString();
    if (!tolvane::saveConfig(config, paths.configFile())) return 1;
    QProcess tolvane;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("TOLVANE_CAMERA_SOURCE", camera.url());
    env.insert("TOLVANE_NO_START_OPTIONS", "1");
    env.insert("TOLVANE_INTERNET_TEST_SITE", "https://127.0.0.1:9/");
    tolvane.setProcessEnvironment(env);
    tolvane.setProcessChannelMode(QProcess::MergedChannels);
    tolvane.setStandardOutputFile(QProcess::nullDevice());
    tolvane.start(QCoreApplication::applicationDirPath() + "/tolvane", {});
    if (!tolvane.waitForStarted(10000)) return 1;
    const Share program = measureTree(tolvane.processId(), 10, seconds); // start, encoders, camera opening
    end(tolvane);
    QThread::sleep(2);
    tolvane::removeStaleBlocks();

    // The floor: the same stream decoded and thrown away, over the same transport as the program's.
    QProcess decode;
    decode.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    decode.setStandardOutputFile(QProcess::nullDevice());
    decode.start(QStringLiteral("ffmpeg"), {"-hide_banner", "-loglevel", "error", "-rtsp_transport", "udp", "-i",
                                            camera.url(), "-f", "null", "-"});
    if (!decode.waitForStarted(10000)) return 1;
    const Share floor = measureTree(decode.processId(), 3, seconds);
    end(decode);

    std::printf("whole program while live (%dx%d at %d fps from RTSP, PVR at 15 fps), %d s:\n", width, height, fps,
                seconds);
    std::printf("  tolvane and its %d processes  %6.1f %% of one core (main process %.1f %%)\n", program.processes,
                program.total, program.main);
    std::printf("  ffmpeg -f null (the floor)     %6.1f %% of one core\n", floor.total);
    std::printf("  ratio                          %6.2f\n", floor.total > 0 ? program.total / floor.total : 0.0);
    return 0;
}
