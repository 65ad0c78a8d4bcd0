/*
 * Turns each of the four slider positions into one field of the shared picture-adjustment record
 * by a fixed factor, then sends the whole record as one message after every change. The
 * constructor places the sliders from the record's current values before it connects the handlers.
 */
#include "VideoControls.h"

#include "pipeline/IpcQueue.h"
#include "ui_VideoControlsDialog.h"

#include <QIcon>

namespace tolvane {

VideoControls::VideoControls(IpcQueue *vidControlQueue, PictureAdjustment &vidAdjust, const QString &iconPath,
                             QWidget *parent)
    : QFrame(parent, Qt::Window), m_ui(std::make_unique<Ui::VideoControlsDialog>()), m_queue(vidControlQueue),
      m_vidAdjust(vidAdjust)
{
    m_ui->setupUi(this);
    setWindowIcon(QIcon(iconPath));
    for (QSlider *s : {m_ui->sliderBrightness, m_ui->sliderContrast, m_ui->sliderGamma, m_ui->sliderSaturation})
        s->setFixedWidth(40);
    // The table is built from the record's gamma at once, so a message sent after any slider moves
    // carries a table that matches that gamma.
    m_vidAdjust.lookUpTable = gammaLookUpTable(m_vidAdjust.gamma);
    // Placed before the handlers are connected, so opening the panel sends nothing.
    m_ui->sliderBrightness->setValue(static_cast<int>(m_vidAdjust.beta / 2.55));
    // Each slider is placed through the inverse of its handler's factor; the cast truncates, so a
    // contrast of 1.0 puts the slider at 49, not 49.5.
    m_ui->sliderContrast->setValue(static_cast<int>(m_vidAdjust.alpha * 49.5));
    m_ui->sliderGamma->setValue(static_cast<int>(m_vidAdjust.gamma * 49.5));
    m_ui->sliderSaturation->setValue(static_cast<int>(m_vidAdjust.saturation * 49.5));
    connect(m_ui->sliderBrightness, &QSlider::valueChanged, this, &VideoControls::adjustBrightness);
    connect(m_ui->sliderContrast, &QSlider::valueChanged, this, &VideoControls::adjustContrast);
    connect(m_ui->sliderGamma, &QSlider::valueChanged, this, &VideoControls::adjustGamma);
    connect(m_ui->sliderSaturation, &QSlider::valueChanged, this, &VideoControls::adjustSaturation);
}

VideoControls::~VideoControls() = default;

void VideoControls::adjustBrightness(int v)
{
    m_vidAdjust.beta = v * 2.55;
    send();
}

void VideoControls::adjustContrast(int v)
{
    m_vidAdjust.alpha = v / 49.5;
    send();
}

void VideoControls::adjustGamma(int v)
{
    // The floor keeps gamma positive: slider 0 gives 0.01 rather than 0, slider 99 gives 2.0.
    m_vidAdjust.gamma = std::max(0.01, v / 49.5);
    m_vidAdjust.lookUpTable = gammaLookUpTable(m_vidAdjust.gamma);
    send();
}

void VideoControls::adjustSaturation(int v)
{
    m_vidAdjust.saturation = std::max(0.0, v / 49.5);
    send();
}

void VideoControls::send()
{
    // With no queue the record is still updated, but nothing leaves the panel.
    if (m_queue) m_queue->put_json_nowait(m_vidAdjust.toMessage());
}

} // namespace tolvane
