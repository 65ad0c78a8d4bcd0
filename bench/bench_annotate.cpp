// Annotate's per-frame cost against the frame interval: the copy out of the camera reader, the
// picture adjustment, the overlay and the puts into the display and PVR buffers, at 1280x720 and
// 1920x1080, with neutral and with active adjustments. The loop's own code runs in this process
// on buffers and queues made here; every frame also goes into the PVR buffer (the worst case).
#include "AnnotateOverlay.h"
#include "DemoCamera.h"
#include "PictureAdjustment.h"
#include "pipeline/ClipQueue.h"
#include "pipeline/DebugQueue.h"
#include "pipeline/IpcQueue.h"
#include "pipeline/PipelineCapacities.h"
#include "pipeline/SharedFrameBuffer.h"
#include "workers/AnnotateLoop.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

using namespace tolvane;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kWarmUp = 30;
constexpr int kRuns = 300;

struct Figures {
    double median = 0, p95 = 0;
};

Figures measure(const std::function<void(int)> &step, const std::function<void()> &between = {})
{
    std::vector<double> ms;
    for (int i = 0; i < kWarmUp + kRuns; ++i) {
        const auto t0 = Clock::now();
        step(i);
        const auto t1 = Clock::now();
        if (between) between();
        if (i >= kWarmUp) ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms[ms.size() * 95 / 100]};
}

void row(const char *what, const Figures &f)
{
    std::printf("  %-34s %7.2f ms  (p95 %6.2f)  %5.1f%% of 30 fps  %5.1f%% of 60 fps\n", what, f.median, f.p95,
                100.0 * f.median / (1000.0 / 30), 100.0 * f.median / (1000.0 / 60));
}

PictureAdjustment activeAdjustment()
{
    PictureAdjustment a;
    a.alpha = 1.2;
    a.beta = 10 * 2.55;
    a.gamma = 0.8;
    a.lookUpTable = gammaLookUpTable(a.gamma);
    a.saturation = 1.3;
    return a;
}

void benchSize(int w, int h)
{
    const FrameShape shape{h, w, 3};
    SharedFrameBuffer display(pipeline_capacity::kDisplayFrames, shape, true);
    SharedFrameBuffer writer(pipeline_capacity::writerFrames(60), shape, false);
    ClipQueue capture(shape);
    IpcQueue events(pipeline_capacity::eventQueue()), complete(pipeline_capacity::captureCompleteQueue()),
        stats(pipeline_capacity::latestOnlyQueue()), control(pipeline_capacity::videoControlQueue());
    DebugQueue debug;

    AnnotateParams p;
    p.src = std::string("demo://jump");
    p.eventAnnotateQueue = events.name();
    p.displayQueue = display.get_info();
    p.writerQueue = writer.get_info();
    p.vidControlQueue = control.name();
    p.statsQueue = stats.name();
    p.w = w;
    p.h = h;
    p.frameRate = 1000; // every frame is due for the recording
    p.captureDuration = 5;
    p.debugQueue = debug.name();
    p.captureQueue = capture.get_info();
    p.pvr_enabled = true;
    p.captureCompleteQueue = complete.name();
    AnnotateLoop loop(p);
    loop.setOverlayWidth(w);

    const DemoGeometry geometry = demoGeometry(cv::Size(w, h));
    std::vector<cv::Mat> camera(8);
    for (int i = 0; i < 8; ++i) renderDemoFrame(geometry, 100 + i * 7, 30, camera[static_cast<std::size_t>(i)]);
    const auto drainWriter = [&] {
        while (writer.get_nowait()) {
        }
    };

    std::printf("\n%dx%d (frame interval 33.33 ms at 30 fps, 16.67 ms at 60 fps)\n", w, h);
    cv::Mat frame;
    row("read copy (camera frame clone)", measure([&](int i) { frame = camera[static_cast<std::size_t>(i % 8)].clone(); }));

    for (const bool active : {false, true}) {
        const PictureAdjustment a = active ? activeAdjustment() : PictureAdjustment();
        FrameAdjuster adjuster;
        adjuster.setAdjustment(a);
        std::printf(" %s adjustment:\n", active ? "active (contrast, brightness, gamma, saturation)" : "neutral");
        row("adjust (after a frame copy)", measure([&](int i) {
                camera[static_cast<std::size_t>(i % 8)].copyTo(frame);
                adjuster.apply(frame);
            }));
        control.put_json_nowait(a.toMessage());
        loop.takeAdjustment();
        row("whole frame: copy + annotateFrame", measure([&](int i) {
                cv::Mat f = camera[static_cast<std::size_t>(i % 8)].clone();
                loop.annotateFrame(f);
            }, drainWriter));
    }
    const OverlayGeometry g = OverlayGeometry::measure(w, h, overlayTimeText(std::chrono::system_clock::now()));
    row("overlay (time and pass text)", measure([&](int) {
            drawOverlay(frame, g, overlayTimeText(std::chrono::system_clock::now()), "Jane Doe (W3)  R2  P1  18.25m  57kph");
        }));
    row("display buffer put", measure([&](int) { display.put_nowait(frame); }));
    row("PVR buffer put", measure([&](int) { writer.put_nowait(frame); }, drainWriter));
    std::printf("  (copy of the same bytes with memcpy: %.2f ms)\n",
                measure([&](int i) {
                    std::memcpy(frame.data, camera[static_cast<std::size_t>(i % 8)].data, shape.bytes());
                }).median);
}

} // namespace

int main()
{
    std::printf("Annotate per-frame cost, median of %d frames after %d warm-up frames\n", kRuns, kWarmUp);
    benchSize(1280, 720);
    benchSize(1920, 1080);
    return 0;
}
