// Start-up time of tolvane against a bare Qt main window, as a ratio measured in one run: each run is
// a fresh process, timed from exec until it prints that its first window has been painted (the
// window's own marker, so the exit and the pipeline's teardown are not counted). The data folder
// lives in a temporary home that a first, unmeasured run fills, as after a first start. The program
// runs twice per round: as scripted runs start it (no configuration dialog) and as an operator starts
// it, where the configuration dialog opens at every start (the main window paints first either way).
// A third start reads a Master Names List of many names (100,000 by default): what such a list adds to
// the start is its median less the plain start's.
// Usage: bench_startup [runs=11] [names=100000]
#include "FirstPaintMarker.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Milliseconds from exec to the marker line; -1 when it never came.
double runOnceMs(const QString &program, const QString &home, bool startOptions = false)
{
    QProcess p;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    env.insert("TOLVANE_QUIT_WHEN_SHOWN", "1");
    // The update check at start asks no one outside this machine: a closed loopback port answers at once.
    env.insert("TOLVANE_INTERNET_TEST_SITE", "https://127.0.0.1:9/");
    if (!startOptions) env.insert("TOLVANE_NO_START_OPTIONS", "1"); // no operator to confirm the settings
    env.insert("TOLVANE_CAMERA_SOURCE", "demo://jump");
    if (!env.contains("DISPLAY")) env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer t;
    t.start();
    p.start(program, {});
    double painted = -1;
    QByteArray pending;
    while (painted < 0 && t.elapsed() < 60000 && p.waitForReadyRead(60000 - int(t.elapsed()))) {
        pending += p.readAllStandardOutput();
        if (pending.contains(FirstPaintMarker::kMarker)) painted = t.nsecsElapsed() / 1e6;
        pending = pending.right(64); // the marker may arrive in two pieces
    }
    // The run then ends by itself (its shutdown is not timed).
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished(2000);
    }
    return painted;
}

// A names file as the program writes it: the empty name's line, then one name per line.
bool writeNamesFile(const QString &home, int names)
{
    QFile file(home + "/Documents/Tolvane/Tolvane Master Names List.txt");
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    QByteArray bytes = "\n";
    for (int i = 0; i < names; ++i) bytes += QByteArray("Skier ") + QByteArray::number(i) + (i % 2 ? " M1\n" : " W3\n");
    return file.write(bytes) == bytes.size();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString dir = QCoreApplication::applicationDirPath();
    const QString tolvane = dir + "/tolvane", bare = dir + "/bare_window";
    const int runs = argc > 1 ? std::max(3, atoi(argv[1])) : 11;
    const int names = argc > 2 ? std::max(1, atoi(argv[2])) : 100000;
    QTemporaryDir home, namesHome;
    runOnceMs(tolvane, home.path()); // first start: creates the data folder
    runOnceMs(tolvane, namesHome.path());
    if (!writeNamesFile(namesHome.path(), names)) {
        std::fprintf(stderr, "could not write the names file\n");
        return 1;
    }
    runOnceMs(bare, home.path());
    std::vector<double> a, d, n, b;
    for (int i = 0; i < runs; ++i) { // interleaved so that machine load affects all alike
        a.push_back(runOnceMs(tolvane, home.path()));
        d.push_back(runOnceMs(tolvane, home.path(), true));
        n.push_back(runOnceMs(tolvane, namesHome.path()));
        b.push_back(runOnceMs(bare, home.path()));
    }
    const double ta = median(a), td = median(d), tn = median(n), tb = median(b);
    std::printf("exec to first paint of the first window, median of %d runs (%s):\n", runs,
                qEnvironmentVariableIsSet("DISPLAY") ? "X display" : "offscreen");
    std::printf("  tolvane                      %8.1f ms  ratio %5.2f\n", ta, ta / tb);
    std::printf("  tolvane, dialog at start     %8.1f ms  ratio %5.2f\n", td, td / tb);
    std::printf("  tolvane, %6d names         %8.1f ms  ratio %5.2f  added %7.1f ms\n", names, tn, tn / tb, tn - ta);
    std::printf("  bare window                  %8.1f ms\n", tb);
    return ta < 0 || td < 0 || tn < 0 || tb < 0 ? 1 : 0;
}
