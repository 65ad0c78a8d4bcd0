#include "LiveDisplay.h"

#include "ScreenPicture.h"
#include "VideoView.h"
#include "pipeline/SharedFrameBuffer.h"
#include "platform/ThreadName.h"

#include <QDeadlineTimer>

namespace tolvane {

namespace {
// How early before the expected frame the reader starts polling, and its longest single sleep
// (so that a pause takes effect quickly).
constexpr auto kPollMargin = std::chrono::milliseconds(4);
constexpr auto kMaxNap = std::chrono::milliseconds(20);
constexpr auto kPollPause = std::chrono::milliseconds(1);
} // namespace

Display::Display(SharedFrameBuffer *displayQueue, VideoView *vidWindow, Communicate *signal, QObject *parent)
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
    noteTarget();
    m_reader = std::thread([this] {
        setCurrentThreadName("tv-live-reader");
        readFrames();
    });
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
        qreal ratio = 1.0;
        {
            std::lock_guard lock(m_mutex);
            target = m_target;
            ratio = m_ratio;
        }
        // The newest frame is read where it lies in the buffer and scaled straight into the area's
        // device pixels in the screen's pixel format: no copy of the frame, no conversion left for Qt.
        QImage picture;
        const bool got = m_buffer->read_newest([&](const cv::Mat &frame) {
            picture = QImage(); // a torn read's picture is let go and can be written again
            const QSize fit = QSize(frame.cols, frame.rows).scaled(target, Qt::KeepAspectRatio);
            if (fit.isEmpty()) return;
            QImage &free = freePicture((QSizeF(fit) * ratio).toSize(), ratio);
            screen.scale(frame, free);
            picture = free;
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
    }
    noteTarget();
    if (picture.isNull() || !m_running.load()) return;
    if (m_firstFrame) {
        m_firstFrame = false;
        emit m_signal->frame();
    }
    m_vidWindow->showLive(std::move(picture));
    ++m_framesShown;
    m_lastFrameMs = QDeadlineTimer::current().deadline();
}

void Display::noteTarget()
{
    const QSize size = m_vidWindow->size();
    const qreal ratio = m_vidWindow->devicePixelRatioF();
    std::lock_guard lock(m_mutex);
    m_target = size;
    m_ratio = ratio;
}

QImage &Display::freePicture(QSize size, qreal ratio)
{
    const auto fits = [&](const QImage &p) { return p.size() == size && p.devicePixelRatio() == ratio; };
    for (QImage &p : m_pictures)
        if (fits(p) && p.isDetached()) return p;
    // None free of this size: take a slot nobody else holds, else the first (its old picture lives on
    // with whoever holds it).
    QImage *slot = &m_pictures[0];
    for (QImage &p : m_pictures)
        if (p.isNull() || p.isDetached()) {
            slot = &p;
            break;
        }
    *slot = QImage(size, QImage::Format_RGB32);
    slot->setDevicePixelRatio(ratio);
    return *slot;
}

} // namespace tolvane
