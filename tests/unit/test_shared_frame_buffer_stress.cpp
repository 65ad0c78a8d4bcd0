// Two processes hammer one buffer: a child produces numbered frames as fast as it can, this
// process consumes them. Every frame carries its number at both ends and a body derived from it,
// so a frame copied while the producer rewrote its slot shows as a mismatch.
#include "test_ipc_harness.h"

#include "pipeline/SharedFrameBuffer.h"
#include "pipeline/ShmBlock.h"

#include <chrono>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <thread>

using tolvane::BufferDescriptor;
using tolvane::FrameShape;
using tolvane::SharedFrameBuffer;

namespace {

std::uint64_t word(std::uint64_t seq, std::uint64_t i)
{
    std::uint64_t x = seq * 0x9E3779B97F4A7C15ull + i * 0xBF58476D1CE4E5B9ull;
    x ^= x >> 31;
    x *= 0x94D049BB133111EBull;
    return x ^ (x >> 29);
}

void fillFrame(std::vector<std::uint64_t> &words, std::uint64_t seq)
{
    words.front() = seq;
    words.back() = seq;
    for (std::size_t i = 1; i + 1 < words.size(); ++i)
        words[i] = word(seq, i);
}

// The frame's number, or 0 when its parts do not belong to one frame.
std::uint64_t checkedNumber(const cv::Mat &frame)
{
    const auto *words = reinterpret_cast<const std::uint64_t *>(frame.data);
    const std::size_t count = frame.total() * frame.elemSize() / sizeof(std::uint64_t);
    const std::uint64_t seq = words[0];
    if (words[count - 1] != seq)
        return 0;
    for (std::size_t i = 1; i + 1 < count; ++i)
        if (words[i] != word(seq, i))
            return 0;
    return seq;
}

// args: descriptor, seconds to run at most, frames to send (0: no limit), and optionally a pause in
// microseconds after each frame. Also stops when the consumer sets the shutdown flag, and then sets
// it itself when done.
IPC_CHILD_ROLE(stress_producer)
{
    auto buffer = SharedFrameBuffer::from_info(BufferDescriptor::from_text(args.at(0)));
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(std::stod(args.at(1)));
    const std::uint64_t limit = std::stoull(args.at(2));
    const auto pause = std::chrono::microseconds(args.size() > 3 ? std::stoi(args.at(3)) : 0);
    std::vector<std::uint64_t> words(buffer->frame_bytes() / sizeof(std::uint64_t));
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t *>(words.data()),
                                              buffer->frame_bytes());
    std::uint64_t seq = 0;
    while (std::chrono::steady_clock::now() < end && (limit == 0 || seq < limit) && !buffer->is_shutdown()) {
        fillFrame(words, ++seq);
        while (!buffer->put_nowait(bytes) && std::chrono::steady_clock::now() < end)
            std::this_thread::yield(); // drop-new: the same frame again until it fits
        if (pause.count() > 0) std::this_thread::sleep_for(pause);
    }
    buffer->shutdown();
    std::cout << "produced " << seq << std::endl;
    return 0;
}

struct Consumed {
    std::uint64_t frames = 0;
    std::uint64_t torn = 0;
    std::uint64_t outOfOrder = 0;
    std::uint64_t gaps = 0;
    std::uint64_t last = 0;
};

Consumed consumeUntilShutdown(SharedFrameBuffer &buffer)
{
    Consumed seen;
    cv::Mat frame;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    auto take = [&] {
        if (!buffer.get_nowait(frame))
            return false;
        const std::uint64_t seq = checkedNumber(frame);
        ++seen.frames;
        if (seq == 0)
            ++seen.torn;
        else if (seq <= seen.last)
            ++seen.outOfOrder;
        else {
            seen.gaps += seq - seen.last - 1;
            seen.last = seq;
        }
        return true;
    };
    while (!buffer.is_shutdown() && std::chrono::steady_clock::now() < giveUp)
        if (!take())
            std::this_thread::yield();
    while (take()) {
    }
    return seen;
}

std::uint64_t producedCount(ipctest::Child &producer)
{
    const std::string line = producer.readLine(30000);
    return line.starts_with("produced ") ? std::stoull(line.substr(9)) : 0;
}

class SharedFrameBufferStress : public ipctest::ShmTest {};

TEST_F(SharedFrameBufferStress, OverwritingReaderNeverReturnsATornFrame)
{
    SharedFrameBuffer buffer(3, FrameShape{240, 320, 3}, true);
    ipctest::Child producer("stress_producer", {buffer.get_info().to_text(), "2.5", "0"});
    const Consumed seen = consumeUntilShutdown(buffer);
    const std::uint64_t produced = producedCount(producer);
    EXPECT_EQ(producer.finish(), 0);

    std::cout << "produced " << produced << ", received " << seen.frames << ", dropped while copying "
              << buffer.torn_copies() << ", discarded unread " << seen.gaps << std::endl;
    EXPECT_EQ(seen.torn, 0u);
    EXPECT_EQ(seen.outOfOrder, 0u);
    EXPECT_GT(seen.frames, 0u);
    EXPECT_EQ(seen.last, produced); // the newest frame is never lost
}

// A reader that stops halfway through its copy: the producer rewrites the slot meanwhile, so the
// copy is torn for certain. The ring must notice every such copy and never hand one out. The reader
// runs the buffer's own protocol over the buffer's blocks, with the pause inside its copy step.
TEST_F(SharedFrameBufferStress, ACopyOverwrittenHalfwayIsNeverReturned)
{
    SharedFrameBuffer buffer(3, FrameShape{240, 320, 3}, true);
    const auto info = buffer.get_info();
    // Paced so that a quick copy (tens of microseconds) usually completes on any machine, while a
    // copy paused for 2 ms always sees its slot rewritten.
    ipctest::Child producer("stress_producer", {info.to_text(), "15", "0", "200"});
    auto frames = tolvane::ShmBlock::open(info.shm_name);
    auto meta = tolvane::ShmBlock::open(info.meta_name);
    auto *counters = reinterpret_cast<std::int64_t *>(meta.data());
    tolvane::FrameRing ring(&counters[0], &counters[1], frames.data(), info.buffer_size, buffer.frame_bytes(), true);

    cv::Mat copy(240, 320, CV_8UC3);
    const std::size_t half = buffer.frame_bytes() / 2;
    std::uint64_t calls = 0, tornSeen = 0, returned = 0, tornReturned = 0;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((tornSeen < 10 || returned < 10) && std::chrono::steady_clock::now() < giveUp) {
        const bool slow = ++calls % 2 == 0;
        bool lastCopyTorn = false;
        bool paused = false; // only the first attempt of a slow call pauses; the ring's retries are quick
        const bool got = ring.get([&](const std::uint8_t *slot, std::int64_t) {
            std::memcpy(copy.data, slot, half);
            if (slow && !paused) { // the producer puts frames meanwhile and reuses this slot
                paused = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            std::memcpy(copy.data + half, slot + half, buffer.frame_bytes() - half);
            lastCopyTorn = checkedNumber(copy) == 0;
            if (lastCopyTorn)
                ++tornSeen;
        });
        if (got) {
            ++returned;
            tornReturned += lastCopyTorn ? 1 : 0;
        }
    }
    buffer.shutdown(); // stops the producer
    EXPECT_GT(producedCount(producer), 0u);
    EXPECT_EQ(producer.finish(), 0);

    std::cout << "copies torn under the reader " << tornSeen << ", dropped by the ring " << ring.tornCopies()
              << ", frames returned " << returned << std::endl;
    EXPECT_GE(tornSeen, 10u);          // the race really happened
    EXPECT_GE(ring.tornCopies(), 10);  // and the ring dropped those copies
    EXPECT_GE(returned, 10u);
    EXPECT_EQ(tornReturned, 0u);
}

TEST_F(SharedFrameBufferStress, DropNewDeliversEveryFrameInOrder)
{
    SharedFrameBuffer buffer(5, FrameShape{64, 64, 3}, false);
    const std::uint64_t frames = 4000;
    ipctest::Child producer("stress_producer", {buffer.get_info().to_text(), "20", std::to_string(frames)});
    const Consumed seen = consumeUntilShutdown(buffer);
    EXPECT_EQ(producedCount(producer), frames);
    EXPECT_EQ(producer.finish(), 0);

    EXPECT_EQ(seen.frames, frames);
    EXPECT_EQ(seen.torn, 0u);
    EXPECT_EQ(seen.gaps, 0u);
    EXPECT_EQ(seen.last, frames);
    EXPECT_EQ(buffer.torn_copies(), 0);
}

} // namespace
