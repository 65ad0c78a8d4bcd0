// Stepping through the clip open for frame selection (slider, keys, arrow buttons) and the loupe.
#include "VideoCapture.h"

#include "ClipReplay.h"
#include "Loupe.h"
#include "ui_TolvaneLayout.h"

#include <QCursor>
#include <QSignalBlocker>

#include <opencv2/imgproc.hpp>

#include <algorithm>

using namespace tolvane;

void VideoCapture::capNextFrameSlot()
{
    ClipReplay *capReplay = m_cycle.replayIfAny();
    if (!capReplay) return;
    cv::Mat frame;
    if (!capReplay->read(frame) || frame.empty()) return; // past the end or closed: nothing changes
    const QSize fit = QSize(frame.cols, frame.rows).scaled(m_ui->vidWindow->size(), Qt::KeepAspectRatio);
    if (fit.isEmpty()) return;
    // Smooth scaling to the video area, then the decoder's BGR as RGB.
    cv::Mat scaled, rgb;
    const bool shrinking = fit.width() < frame.cols;
    cv::resize(frame, scaled, cv::Size(fit.width(), fit.height()), 0, 0, shrinking ? cv::INTER_AREA : cv::INTER_LINEAR);
    cv::cvtColor(scaled, rgb, cv::COLOR_BGR2RGB);
    const QImage picture(rgb.data, rgb.cols, rgb.rows, static_cast<qsizetype>(rgb.step), QImage::Format_RGB888);
    m_capPix = QPixmap::fromImage(picture); // a deep copy: rgb goes with this call
    m_ui->vidWindow->setPixmap(m_capPix);
    updateSlider();
    emit replayFrameShown(capReplay->position() - 1);
}

void VideoCapture::nudge(int value)
{
    ClipReplay *capReplay = m_cycle.replayIfAny();
    if (!capReplay || !capReplay->isOpen() || capReplay->frameCount() == 0) return;
    capReplay->seek(std::clamp(value, 0, capReplay->frameCount() - 1));
    capNextFrameSlot();
}

void VideoCapture::updateSlider()
{
    const ClipReplay *capReplay = m_cycle.replayIfAny();
    if (!capReplay || !capReplay->isOpen()) return;
    const int shown = capReplay->position() - 1;
    {
        const QSignalBlocker blocker(m_ui->vidSlider); // the slider follows; it does not read again
        m_ui->vidSlider->setValue(shown);
    }
    m_ui->lblSlider->setText(QString::number(shown));
}

void VideoCapture::leftNudge()
{
    if (const ClipReplay *capReplay = m_cycle.replayIfAny()) nudge(capReplay->position() - 2);
}

void VideoCapture::rightNudge()
{
    if (const ClipReplay *capReplay = m_cycle.replayIfAny()) nudge(capReplay->position());
}

void VideoCapture::loupeNextFrameSlot()
{
    QScreen *screen = m_primaryScreen;
    if (!screen) return;
    // Scaled to the area inside the loupe's border, where the label shows it as it is; a picture of the
    // label's whole size would be scaled smoothly a second time at every tick.
    const QPixmap picture = grabLoupe(screen, QCursor::pos(screen), m_loupeGrabSize, m_ui->lblLoupe->contentsRect().size());
    if (!picture.isNull()) m_ui->lblLoupe->setPixmap(picture); // a failed grab keeps the last picture
}

void VideoCapture::_updateLoupeOffset()
{
    LoupeMagnification magnification = LoupeMagnification::Four;
    if (m_ui->radbtn2x->isChecked()) magnification = LoupeMagnification::OneAndHalf;
    else if (m_ui->radbtn3x->isChecked()) magnification = LoupeMagnification::Two;
    else if (m_ui->radbtn4x->isChecked()) magnification = LoupeMagnification::Three;
    m_loupeGrabSize = loupeGrabSize(m_ui->lblLoupe->width(), magnification);
}
