// The operator's wait after a jump: from the end of the clip's capture window (the press plus the
// clip length) until the first clip frame has been painted in the video area, in the real window
// on the demonstration camera. Both ways a clip reaches the screen are measured: the plain one
// (encoded after "ready", then opened from its file) and the quick one (encoded while captured,
// shown from memory while the file is closed). Also when the clip file is closed on the quick way.
// Needs a display (run under xvfb-run -s "-screen 0 1920x1080x24"). Usage: bench_operator_wait [runs=3]
#include "ClipEncoder.h"
#include "FFmpegManager.h"
#include "LiveDisplay.h"
#include "MainWindowFixture.h"
#include "Pipeline.h"
#include "ui_TolvaneLayout.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

void spin(int ms)
{
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < until) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Notes the first paint of the video area after it is armed.
struct PaintWatch : QObject {
    bool armed = false;
    Clock::time_point painted{};
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (armed && event->type() == QEvent::Paint) {
            painted = Clock::now();
            armed = false;
        }
        return false;
    }
};

struct Figures {
    std::vector<double> wait, fileClosed;
};

void summarise(const char *label, std::vector<double> v)
{
    if (v.empty()) {
        std::printf("  %-34s no figure\n", label);
        return;
    }
    std::sort(v.begin(), v.end());
    std::printf("  %-34s median %7.0f ms   min %7.0f   max %7.0f   (%zu runs)\n", label, v[v.size() / 2], v.front(),
                v.back(), v.size());
}

Figures measure(VideoCapture *w, VideoCapture::ClipPath path, int runs)
{
    Figures figures;
    PaintWatch watch;
    w->ui()->vidWindow->installEventFilter(&watch);
    const double capLength = w->pipeline()->settings().capLength;
    for (int run = 0; run < runs; ++run) {
        w->setClipPath(path);
        bool shown = false;
        const auto connection = QObject::connect(w, &VideoCapture::replayFrameShown, [&] {
            if (shown) return;
            shown = true;
            watch.armed = true;
        });
        const auto pressed = Clock::now();
        QTest::mouseClick(w->ui()->btnHitRamp, Qt::LeftButton);
        const auto windowEnd = pressed + std::chrono::milliseconds(static_cast<int>(capLength * 1000));
        const auto deadline = windowEnd + std::chrono::seconds(30);
        while ((!shown || watch.armed) && Clock::now() < deadline) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        QObject::disconnect(connection);
        if (!shown || watch.armed) {
            std::printf("  run %d: no clip frame within 30 s\n", run + 1);
            continue;
        }
        figures.wait.push_back(msSince(windowEnd, watch.painted));
        while (w->clipEncoder() && !w->clipEncoder()->finished() && Clock::now() < deadline)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        figures.fileClosed.push_back(msSince(windowEnd, Clock::now()));
        QTest::mouseClick(w->ui()->btnReset, Qt::LeftButton);
        spin(1500);
    }
    w->ui()->vidWindow->removeEventFilter(&watch);
    return figures;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    std::printf("Operator's wait: end of the capture window -> first clip frame painted (%d runs each)\n", runs);
    for (const QSize size : {QSize(1280, 720), QSize(1920, 1080)}) {
        MainWindowFixture f;
        tolvane::getConfigData(f.context.paths, {});
        tolvane::ConfigRecord config;
        tolvane::readConfigFile(f.context.paths.configFile(), &config);
        config["frameWidth"] = size.width();
        config["frameHeight"] = size.height();
        config["saveFrames"] = false;
        config["saveCaps"] = false;
        tolvane::saveConfig(config, f.context.paths.configFile());
        VideoCapture *w = f.start();
        QElapsedTimer started;
        started.start();
        while ((!w->pipeline() || w->pipeline()->framesShown() < 30) && started.elapsed() < 30000) spin(50);
        if (!w->pipeline() || !w->grid().isSetup) {
            std::printf("%dx%d: the window did not get ready\n", size.width(), size.height());
            continue;
        }
        spin(2000);
        std::printf("%dx%d at %g fps, %g s clips, encoder %s:\n", size.width(), size.height(),
                    w->pipeline()->settings().frameRate, w->pipeline()->settings().capLength,
                    qPrintable(w->pipeline()->waitForEncoder()));
        const Figures plain = measure(w, VideoCapture::ClipPath::AfterReady, runs);
        const Figures quick = measure(w, VideoCapture::ClipPath::WhileCapturing, runs);
        summarise("plain way (encode after ready)", plain.wait);
        summarise("quick way (encode while captured)", quick.wait);
        summarise("quick way, clip file closed", quick.fileClosed);
        if (!plain.wait.empty() && !quick.wait.empty()) {
            auto median = [](std::vector<double> v) {
                std::sort(v.begin(), v.end());
                return v[v.size() / 2];
            };
            std::printf("  plain / quick: %.1f\n", median(plain.wait) / std::max(1.0, median(quick.wait)));
        }
        w->setClipPath(VideoCapture::ClipPath::WhileCapturing);
    }
    return 0;
}
