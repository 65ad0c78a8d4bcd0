/*
 * Builds and draws the text burned into a video frame. overlayTimeText formats an instant as local
 * date and time with milliseconds, and passText joins the skier's fields into one line.
 * OverlayGeometry::measure measures a sample time string once, from the frame width and configured
 * height, and drawOverlay then uses those fixed positions for the right-hand time box on every
 * frame. The pass box on the left is measured again on each call because its text changes.
 */
#include "AnnotateOverlay.h"

#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <ctime>

namespace tolvane {
namespace {
constexpr int kFont = cv::FONT_HERSHEY_PLAIN;
const cv::Scalar kBlack(0, 0, 0), kWhite(255, 255, 255);
} // namespace

std::string overlayTimeText(std::chrono::system_clock::time_point at)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(at);
    // The millisecond part of the instant. For an instant before the epoch, % gives a negative
    // remainder, which the snprintf below moves into 0..999 by adding 1000.
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count() % 1000;
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &seconds);
#else
    localtime_r(&seconds, &local);
#endif
    char text[64];
    const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%d @ %H:%M:%S", &local);
    // Writes the milliseconds straight after the characters strftime produced, into the rest of
    // the same buffer.
    std::snprintf(text + n, sizeof text - n, ".%03d", static_cast<int>(millis < 0 ? millis + 1000 : millis));
    return text;
}

std::string passText(const std::string &skierName, const std::string &roundNumber, const std::string &passNumber,
                     const std::string &lineLength, const std::string &boatSpeed)
{
    std::string text = skierName + "  R" + roundNumber + "  P" + passNumber;
    if (!lineLength.empty()) text += "  " + lineLength + "m  " + boatSpeed + "kph";
    return text;
}

OverlayGeometry OverlayGeometry::measure(int frameWidth, int configuredHeight, const std::string &sampleTimeText)
{
    OverlayGeometry g;
    // The box is 4% of the configured height, and the font is scaled so that 25 units fill it. A
    // height of 1080 gives a 43-pixel box and a scale of 1.72.
    const int boxHeight = static_cast<int>(configuredHeight * 0.04);
    g.fontScale = boxHeight / 25.0;
    int baseline = 0;
    const cv::Size text = cv::getTextSize(sampleTimeText, kFont, g.fontScale, 1, &baseline);
    g.charWidth = cv::getTextSize("X", kFont, g.fontScale, 1, &baseline).width;
    // The box ends 4 pixels below the text baseline, and both sit 10 pixels lower than the text
    // height alone would put them.
    g.boxBottom = static_cast<int>(text.height + 8) + 10;
    g.baseline = static_cast<int>(text.height + 4.0) + 10;
    // The black box reaches 16 pixels past the measured text width from the right edge, while the
    // text starts one "X" width past that width.
    g.dateBoxLeft = frameWidth - static_cast<int>(text.width + 16);
    g.dateTextX = frameWidth - static_cast<int>(text.width + g.charWidth);
    return g;
}

void drawOverlay(cv::Mat &frame, const OverlayGeometry &g, const std::string &timeText, const std::string &pass)
{
    cv::rectangle(frame, cv::Point(g.dateBoxLeft, 0), cv::Point(frame.cols, g.boxBottom), kBlack, cv::FILLED);
    cv::putText(frame, timeText, cv::Point(g.dateTextX, g.baseline), kFont, g.fontScale, kWhite, 1);
    if (pass.empty()) return;
    int baseline = 0;
    const int passWidth = cv::getTextSize(pass, kFont, g.fontScale, 1, &baseline).width;
    const int boxWidth = passWidth + g.charWidth;
    // The pass box covers the text plus one and a half character widths, and the text starts half
    // a character in from the left edge.
    cv::rectangle(frame, cv::Point(0, 0), cv::Point(boxWidth + g.charWidth / 2, g.boxBottom), kBlack, cv::FILLED);
    cv::putText(frame, pass, cv::Point(g.charWidth / 2, g.baseline), kFont, g.fontScale, kWhite, 1);
}

} // namespace tolvane
