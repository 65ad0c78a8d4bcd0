#include "LiveDisplay.h"

#include "ScreenPicture.h"
#include "pipeline/SharedFrameBuffer.h"

#include <QDeadlineTimer>
#include <QLabel>
#include <QPixmap>

namespace tolvane {

namespace {
// How early before the expected frame the reader starts polling, and its longest single sleep
// (so that a pause takes effect quickly).
constexpr auto kPollMargin = std::chrono::milliseconds(4);
constexpr auto kMaxNap = std::chrono::milliseconds(20);
constexpr auto kPollPause = std::chrono::milliseconds(1);
} // namespace

Display::Display(SharedFrameBuffer *displayQueue, QLabel *vidWindow, Communicate *signal, QObject *parent)
    : QObject(parent), m_buffer(displayQueue), m_vidWindow(vidWindow), m_signal(signal)
{
    connect(m_signal, &Communicate::pauseDisplay, this, &Display::stopDisplay);
    connect(m_signal, &Communicate::resumeDisplay, this, &Display::startDisplay);
}

Display::~Display()
{
    stopDisplay();
}

void Display::startDisplay()
{
    if (m_running.exchange(true)) return;
    {
        std::lock_guard lock(m_mutex);
        m_target = m_vidWindow->size();
    }
    m_reader = std::thread([this] { readFrames(); });
}

void Display::stopDisplay()
{
    m_running.store(false);
    if (m_reader.joinable()) m_reader.join();
    std::lock_guard lock(m_mutex);
    m_latest = QImage(); // a picture prepared before the pause is not shown after it
}

void Display::readFrames()
{
    using Clock = std::chrono::steady_clock;
    ScreenPicture screen;
    Clock::time_point previous{};
    Clock::duration interval{}; // smoothed time between frames; zero until known
    while (m_running.load()) {
        // Frames come at the camera's rate: sleep through most of the gap before polling each
        // millisecond, so the thread wakes a few times per frame instead of a thousand times a second.
        if (interval > kPollMargin * 2)
            std::this_thread::sleep_until(std::min(previous + interval - kPollMargin, Clock::now() + kMaxNap));
        if (!m_buffer || m_buffer->is_shutdown()) {
            std::this_thread::sleep_for(kPollPause);
            continue;
        }
        QSize target;
        {
            std::lock_guard lock(m_mutex);
            target = m_target;
        }
        // The newest frame is read where it lies in the buffer and scaled straight into the screen's
        // pixel format: no copy of the frame, no conversion left for Qt.
        QImage picture;
        const bool got = m_buffer->read_newest([&](const cv::Mat &frame) {
            const QSize fit = QSize(frame.cols, frame.rows).scaled(target, Qt::KeepAspectRatio);
            if (fit.isEmpty()) {
                picture = QImage();
                return;
            }
            if (picture.size() != fit) picture = QImage(fit, QImage::Format_RGB32);
            screen.scale(frame, picture);
        });
        if (!got) {
            std::this_thread::sleep_for(kPollPause);
            continue;
        }
        const auto now = Clock::now();
        if (previous != Clock::time_point{}) {
            const auto gap = std::min<Clock::duration>(now - previous, std::chrono::milliseconds(200));
            interval = interval == Clock::duration{} ? gap : (interval * 3 + gap) / 4;
        }
        previous = now;
        if (picture.isNull()) continue;
        std::lock_guard lock(m_mutex);
        m_latest = std::move(picture);
        if (!m_showPending) {
            m_showPending = true;
            QMetaObject::invokeMethod(this, &Display::showLatest, Qt::QueuedConnection);
        }
    }
}

void Display::showLatest()
{
    QImage picture;
    {
        std::lock_guard lock(m_mutex);
        m_showPending = false;
        picture.swap(m_latest);
        m_target = m_vidWindow->size();
    }
    if (picture.isNull() || !m_running.load()) return;
    if (m_firstFrame) {
        m_firstFrame = false;
        emit m_signal->frame();
    }
    // The pixmap takes the picture's memory over: it is already in the screen's format.
    m_vidWindow->setPixmap(QPixmap::fromImage(std::move(picture)));
    ++m_framesShown;
    m_lastFrameMs = QDeadlineTimer::current().deadline();
}

} // namespace tolvane
