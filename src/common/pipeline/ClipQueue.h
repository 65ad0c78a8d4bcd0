#pragma once
#include "BufferDescriptor.h"
#include "FrameRing.h"
#include "ShmBlock.h"

#include <opencv2/core/mat.hpp>

#include <cstdint>
#include <memory>

namespace tolvane {

// The jump clip's frames on their way from the capture process to the clip encoder: up to
// `max_frames` frames followed by an end marker, in shared memory so that each frame is copied once
// in and once out. One slot more than `max_frames` is kept for the marker, so a clip that filled
// the frames still gets its end. Frames never overwrite: a frame that does not fit is refused.
// The creating process owns the blocks; the other side attaches with from_info.
class ClipQueue {
public:
    static constexpr int kMaxFrames = 120;

    enum class Item { Frame, End, Empty };

    explicit ClipQueue(FrameShape frame_shape, int max_frames = kMaxFrames);
    ~ClipQueue();
    ClipQueue(const ClipQueue &) = delete;
    ClipQueue &operator=(const ClipQueue &) = delete;

    // Throws std::runtime_error when the blocks are missing or smaller than the descriptor says.
    static std::unique_ptr<ClipQueue> from_info(const BufferDescriptor &info);
    BufferDescriptor get_info() const;

    // Adds a copy of the frame; false (Full) when `max_frames` entries wait. The frame must have the
    // queue's shape, else std::invalid_argument.
    bool put_nowait(const cv::Mat &frame);
    // Adds the end marker; false only when the queue is completely full.
    bool put_end();

    // The next entry: a frame (copied into `out`, whose memory is reused when it has the shape), the
    // end marker, or Empty. get polls every 1 ms for up to `timeout` seconds.
    Item get_nowait(cv::Mat &out);
    Item get(cv::Mat &out, double timeout);

    // Throws away everything waiting (leftovers of an earlier clip); returns how many entries.
    long long drain();

    // As SharedFrameBuffer::prefault_slots: every slot of this process's view read once in the
    // background, beginning with the slot filled next.
    void prefault_slots();
    bool slots_prefaulted() const;

    long long qsize() const;
    bool empty() const { return qsize() == 0; }
    int max_frames() const { return slots_ - 1; }
    const FrameShape &frame_shape() const { return shape_; }

    // Unmaps both blocks; the owner also removes their names. A second call does nothing.
    void cleanup() noexcept;

private:
    struct Attach {};
    ClipQueue(Attach, const BufferDescriptor &info);
    void bindRing();
    std::int64_t *counters() const { return reinterpret_cast<std::int64_t *>(meta_.data()); }
    std::uint8_t *kinds() const { return meta_.data() + 3 * sizeof(std::int64_t); }
    std::size_t metaBytes() const { return 3 * sizeof(std::int64_t) + static_cast<std::size_t>(slots_); }

    int slots_;
    FrameShape shape_;
    bool owner_;
    ShmBlock frames_;
    ShmBlock meta_;
    FrameRing ring_;
};

} // namespace tolvane
