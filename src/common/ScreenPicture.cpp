#include "ScreenPicture.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define TOLVANE_SHUFFLED_ROWS 1
#endif

namespace tolvane {

namespace {

constexpr int kGroup = 4;       // picture pixels made from one 16-byte load
constexpr int kGroupBytes = 16;

#ifdef TOLVANE_SHUFFLED_ROWS
// Two groups (eight picture pixels) per step; `groups` is even. Each pixel's blue, green and red
// bytes are shuffled into place and its fourth byte set to 0xff.
__attribute__((target("avx2"))) void shuffleRow(const std::uint8_t *source, const int *starts,
                                                const std::uint8_t *shuffles, std::uint32_t *out, std::size_t groups)
{
    const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xff000000u));
    for (std::size_t g = 0; g < groups; g += 2) {
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i *>(source + starts[g]));
        const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i *>(source + starts[g + 1]));
        const __m256i bytes = _mm256_inserti128_si256(_mm256_castsi128_si256(first), second, 1);
        const __m256i order = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(shuffles + g * kGroupBytes));
        const __m256i pixels = _mm256_or_si256(_mm256_shuffle_epi8(bytes, order), opaque);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + g * kGroup), pixels);
    }
}

bool canShuffle()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

} // namespace

ScreenPicture::ScreenPicture(bool shuffles) : m_shuffles(shuffles)
{
#ifdef TOLVANE_SHUFFLED_ROWS
    m_shuffles = m_shuffles && canShuffle();
#else
    m_shuffles = false;
#endif
}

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

    // The groups whose four pixels lie within one 16-byte load that stays inside the row, in pairs.
    m_groupStarts.clear();
    m_groupShuffles.clear();
    if (!m_shuffles) return;
    const int rowBytes = from.width * 3;
    for (int x = 0; x + kGroup <= to.width(); x += kGroup) {
        const int start = m_columnOffsets[static_cast<std::size_t>(x)];
        const int last = m_columnOffsets[static_cast<std::size_t>(x + kGroup - 1)];
        if (last - start + 3 > kGroupBytes || start + kGroupBytes > rowBytes) break;
        m_groupStarts.push_back(start);
        for (int k = 0; k < kGroup; ++k) {
            const int at = m_columnOffsets[static_cast<std::size_t>(x + k)] - start;
            const std::uint8_t bytes[4] = {std::uint8_t(at), std::uint8_t(at + 1), std::uint8_t(at + 2), 0x80}; // 0x80: zero
            m_groupShuffles.insert(m_groupShuffles.end(), bytes, bytes + 4);
        }
    }
    if (m_groupStarts.size() % 2) {
        m_groupStarts.pop_back();
        m_groupShuffles.resize(m_groupShuffles.size() - kGroupBytes);
    }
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
        int x = 0;
#ifdef TOLVANE_SHUFFLED_ROWS
        if (!m_groupStarts.empty()) {
            shuffleRow(source, m_groupStarts.data(), m_groupShuffles.data(), out, m_groupStarts.size());
            x = static_cast<int>(m_groupStarts.size()) * kGroup;
        }
#endif
        for (; x < wordColumns; ++x) {
            std::uint32_t word;
            std::memcpy(&word, source + offsets[x], 4);
            out[x] = word | 0xff000000u;
        }
        for (x = std::max(x, wordColumns); x < width; ++x) {
            const std::uint8_t *p = source + offsets[x];
            out[x] = 0xff000000u | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | p[0];
        }
    }
}

} // namespace tolvane
