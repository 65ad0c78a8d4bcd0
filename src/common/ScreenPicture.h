#pragma once
// A camera frame made ready for the screen in one pass: scaled with nearest-neighbour sampling
// (the pixels OpenCV's INTER_NEAREST resize picks) and turned from BGR bytes into the screen's
// 32-bit pixels, without an intermediate image. Where four neighbouring picture pixels come from
// within 16 bytes of a source row (any shrink down to three quarters, and every enlargement), a
// byte shuffle makes them from one load, eight pixels per step on processors with AVX2.
#include <QImage>
#include <opencv2/core.hpp>

#include <vector>

namespace tolvane {

class ScreenPicture {
public:
    // `shuffles` false keeps to the pixel-by-pixel loop (for checking the shuffled one against it).
    explicit ScreenPicture(bool shuffles = true);

    // Scales the 8-bit BGR `frame` into `picture`, which must be a Format_RGB32 image of the wanted
    // size. The column and row tables are kept between calls of the same sizes.
    void scale(const cv::Mat &frame, QImage &picture);

private:
    void prepare(cv::Size from, QSize to);

    bool m_shuffles;
    cv::Size m_from;
    QSize m_to;
    std::vector<int> m_columnOffsets; // byte offset of each picture column's source pixel in a row
    std::vector<int> m_rows;          // source row of each picture row
    // Per group of four picture columns: which 16 source bytes it reads from, and where each of its
    // pixels' bytes lie in them. Only the leading groups that can be made this way are listed.
    std::vector<int> m_groupStarts;
    std::vector<std::uint8_t> m_groupShuffles;
};

} // namespace tolvane
