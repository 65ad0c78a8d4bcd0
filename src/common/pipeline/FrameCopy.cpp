#include "FrameCopy.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

// Streaming stores are part of every x86-64 processor (SSE2).
#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define TOLVANE_STREAMING_STORES 1
#endif

namespace tolvane::frame_copy {
namespace {

int imageType(const FrameShape &shape)
{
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
    const std::size_t bytes = rowBytes * static_cast<std::size_t>(frame.rows);
    const bool streaming = bytes >= kStreamingBytes;
    if (frame.isContinuous()) {
        copyBytes(frame.data, slot, nullptr, bytes, streaming);
    } else {
        for (int row = 0; row < frame.rows; ++row)
            copyBytes(frame.ptr(row), slot + rowBytes * static_cast<std::size_t>(row), nullptr, rowBytes, streaming);
    }
    if (streaming) streamingDone();
}

void prepare(cv::Mat &out, const FrameShape &shape)
{
    out.create(shape.height, shape.width, imageType(shape));
    if (!out.isContinuous())
        out = cv::Mat(shape.height, shape.width, imageType(shape));
}

void copyBytes(const std::uint8_t *from, std::uint8_t *to, std::uint8_t *twin, std::size_t bytes, bool streaming)
{
    std::size_t i = 0;
#ifdef TOLVANE_STREAMING_STORES
    if (streaming) {
        // Up to the first 16-byte boundary of `to` as usual; then whole 64-byte lines, the twin
        // streamed too when it shares `to`'s alignment.
        const std::size_t head = std::min(bytes, (16 - reinterpret_cast<std::uintptr_t>(to) % 16) % 16);
        std::memcpy(to, from, head);
        if (twin) std::memcpy(twin, from, head);
        i = head;
        const bool twinAligned = twin && reinterpret_cast<std::uintptr_t>(twin + i) % 16 == 0;
        for (; i + 64 <= bytes; i += 64) {
            __m128i line[4];
            for (int j = 0; j < 4; ++j) line[j] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + i + 16 * j));
            for (int j = 0; j < 4; ++j) _mm_stream_si128(reinterpret_cast<__m128i *>(to + i + 16 * j), line[j]);
            if (twinAligned)
                for (int j = 0; j < 4; ++j) _mm_stream_si128(reinterpret_cast<__m128i *>(twin + i + 16 * j), line[j]);
            else if (twin)
                for (int j = 0; j < 4; ++j) _mm_storeu_si128(reinterpret_cast<__m128i *>(twin + i + 16 * j), line[j]);
        }
    }
#else
    (void)streaming;
#endif
    std::memcpy(to + i, from + i, bytes - i);
    if (twin) std::memcpy(twin + i, from + i, bytes - i);
}

void streamingDone()
{
#ifdef TOLVANE_STREAMING_STORES
    _mm_sfence();
#endif
}

} // namespace tolvane::frame_copy
