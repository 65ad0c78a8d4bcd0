// The grid watch's cost and its quiet. Two parts:
//  1. Ten minutes of the demonstration camera at 1920x1080, 60 fps, with waves, spray, a boat and
//     skiers over its buoys, run through the watch's own sampling (GridWatch::sampleOnce) at its
//     sample times (camera time, so the ten minutes take seconds): the events raised (none wanted)
//     and the processor time of one sample on this thread, the frame drawn beforehand.
//  2. The program itself live on that camera: the processor share of its "GridWatch" thread (from
//     /proc/<pid>/task) over a measuring window, against the goal of 1 % of one core.
// Part 2 needs a display (run under xvfb-run). Usage: bench_grid_watch [minutes=10] [seconds=30]
// For the main process with and without the watch: bench_live_cpu 10 1920 1080 60, once as it is
// and once with TOLVANE_GRID_WATCH=0 in the environment.
#include "ConfigStore.h"
#include "DataPaths.h"
#include "DemoCamera.h"
#include "GridWatch.h"
#include "ProcessTicks.h"
#include "pipeline/ShmNames.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <ctime>
#include <random>
#include <unistd.h>

namespace {

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + t.tv_nsec / 1e9;
}

void offlineRun(double minutes)
{
    using namespace tolvane;
    const DemoCameraSettings settings = *parseDemoSource("demo://jump?width=1920&height=1080&fps=60&disturb=1");
    DemoCamera camera(settings);
    const DemoGeometry &g = camera.geometry();
    cv::Mat frame;
    GridWatch watch(GridWatchSettings{});
    int raised = 0, changed = 0, cleared = 0, samples = 0, agreedMoves = 0;
    QObject::connect(&watch, &GridWatch::reported, [&](const GridWatchReport &r) {
        ++samples;
        raised += r.event == GridWatchDecision::Event::Raised;
        changed += r.event == GridWatchDecision::Event::Changed;
        cleared += r.event == GridWatchDecision::Event::Cleared;
        agreedMoves += r.sampleShift && cv::norm(*r.sampleShift) >= 1.0;
    });
    const auto peek = [&](const std::function<void(const cv::Mat &)> &use) {
        use(frame);
        return true;
    };
    // The watch's thread is not started: its sampling runs here, on the frames drawn beforehand.
    watch.setBuoys({g.cornerPixels[0], g.cornerPixels[1], g.cornerPixels[2], g.cornerPixels[3], g.checkPixel});
    QObject::connect(&watch, &GridWatch::referencesTaken, [](int usable) { std::printf("references: %d buoys usable\n", usable); });
    std::mt19937 random(11);
    std::uniform_real_distribution<double> jitter(0.0, 0.2);
    double cpu = 0, worst = 0;
    int timed = 0;
    camera.renderFrame(int64_t(1.6 * settings.fps), frame);
    watch.sampleOnce(1.6, peek); // the references
    for (double t = 1.6; t < minutes * 60.0; t += 0.9 + jitter(random)) {
        camera.renderFrame(int64_t(t * settings.fps), frame);
        const double before = threadCpuSeconds();
        watch.sampleOnce(t, peek);
        const double spent = threadCpuSeconds() - before;
        if (t > 2.0) {
            cpu += spent;
            worst = std::max(worst, spent);
            ++timed;
        }
    }
    std::printf("%.0f minutes of the disturbed camera at 1920x1080: %d samples, %d with buoys agreeing on a move of "
                "1 px or more; raised %d, changed %d, cleared %d\n",
                minutes, samples, agreedMoves, raised, changed, cleared);
    std::printf("one sample: %.2f ms of processor on average, %.2f ms at most; at one a second %.3f %% of one core\n",
                1000.0 * cpu / std::max(1, timed), 1000.0 * worst, 100.0 * cpu / std::max(1, timed));
}

std::optional<long long> namedThreadTicks(qint64 pid, const QByteArray &name)
{
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(tid + "/comm"));
        if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != name) continue;
        QFile stat(tasks.filePath(tid + "/stat"));
        if (!stat.open(QIODevice::ReadOnly)) return std::nullopt;
        const QByteArray text = stat.readAll();
        const QList<QByteArray> f = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (f.size() <= 12) return std::nullopt;
        return f[11].toLongLong() + f[12].toLongLong();
    }
    return std::nullopt;
}

int liveRun(int seconds)
{
    QTemporaryDir home;
    const tolvane::DataPaths paths(home.path());
    tolvane::getConfigData(paths, {});
    tolvane::ConfigRecord config;
    tolvane::readConfigFile(paths.configFile(), &config);
    config["frameWidth"] = 1920;
    config["frameHeight"] = 1080;
    if (!tolvane::saveConfig(config, paths.configFile())) return 1;
    QProcess tolvane;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("TOLVANE_CAMERA_SOURCE", "demo://jump?width=1920&height=1080&fps=60&disturb=1");
    env.insert("TOLVANE_NO_START_OPTIONS", "1");
    tolvane.setProcessEnvironment(env);
    tolvane.setProcessChannelMode(QProcess::MergedChannels);
    tolvane.setStandardOutputFile(QProcess::nullDevice());
    tolvane.start(QCoreApplication::applicationDirPath() + "/tolvane", {});
    if (!tolvane.waitForStarted(10000)) return 1;
    QThread::sleep(8);
    const auto w0 = namedThreadTicks(tolvane.processId(), "GridWatch");
    const auto p0 = readProcessTicks(tolvane.processId());
    QElapsedTimer wall;
    wall.start();
    QThread::sleep(static_cast<unsigned long>(seconds));
    const auto w1 = namedThreadTicks(tolvane.processId(), "GridWatch");
    const auto p1 = readProcessTicks(tolvane.processId());
    const double elapsed = wall.nsecsElapsed() / 1e9;
    tolvane.terminate();
    if (!tolvane.waitForFinished(5000)) {
        tolvane.kill();
        tolvane.waitForFinished(2000);
    }
    QThread::sleep(2);
    tolvane::removeStaleBlocks();
    if (!w0 || !w1 || !p0 || !p1) {
        std::printf("the program's GridWatch thread was not found\n");
        return 1;
    }
    const double tick = double(sysconf(_SC_CLK_TCK));
    std::printf("live at 1920x1080, 60 fps, %.1f s: GridWatch thread %.2f s of processor = %.3f %% of one core "
                "(goal: under 1 %%); the main process %.1f %%\n",
                elapsed, (*w1 - *w0) / tick, 100.0 * (*w1 - *w0) / tick / elapsed,
                100.0 * (p1->ticks - p0->ticks) / tick / elapsed);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const double minutes = argc > 1 ? atof(argv[1]) : 10.0;
    const int seconds = argc > 2 ? std::max(5, atoi(argv[2])) : 30;
    offlineRun(minutes);
    return liveRun(seconds);
}
