#pragma once
// A camera that needs no hardware: it renders a jump course in real time, at any frame size and
// rate, with a skier who takes off from the ramp and lands at a known ground point, again and
// again. Chosen by a source address such as "demo://jump?width=1280&height=720&fps=30".
//
// The course is the demonstration grid's: its corner buoys and check buoy appear where that grid
// puts its markers in the main window maximised on a 1920 × 1080 screen, at any frame size, so the
// demonstration grid of a first start measures the landing at its ground position (and so does a
// grid made from the frame's buoy pixels, anywhere).
#include <opencv2/core.hpp>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace tolvane {

// A camera knocked off its place: from `after` seconds of the camera's time its view is moved by
// `shift` frame pixels (the whole course moves, the frame-number strip stays), and from `back` seconds,
// when given, it is back where it was.
struct DemoViewShift {
    cv::Point2d shift;
    double after = 0.0;
    std::optional<double> back{};
    bool activeAt(double seconds) const { return seconds >= after && (!back || seconds < *back); }
};

struct DemoCameraSettings {
    int width = 1280;
    int height = 720;
    double fps = 30.0;
    bool clockStamp = false; // stamp each frame with the time it leaves the camera (DemoClockStamp.h)
    std::optional<DemoViewShift> viewShift{};
    bool disturb = false; // moving waves, spray, a boat and a second skier over the buoys
};

// Whether `source` names the demonstration camera ("demo://...").
bool isDemoSource(const std::string &source);

// Reads "demo://jump" with optional width, height, fps and clock (1: stamp the capture time); values
// the address leaves out come from `defaults` (the size and rate the pipeline asks for). Also
// shift=dx,dy (pixels, each within ±200) with after=seconds (default 0) and back=seconds (after
// `after`), and disturb=1. Empty, with `error` set, for another scene, an unknown key or a value out
// of range (sizes 16 to 7680 × 16 to 4320, 1 to 240 fps, clock and disturb 0 or 1).
std::optional<DemoCameraSettings> parseDemoSource(const std::string &source, const DemoCameraSettings &defaults = {},
                                                  std::string *error = nullptr);

// Ground positions in metres, as the demonstration grid surveys them.
struct DemoCourse {
    static inline const cv::Point2d UL{100.0, 15.0}, UR{0.0, 15.0}, LL{100.0, -10.0}, LR{0.0, -10.0};
    static inline const cv::Point2d check{50.0, -10.0};
    static inline const cv::Point2d ramp{0.0, 0.0};
    static inline const cv::Point2d landing{42.0, 3.0};
    // Where the live picture is shown in the main window maximised on a 1920 × 1080 screen, in the
    // window coordinates of the demonstration grid's screen points: a 16:9 picture 1461 pixels wide
    // with its top-left pixel at (9, 60).
    static constexpr double pictureLeft = 9.0, pictureTop = 60.0;
    static constexpr double pictureWidth = 1461.0, pictureHeight = 1461.0 * 9.0 / 16.0;
};

// Where the course lies in a frame of a given size.
struct DemoGeometry {
    cv::Size frameSize;
    cv::Matx33d groundToImage; // homography, ground metres → frame pixels
    cv::Matx33d imageToGround;
    std::array<cv::Point2d, 4> cornerPixels; // UL, UR, LL, LR
    cv::Point2d checkPixel;
    cv::Point2d rampPixel;
    cv::Point2d landingPixel;
    cv::Point2d landingGround = DemoCourse::landing;

    cv::Point2d toImage(cv::Point2d ground) const;
    cv::Point2d toGround(cv::Point2d pixel) const;
};

DemoGeometry demoGeometry(cv::Size frameSize);
// The same course seen `shift` pixels further right and down.
DemoGeometry shiftedGeometry(const DemoGeometry &geometry, cv::Point2d shift);

// The jump, frame by frame. A cycle repeats every `frameCount` frames: the skier approaches on
// the water, climbs the ramp, flies, touches down on the landing point at `landingFrame`, stays
// there until `leaveFrame` (so a clip thinned to any rate holds a frame on the landing point),
// rides away, and the water stays empty until the next cycle.
struct DemoTimeline {
    int64_t frameCount = 0;
    int64_t rampFrame = 0;    // reaches the foot of the ramp
    int64_t takeoffFrame = 0; // leaves the ramp's top edge
    int64_t landingFrame = 0; // first frame with the skis on the landing point
    int64_t leaveFrame = 0;   // first frame after the stay on the landing point
    int64_t goneFrame = 0;    // out of the picture from here to the cycle's end
};
DemoTimeline demoTimeline(double fps);

// Where the skier's skis are in frame `frameIndex` (any index; cycles repeat): ground position
// and height above the water in metres. Empty while the water is empty.
struct SkierPose {
    cv::Point2d ground;
    double height = 0.0;
};
std::optional<SkierPose> demoSkierPose(int64_t frameIndex, double fps);

// Draws frame `frameIndex` into `frame` (resized to the geometry's frame size, BGR). The frame
// index (modulo 2^20) is also written into the picture as a strip of black and white cells near
// the left edge. `background`, when given, is a still course of the same size to start from.
// `disturb` adds what must not be taken for a moved camera: waves moving over the water, spray over
// one buoy at a time, a boat along the lower buoys and a skier along the upper ones.
void renderDemoFrame(const DemoGeometry &geometry, int64_t frameIndex, double fps, cv::Mat &frame,
                     const cv::Mat *background = nullptr, bool disturb = false);

// The frame index written into a demonstration frame (also after lossy compression), or empty
// when the strip is not there.
std::optional<int64_t> readDemoFrameIndex(const cv::Mat &frame);

// Colours of the course, for tests and tools that look for its parts.
namespace demo_colours {
inline const cv::Scalar buoy{0, 140, 255};      // orange, the four corners
inline const cv::Scalar checkBuoy{0, 230, 255}; // yellow
inline const cv::Scalar skis{20, 20, 20};
} // namespace demo_colours

// Radius of a drawn buoy in pixels for a frame size.
int demoBuoyRadius(cv::Size frameSize);

// The camera: frames come at its own rate by the monotonic clock whether or not they are read,
// so a slow reader misses frames as with a real camera.
class DemoCamera {
public:
    explicit DemoCamera(const DemoCameraSettings &settings);
    DemoCamera(const DemoCamera &) = delete;
    DemoCamera &operator=(const DemoCamera &) = delete;

    int width() const { return m_settings.width; }
    int height() const { return m_settings.height; }
    double fps() const { return m_settings.fps; }
    const DemoGeometry &geometry() const { return m_geometry; }

    // Waits for the next frame due after the last one taken and moves on to it; when the caller
    // is late, moves on to the newest frame due instead. Returns false once `stop` was called.
    bool grab();
    // Draws the frame taken by the last `grab`.
    bool retrieve(cv::Mat &frame) const;
    // Draws frame `frameIndex` as the camera shows it then (its view moved or not), without waiting
    // for it: tests and benchmarks that go through minutes of the camera in seconds.
    void renderFrame(int64_t frameIndex, cv::Mat &frame) const;
    bool read(cv::Mat &frame) { return grab() && retrieve(frame); }

    // Index of the frame taken by the last `grab` (-1 before the first), counted from when the
    // camera was made.
    int64_t frameIndex() const { return m_index; }
    int64_t framesMissed() const { return m_missed; }

    // Lets a `grab` waiting on another thread return at once.
    void stop();

private:
    DemoCameraSettings m_settings;
    DemoGeometry m_geometry;
    cv::Mat m_background; // the still course, drawn once
    DemoGeometry m_shiftedGeometry; // the same with the view moved (viewShift only)
    cv::Mat m_shiftedBackground;
    std::chrono::steady_clock::time_point m_start;
    int64_t m_index = -1;
    int64_t m_missed = 0;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopped = false;
};

} // namespace tolvane
