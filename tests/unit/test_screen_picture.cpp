#include "ScreenPicture.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

using namespace tolvane;

// The live picture is scaled and converted in one pass; it must show exactly the pixels of OpenCV's
// nearest-neighbour resize followed by the conversion to the screen's 32-bit pixels.
TEST(ScreenPicture, SamePixelsAsNearestResizeThenConversion)
{
    struct Case {
        cv::Size frame;
        QSize picture;
    };
    // Shrinks within a quarter (shuffled), just past it (shuffled until the first group that spreads
    // wider), by half (pixel by pixel), the same size, and enlargements.
    const Case cases[] = {{{1920, 1080}, {1493, 840}}, {{1920, 1080}, {1440, 810}}, {{1920, 1080}, {1439, 809}},
                          {{1280, 720}, {1280, 720}}, {{320, 240}, {1000, 750}}, {{641, 359}, {333, 187}},
                          {{37, 5}, {41, 3}}};
    // One scaler for every size, as the display keeps it; shuffled where the processor can, and pixel by pixel.
    for (const bool shuffles : {true, false}) {
        ScreenPicture screen(shuffles);
        for (const Case &c : cases) {
            cv::Mat frame(c.frame, CV_8UC3);
            cv::randu(frame, 0, 256);
            QImage picture(c.picture, QImage::Format_RGB32);
            screen.scale(frame, picture);
            cv::Mat scaled, expected;
            cv::resize(frame, scaled, cv::Size(c.picture.width(), c.picture.height()), 0, 0, cv::INTER_NEAREST);
            cv::cvtColor(scaled, expected, cv::COLOR_BGR2BGRA); // alpha 255: the 0xff of RGB32
            const cv::Mat shown(picture.height(), picture.width(), CV_8UC4, picture.bits(), picture.bytesPerLine());
            EXPECT_EQ(cv::norm(shown, expected, cv::NORM_INF), 0.0) << c.frame << " to " << c.picture.width() << "x"
                                                                    << c.picture.height() << (shuffles ? "" : ", pixel by pixel");
        }
    }
}
