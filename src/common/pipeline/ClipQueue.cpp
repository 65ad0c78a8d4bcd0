/*
 * Implements the clip queue over two shared-memory blocks. One holds slots_ frame slots back to
 * back; the other holds three 64-bit counters followed by one kind byte per slot. A FrameRing
 * bound to the first two counters and the frame block keeps the positions. The put and get
 * callbacks copy the frame and mark in the kind byte whether the slot holds a frame or the end
 * marker. The owner creates the blocks; an attaching process opens them by name and checks their
 * sizes. Operations check that meta_ is still mapped, so after cleanup they give false, Empty or
 * 0.
 */
#include "ClipQueue.h"

#include "FrameCopy.h"
#include "IpcDeadline.h"
#include "ShmNames.h"

#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace tolvane {
namespace {

// The value of a slot's kind byte: kFrame for a frame, kEnd for the end marker.
enum : std::uint8_t { kFrame = 0, kEnd = 1 };

} // namespace

// slots_ is max_frames + 1: the default 120 frames gives 121 slots, the extra one for the end
// marker.
ClipQueue::ClipQueue(FrameShape frame_shape, int max_frames) : slots_(max_frames + 1), shape_(frame_shape), owner_(true)
{
    if (max_frames < 1)
        throw std::invalid_argument("a clip queue needs room for at least one frame");
    // The descriptor is used only to validate the slot count and shape before any memory is made.
    BufferDescriptor check;
    check.buffer_size = slots_;
    check.frame_shape = frame_shape;
    check.validate();
    const std::string stem = newBlockStem();
    frames_ = ShmBlock::create(stem + "-clipframes", shape_.bytes() * static_cast<std::size_t>(slots_));
    // If the meta block cannot be made, the frame block just made is unmapped and its name removed
    // before rethrowing, so a failed constructor leaves no named block behind.
    try {
        meta_ = ShmBlock::create(stem + "-clipmeta", metaBytes());
    } catch (...) {
        frames_.unmap();
        ShmBlock::remove(stem + "-clipframes");
        throw;
    }
    bindRing();
}

ClipQueue::ClipQueue(Attach, const BufferDescriptor &info)
    : slots_(info.buffer_size), shape_(info.frame_shape), owner_(false)
{
    info.validate();
    // With fewer than 2 slots, max_frames would be below 1.
    if (slots_ < 2)
        throw std::invalid_argument("a clip queue descriptor needs at least 2 slots");
    frames_ = ShmBlock::open(info.shm_name);
    meta_ = ShmBlock::open(info.meta_name);
    // Sizes are checked before bindRing so the ring never reaches past a smaller block; a block at
    // least as large as required passes.
    if (frames_.size() < shape_.bytes() * static_cast<std::size_t>(slots_) || meta_.size() < metaBytes())
        throw std::runtime_error("clip queue \"" + info.shm_name + "\" is smaller than its descriptor says");
    bindRing();
}

ClipQueue::~ClipQueue()
{
    cleanup();
}

std::unique_ptr<ClipQueue> ClipQueue::from_info(const BufferDescriptor &info)
{
    return std::unique_ptr<ClipQueue>(new ClipQueue(Attach{}, info));
}

BufferDescriptor ClipQueue::get_info() const
{
    BufferDescriptor info;
    info.shm_name = frames_.name();
    info.meta_name = meta_.name();
    info.buffer_size = slots_;
    info.frame_shape = shape_;
    info.overwrite = false;
    return info;
}

void ClipQueue::bindRing()
{
    // The ring's positions live in the shared meta block, so both processes see the same ones.
    ring_ = FrameRing(&counters()[0], &counters()[1], frames_.data(), slots_, shape_.bytes(), false);
}

bool ClipQueue::put_nowait(const cv::Mat &frame)
{
    // The shape is checked before the mapped test, so a wrong frame throws even after cleanup.
    frame_copy::requireShape(frame, shape_);
    if (!meta_.mapped())
        return false;
    // The capacity passed is max_frames, one below slots_. With 120 frames waiting a frame is
    // refused, which keeps the last slot for put_end, whose capacity is slots_.
    return ring_.put(
        [&](std::uint8_t *slot, std::int64_t index) {
            frame_copy::toSlot(frame, slot);
            // The index modulo slots_ picks the entry's kind byte; for example, index 125 with 121
            // slots is byte 4.
            kinds()[index % slots_] = kFrame;
        },
        max_frames());
}

bool ClipQueue::put_end()
{
    if (!meta_.mapped())
        return false;
    return ring_.put([&](std::uint8_t *, std::int64_t index) { kinds()[index % slots_] = kEnd; }, slots_);
}

ClipQueue::Item ClipQueue::get_nowait(cv::Mat &out)
{
    if (!meta_.mapped())
        return Item::Empty;
    Item item = Item::Empty;
    const bool got = ring_.get([&](const std::uint8_t *slot, std::int64_t index) {
        // The kind byte decides the result; for the end marker nothing is copied into out.
        item = kinds()[index % slots_] == kEnd ? Item::End : Item::Frame;
        if (item == Item::Frame) {
            frame_copy::prepare(out, shape_);
            std::memcpy(out.data, slot, shape_.bytes());
        }
    });
    return got ? item : Item::Empty;
}

ClipQueue::Item ClipQueue::get(cv::Mat &out, double timeout)
{
    const auto deadline = steadyDeadline(timeout);
    for (;;) {
        const Item item = get_nowait(out);
        // Returns at once on an entry, with Empty when the deadline has passed, or when cleanup
        // has unmapped meta_.
        if (item != Item::Empty || std::chrono::steady_clock::now() >= deadline || !meta_.mapped())
            return item;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

long long ClipQueue::drain()
{
    long long dropped = 0;
    // Each get with an empty callback takes one entry, so end markers are counted along with
    // frames.
    while (meta_.mapped() && ring_.get([](const std::uint8_t *, std::int64_t) {}))
        ++dropped;
    return dropped;
}

void ClipQueue::prefault_slots()
{
    if (meta_.mapped())
        frames_.warmPages(ring_.nextSlotOffset());
}

bool ClipQueue::slots_prefaulted() const
{
    return frames_.pagesWarm();
}

long long ClipQueue::qsize() const
{
    return meta_.mapped() ? ring_.size() : 0;
}

void ClipQueue::cleanup() noexcept
{
    ring_ = FrameRing();
    // The ring is reset before the blocks go, so it keeps no pointers into unmapped memory.
    releaseBlockPair(frames_, meta_, owner_);
}

} // namespace tolvane
