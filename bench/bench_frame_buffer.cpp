// Hand-over of frames through SharedFrameBuffer against a plain memcpy of the same bytes, at
// 1280x720 and 1920x1080. Prints per-frame times and their ratio to memcpy:
//  - put then get in one process (two copies: into the ring and out of it);
//  - streaming from this process to a consumer process (the copies overlap on two cores).
// Run by hand: bench_frame_buffer
#include "pipeline/SharedFrameBuffer.h"

#include <QCoreApplication>
#include <QProcess>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using tolvane::BufferDescriptor;
using tolvane::FrameShape;
using tolvane::SharedFrameBuffer;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kWarmFrames = 20;
constexpr int kSlots = 8;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double memcpyPerFrame(std::size_t bytes, int frames)
{
    std::vector<std::uint8_t> from(bytes, 1), to(bytes, 2);
    for (int i = 0; i < kWarmFrames; ++i)
        std::memcpy(to.data(), from.data(), bytes);
    const auto start = Clock::now();
    for (int i = 0; i < frames; ++i) {
        from[static_cast<std::size_t>(i) % bytes] = static_cast<std::uint8_t>(i);
        std::memcpy(to.data(), from.data(), bytes);
    }
    const double seconds = secondsSince(start);
    if (to[0] == 0xEE)
        std::puts(""); // keeps the copies from being optimised away
    return seconds / frames;
}

double putThenGetPerFrame(const FrameShape &shape, int frames)
{
    SharedFrameBuffer buffer(kSlots, shape);
    std::vector<std::uint8_t> frame(shape.bytes(), 3);
    cv::Mat out;
    for (int i = 0; i < kSlots + kWarmFrames; ++i) { // touch every slot once
        buffer.put_nowait(frame);
        buffer.get_nowait(out);
    }
    const auto start = Clock::now();
    for (int i = 0; i < frames; ++i) {
        buffer.put_nowait(frame);
        buffer.get_nowait(out);
    }
    return secondsSince(start) / frames;
}

// Child side: takes `frames` frames as fast as they come and prints the seconds from the end of
// the warm-up to the last frame.
int runConsumer(const std::string &descriptor, int frames)
{
    auto buffer = SharedFrameBuffer::from_info(BufferDescriptor::from_text(descriptor));
    std::printf("ready\n");
    std::fflush(stdout);
    cv::Mat out;
    Clock::time_point start;
    const auto giveUp = Clock::now() + std::chrono::seconds(60);
    for (int got = 0; got < kWarmFrames + frames && Clock::now() < giveUp;) {
        if (!buffer->get_nowait(out)) {
            std::this_thread::yield();
            continue;
        }
        if (++got == kWarmFrames)
            start = Clock::now();
    }
    std::printf("%.9f\n", secondsSince(start));
    return 0;
}

double streamingPerFrame(const FrameShape &shape, int frames)
{
    SharedFrameBuffer buffer(kSlots, shape);
    QProcess consumer;
    consumer.start(QCoreApplication::applicationFilePath(),
                   {"--consumer", QString::fromStdString(buffer.get_info().to_text()), QString::number(frames)});
    if (!consumer.waitForStarted(10000) || !consumer.waitForReadyRead(10000) || consumer.readLine().trimmed() != "ready")
        return -1;
    std::vector<std::uint8_t> frame(shape.bytes(), 4);
    const auto giveUp = Clock::now() + std::chrono::seconds(60);
    for (int sent = 0; sent < kWarmFrames + frames && Clock::now() < giveUp;) {
        if (buffer.put_nowait(frame))
            ++sent;
        else
            std::this_thread::yield();
    }
    if (!consumer.waitForFinished(60000))
        consumer.kill();
    const double seconds = consumer.readAllStandardOutput().trimmed().toDouble();
    return seconds / (frames - 1);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--consumer") == 0)
        return runConsumer(argv[2], std::atoi(argv[3]));
    QCoreApplication app(argc, argv);

    struct Size {
        const char *name;
        FrameShape shape;
        int frames;
    } const sizes[] = {{"1280x720", {720, 1280, 3}, 400}, {"1920x1080", {1080, 1920, 3}, 200}};
    std::printf("SharedFrameBuffer hand-over against memcpy (drop-new, %d slots)\n\n", kSlots);
    std::printf("%-10s %10s %12s %8s %14s %8s %10s\n", "size", "memcpy ms", "put+get ms", "ratio", "2-process ms",
                "ratio", "frames/s");
    for (const auto &size : sizes) {
        const double copy = memcpyPerFrame(size.shape.bytes(), size.frames);
        const double local = putThenGetPerFrame(size.shape, size.frames);
        const double across = streamingPerFrame(size.shape, size.frames);
        std::printf("%-10s %10.3f %12.3f %8.2f %14.3f %8.2f %10.0f\n", size.name, copy * 1e3, local * 1e3, local / copy,
                    across * 1e3, across / copy, across > 0 ? 1.0 / across : 0.0);
    }
    std::printf("\nput+get: one process stores and takes each frame (two copies). 2-process: this process puts,\n"
                "a consumer process takes; per frame at the consumer, copies overlapping on two cores.\n");
    return 0;
}
