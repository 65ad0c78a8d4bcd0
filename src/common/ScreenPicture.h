#pragma once
// A camera frame made ready for the screen in one pass: scaled with nearest-neighbour sampling
// (the pixels OpenCV's INTER_NEAREST resize picks) and turned from BGR bytes into the screen's
// 32-bit pixels, without an intermediate image.
#include <QImage>
#include <opencv2/core.hpp>

#include <vector>

namespace tolvane {

class ScreenPicture {
public:
    // Scales the 8-bit BGR `frame` into `picture`, which must be a Format_RGB32 image of the wanted
    // size. The column and row tables are kept between calls of the same sizes.
    void scale(const cv::Mat &frame, QImage &picture);

private:
    void prepare(cv::Size from, QSize to);

    cv::Size m_from;
    QSize m_to;
    std::vector<int> m_columnOffsets; // byte offset of each picture column's source pixel in a row
    std::vector<int> m_rows;          // source row of each picture row
};

} // namespace tolvane
