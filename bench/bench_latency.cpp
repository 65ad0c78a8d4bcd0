// Camera-to-screen latency in the real window with the real capture worker: the demonstration
// camera stamps each frame with the monotonic time at which it leaves the camera (clock=1), and
// each time the live picture has been painted and put on the screen, the stamp is read back from
// the picture on the video label. Median and 95th percentile, in milliseconds and in frame
// intervals, at 1280x720 30 fps and 1920x1080 60 fps.
// Needs a display (run under xvfb-run -s "-screen 0 1920x1080x24"). Usage: bench_latency [seconds=10]
#include "DemoClockStamp.h"
#include "LiveDisplay.h"
#include "MainWindowFixture.h"
#include "Pipeline.h"
#include "VideoView.h"
#include "ui_TolvaneLayout.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

void spin(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Reads the stamp of the label's picture once each round of painting has been flushed.
struct PaintWatch : QObject {
    VideoView *label = nullptr;
    bool pending = false;
    std::optional<std::uint32_t> last;
    std::vector<double> ages;

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !pending) {
            pending = true;
            QTimer::singleShot(0, this, [this] { sample(); });
        }
        return false;
    }
    void sample()
    {
        pending = false;
        const std::uint32_t now = tolvane::clockStampNow();
        const QImage shown = label->pixmap().toImage().convertToFormat(QImage::Format_RGB32);
        const cv::Mat picture(shown.height(), shown.width(), CV_8UC4, const_cast<uchar *>(shown.constBits()),
                              static_cast<std::size_t>(shown.bytesPerLine()));
        const auto stamp = tolvane::readClockStamp(picture);
        if (!stamp || stamp == last) return; // a repaint of a picture already counted
        last = stamp;
        ages.push_back(tolvane::clockStampAge(*stamp, now));
    }
};

double at(std::vector<double> v, double fraction)
{
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(fraction * v.size()))];
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(2, atoi(argv[1])) : 10;
    std::printf("Camera-to-screen latency, live picture, %d s each\n", seconds);
    struct Case {
        int width, height;
        double fps;
    };
    int status = 0;
    for (const Case c : {Case{1280, 720, 30}, Case{1920, 1080, 60}}) {
        MainWindowFixture f;
        f.context.site.cameraOverride =
            QStringLiteral("demo://jump?width=%1&height=%2&fps=%3&clock=1").arg(c.width).arg(c.height).arg(c.fps);
        tolvane::getConfigData(f.context.paths, {});
        tolvane::ConfigRecord config;
        tolvane::readConfigFile(f.context.paths.configFile(), &config);
        config["frameWidth"] = c.width;
        config["frameHeight"] = c.height;
        tolvane::saveConfig(config, f.context.paths.configFile());
        VideoCapture *w = f.start();
        QElapsedTimer started;
        started.start();
        while ((!w->pipeline() || w->pipeline()->framesShown() < 30) && started.elapsed() < 30000) spin(50);
        spin(1000);
        PaintWatch watch;
        watch.label = w->ui()->vidWindow;
        watch.label->installEventFilter(&watch);
        const long long shownBefore = w->pipeline() ? w->pipeline()->framesShown() : 0;
        spin(seconds * 1000);
        watch.label->removeEventFilter(&watch);
        const long long shown = (w->pipeline() ? w->pipeline()->framesShown() : 0) - shownBefore;
        const double interval = 1000.0 / c.fps;
        if (watch.ages.size() < 10) {
            std::printf("  %dx%d at %g fps: too few stamped pictures (%zu)\n", c.width, c.height, c.fps,
                        watch.ages.size());
            status = 1;
            continue;
        }
        const double median = at(watch.ages, 0.5), p95 = at(watch.ages, 0.95);
        std::printf("  %dx%d at %g fps: median %5.1f ms = %4.2f frame intervals, 95th percentile %5.1f ms = %4.2f"
                    " (%zu pictures painted of %.0f sent; %lld shown)\n",
                    c.width, c.height, c.fps, median, median / interval, p95, p95 / interval, watch.ages.size(),
                    seconds * c.fps, shown);
    }
    return status;
}
