#pragma once
#include "BufferDescriptor.h"

#include <opencv2/core/mat.hpp>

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

} // namespace tolvane::frame_copy
