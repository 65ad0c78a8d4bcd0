// A worker that attaches a ring has its view of every slot read once in the background, so that its
// first pass through the ring takes no page faults (each 1080p slot is some 1,500 pages, and a
// fault costs microseconds, on some virtual machines over ten). Counted with the thread's own
// fault counter, so Linux only.
#include "test_ipc_harness.h"

#include "pipeline/ClipQueue.h"
#include "pipeline/SharedFrameBuffer.h"

#include <opencv2/core.hpp>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>

#ifdef __linux__
#include <sys/resource.h>
#endif

using namespace tolvane;

namespace {

const FrameShape kVga{480, 640, 3}; // 225 pages a frame

class PrefaultTest : public ipctest::ShmTest {};

bool waitUntil(const std::function<bool()> &done, std::chrono::seconds limit = std::chrono::seconds(60))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

#ifdef __linux__
long faultsOfThisThread()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}
#endif

} // namespace

#ifdef __linux__
TEST_F(PrefaultTest, APrefaultedRingIsWrittenWithoutPageFaults)
{
    SharedFrameBuffer buffer(8, kVga, false);
    ClipQueue clip(kVga, 7);
    const cv::Mat frame(kVga.height, kVga.width, CV_8UC3, cv::Scalar::all(3));
    const long pages = 8L * static_cast<long>(kVga.bytes() / 4096);

    for (const bool prefault : {false, true}) {
        SCOPED_TRACE(prefault ? "prefaulted" : "not prefaulted");
        // Each attach is a new mapping with page tables of its own.
        auto producer = SharedFrameBuffer::from_info(buffer.get_info());
        auto clipProducer = ClipQueue::from_info(clip.get_info());
        if (prefault) {
            producer->prefault_slots();
            clipProducer->prefault_slots();
            ASSERT_TRUE(waitUntil([&] { return producer->slots_prefaulted() && clipProducer->slots_prefaulted(); }));
        } else {
            EXPECT_FALSE(producer->slots_prefaulted());
        }
        const long before = faultsOfThisThread();
        for (int i = 0; i < 8; ++i) {
            cv::Mat slot = producer->claim_slot();
            ASSERT_FALSE(slot.empty());
            std::memset(slot.data, i, kVga.bytes());
            producer->publish_slot();
        }
        for (int i = 0; i < 7; ++i) ASSERT_TRUE(clipProducer->put_nowait(frame));
        ASSERT_TRUE(clipProducer->put_end());
        const long faults = faultsOfThisThread() - before;
        if (prefault)
            EXPECT_LT(faults, pages / 10) << "of " << 2 * pages << " pages";
        else
            EXPECT_GT(faults, pages / 2) << "the count must see first touches for the test to mean anything";
        // What the producer wrote is what the owner reads.
        cv::Mat out;
        for (int i = 0; i < 8; ++i) {
            ASSERT_TRUE(buffer.get_nowait(out));
            EXPECT_EQ(out.at<cv::Vec3b>(kVga.height - 1, kVga.width - 1)[2], i);
        }
        for (int i = 0; i < 7; ++i) EXPECT_EQ(clip.get_nowait(out), ClipQueue::Item::Frame);
        EXPECT_EQ(clip.get_nowait(out), ClipQueue::Item::End);
    }
}
#endif

// The warming thread reads the mapping: letting the ring go while it runs must stop it first.
TEST_F(PrefaultTest, ARingLetGoWhileItsSlotsAreReadIsSafe)
{
    SharedFrameBuffer buffer(40, kVga, false);
    for (int round = 0; round < 3; ++round) {
        auto producer = SharedFrameBuffer::from_info(buffer.get_info());
        producer->prefault_slots();
        producer->prefault_slots(); // a second call starts nothing more
        if (round == 0) {
            producer->cleanup();
            EXPECT_FALSE(producer->slots_prefaulted());
            producer->prefault_slots(); // after cleanup: nothing to read
            EXPECT_FALSE(producer->slots_prefaulted());
        }
        // round 1: destroyed while reading; round 2: after it finished
        if (round == 2) {
            EXPECT_TRUE(waitUntil([&] { return producer->slots_prefaulted(); }));
        }
    }
    EXPECT_TRUE(buffer.put_nowait(cv::Mat(kVga.height, kVga.width, CV_8UC3, cv::Scalar::all(1))));
}
