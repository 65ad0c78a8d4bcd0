#include "ScreenPicture.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace tolvane {

void ScreenPicture::prepare(cv::Size from, QSize to)
{
    if (from == m_from && to == m_to) return;
    m_from = from;
    m_to = to;
    // The same source positions as OpenCV's nearest-neighbour resize: floor(x * from / to).
    const double columnStep = 1.0 / (static_cast<double>(to.width()) / from.width);
    const double rowStep = 1.0 / (static_cast<double>(to.height()) / from.height);
    m_columnOffsets.resize(static_cast<std::size_t>(to.width()));
    for (int x = 0; x < to.width(); ++x)
        m_columnOffsets[static_cast<std::size_t>(x)] =
            std::min(static_cast<int>(std::floor(x * columnStep)), from.width - 1) * 3;
    m_rows.resize(static_cast<std::size_t>(to.height()));
    for (int y = 0; y < to.height(); ++y)
        m_rows[static_cast<std::size_t>(y)] = std::min(static_cast<int>(std::floor(y * rowStep)), from.height - 1);
}

void ScreenPicture::scale(const cv::Mat &frame, QImage &picture)
{
    prepare(frame.size(), picture.size());
    const int width = picture.width();
    const int *offsets = m_columnOffsets.data();
    std::uint8_t *bits = picture.bits();
    const qsizetype stride = picture.bytesPerLine();
    // Columns whose source pixel can be read as one 4-byte word without passing the row's end.
    const int rowBytes = frame.cols * 3;
    int wordColumns = 0;
    if constexpr (std::endian::native == std::endian::little)
        while (wordColumns < width && offsets[wordColumns] + 4 <= rowBytes) ++wordColumns;
    for (int y = 0; y < picture.height(); ++y) {
        const std::uint8_t *source = frame.ptr<std::uint8_t>(m_rows[static_cast<std::size_t>(y)]);
        auto *out = reinterpret_cast<std::uint32_t *>(bits + y * stride);
        // Format_RGB32 pixels are the words 0xffRRGGBB: on a little-endian machine, the blue, green
        // and red bytes read as one word, with the byte after them replaced by 0xff.
        for (int x = 0; x < wordColumns; ++x) {
            std::uint32_t word;
            std::memcpy(&word, source + offsets[x], 4);
            out[x] = word | 0xff000000u;
        }
        for (int x = wordColumns; x < width; ++x) {
            const std::uint8_t *p = source + offsets[x];
            out[x] = 0xff000000u | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | p[0];
        }
    }
}

} // namespace tolvane
