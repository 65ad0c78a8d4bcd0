/*
 * Opens a camera by the kind of its source, asks for size and rate, logs what was negotiated and
 * reads a first frame, all on the constructing thread. start() then runs a loop that reads each
 * frame into a spare matrix outside the lock and swaps it in under m_mutex, raising the id. The
 * read methods take the newest frame under the same lock, by copy or in place. stop() only raises
 * the flag; the destructor joins the thread.
 */
#include "VideoStream.h"

#include "AddressMask.h"
#include "ConsoleLog.h"
#include "DemoCamera.h"
#include "platform/ThreadName.h"

#include <cstdio>
#include <cstdlib>

namespace tolvane {
namespace {

std::string fourccText(double value)
{
    // Going through long long first makes a negative value wrap when it becomes unsigned instead
    // of being an out-of-range conversion.
    const auto code = static_cast<unsigned>(static_cast<long long>(value));
    std::string text;
    // fourcc('M','J','P','G') is 0x47504A4D; its lowest byte 0x4D comes out first, giving "MJPG".
    for (int i = 0; i < 4; ++i) text += static_cast<char>((code >> (8 * i)) & 0xff); // lowest byte first
    return text;
}

void say(const std::string &line) { log::info("camera", line); }

} // namespace

CameraSource cameraSourceFromText(const std::string &text)
{
    // Only one to three digits count as an index: "2" gives 2, while "1234", "-1" and "" stay
    // text, and std::stoi cannot overflow here.
    if (!text.empty() && text.size() < 4 && text.find_first_not_of("0123456789") == std::string::npos)
        return std::stoi(text);
    return text;
}

std::string cameraSourceText(const CameraSource &src)
{
    return std::holds_alternative<int>(src) ? std::to_string(std::get<int>(src)) : std::get<std::string>(src);
}

VideoStream::VideoStream(const CameraSource &src, int width, int height, double framerate)
{
    say("Video Source Index or URL = " + maskedAddress(cameraSourceText(src)));
    if (const auto *index = std::get_if<int>(&src)) {
        m_capture = makeVideoReader();
#ifdef _WIN32
        m_capture->openDevice(*index, cv::CAP_DSHOW);
#else
        m_capture->openDevice(*index, cv::CAP_V4L2);
#endif
        m_capture->set(cv::CAP_PROP_FOURCC, fourcc('M', 'J', 'P', 'G'));
    } else if (isDemoSource(std::get<std::string>(src))) {
        // Zero or negative values fall back to 1280x720 at 30 fps, not to the constructor's
        // 320x240 defaults.
        DemoCameraSettings wanted{width > 0 ? width : 1280, height > 0 ? height : 720, framerate > 0 ? framerate : 30};
        std::string error;
        if (const auto settings = parseDemoSource(std::get<std::string>(src), wanted, &error))
            m_demo = std::make_unique<DemoCamera>(*settings);
        else {
            say("Demo camera address not usable: " + error);
            m_capture = makeVideoReader(); // opens nothing: the stream yields no frame
        }
    } else {
        // RTSP over UDP; the FFmpeg back end reads its options from the environment.
#ifdef _WIN32
        _putenv_s("OPENCV_FFMPEG_CAPTURE_OPTIONS", "rtsp_transport;udp");
#else
        // The variable is set before the reader opens the URL, since the back end reads it at open
        // time.
        setenv("OPENCV_FFMPEG_CAPTURE_OPTIONS", "rtsp_transport;udp", 1);
#endif
        m_capture = makeVideoReader();
        m_capture->openUrl(std::get<std::string>(src), cv::CAP_FFMPEG,
                       {cv::CAP_PROP_OPEN_TIMEOUT_MSEC, 10000, cv::CAP_PROP_READ_TIMEOUT_MSEC, 10000});
    }

    if (width > 0 && height > 0) {
        if (!m_demo) {
            m_capture->set(cv::CAP_PROP_FRAME_WIDTH, width);
            m_capture->set(cv::CAP_PROP_FRAME_HEIGHT, height);
        }
        // This logs the request even if the device refused it; the negotiated values are read back
        // below.
        say("In VideoStream, resolution set to " + std::to_string(width) + "x" + std::to_string(height));
    }
    if (framerate > 0) {
        if (!m_demo) m_capture->set(cv::CAP_PROP_FPS, framerate);
        char text[64];
        std::snprintf(text, sizeof text, "%g", framerate);
        say(std::string("In VideoStream, framerate set to ") + text);
    }

    double fps = 0;
    std::string codec;
    double fourcc = 0;
    if (m_demo) {
        m_width = m_demo->width();
        m_height = m_demo->height();
        fps = m_demo->fps();
        codec = "BGR3";
    } else {
        m_width = static_cast<int>(m_capture->get(cv::CAP_PROP_FRAME_WIDTH));
        m_height = static_cast<int>(m_capture->get(cv::CAP_PROP_FRAME_HEIGHT));
        fps = m_capture->get(cv::CAP_PROP_FPS);
        fourcc = m_capture->get(cv::CAP_PROP_FOURCC);
        codec = fourccText(fourcc);
        // A one-frame buffer keeps each grab close to the newest frame. The demo camera never gets
        // this setting, and its FourCC stays 0 in the log.
        m_capture->set(cv::CAP_PROP_BUFFERSIZE, 1); // the newest frame, not a queued old one
    }
    char line[160];
    std::snprintf(line, sizeof line, "Negotiated: %dx%d @ %.2f fps", m_width, m_height, fps);
    say(line);
    std::snprintf(line, sizeof line, "Codec: %s (FourCC: %.0f)", codec.c_str(), fourcc);
    say(line);

    // The thread has not started yet, so m_frame is written without the lock; the first frame has
    // id 0, and the thread's first frame has id 1.
    m_grabbed = grabAndRetrieve(m_frame);
    m_frameId = 0;
    say(m_grabbed ? "In VideoStream, first frame was read" : "In VideoStream, first frame was NOT read");
}

VideoStream::~VideoStream()
{
    // The flag must be raised before the join, or the loop in run() would never end and the join
    // would block.
    stop();
    if (m_thread.joinable()) m_thread.join();
}

bool VideoStream::grabAndRetrieve(cv::Mat &frame)
{
    if (m_demo) return m_demo->read(frame);
    // An empty retrieved frame counts as a failed read, so it is never published.
    return m_capture && m_capture->isOpened() && m_capture->grab() && m_capture->retrieve(frame) && !frame.empty();
}

VideoStream &VideoStream::start()
{
    // A second call while the thread is joinable does nothing; returning *this lets construction
    // and start be chained.
    if (!m_thread.joinable())
        m_thread = std::thread([this] {
            setCurrentThreadName("tv-camera");
            run();
        });
    return *this;
}

void VideoStream::run()
{
    cv::Mat next;
    while (!m_stopped.load()) {
        // The slow grab runs outside the lock, so readers wait only for the swap.
        if (!grabAndRetrieve(next)) {
            // A device that is gone fails at once: a short pause keeps that from spinning a core.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        std::lock_guard lock(m_mutex);
        // The swap hands the old frame's buffer back to `next`, where the next retrieve can reuse
        // it.
        std::swap(m_frame, next);
        // Failed reads do not count, so a gap between ids seen by a consumer means frames it
        // missed, not read failures.
        ++m_frameId;
        m_grabbed = true;
    }
}

std::pair<cv::Mat, std::uint64_t> VideoStream::read() const
{
    std::lock_guard lock(m_mutex);
    // The clone gives the caller data that the next swap cannot touch.
    return {m_frame.empty() ? cv::Mat() : m_frame.clone(), m_frameId};
}

bool VideoStream::read_into(cv::Mat &out, std::uint64_t &id) const
{
    std::lock_guard lock(m_mutex);
    // The id is written even when no frame has come, so it can be 0 with a false result.
    id = m_frameId;
    if (m_frame.empty()) return false;
    m_frame.copyTo(out);
    return true;
}

bool VideoStream::read_with(const std::function<void(const cv::Mat &frame, std::uint64_t id)> &use) const
{
    std::lock_guard lock(m_mutex);
    if (m_frame.empty()) return false;
    // `use` runs under m_mutex, so it must not call any read method of this stream: std::mutex is
    // not recursive, and that call would deadlock.
    use(m_frame, m_frameId);
    return true;
}

std::uint64_t VideoStream::frame_id() const
{
    std::lock_guard lock(m_mutex);
    return m_frameId;
}

void VideoStream::stop()
{
    // This does not join; the destructor does that.
    m_stopped.store(true);
    if (m_demo) m_demo->stop();
}

} // namespace tolvane
