#include "LiveDisplay.h"

#include "pipeline/SharedFrameBuffer.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QPixmap>

namespace tolvane {

Display::Display(SharedFrameBuffer *displayQueue, QLabel *vidWindow, Communicate *signal, QObject *parent)
    : QObject(parent), m_buffer(displayQueue), m_vidWindow(vidWindow), m_signal(signal)
{
    connect(m_signal, &Communicate::pauseDisplay, this, &Display::stopDisplay);
    connect(m_signal, &Communicate::resumeDisplay, this, &Display::startDisplay);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &Display::step);
}

void Display::startDisplay()
{
    m_timer.start(1);
}

void Display::stopDisplay()
{
    m_timer.stop();
}

void Display::step()
{
    // Never blocks the GUI thread: the timer comes back within a millisecond anyway.
    if (!m_buffer || !m_buffer->get_nowait(m_frame)) return;
    if (m_firstFrame) {
        m_firstFrame = false;
        emit m_signal->frame();
    }
    const QImage image(m_frame.data, m_frame.cols, m_frame.rows, static_cast<qsizetype>(m_frame.step),
                       QImage::Format_BGR888);
    m_vidWindow->setPixmap(QPixmap::fromImage(
        image.scaled(m_vidWindow->size(), Qt::KeepAspectRatio, Qt::FastTransformation)));
    ++m_framesShown;
    m_lastFrameMs = QDeadlineTimer::current().deadline();
}

} // namespace tolvane
