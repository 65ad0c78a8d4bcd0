#pragma once
#include "BufferDescriptor.h"

#include <opencv2/core/mat.hpp>

#include <cstddef>
#include <cstdint>

// Copying frames between images and the rows-without-gaps bytes of a shared slot.
namespace tolvane::frame_copy {

// Throws std::invalid_argument unless `frame` is a 2-D image of the shape's size and channel count
// of unsigned bytes.
void requireShape(const cv::Mat &frame, const FrameShape &shape);

// Copies the frame's rows one after another to `slot` (also from an image whose rows have gaps).
void toSlot(const cv::Mat &frame, std::uint8_t *slot);

// Makes `out` a gap-free image of the shape, keeping its memory when it already is one.
void prepare(cv::Mat &out, const FrameShape &shape);

// From this size on (1080p and larger) a ring of frames is well beyond the processor's last cache,
// so a slot is cold when it is written, and it is written with streaming stores. Smaller frames
// may still find their slot in a large cache, where plain stores measured faster.
inline constexpr std::size_t kStreamingBytes = std::size_t{4} << 20;

// Copies `bytes` bytes to `to` and, unless it is null, to `twin`, reading them once. With `streaming`
// the bytes go to memory without first bringing each destination line into the cache only to
// overwrite it (a third less memory traffic for a slot that is not in the cache); the calling thread
// must then call streamingDone() before anyone else may read them. Ranges must not overlap.
void copyBytes(const std::uint8_t *from, std::uint8_t *to, std::uint8_t *twin, std::size_t bytes, bool streaming);
// Orders this thread's streaming stores before its later stores (a published write index).
void streamingDone();

} // namespace tolvane::frame_copy
