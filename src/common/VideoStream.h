#pragma once
// Reads one camera on a thread of its own and keeps only its newest frame, with an id that counts
// every frame received: the consumer takes the newest frame when it is ready and sees from the id
// whether it is new and how many it missed. The camera is a device index (V4L2 / DirectShow, MJPEG
// asked for), an RTSP URL (FFmpeg back end over UDP, 10 s open and read limits) or our demo camera.
//
// Threads: the reader thread ("tv-camera") alone uses m_capture and m_demo after start(), and writes
// m_frame, m_frameId and m_grabbed under m_mutex, where the consumer's reads take them. The
// negotiated size is set before the thread starts; m_stopped is the stop flag.
#include "video/VideoReader.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>

namespace tolvane {

class DemoCamera;

using CameraSource = std::variant<int, std::string>;

class VideoStream {
public:
    // Opens and negotiates the source and reads a first frame; never fails: a source that cannot be
    // opened simply yields no frame. `width`/`height`/`framerate` of 0 leave the device's own.
    VideoStream(const CameraSource &src, int width = 320, int height = 240, double framerate = 30);
    ~VideoStream();
    VideoStream(const VideoStream &) = delete;
    VideoStream &operator=(const VideoStream &) = delete;

    VideoStream &start();
    // A private copy of the newest frame (empty when none came yet) and its id.
    std::pair<cv::Mat, std::uint64_t> read() const;
    // The same into `out`, reusing its memory; false when no frame came yet.
    bool read_into(cv::Mat &out, std::uint64_t &id) const;
    // Lets `use` read the newest frame in place instead of copying it; the reader thread waits to hand
    // over its next frame until `use` returns. False, without calling it, when no frame came yet.
    bool read_with(const std::function<void(const cv::Mat &frame, std::uint64_t id)> &use) const;
    // The id alone: lets a consumer that polls see that nothing is new without copying a frame.
    std::uint64_t frame_id() const;
    void stop();

    // What the device settled on.
    int negotiatedWidth() const { return m_width; }
    int negotiatedHeight() const { return m_height; }

private:
    bool grabAndRetrieve(cv::Mat &frame);
    void run();

    std::unique_ptr<VideoReader> m_capture; // none for the demo camera
    std::unique_ptr<DemoCamera> m_demo;
    mutable std::mutex m_mutex;
    cv::Mat m_frame;
    std::uint64_t m_frameId = 0;
    bool m_grabbed = false;
    std::atomic<bool> m_stopped{false};
    std::thread m_thread;
    int m_width = 0;
    int m_height = 0;
};

// "0", "1" … name a device index; anything else is a URL or a demo address.
CameraSource cameraSourceFromText(const std::string &text);
std::string cameraSourceText(const CameraSource &src);

} // namespace tolvane
