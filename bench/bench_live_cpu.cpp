// Processor use of the main process while live: tolvane on the demo camera, configured for the
// camera's frame size (1280x720 at 30 fps by default), its own user+system time over a measuring
// window, as a share of one core. The capture worker and FFmpeg are separate processes and not
// counted. Beside it, the floor of showing the picture on this display: a bare widget of the video
// area's size scaling and painting a frame at the same rate (paint_floor), and the ratio of the two.
// Needs a display (run under xvfb-run). Usage: bench_live_cpu [seconds=10] [width=1280]
// [height=720] [fps=30]
#include "ProcessTicks.h"
#include "ConfigStore.h"
#include "DataPaths.h"
#include "pipeline/ShmNames.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <unistd.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(2, atoi(argv[1])) : 10;
    const int width = argc > 2 ? atoi(argv[2]) : 1280, height = argc > 3 ? atoi(argv[3]) : 720;
    const double fps = argc > 4 ? atof(argv[4]) : 30;
    const QString source = QStringLiteral("demo://jump?width=%1&height=%2&fps=%3").arg(width).arg(height).arg(fps);
    QTemporaryDir home;
    // A first start's data folder, configured for the camera's frame size (the buffers take it).
    const tolvane::DataPaths paths(home.path());
    tolvane::getConfigData(paths, {});
    tolvane::ConfigRecord config;
    tolvane::readConfigFile(paths.configFile(), &config);
    config["frameWidth"] = width;
    config["frameHeight"] = height;
    if (!tolvane::saveConfig(config, paths.configFile())) return 1;
    QProcess tolvane;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("TOLVANE_CAMERA_SOURCE", source);
    env.insert("TOLVANE_NO_START_OPTIONS", "1"); // no operator to confirm the settings
    tolvane.setProcessEnvironment(env);
    tolvane.setProcessChannelMode(QProcess::MergedChannels);
    tolvane.setStandardOutputFile(QProcess::nullDevice());
    tolvane.start(QCoreApplication::applicationDirPath() + "/tolvane", {});
    if (!tolvane.waitForStarted(10000)) return 1;
    QThread::sleep(8); // start-up, encoder detection, the camera opening
    const long long t0 = readProcessTicks(tolvane.processId()).value_or(ProcessTicks{0, -1}).ticks;
    QElapsedTimer wall;
    wall.start();
    QThread::sleep(static_cast<unsigned long>(seconds));
    const long long t1 = readProcessTicks(tolvane.processId()).value_or(ProcessTicks{0, -1}).ticks;
    const double elapsed = wall.nsecsElapsed() / 1e9;
    tolvane.terminate();
    if (!tolvane.waitForFinished(5000)) {
        tolvane.kill();
        tolvane.waitForFinished(2000);
    }
    QThread::sleep(2); // its workers notice their owner is gone
    tolvane::removeStaleBlocks();
    if (t0 < 0 || t1 < 0) return 1;
    const double cpu = (t1 - t0) / static_cast<double>(sysconf(_SC_CLK_TCK));
    std::printf("main process while live (%s), %.1f s: %.2f s of processor = %.1f %% of one core\n",
                qPrintable(source), elapsed, cpu, 100.0 * cpu / elapsed);
    QProcess floor;
    floor.start(QCoreApplication::applicationDirPath() + "/paint_floor",
                {QString::number(seconds), QStringLiteral("1461"), QStringLiteral("878"), QString::number(fps)});
    if (!floor.waitForFinished(1000 * (seconds + 30))) return 1;
    const double floorShare = floor.readAllStandardOutput().trimmed().toDouble();
    std::printf("floor: bare widget scaling and painting at %.0f fps  %.1f %% of one core; ratio %.2f\n", fps,
                floorShare, floorShare > 0 ? 100.0 * cpu / elapsed / floorShare : 0.0);
    return 0;
}
