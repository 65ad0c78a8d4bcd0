#pragma once
// What the capture process burns into every frame: the date and time (to the millisecond) in a black
// box at the top right, and, while the scoring link is connected, the skier's pass text at the top left.
#include <opencv2/core.hpp>

#include <chrono>
#include <string>

namespace tolvane {

// "2026-02-02 @ 06:41:11.123" in local time.
std::string overlayTimeText(std::chrono::system_clock::time_point at);

// "{name}  R{round}  P{pass}", then "  {line}m  {speed}kph" unless the line length is empty.
std::string passText(const std::string &skierName, const std::string &roundNumber, const std::string &passNumber,
                     const std::string &lineLength, const std::string &boatSpeed);

// Text positions, measured once from the first frame's width and the configured height with
// Hershey plain at thickness 1.
struct OverlayGeometry {
    double fontScale = 1.0;
    int charWidth = 0;     // width of "X"
    int boxBottom = 0;
    int baseline = 0;
    int dateBoxLeft = 0;
    int dateTextX = 0;

    static OverlayGeometry measure(int frameWidth, int configuredHeight, const std::string &sampleTimeText);
};

// Draws the time box and, when `pass` is not empty, the pass box.
void drawOverlay(cv::Mat &frame, const OverlayGeometry &g, const std::string &timeText, const std::string &pass);

} // namespace tolvane
