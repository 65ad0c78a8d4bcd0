/*
 * Builds the buffer from two ShmBlocks, one for slots and one for counters, and a FrameRing bound
 * to both. The owning constructor creates both blocks under one fresh stem and zeroes the
 * counters. The attaching constructor opens them by the descriptor's names and checks their sizes.
 * Every put and get first checks that the meta block is still mapped, which stops being true after
 * cleanup, and then goes through the ring. The shutdown flag is the third counter, and the
 * blocking get checks it.
 */
#include "SharedFrameBuffer.h"

#include "FrameCopy.h"
#include "IpcDeadline.h"
#include "ShmNames.h"

#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace tolvane {
namespace {

// Places of the three 64-bit counters in the meta block, 24 bytes in all. Every attached process
// must use the same layout.
enum CounterIndex { kWriteIndex = 0, kReadIndex = 1, kShutdownFlag = 2 };

BufferDescriptor describe(int bufferSize, FrameShape shape, std::string_view dtype, std::optional<bool> overwrite)
{
    BufferDescriptor info;
    info.buffer_size = bufferSize;
    info.frame_shape = shape;
    info.dtype = std::string(dtype);
    info.overwrite = overwrite;
    info.validate();
    return info;
}

} // namespace

SharedFrameBuffer::SharedFrameBuffer(int buffer_size, FrameShape frame_shape, bool overwrite, std::string_view dtype)
    : bufferSize_(buffer_size), shape_(frame_shape), overwrite_(overwrite), owner_(true)
{
    // Validation runs before any block is created, so a bad shape or slot count leaves no name
    // behind.
    describe(buffer_size, frame_shape, dtype, overwrite); // validates
    const std::string stem = newBlockStem();
    frames_ = ShmBlock::create(stem + "-frames", frame_bytes() * static_cast<std::size_t>(bufferSize_));
    try {
        // The frames block already exists under our name here. If the meta block fails, the frames
        // block is unmapped and its name removed before the error goes on.
        meta_ = ShmBlock::create(stem + "-meta", kMetaBytes);
    } catch (...) {
        frames_.unmap();
        ShmBlock::remove(stem + "-frames");
        throw;
    }
    bindRing();
    reset();
}

// A descriptor without overwrite, as from_names and get_names make, attaches in drop-new mode.
SharedFrameBuffer::SharedFrameBuffer(Attach, const BufferDescriptor &info)
    : bufferSize_(info.buffer_size), shape_(info.frame_shape), overwrite_(info.overwrite.value_or(false)),
      owner_(false)
{
    info.validate();
    frames_ = ShmBlock::open(info.shm_name);
    meta_ = ShmBlock::open(info.meta_name);
    const std::size_t needed = frame_bytes() * static_cast<std::size_t>(bufferSize_);
    // Only a block smaller than needed is refused. Example: 3 slots of 921600-byte frames need at
    // least 2764800 bytes in the frames block.
    if (frames_.size() < needed || meta_.size() < kMetaBytes)
        throw std::runtime_error("shared frame buffer \"" + info.shm_name + "\" is smaller than its descriptor says (" +
                                 std::to_string(frames_.size()) + " bytes for " + std::to_string(needed) + ")");
    // No reset here: the counters stay as the owner and producer left them.
    bindRing();
}

SharedFrameBuffer::~SharedFrameBuffer()
{
    cleanup();
}

std::unique_ptr<SharedFrameBuffer> SharedFrameBuffer::from_info(const BufferDescriptor &info)
{
    // The attaching constructor is private, so std::make_unique cannot reach it.
    return std::unique_ptr<SharedFrameBuffer>(new SharedFrameBuffer(Attach{}, info));
}

std::unique_ptr<SharedFrameBuffer> SharedFrameBuffer::from_names(const std::string &shm_name,
                                                                 const std::string &meta_name, int buffer_size,
                                                                 FrameShape frame_shape, std::string_view dtype)
{
    auto info = describe(buffer_size, frame_shape, dtype, std::nullopt);
    info.shm_name = shm_name;
    info.meta_name = meta_name;
    return from_info(info);
}

void SharedFrameBuffer::bindRing()
{
    // The ring keeps pointers into both mappings, so it must be bound again whenever the blocks
    // change.
    ring_ = FrameRing(&counters()[kWriteIndex], &counters()[kReadIndex], frames_.data(), bufferSize_, frame_bytes(),
                      overwrite_);
}

bool SharedFrameBuffer::put_nowait(const cv::Mat &frame)
{
    // The shape is checked before the mapped test, so a wrong frame throws even after cleanup.
    frame_copy::requireShape(frame, shape_);
    if (!meta_.mapped())
        return false;
    return ring_.put([&](std::uint8_t *slot, std::int64_t) { frame_copy::toSlot(frame, slot); }, bufferSize_);
}

bool SharedFrameBuffer::put_nowait(std::span<const std::uint8_t> frame)
{
    if (frame.size() != frame_bytes())
        throw std::invalid_argument("frame of " + std::to_string(frame.size()) + " bytes does not fit a buffer of " +
                                    std::to_string(frame_bytes()) + "-byte frames");
    if (!meta_.mapped())
        return false;
    return ring_.put([&](std::uint8_t *slot, std::int64_t) { std::memcpy(slot, frame.data(), frame.size()); },
                     bufferSize_);
}

cv::Mat SharedFrameBuffer::claim_slot()
{
    if (!meta_.mapped())
        return {};
    std::uint8_t *slot = ring_.claim(bufferSize_);
    if (!slot)
        return {};
    // The image wraps the shared slot itself without owning it: writes through it land in shared
    // memory. It is valid only until publish_slot and while the block stays mapped.
    return cv::Mat(shape_.height, shape_.width, CV_8UC(shape_.channels), slot);
}

void SharedFrameBuffer::publish_slot()
{
    if (meta_.mapped())
        ring_.publish();
}

bool SharedFrameBuffer::read_newest(const std::function<void(const cv::Mat &frame)> &use)
{
    if (!meta_.mapped())
        return false;
    return ring_.getNewest([&](const std::uint8_t *slot, std::int64_t) {
        // The const_cast only satisfies the Mat constructor. The slot still belongs to the ring,
        // so `use` must only read it.
        use(cv::Mat(shape_.height, shape_.width, CV_8UC(shape_.channels), const_cast<std::uint8_t *>(slot)));
    });
}

bool SharedFrameBuffer::peek_newest(const std::function<void(const cv::Mat &frame)> &use)
{
    if (!meta_.mapped())
        return false;
    return ring_.peekNewest([&](const std::uint8_t *slot, std::int64_t) {
        use(cv::Mat(shape_.height, shape_.width, CV_8UC(shape_.channels), const_cast<std::uint8_t *>(slot)));
    });
}

bool SharedFrameBuffer::get_nowait(cv::Mat &out)
{
    if (!meta_.mapped())
        return false;
    return ring_.get([&](const std::uint8_t *slot, std::int64_t) {
        // Preparing inside the callback means `out` is resized only when a frame is really there.
        frame_copy::prepare(out, shape_);
        std::memcpy(out.data, slot, frame_bytes());
    });
}

std::optional<cv::Mat> SharedFrameBuffer::get_nowait()
{
    cv::Mat frame; // allocated only when a frame is there
    if (!get_nowait(frame))
        return std::nullopt;
    return frame;
}

bool SharedFrameBuffer::get(cv::Mat &out, bool block, double timeout)
{
    if (!block)
        return get_nowait(out);
    const auto deadline = steadyDeadline(timeout);
    for (;;) {
        // Shutdown is checked before each attempt, so it ends the wait even while frames are
        // waiting.
        if (is_shutdown())
            return false;
        if (get_nowait(out))
            return true;
        // The deadline is checked only after an attempt, so a deadline that has already passed
        // still gets one try. After cleanup the loop stops instead of sleeping until the deadline.
        if (std::chrono::steady_clock::now() >= deadline || !meta_.mapped())
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

std::optional<cv::Mat> SharedFrameBuffer::get(bool block, double timeout)
{
    cv::Mat frame;
    if (!get(frame, block, timeout))
        return std::nullopt;
    return frame;
}

void SharedFrameBuffer::prefault_slots()
{
    // Warming begins at the slot the ring fills next, so that slot is faulted in first. Only the
    // frames block is warmed.
    if (meta_.mapped())
        frames_.warmPages(ring_.nextSlotOffset());
}

bool SharedFrameBuffer::slots_prefaulted() const
{
    return frames_.pagesWarm();
}

long long SharedFrameBuffer::qsize() const
{
    // After cleanup the size is 0.
    return meta_.mapped() ? ring_.size() : 0;
}

bool SharedFrameBuffer::empty() const
{
    return qsize() == 0;
}

void SharedFrameBuffer::shutdown()
{
    // The release store pairs with the acquire load in is_shutdown. Because the flag sits in the
    // shared block, every attached process sees it.
    if (meta_.mapped())
        FrameRing::Counter(counters()[kShutdownFlag]).store(1, std::memory_order_release);
}

bool SharedFrameBuffer::is_shutdown() const
{
    return meta_.mapped() && FrameRing::Counter(counters()[kShutdownFlag]).load(std::memory_order_acquire) == 1;
}

void SharedFrameBuffer::reset()
{
    if (!meta_.mapped())
        return;
    for (int i : {kWriteIndex, kReadIndex, kShutdownFlag})
        FrameRing::Counter(counters()[i]).store(0, std::memory_order_release);
}

bool SharedFrameBuffer::cleanup(std::string *error) noexcept
{
    // The ring's pointers into both blocks are dropped before the blocks are unmapped.
    ring_ = FrameRing();
    return releaseBlockPair(frames_, meta_, owner_, error);
}

BufferDescriptor SharedFrameBuffer::get_names() const
{
    // The dtype is always reported as the uint8 one, and overwrite is left out; get_info adds it.
    auto info = describe(bufferSize_, shape_, BufferDescriptor::kDtypeUint8, std::nullopt);
    info.shm_name = frames_.name();
    info.meta_name = meta_.name();
    return info;
}

BufferDescriptor SharedFrameBuffer::get_info() const
{
    auto info = get_names();
    info.overwrite = overwrite_;
    return info;
}

} // namespace tolvane
