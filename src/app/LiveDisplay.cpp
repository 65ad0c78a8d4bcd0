#include "LiveDisplay.h"

#include "pipeline/SharedFrameBuffer.h"

#include <QDeadlineTimer>
#include <QLabel>
#include <QPixmap>
#include <opencv2/imgproc.hpp>

namespace tolvane {

namespace {
// How early before the expected frame the reader starts polling, and its longest single sleep
// (so that a pause takes effect quickly).
constexpr auto kPollMargin = std::chrono::milliseconds(4);
constexpr auto kMaxNap = std::chrono::milliseconds(20);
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
    cv::Mat frame, scaled, bgra;
    Clock::time_point previous{};
    Clock::duration interval{}; // smoothed time between frames; zero until known
    while (m_running.load()) {
        // Frames come at the camera's rate: sleep through most of the gap before polling each
        // millisecond, so the thread wakes a few times per frame instead of a thousand times a second.
        if (interval > kPollMargin * 2)
            std::this_thread::sleep_until(std::min(previous + interval - kPollMargin, Clock::now() + kMaxNap));
        if (!m_buffer || !m_buffer->get(frame, true, 0.05)) continue;
        const auto now = Clock::now();
        if (previous != Clock::time_point{}) {
            const auto gap = std::min<Clock::duration>(now - previous, std::chrono::milliseconds(200));
            interval = interval == Clock::duration{} ? gap : (interval * 3 + gap) / 4;
        }
        previous = now;
        QSize target;
        {
            std::lock_guard lock(m_mutex);
            target = m_target;
        }
        const QSize fit = QSize(frame.cols, frame.rows).scaled(target, Qt::KeepAspectRatio);
        if (fit.isEmpty()) continue;
        // Nearest-neighbour scaling straight into the screen's own pixel format.
        cv::resize(frame, scaled, cv::Size(fit.width(), fit.height()), 0, 0, cv::INTER_NEAREST);
        cv::cvtColor(scaled, bgra, cv::COLOR_BGR2BGRA);
        QImage picture(bgra.data, bgra.cols, bgra.rows, static_cast<qsizetype>(bgra.step), QImage::Format_RGB32);
        std::lock_guard lock(m_mutex);
        m_latest = picture.copy();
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
    m_vidWindow->setPixmap(QPixmap::fromImage(picture));
    ++m_framesShown;
    m_lastFrameMs = QDeadlineTimer::current().deadline();
}

} // namespace tolvane
