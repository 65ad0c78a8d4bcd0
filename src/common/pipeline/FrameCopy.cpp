/*
 * Checks and copies 8-bit frames between OpenCV images and slot memory whose rows lie back to back
 * with no padding. Callers check a frame with requireShape before toSlot copies it, because toSlot
 * writes rows times cols times element-size bytes and never looks at the slot's size. prepare
 * gives a reader an image of the same layout.
 */
#include "FrameCopy.h"

#include <cstring>
#include <stdexcept>
#include <string>

namespace tolvane::frame_copy {
namespace {

int imageType(const FrameShape &shape)
{
    // The element type is always unsigned 8-bit, with one to several channels, so a float frame
    // fails requireShape.
    return CV_8UC(shape.channels);
}

std::string describe(int rows, int cols, int channels)
{
    return std::to_string(cols) + "x" + std::to_string(rows) + "x" + std::to_string(channels);
}

} // namespace

void requireShape(const cv::Mat &frame, const FrameShape &shape)
{
    if (frame.dims != 2 || frame.rows != shape.height || frame.cols != shape.width ||
        frame.type() != imageType(shape))
        throw std::invalid_argument("frame of " + describe(frame.rows, frame.cols, frame.channels()) +
                                    (frame.depth() == CV_8U ? "" : " (not unsigned bytes)") +
                                    " does not fit a buffer of " + describe(shape.height, shape.width, shape.channels));
}

void toSlot(const cv::Mat &frame, std::uint8_t *slot)
{
    const std::size_t rowBytes = static_cast<std::size_t>(frame.cols) * frame.elemSize();
    // A continuous image is a single run of bytes and takes one copy. Otherwise each row is copied
    // from frame.ptr(row), which leaves out the padding at the end of every row.
    if (frame.isContinuous()) {
        std::memcpy(slot, frame.data, rowBytes * static_cast<std::size_t>(frame.rows));
        return;
    }
    for (int row = 0; row < frame.rows; ++row)
        std::memcpy(slot + rowBytes * static_cast<std::size_t>(row), frame.ptr(row), rowBytes);
}

void prepare(cv::Mat &out, const FrameShape &shape)
{
    out.create(shape.height, shape.width, imageType(shape));
    // create keeps an existing header that already has this size and type, even when it is a
    // non-continuous view into a larger image. Such a view is replaced with newly allocated
    // memory.
    if (!out.isContinuous())
        out = cv::Mat(shape.height, shape.width, imageType(shape));
}

} // namespace tolvane::frame_copy
