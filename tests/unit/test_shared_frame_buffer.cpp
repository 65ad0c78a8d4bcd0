/*
 * Tests SharedFrameBuffer, a ring of fixed-shape 8-bit frames kept in two shared memory blocks:
 * the frame slots and a meta block of 64-bit counters. It is tested in drop-new mode and
 * overwriting mode. Each test frame has every byte set to its number, so reading one byte
 * identifies it. The tests cover capacity and ordering, claim_slot followed by publish_slot,
 * read_newest with torn-copy retries, blocking get with timeouts and shutdown, clamping of damaged
 * counters, input checks, owner-only cleanup, and descriptor text. A child process attaches
 * through the ipctest harness by descriptor or by names.
 */
#include "test_ipc_harness.h"

#include "pipeline/ShmBlock.h"
#include "pipeline/SharedFrameBuffer.h"

#include <opencv2/core.hpp>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <stdexcept>

using tolvane::BufferDescriptor;
using tolvane::FrameShape;
using tolvane::SharedFrameBuffer;

namespace {

const FrameShape kShape{4, 6, 3};

// A frame whose every byte tells which frame it is.
cv::Mat frameNumbered(int n)
{
    // cv::Scalar::all(n) fills all three channels, so n must stay within 0 to 255.
    return cv::Mat(kShape.height, kShape.width, CV_8UC3, cv::Scalar::all(n));
}

int numberOf(const cv::Mat &frame)
{
    // Every byte holds the same number, so any pixel and channel would do.
    return frame.at<cv::Vec3b>(kShape.height - 1, kShape.width - 1)[2];
}

// Reads everything that waits: frame numbers in order.
std::vector<int> drain(SharedFrameBuffer &buffer)
{
    std::vector<int> numbers;
    // get_nowait gives an empty optional once nothing waits, and that ends the loop.
    while (auto frame = buffer.get_nowait())
        numbers.push_back(numberOf(*frame));
    return numbers;
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

class SharedFrameBufferTest : public ipctest::ShmTest {};

struct FillCase {
    const char *name;
    int slotCount;
    bool overwrite;
    int frames;
    // The result of put_nowait for frames 1 to frames, in order.
    std::vector<bool> accepted;
    // The frame numbers read back after filling, oldest first.
    std::vector<int> read;
};

TEST_F(SharedFrameBufferTest, FillingPastCapacityFollowsTheMode)
{
    // With 3 slots and 5 frames, drop-new refuses 4 and 5 and keeps 1, 2, 3, while overwriting
    // discards 1 and 2 to keep 3, 4, 5. In both modes qsize ends equal to the slot count.
    const FillCase cases[] = {
        {"drop-new refuses the 4th and 5th", 3, false, 5, {true, true, true, false, false}, {1, 2, 3}},
        {"overwriting keeps the newest", 3, true, 5, {true, true, true, true, true}, {3, 4, 5}},
        {"overwriting single slot", 1, true, 2, {true, true}, {2}},
        {"drop-new single slot", 1, false, 2, {true, false}, {1}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SharedFrameBuffer buffer(c.slotCount, kShape, c.overwrite);
        std::vector<bool> accepted;
        for (int n = 1; n <= c.frames; ++n)
            accepted.push_back(buffer.put_nowait(frameNumbered(n)));
        EXPECT_EQ(accepted, c.accepted);
        EXPECT_EQ(buffer.qsize(), c.slotCount);
        EXPECT_EQ(drain(buffer), c.read);
        EXPECT_FALSE(buffer.get_nowait()); // Empty after the last
        EXPECT_TRUE(buffer.empty());
    }
}

TEST_F(SharedFrameBufferTest, DropNewAcceptsAgainAfterOneRead)
{
    SharedFrameBuffer buffer(3, kShape);
    for (int n = 1; n <= 3; ++n)
        ASSERT_TRUE(buffer.put_nowait(frameNumbered(n)));
    ASSERT_FALSE(buffer.put_nowait(frameNumbered(4)));
    // A refused put leaves both the counters and the stored frames as they were.
    EXPECT_EQ(buffer.qsize(), 3); // the refusal changed nothing
    ASSERT_EQ(numberOf(*buffer.get_nowait()), 1);
    EXPECT_TRUE(buffer.put_nowait(frameNumbered(5)));
    // Reading frame 1 frees one slot. Frame 5 goes in after 2 and 3, so FIFO order holds as the
    // ring wraps.
    EXPECT_EQ(drain(buffer), (std::vector<int>{2, 3, 5}));
}

// A frame computed straight into a claimed slot: invisible until published, refused like a put
// when the drop-new buffer is full.
TEST_F(SharedFrameBufferTest, ClaimedSlotsArePutsFilledInPlace)
{
    for (const bool overwrite : {false, true}) {
        SCOPED_TRACE(overwrite ? "overwriting" : "drop-new");
        SharedFrameBuffer buffer(2, kShape, overwrite);
        for (int n = 1; n <= 3; ++n) {
            // claim_slot gives a view of a slot in shared memory, or an empty Mat when the
            // drop-new ring is full.
            cv::Mat slot = buffer.claim_slot();
            if (!overwrite && n == 3) {
                EXPECT_TRUE(slot.empty()); // full
                break;
            }
            ASSERT_FALSE(slot.empty());
            slot.setTo(cv::Scalar::all(n));
            // qsize runs 0 then 1 before each publish. At the third claim the overwriting ring
            // already holds 2 frames and gives up its oldest to make room, so qsize reads 1, not
            // 2.
            EXPECT_EQ(buffer.qsize(), n == 1 ? 0 : (overwrite && n == 3 ? 1 : n - 1)) << "not yet published";
            buffer.publish_slot();
        }
        EXPECT_EQ(drain(buffer), overwrite ? (std::vector<int>{2, 3}) : (std::vector<int>{1, 2}));
    }
}

// The newest frame read in place: older ones are skipped, and a read over which the producer
// rewrote the slot is done again on a newer frame instead of being reported.
TEST_F(SharedFrameBufferTest, ReadingTheNewestInPlaceSkipsOldFramesAndRetriesTornReads)
{
    SharedFrameBuffer buffer(3, kShape, true);
    // On an empty ring the callback never runs and the result is false.
    EXPECT_FALSE(buffer.read_newest([](const cv::Mat &) { FAIL() << "nothing waits"; }));
    for (int n = 1; n <= 3; ++n)
        buffer.put_nowait(frameNumbered(n));
    int seen = 0;
    // read_newest reads only frame 3 but consumes frames 1 and 2 as well, which leaves the ring
    // empty.
    ASSERT_TRUE(buffer.read_newest([&](const cv::Mat &frame) { seen = numberOf(frame); }));
    EXPECT_EQ(seen, 3);
    EXPECT_TRUE(buffer.empty());

    buffer.put_nowait(frameNumbered(4));
    std::vector<int> reads;
    ASSERT_TRUE(buffer.read_newest([&](const cv::Mat &frame) {
        reads.push_back(numberOf(frame));
        // Four puts into 3 slots reuse frame 4's slot during the callback. The ring counts that
        // copy as torn, reads again on the newest frame, 8, and reports only that read.
        if (reads.size() == 1) // the producer laps the ring while the first read is under way
            for (int n = 5; n <= 8; ++n)
                buffer.put_nowait(frameNumbered(n));
    }));
    EXPECT_EQ(reads, (std::vector<int>{4, 8}));
    EXPECT_EQ(buffer.torn_copies(), 1);
    EXPECT_TRUE(buffer.empty());
}

TEST_F(SharedFrameBufferTest, BlockingGetEndsOnTimeoutOrShutdown)
{
    SharedFrameBuffer buffer(3, kShape);
    auto start = std::chrono::steady_clock::now();
    // A blocking get on an empty ring returns empty once the timeout has passed.
    EXPECT_FALSE(buffer.get(true, 0.01));
    EXPECT_GE(secondsSince(start), 0.01); // it did wait for the time given
    // A non-blocking get ignores the timeout and returns at once.
    EXPECT_FALSE(buffer.get(false, 10.0));
    EXPECT_FALSE(buffer.get(true, std::nan(""))); // a time limit that is no number waits not at all

    ASSERT_TRUE(buffer.put_nowait(frameNumbered(1)));
    ASSERT_TRUE(buffer.put_nowait(frameNumbered(2)));
    // get hands out the oldest frame first.
    EXPECT_EQ(numberOf(*buffer.get(true, 1.0)), 1);
    buffer.shutdown();
    EXPECT_TRUE(buffer.is_shutdown());
    start = std::chrono::steady_clock::now();
    // After shutdown a blocking get returns empty at once, even with an unbounded timeout. The 30
    // s bound only stops the test from hanging.
    EXPECT_FALSE(buffer.get(true, 1e300)); // at once, although a frame waits
    EXPECT_LT(secondsSince(start), 30.0);
    EXPECT_EQ(drain(buffer), std::vector<int>{2}); // get_nowait ignores the flag
}

TEST_F(SharedFrameBufferTest, SizeIsNeverNegativeNorAboveTheSlots)
{
    SharedFrameBuffer buffer(3, kShape);
    EXPECT_EQ(buffer.qsize(), 0);
    EXPECT_TRUE(buffer.empty());
    // Counters as another process might leave them mid-update or damaged.
    auto meta = tolvane::ShmBlock::open(buffer.get_names().meta_name);
    auto *counters = reinterpret_cast<std::int64_t *>(meta.data());
    struct {
        std::int64_t write, read, size;
    } const cases[] = {{5, 7, 0}, {7, 7, 0}, {9, 7, 2}, {20, 7, 3}};
    for (const auto &c : cases) {
        counters[0] = c.write;
        counters[1] = c.read;
        EXPECT_EQ(buffer.qsize(), c.size) << c.write << " written, " << c.read << " read";
        EXPECT_EQ(buffer.empty(), c.size == 0);
    }
    // reset zeroes all three counters in the meta block.
    buffer.reset();
    EXPECT_EQ(counters[0], 0);
    EXPECT_EQ(counters[1], 0);
    EXPECT_EQ(counters[2], 0);
}

TEST_F(SharedFrameBufferTest, OddFramesAreRefusedWithAClearError)
{
    SharedFrameBuffer buffer(2, kShape);
    // Height, channel count and depth must each match the shape. A byte span one byte short fails
    // the same way, and none of these stores anything.
    EXPECT_THROW(buffer.put_nowait(cv::Mat(kShape.height + 1, kShape.width, CV_8UC3)), std::invalid_argument);
    EXPECT_THROW(buffer.put_nowait(cv::Mat(kShape.height, kShape.width, CV_8UC1)), std::invalid_argument);
    EXPECT_THROW(buffer.put_nowait(cv::Mat(kShape.height, kShape.width, CV_16UC3)), std::invalid_argument);
    std::vector<std::uint8_t> bytes(buffer.frame_bytes() - 1);
    EXPECT_THROW(buffer.put_nowait(std::span<const std::uint8_t>(bytes)), std::invalid_argument);
    EXPECT_TRUE(buffer.empty());
    // Zero slots, a zero dimension, or a dtype such as "float32" are refused at construction.
    EXPECT_THROW(SharedFrameBuffer(0, kShape), std::invalid_argument);
    EXPECT_THROW(SharedFrameBuffer(3, FrameShape{0, 6, 3}), std::invalid_argument);
    EXPECT_THROW(SharedFrameBuffer(3, kShape, false, "float32"), std::invalid_argument);
}

TEST_F(SharedFrameBufferTest, FramesWithRowGapsAndByteViewsArriveIntact)
{
    SharedFrameBuffer buffer(2, kShape);
    cv::Mat wide(kShape.height, kShape.width + 4, CV_8UC3);
    cv::randu(wide, 0, 256);
    // The rows of this view are more than width×3 bytes apart, so the buffer must copy it row by
    // row rather than as one block.
    const cv::Mat view = wide(cv::Rect(2, 0, kShape.width, kShape.height)); // rows with gaps
    ASSERT_TRUE(buffer.put_nowait(view));
    const auto frame = buffer.get_nowait();
    ASSERT_TRUE(frame);
    EXPECT_EQ(cv::norm(*frame, view, cv::NORM_INF), 0);

    std::vector<std::uint8_t> bytes(buffer.frame_bytes());
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7);
    ASSERT_TRUE(buffer.put_nowait(std::span<const std::uint8_t>(bytes)));
    cv::Mat out(kShape.height, kShape.width, CV_8UC3);
    const auto *reused = out.data;
    // This overload copies into an already sized caller Mat instead of allocating a new one.
    ASSERT_TRUE(buffer.get(out, true, 1.0));
    EXPECT_EQ(out.data, reused); // copied into the caller's image, no new one
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), out.data));
}

TEST_F(SharedFrameBufferTest, CleanupRemovesTheBlocksOnceAndOnlyForTheOwner)
{
    SharedFrameBuffer buffer(3, kShape, true);
    const auto info = buffer.get_info();
    {
        // from_info attaches to the existing blocks. Cleanup on an attached side does nothing,
        // even when called twice.
        auto attached = SharedFrameBuffer::from_info(info);
        attached->cleanup();
        attached->cleanup();
    }
    // The two blocks are the frame slots and the meta counters.
    ASSERT_EQ(ipctest::blocksOfThisProcess().size(), 2u); // an attached side never removes
    ASSERT_TRUE(buffer.put_nowait(frameNumbered(1)));

    // Owner cleanup removes both blocks. After that, put, get and qsize give false, empty and 0,
    // and attaching with the old descriptor throws.
    buffer.cleanup();
    EXPECT_TRUE(ipctest::blocksOfThisProcess().empty());
    buffer.cleanup(); // harmless
    EXPECT_FALSE(buffer.put_nowait(frameNumbered(2)));
    EXPECT_FALSE(buffer.get(true, 0.01));
    EXPECT_EQ(buffer.qsize(), 0);
    EXPECT_THROW(SharedFrameBuffer::from_info(info), std::runtime_error);
}

// The shutdown prints a failed removal instead of "cleaned up": the failure must be reported.
TEST_F(SharedFrameBufferTest, CleanupReportsANameThatCouldNotBeRemoved)
{
    SharedFrameBuffer buffer(3, kShape, true);
    const auto info = buffer.get_info();
    // The frame block is removed behind the owner, so its own removal fails. The meta block is
    // still removed, and the error names the missing block.
    ASSERT_TRUE(tolvane::ShmBlock::remove(info.shm_name)); // gone from under its owner
    std::string error;
    EXPECT_FALSE(buffer.cleanup(&error));
    EXPECT_NE(error.find(info.shm_name), std::string::npos) << error;
    EXPECT_TRUE(ipctest::blocksOfThisProcess().empty());
    error.clear();
    // The second cleanup has nothing left to remove, so it succeeds with no error text.
    EXPECT_TRUE(buffer.cleanup(&error)); // nothing left to free
    EXPECT_TRUE(error.empty());
}

TEST_F(SharedFrameBufferTest, DescriptorTravelsAsTextAndBadOnesAreRejected)
{
    SharedFrameBuffer buffer(5, FrameShape{720, 1280, 3}, true);
    const auto info = buffer.get_info();
    const auto back = BufferDescriptor::from_text(info.to_text());
    EXPECT_EQ(back.to_json(), info.to_json());
    EXPECT_EQ(back.overwrite, true);
    // get_names leaves out the overwrite flag, so attaching from it gives a drop-new view;
    // get_info carries the flag.
    EXPECT_FALSE(buffer.get_names().to_json().contains("overwrite"));
    EXPECT_EQ(SharedFrameBuffer::from_info(buffer.get_names())->overwrite(), false);
    // frame_shape goes into the JSON as a list of height, width and channels.
    EXPECT_EQ(info.to_json()["frame_shape"], nlohmann::json::parse("[720, 1280, 3]"));

    // Each bad descriptor is paired with a word its error message must contain: missing shm_name,
    // a two-element shape, zero slots, a float dtype, a non-boolean overwrite, and broken JSON.
    const std::pair<const char *, const char *> bad[] = {
        {"{\"meta_name\": \"m\", \"buffer_size\": 3, \"frame_shape\": [2, 2, 3]}", "shm_name"},
        {"{\"shm_name\": \"s\", \"meta_name\": \"m\", \"buffer_size\": 3, \"frame_shape\": [2, 2]}", "frame_shape"},
        {"{\"shm_name\": \"s\", \"meta_name\": \"m\", \"buffer_size\": 0, \"frame_shape\": [2, 2, 3]}", "buffer_size"},
        {"{\"shm_name\": \"s\", \"meta_name\": \"m\", \"buffer_size\": 3, \"frame_shape\": [2, 2, 3], \"dtype\": "
         "\"float32\"}",
         "float32"},
        {"{\"shm_name\": \"s\", \"meta_name\": \"m\", \"buffer_size\": 3, \"frame_shape\": [2, 2, 3], "
         "\"overwrite\": 1}",
         "overwrite"},
        {"[1, 2", "JSON"},
    };
    for (const auto &[text, mentions] : bad) {
        try {
            BufferDescriptor::from_text(text);
            ADD_FAILURE() << "accepted " << text;
        } catch (const std::invalid_argument &e) {
            EXPECT_NE(std::string(e.what()).find(mentions), std::string::npos) << e.what();
        }
    }

    // A descriptor that claims 6 slots on a 5-slot block fails to attach with runtime_error.
    auto larger = buffer.get_names(); // more slots than the block holds
    larger.buffer_size = 6;
    EXPECT_THROW(SharedFrameBuffer::from_info(larger), std::runtime_error);
}

// Attaches to the buffer named on the command line, reports what it finds, reads if asked.
IPC_CHILD_ROLE(attach_and_report)
{
    // args: "info" or "names" for how to attach, the descriptor text, then "read" to drain or
    // anything else to only look. from_names receives no overwrite flag.
    const auto info = BufferDescriptor::from_text(args.at(1));
    auto buffer = args.at(0) == "info"
                      ? SharedFrameBuffer::from_info(info)
                      : SharedFrameBuffer::from_names(info.shm_name, info.meta_name, info.buffer_size, info.frame_shape);
    // The overwrite bool prints as 1 or 0 under default stream formatting.
    std::cout << "qsize " << buffer->qsize() << " overwrite " << buffer->overwrite() << std::endl;
    if (args.at(2) == "read") {
        std::string numbers;
        while (auto frame = buffer->get_nowait())
            numbers += std::to_string(numberOf(*frame)) + " ";
        std::cout << "frames " << numbers << std::endl;
    }
    return 0;
}

TEST_F(SharedFrameBufferTest, AChildThatAttachesSeesTheFramesAlreadyStored)
{
    for (const std::string how : {"info", "names"}) {
        SCOPED_TRACE(how);
        SharedFrameBuffer buffer(3, kShape, true);
        ASSERT_TRUE(buffer.put_nowait(frameNumbered(7)));
        ASSERT_TRUE(buffer.put_nowait(frameNumbered(8)));
        // Only the info path carries the overwrite flag to the child.
        const std::string overwrite = how == "info" ? "1" : "0";

        ipctest::Child looker("attach_and_report", {how, buffer.get_info().to_text(), "look"});
        EXPECT_EQ(looker.readLine(), "qsize 2 overwrite " + overwrite);
        EXPECT_EQ(looker.finish(), 0);
        // A child that only looks leaves the shared counters as they were.
        EXPECT_EQ(buffer.qsize(), 2); // attaching changed nothing

        ipctest::Child reader("attach_and_report", {how, buffer.get_info().to_text(), "read"});
        EXPECT_EQ(reader.readLine(), "qsize 2 overwrite " + overwrite);
        // The reader child drains through the shared counters, so the parent's buffer then shows
        // empty.
        EXPECT_EQ(reader.readLine(), "frames 7 8");
        EXPECT_EQ(reader.finish(), 0);
        EXPECT_TRUE(buffer.empty());
        // The children exit without removing the blocks; only the owner removes them.
        EXPECT_EQ(ipctest::blocksOfThisProcess().size(), 2u); // the children left the blocks in place
    }
}

} // namespace
