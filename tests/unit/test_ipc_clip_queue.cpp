/*
 * Checks ClipQueue as both producer and consumer see it, within one process and from a child
 * process started through the IPC harness. Each frame carries its number as a uniform pixel value,
 * which numberOf reads back. readAll empties the queue without waiting, with -1 standing for the
 * end marker, so a whole clip can be compared as one list. ShmTest fails a test that leaves a
 * shared-memory block behind.
 */
#include "test_ipc_harness.h"

#include "pipeline/ClipQueue.h"

#include <iostream>

using tolvane::BufferDescriptor;
using tolvane::ClipQueue;
using tolvane::FrameShape;
using Item = tolvane::ClipQueue::Item;

namespace {

// Tiny 6x8 frames with three channels keep the rings small.
const FrameShape kShape{6, 8, 3};

cv::Mat frameNumbered(int n)
{
    // The number is taken modulo 256 to fit an 8-bit channel; every number used here is below
    // that.
    return cv::Mat(kShape.height, kShape.width, CV_8UC3, cv::Scalar::all(n % 256));
}

int numberOf(const cv::Mat &frame)
{
    return frame.at<cv::Vec3b>(kShape.height - 1, kShape.width - 1)[0];
}

// Everything waiting, as frame numbers and -1 for the end marker.
std::vector<int> readAll(ClipQueue &queue)
{
    std::vector<int> entries;
    cv::Mat frame;
    // Reading stops at the first Empty. An End marker does not stop it, so anything queued after
    // the marker is read as well.
    for (Item item; (item = queue.get_nowait(frame)) != Item::Empty;)
        entries.push_back(item == Item::End ? -1 : numberOf(frame));
    return entries;
}

std::vector<int> numbers(int first, int last)
{
    std::vector<int> all;
    for (int n = first; n <= last; ++n)
        all.push_back(n);
    return all;
}

class ClipQueueTest : public ipctest::ShmTest {};

TEST_F(ClipQueueTest, AFullClipStillGetsItsEndMarker)
{
    ClipQueue queue(kShape);
    for (int n = 1; n <= ClipQueue::kMaxFrames; ++n)
        ASSERT_TRUE(queue.put_nowait(frameNumbered(n))) << n;
    EXPECT_FALSE(queue.put_nowait(frameNumbered(121))); // a dropped clip frame
    EXPECT_TRUE(queue.put_end());
    EXPECT_FALSE(queue.put_end()); // now completely full
    // 121 entries: 120 frames plus the end marker, which still fits when the frames have filled
    // the room.
    EXPECT_EQ(queue.qsize(), 121);

    auto expected = numbers(1, 120);
    expected.push_back(-1);
    EXPECT_EQ(readAll(queue), expected);
    EXPECT_TRUE(queue.empty());
}

TEST_F(ClipQueueTest, LeftoversOfAnEarlierClipAreDrained)
{
    // Room for four frames, small enough that the refill after the drain crosses the end of the
    // ring.
    ClipQueue queue(kShape, 4);
    ASSERT_TRUE(queue.put_nowait(frameNumbered(1)));
    ASSERT_TRUE(queue.put_end());
    ASSERT_TRUE(queue.put_nowait(frameNumbered(2)));
    // drain discards and counts every entry, end markers included: the frame, the marker, and the
    // frame after it.
    EXPECT_EQ(queue.drain(), 3);
    EXPECT_TRUE(queue.empty());
    for (int n = 10; n <= 13; ++n) // the whole room is free again, across the ring's end
        ASSERT_TRUE(queue.put_nowait(frameNumbered(n)));
    ASSERT_TRUE(queue.put_end());
    EXPECT_EQ(readAll(queue), (std::vector<int>{10, 11, 12, 13, -1}));
    // A frame whose shape differs from the queue's is refused with an exception.
    EXPECT_THROW(queue.put_nowait(cv::Mat(3, 3, CV_8UC3)), std::invalid_argument);
}

// args: descriptor, frames to send; then the end marker.
IPC_CHILD_ROLE(clip_producer)
{
    // The child attaches with the descriptor text from its command line. It returns 1 when any put
    // is refused, so the parent sees a non-zero exit code.
    auto queue = ClipQueue::from_info(BufferDescriptor::from_text(args.at(0)));
    const int frames = std::stoi(args.at(1));
    for (int n = 1; n <= frames; ++n)
        if (!queue->put_nowait(frameNumbered(n)))
            return 1;
    return queue->put_end() ? 0 : 1;
}

TEST_F(ClipQueueTest, AClipFromTheCaptureProcessArrivesWhole)
{
    ClipQueue queue(kShape);
    // The descriptor goes through text, as it would in a command line, before being passed on.
    const auto info = BufferDescriptor::from_text(queue.get_info().to_text());
    ipctest::Child producer("clip_producer", {info.to_text(), "75"});
    // The child ends before anything is read, so all 75 frames and the marker must fit in the
    // queue at once.
    ASSERT_EQ(producer.finish(), 0);

    // Read the way the clip encoder does: up to 1 s per entry, until the end marker.
    std::vector<int> received;
    cv::Mat frame;
    Item item;
    while ((item = queue.get(frame, 1.0)) == Item::Frame)
        received.push_back(numberOf(frame));
    EXPECT_EQ(item, Item::End);
    EXPECT_EQ(received, numbers(1, 75));
    // After the end marker, the queue has nothing more to give.
    EXPECT_EQ(queue.get(frame, 0.01), Item::Empty);
}

} // namespace
