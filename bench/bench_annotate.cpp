// Annotate's per-frame cost against the frame interval and against a plain memcpy of the frame: the
// adjustment, the overlay and the hand-over into the display and PVR buffers, at 1280x720 and
// 1920x1080, with neutral and with active adjustments. The loop's own code runs in this process on
// buffers and queues made here, on frames as the camera reader holds them. The same work done as
// plain library steps one after another (a copy out of the reader, the table, the grey mix over the
// whole frame, the overlay, a copy into each buffer) runs beside it as the yardstick it replaced.
// The rows are the running worker's, timed once it has read its new buffers' slots (a first touch of
// each page costs a fault); the first seconds of a new pipeline, paced as a camera, are a row apart.
#include "AnnotateOverlay.h"
#include "DemoCamera.h"
#include "PictureAdjustment.h"
#include "pipeline/ClipQueue.h"
#include "pipeline/DebugQueue.h"
#include "pipeline/IpcQueue.h"
#include "pipeline/PipelineCapacities.h"
#include "pipeline/SharedFrameBuffer.h"
#include "workers/AnnotateLoop.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace tolvane;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kWarmUp = 30;
constexpr int kRuns = 300;
constexpr int kCameraFrames = 8;

struct Figures {
    double median = 0, p95 = 0;
};

Figures measure(const std::function<void(int)> &step, const std::function<void()> &between = {}, int runs = kRuns)
{
    std::vector<double> ms;
    for (int i = 0; i < kWarmUp + runs; ++i) {
        const auto t0 = Clock::now();
        step(i);
        const auto t1 = Clock::now();
        if (between) between();
        if (i >= kWarmUp) ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms[ms.size() * 95 / 100]};
}

void row(const char *what, const Figures &f, double memcpyMs)
{
    std::printf("  %-44s %6.2f ms (p95 %6.2f)  %5.2f x memcpy  %5.1f%% of 60 fps\n", what, f.median, f.p95,
                f.median / memcpyMs, 100.0 * f.median / (1000.0 / 60));
}

const std::pair<adjust::KernelPath, const char *> kPaths[] = {
    {adjust::KernelPath::LibrarySteps, "the library's steps"},
    {adjust::KernelPath::Portable, "portable kernel"},
    {adjust::KernelPath::Avx2, "AVX2 kernel"},
    {adjust::KernelPath::Avx512Vbmi, "AVX-512 VBMI table, AVX2 mix"},
};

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

// The steps as they ran before they were fused: scale-absolute and table as one table, the grey mix
// over the whole frame, each a pass of its own.
struct PlainSteps {
    cv::Mat table, grey, grey3;
    bool identity = true;
    double saturation = 1.0;

    explicit PlainSteps(const PictureAdjustment &a) : saturation(a.saturation)
    {
        cv::Mat ramp(1, 256, CV_8U), scaled;
        for (int i = 0; i < 256; ++i) ramp.at<std::uint8_t>(0, i) = static_cast<std::uint8_t>(i);
        cv::convertScaleAbs(ramp, scaled, a.alpha, a.beta);
        cv::LUT(scaled, cv::Mat(1, 256, CV_8U, const_cast<std::uint8_t *>(a.lookUpTable.data())), table);
        for (int i = 0; i < 256; ++i) identity = identity && table.at<std::uint8_t>(0, i) == i;
    }
    void apply(cv::Mat &frame)
    {
        if (!identity) cv::LUT(frame, table, frame);
        if (saturation != 1.0) {
            cv::cvtColor(frame, grey, cv::COLOR_BGR2GRAY);
            cv::cvtColor(grey, grey3, cv::COLOR_GRAY2BGR);
            cv::addWeighted(frame, saturation, grey3, 1.0 - saturation, 0.0, frame);
        }
    }
};

// The buffers and queues of one pipeline, as the main window makes them, and the worker's parameters.
struct Pipeline {
    SharedFrameBuffer display, writer;
    ClipQueue capture;
    IpcQueue events{pipeline_capacity::eventQueue()}, complete{pipeline_capacity::captureCompleteQueue()},
        stats{pipeline_capacity::latestOnlyQueue()}, control{pipeline_capacity::videoControlQueue()};
    DebugQueue debug;
    AnnotateParams p;

    // The PVR buffer is sized for `bufferRate`, as for a configured frame rate; the worker takes a
    // recording frame at `frameRate`.
    Pipeline(const FrameShape &shape, double bufferRate, double frameRate)
        : display(pipeline_capacity::kDisplayFrames, shape, true),
          writer(pipeline_capacity::writerFrames(bufferRate), shape, false), capture(shape)
    {
        p.src = std::string("demo://jump");
        p.eventAnnotateQueue = events.name();
        p.displayQueue = display.get_info();
        p.writerQueue = writer.get_info();
        p.vidControlQueue = control.name();
        p.statsQueue = stats.name();
        p.w = shape.width;
        p.h = shape.height;
        p.frameRate = frameRate;
        p.clipSeconds = 5;
        p.debugQueue = debug.name();
        p.captureQueue = capture.get_info();
        p.pvr_enabled = true;
        p.captureCompleteQueue = complete.name();
    }
    void drainWriter()
    {
        while (writer.get_nowait()) {
        }
    }
};

// The worker reads every slot of its new mappings once in the background; the per-frame figures
// are those of the running worker, so they are taken after that (and after the same for this
// process's own mappings, which the yardstick writes). Returns the seconds it took.
double waitForPrefault(const AnnotateLoop &loop, Pipeline &pipeline)
{
    pipeline.display.prefault_slots();
    pipeline.writer.prefault_slots();
    const auto start = Clock::now();
    while (!(loop.slotsPrefaulted() && pipeline.display.slots_prefaulted() && pipeline.writer.slots_prefaulted()) &&
           Clock::now() - start < std::chrono::seconds(60))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The first seconds of a new pipeline: a camera at 60 fps and the recording at 15 fps, into buffers
// the worker has just attached, and after a second a jump clip; paced as the camera delivers. The
// frames are timed, not the pauses.
Figures firstSeconds(const FrameShape &shape, const std::vector<cv::Mat> &camera)
{
    Pipeline pipeline(shape, 15, 15);
    AnnotateLoop loop(pipeline.p);
    loop.setOverlayWidth(shape.width);
    const auto interval = std::chrono::microseconds(16667);
    auto due = Clock::now();
    std::vector<double> ms;
    cv::Mat clipFrame;
    for (int i = 0; i < 5 * 60; ++i) {
        std::this_thread::sleep_until(due);
        due += interval;
        if (i == 60) loop.handleEvent({{"reason", "Start jump capture"}});
        const auto t0 = Clock::now();
        loop.annotateFrame(camera[static_cast<std::size_t>(i) % camera.size()]);
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        pipeline.drainWriter();
        while (pipeline.capture.get_nowait(clipFrame) == ClipQueue::Item::Frame) {
        }
    }
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms[ms.size() * 95 / 100]};
}

void benchSize(int w, int h)
{
    const FrameShape shape{h, w, 3};
    Pipeline pipeline(shape, 60, 1000); // every frame is due for the recording
    SharedFrameBuffer &display = pipeline.display;
    SharedFrameBuffer &writer = pipeline.writer;
    IpcQueue &control = pipeline.control;
    AnnotateLoop loop(pipeline.p);
    loop.setOverlayWidth(w);
    const OverlayGeometry g = OverlayGeometry::measure(w, h, overlayTimeText(std::chrono::system_clock::now()));

    const DemoGeometry geometry = demoGeometry(cv::Size(w, h));
    std::vector<cv::Mat> camera(kCameraFrames);
    for (int i = 0; i < kCameraFrames; ++i)
        renderDemoFrame(geometry, 100 + i * 7, 30, camera[static_cast<std::size_t>(i)]);
    const auto cameraFrame = [&](int i) -> const cv::Mat & { return camera[static_cast<std::size_t>(i % kCameraFrames)]; };
    const auto drainWriter = [&] { pipeline.drainWriter(); };
    const double prefaultSeconds = waitForPrefault(loop, pipeline);

    cv::Mat frame = camera[0].clone();
    const double copyMs = measure([&](int i) { std::memcpy(frame.data, cameraFrame(i).data, shape.bytes()); }).median;
    std::printf("\n%dx%d: memcpy of one frame (%.1f MB) %.2f ms; frame interval 16.67 ms at 60 fps\n", w, h,
                shape.bytes() / 1e6, copyMs);
    // The memcpy above rewrites one image, which stays in the cache; the display ring's slots take
    // turns, so each is written from cold. The same memcpy into them shows what that alone costs.
    std::vector<cv::Mat> ring(pipeline_capacity::kDisplayFrames);
    for (cv::Mat &slot : ring) slot = camera[0].clone();
    const double ringMs = measure([&](int i) {
        std::memcpy(ring[static_cast<std::size_t>(i) % ring.size()].data, cameraFrame(i).data, shape.bytes());
    }).median;
    std::printf("  memcpy into %d images in turn, as into the display's slots: %.2f ms (%.2f x)\n",
                pipeline_capacity::kDisplayFrames, ringMs, ringMs / copyMs);
    std::printf("  slots of the new mappings (%d display, %d PVR) read once in the background in %.2f s\n",
                display.buffer_size(), writer.buffer_size(), prefaultSeconds);
    row("neutral, first 5 s of a new pipeline, a clip", firstSeconds(shape, camera), copyMs);

    for (const bool active : {false, true}) {
        const PictureAdjustment a = active ? activeAdjustment() : PictureAdjustment();
        std::printf(" %s adjustment:\n", active ? "active (contrast, brightness, gamma, saturation)" : "neutral");
        PlainSteps plain(a);
        row("yardstick: plain steps, display + PVR", measure([&](int i) {
                frame = cameraFrame(i).clone();
                plain.apply(frame);
                drawOverlay(frame, g, overlayTimeText(std::chrono::system_clock::now()), std::string());
                display.put_nowait(frame);
                writer.put_nowait(frame);
            }, drainWriter), copyMs);
        control.put_json_nowait(a.toMessage());
        loop.takeAdjustment();
        loop.handleEvent({{"reason", "PVR enabled"}});
        row("annotateFrame, display + PVR (every frame)", measure([&](int i) { loop.annotateFrame(cameraFrame(i)); },
                                                                drainWriter),
            copyMs);
        loop.handleEvent({{"reason", "PVR disabled"}});
        row("annotateFrame, display only", measure([&](int i) { loop.annotateFrame(cameraFrame(i)); }), copyMs);
        FrameAdjuster adjuster;
        adjuster.setAdjustment(a);
        row("adjustment alone, frame to frame", measure([&](int i) { adjuster.apply(cameraFrame(i), frame); }),
            copyMs);
        if (!active) continue;
        // Each way of doing it that this processor has (the library's steps are the reference).
        for (const auto &[path, name] : kPaths) {
            if (!adjust::pathAvailable(path)) continue;
            adjuster.setKernelPath(path);
            const std::string what = std::string("  by ") + name;
            const bool slow = path == adjust::KernelPath::LibrarySteps || path == adjust::KernelPath::Portable;
            row(what.c_str(), measure([&](int i) { adjuster.apply(cameraFrame(i), frame); }, {}, slow ? 30 : kRuns), copyMs);
        }
        // The library's own passes for the two halves of the work, each over the whole frame.
        const cv::Mat gammaTable(1, 256, CV_8U, const_cast<std::uint8_t *>(a.lookUpTable.data()));
        row("  floor: table alone (cv::LUT)", measure([&](int i) { cv::LUT(cameraFrame(i), gammaTable, frame); }),
            copyMs);
        cv::Mat grey, grey3;
        row("  floor: grey mix alone (library steps)", measure([&](int i) {
                cv::cvtColor(cameraFrame(i), grey, cv::COLOR_BGR2GRAY);
                cv::cvtColor(grey, grey3, cv::COLOR_GRAY2BGR);
                cv::addWeighted(cameraFrame(i), a.saturation, grey3, 1.0 - a.saturation, 0.0, frame);
            }), copyMs);
    }
    row("overlay (time and pass text)", measure([&](int) {
            drawOverlay(frame, g, overlayTimeText(std::chrono::system_clock::now()),
                        "Jane Doe (W3)  R2  P1  18.25m  57kph");
        }), copyMs);
}

} // namespace

int main()
{
    std::printf("Annotate per-frame cost, median of %d frames after %d warm-up frames (30 for the slow paths)\n",
                kRuns, kWarmUp);
    std::printf("Processor path chosen: %s; threads: %d\n", kPaths[static_cast<int>(adjust::bestPath())].second,
                cv::getNumThreads());
    benchSize(1280, 720);
    benchSize(1920, 1080);
    return 0;
}
