#pragma once
#include "BufferDescriptor.h"
#include "FrameRing.h"
#include "ShmBlock.h"

#include <opencv2/core/mat.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tolvane {

// A fixed ring of frame slots in one named shared-memory block, with its three counters (write
// index, read index, shutdown flag; signed 64-bit, machine order) in a second 24-byte block. It
// passes whole frames between the pipeline's processes with one copy in and one copy out.
//
// The process that constructs a buffer owns both blocks and alone removes them (cleanup, or its
// destructor); a child attaches by the descriptor and only maps them. One producer, one consumer.
// Full and Empty are ordinary outcomes: put_nowait returns false, the gets return nothing.
class SharedFrameBuffer {
public:
    // Makes both blocks under fresh names, counters at 0. Throws std::invalid_argument for a shape
    // or slot count that cannot make a buffer, std::runtime_error when shared memory has no room.
    SharedFrameBuffer(int buffer_size, FrameShape frame_shape, bool overwrite = false,
                      std::string_view dtype = BufferDescriptor::kDtypeUint8);
    ~SharedFrameBuffer();
    SharedFrameBuffer(const SharedFrameBuffer &) = delete;
    SharedFrameBuffer &operator=(const SharedFrameBuffer &) = delete;

    // Attach to a parent's buffer. Reads and changes nothing in the blocks. Throw
    // std::runtime_error when a block is missing or smaller than the descriptor says.
    static std::unique_ptr<SharedFrameBuffer> from_info(const BufferDescriptor &info);
    static std::unique_ptr<SharedFrameBuffer> from_names(const std::string &shm_name, const std::string &meta_name,
                                                         int buffer_size, FrameShape frame_shape,
                                                         std::string_view dtype = BufferDescriptor::kDtypeUint8);

    // Stores a copy of the frame; false when refused (Full, drop-new mode only). The frame must be
    // height x width of the buffer's shape with its channel count of unsigned bytes, else
    // std::invalid_argument. The byte form takes exactly frame_bytes() bytes.
    bool put_nowait(const cv::Mat &frame);
    bool put_nowait(std::span<const std::uint8_t> frame);

    // For a producer that computes its frame straight into the buffer instead of copying it in:
    // claim_slot gives the next slot as an image to fill in place (empty when refused: Full in
    // drop-new mode, or after cleanup), and publish_slot makes the filled slot the newest frame.
    // No other put may come between the two.
    cv::Mat claim_slot();
    void publish_slot();

    // The oldest waiting frame as a new image, or nothing (Empty). Ignores the shutdown flag.
    std::optional<cv::Mat> get_nowait();
    // The same into `out`, reusing its memory when it already has the shape; false on Empty, and
    // then `out` may hold anything.
    bool get_nowait(cv::Mat &out);

    // block false: get_nowait. block true: polls every 1 ms until a frame comes (returned), the
    // timeout in seconds has passed or the shutdown flag is set (both Empty; shutdown at once, even
    // with frames waiting). There is no unlimited wait.
    std::optional<cv::Mat> get(bool block, double timeout);
    bool get(cv::Mat &out, bool block, double timeout);

    // For a consumer that shows only the newest picture: discards older waiting frames and lets `use`
    // read the newest in place, without a copy. When the producer rewrote that slot meanwhile, what
    // `use` made must be dropped, and it runs again on a newer frame; it returns with true only after
    // a whole read. False on Empty.
    bool read_newest(const std::function<void(const cv::Mat &frame)> &use);

    // Lets `use` read the newest frame in place without taking it (FrameRing::peekNewest): for a reader
    // that samples the picture beside the one consumer, which still gets every frame. `use` must be
    // quick (the producer may not lap the ring meanwhile) and must drop what it made when run again.
    // False when no frame was ever stored.
    bool peek_newest(const std::function<void(const cv::Mat &frame)> &use);

    // Has this process's view of every slot read once in the background, beginning with the slot
    // the producer fills next: the first pass through a new mapping would otherwise take a page fault
    // on every page, some milliseconds per frame. For the producer and for a consumer alike.
    void prefault_slots();
    bool slots_prefaulted() const;

    long long qsize() const;
    bool empty() const;

    void shutdown();
    bool is_shutdown() const;
    // Sets all three counters to 0. Only while no other process uses the buffer.
    void reset();
    // Unmaps both blocks; the owner also removes their names. Never throws; a second call does
    // nothing, and afterwards puts are refused and gets find nothing. False, with the reason in
    // `error`, when a name could not be removed.
    bool cleanup(std::string *error = nullptr) noexcept;

    BufferDescriptor get_names() const;
    BufferDescriptor get_info() const;

    int buffer_size() const { return bufferSize_; }
    const FrameShape &frame_shape() const { return shape_; }
    bool overwrite() const { return overwrite_; }
    std::size_t frame_bytes() const { return shape_.bytes(); }
    bool is_owner() const { return owner_; }
    // Copies this process dropped because the producer overwrote their frame while it was copied.
    long long torn_copies() const { return ring_.tornCopies(); }

    static constexpr std::size_t kMetaBytes = 3 * sizeof(std::int64_t);

private:
    struct Attach {};
    SharedFrameBuffer(Attach, const BufferDescriptor &info);
    void bindRing();
    std::int64_t *counters() const { return reinterpret_cast<std::int64_t *>(meta_.data()); }

    int bufferSize_;
    FrameShape shape_;
    bool overwrite_;
    bool owner_;
    ShmBlock frames_;
    ShmBlock meta_;
    FrameRing ring_;
};

} // namespace tolvane
