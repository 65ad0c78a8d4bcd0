#pragma once
// The live picture: takes the newest frame from the display buffer and paints it into the video
// label, scaled to fit with the fast transformation.
#include <QObject>
#include <QTimer>
#include <opencv2/core.hpp>

class QLabel;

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
    Display(SharedFrameBuffer *displayQueue, QLabel *vidWindow, Communicate *signal, QObject *parent = nullptr);

    void startDisplay();
    void stopDisplay();
    bool isRunning() const { return m_timer.isActive(); }
    // Frames painted since the display was made.
    long long framesShown() const { return m_framesShown; }
    // Steady-clock time of the last painted frame (0 before the first).
    qint64 lastFrameMs() const { return m_lastFrameMs; }

    // One display step: paints the newest waiting frame, if any.
    void step();

private:
    SharedFrameBuffer *m_buffer;
    QLabel *m_vidWindow;
    Communicate *m_signal;
    QTimer m_timer;
    cv::Mat m_frame; // reused for every frame of the same size
    bool m_firstFrame = true;
    long long m_framesShown = 0;
    qint64 m_lastFrameMs = 0;
};

} // namespace tolvane
