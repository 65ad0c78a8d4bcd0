// Opening a saved frame, a saved clip or a PVR recording for measuring.
#include "VideoCapture.h"
#include "ConfigView.h"

#include "ClipEncoder.h"
#include "ClipReplay.h"
#include "ui_TolvaneLayout.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>

using namespace tolvane;

void VideoCapture::openFrame()
{
    if (m_cycle.isCapturing()) return; // the clip being captured opens first
    if (!m_grid.isSetup) {
        QMessageBox::information(this, QStringLiteral("Set Up Grid First"),
                                 QStringLiteral("Set up the grid before importing a frame."));
        return;
    }
    const QString chosen = QFileDialog::getOpenFileName(this, QStringLiteral("Open Frame"),
                                                        ConfigView(m_config).saveDirectoryFrames(),
                                                        QStringLiteral("Frame (*.jpg);;Any (*.*)"));
    if (chosen.isEmpty() || m_cycle.isCapturing()) return;
    settlePendingGoLive();
    leaveMeasuredPicture(); // the picture measured before: offered for saving and logged
    const QPixmap loaded(chosen);
    const QPixmap still = loaded.isNull() ? QPixmap()
                                          : loaded.scaled(m_ui->vidWindow->size(), Qt::KeepAspectRatio,
                                                          Qt::SmoothTransformation);
    m_openedFrameFileName = QDir::toNativeSeparators(chosen);
    pauseLiveDisplay();
    capFrame(still); // a file that is no picture leaves the window paused with nothing to mark
}

void VideoCapture::openVidFile(const QString &source)
{
    if (m_cycle.isCapturing()) return; // the clip being captured opens first
    if (!m_grid.isSetup) {
        QMessageBox::information(this, QStringLiteral("Set Up Grid First"),
                                 QStringLiteral("Set up the grid before importing a video."));
        return;
    }
    const bool pvr = source == QLatin1String("pvr");
    const QString chosen = QFileDialog::getOpenFileName(
        this, QStringLiteral("Open Video"), pvr ? ConfigView(m_config).pvrDirectory() : ConfigView(m_config).saveDirectoryCaps(),
        QStringLiteral("Video (*.mp4);;Any (*.*)"));
    if (chosen.isEmpty() || m_cycle.isCapturing()) return;
    settlePendingGoLive();
    leaveMeasuredPicture();
    if (m_cycle.phase() == JumpCycle::Phase::PvrCut) m_cycle.enterLive(); // the cut's result is dropped
    m_cycle.newClipGeneration(); // a clip still being written, or a PVR cut, no longer opens itself
    m_cycle.setOrigin(pvr ? Origin::OpenedPvr : Origin::OpenedClip);
    m_cycle.takeSkier(shownSkier());
    closeCapReplay();
    m_cycle.captureFileName = QDir::toNativeSeparators(chosen);
    m_openedFrameFileName = m_cycle.captureFileName;
    measureMode();
}

void VideoCapture::openCapturedVideo()
{
    openVidFile(QStringLiteral("captured"));
}

void VideoCapture::openPVRVideo()
{
    openVidFile(QStringLiteral("pvr"));
}
