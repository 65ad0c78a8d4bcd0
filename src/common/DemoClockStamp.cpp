#include "DemoClockStamp.h"

#include <opencv2/imgproc.hpp>

#include <array>
#include <chrono>

namespace tolvane {
namespace {

constexpr int kBits = 24;
// Framing: white, black, the bits (highest first), even parity, black.
constexpr int kCells = 2 + kBits + 2;
// Cell size and place as fractions of the frame: 1/40 of the width, 1/20 of the height, one cell
// in from the left and from the bottom.
constexpr double kCellWidth = 1.0 / 40, kCellHeight = 1.0 / 20;

cv::Rect cellRect(cv::Size frame, int cell, bool inner)
{
    const double w = frame.width * kCellWidth, h = frame.height * kCellHeight;
    const double x = w * (1 + cell), y = frame.height - 2 * h;
    // Reading takes the middle of a cell, away from the edges that scaling moves.
    const double margin = inner ? 0.3 : 0.0;
    return cv::Rect(cv::Point(cvRound(x + w * margin), cvRound(y + h * margin)),
                    cv::Point(cvRound(x + w * (1 - margin)), cvRound(y + h * (1 - margin))));
}

} // namespace

std::uint32_t clockStampNow()
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    return static_cast<std::uint32_t>(ms.count() % kClockStampModulus);
}

void drawClockStamp(std::uint32_t ms, cv::Mat &frame)
{
    const std::uint32_t value = ms % kClockStampModulus;
    std::array<bool, kCells> white{};
    white[0] = true;
    int ones = 0;
    for (int bit = 0; bit < kBits; ++bit) {
        white[2 + bit] = (value >> (kBits - 1 - bit)) & 1u;
        ones += white[2 + bit];
    }
    white[2 + kBits] = ones % 2 == 1;
    for (int cell = 0; cell < kCells; ++cell)
        cv::rectangle(frame, cellRect(frame.size(), cell, false), cv::Scalar::all(white[cell] ? 255 : 0), cv::FILLED);
}

std::optional<std::uint32_t> readClockStamp(const cv::Mat &picture)
{
    if (picture.empty() || picture.depth() != CV_8U || (picture.channels() != 3 && picture.channels() != 4))
        return std::nullopt;
    const cv::Rect bounds(0, 0, picture.cols, picture.rows);
    std::array<bool, kCells> white{};
    for (int cell = 0; cell < kCells; ++cell) {
        const cv::Rect r = cellRect(picture.size(), cell, true);
        if (r.empty() || (r & bounds) != r) return std::nullopt;
        const cv::Scalar mean = cv::mean(picture(r));
        const double grey = (mean[0] + mean[1] + mean[2]) / 3.0;
        if (grey > 60.0 && grey < 195.0) return std::nullopt; // neither black nor white: no stamp
        white[cell] = grey >= 128.0;
    }
    if (!white[0] || white[1] || white[3 + kBits]) return std::nullopt;
    std::uint32_t value = 0;
    int ones = 0;
    for (int bit = 0; bit < kBits; ++bit) {
        value = (value << 1) | (white[2 + bit] ? 1u : 0u);
        ones += white[2 + bit];
    }
    if ((ones % 2 == 1) != white[2 + kBits]) return std::nullopt;
    return value;
}

std::uint32_t clockStampAge(std::uint32_t stamp, std::uint32_t nowMs)
{
    return (nowMs + kClockStampModulus - stamp % kClockStampModulus) % kClockStampModulus;
}

} // namespace tolvane
