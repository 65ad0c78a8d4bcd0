#pragma once
// The live picture: the newest frame of the display buffer, scaled to the video area with the fast
// (nearest) transformation and shown there.
//
// A reader thread waits on the buffer (it polls every millisecond, as the buffer has no wake-up
// across processes), reads the newest frame where it lies in shared memory and scales it straight
// into the area's device pixels in the screen's pixel format; the GUI thread only hands the finished
// picture to the area, which copies it to the screen as it is. The GUI thread thus wakes once per
// frame instead of a thousand times a second, and a busy GUI thread never lets frames queue up: an
// unshown picture is replaced.
//
// Threads: the reader ("tv-live-reader") alone reads the buffer and writes m_pictures; it hands a
// picture over in m_latest and m_showPending and reads m_target and m_ratio, all under m_mutex.
// Everything else, m_reader and the counters included, is the GUI thread's; m_running is the stop
// flag between them.
#include <QObject>
#include <QImage>
#include <QSize>
#include <opencv2/core.hpp>

#include <array>
#include <atomic>
#include <mutex>
#include <thread>

class VideoView;

namespace tolvane {

class SharedFrameBuffer;

// Signals between the replay and measurement code and the live display.
class Communicate : public QObject {
    Q_OBJECT
signals:
    void resumeDisplay();
    void pauseDisplay();
    void stopCapture();
    void frame(); // the first frame has been shown
};

class Display : public QObject {
    Q_OBJECT
public:
    Display(SharedFrameBuffer *displayQueue, VideoView *vidWindow, Communicate *signal, QObject *parent = nullptr);
    ~Display() override;

    void startDisplay();
    // Stops taking frames; returns once the reader has let go of the buffer.
    void stopDisplay();
    bool isRunning() const { return m_running.load(); }
    long long framesShown() const { return m_framesShown; }
    // Steady-clock milliseconds of the last picture shown (0 before the first).
    qint64 lastFrameMs() const { return m_lastFrameMs; }

private:
    void readFrames();
    void showLatest();
    void noteTarget();
    QImage &freePicture(QSize size, qreal ratio);

    SharedFrameBuffer *m_buffer;
    VideoView *m_vidWindow;
    Communicate *m_signal;
    std::atomic<bool> m_running{false};
    std::thread m_reader;

    std::mutex m_mutex;      // guards the two below
    QImage m_latest;         // prepared picture not yet shown
    QSize m_target;          // the area's size, for the reader's scaling
    qreal m_ratio = 1.0;     // and its device pixels per pixel
    bool m_showPending = false;

    // The reader's pictures, reused while the area and the queue hold the others: no frame-sized
    // allocation per frame. A picture still shared is never written.
    std::array<QImage, 3> m_pictures;

    bool m_firstFrame = true;
    long long m_framesShown = 0;
    qint64 m_lastFrameMs = 0;
};

} // namespace tolvane
