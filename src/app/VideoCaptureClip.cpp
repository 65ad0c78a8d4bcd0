// Recording a jump clip: the press that starts it, the polls that wait for it without blocking the
// window, the clip encoder, and opening the finished clip for frame selection.
#include "VideoCapture.h"

#include "ClipEncoder.h"
#include "ClipReplay.h"
#include "FFmpegManager.h"
#include "Pipeline.h"
#include "pipeline/ClipQueue.h"
#include "pipeline/IpcQueue.h"
#include "ui_TolvaneLayout.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTimer>

using namespace tolvane;

namespace {
constexpr int kPollMs = 100;

double wallClockSeconds()
{
    return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}
} // namespace

ClipReplay *VideoCapture::clipReplay() const
{
    return capReplay.get();
}

ClipEncoder *VideoCapture::clipEncoder() const
{
    return m_clipEncoder.get();
}

bool VideoCapture::finishClipFile(int timeoutMs)
{
    if (!m_clipEncoder) return true;
    return m_clipEncoder->waitFinished(std::chrono::milliseconds(timeoutMs));
}

void VideoCapture::closeCapReplay()
{
    if (capReplay) capReplay->close();
}

void VideoCapture::skierHitsRamp()
{
    if (!m_pipeline) return;
    Pipeline &p = *m_pipeline;
    // 1-3. Empty boxes, no leftovers of an earlier clip, and no old working clip. The file of the
    // clip before is closed first: nothing may still be writing or reading it.
    m_ui->txtDistMeters->clear();
    m_ui->txtDistFeet->clear();
    finishClipFile();
    m_clipEncoder.reset();
    closeCapReplay();
    p.captureQueue->drain();
    while (p.captureCompleteQueue->get_nowait()) {} // a "ready" nobody took belongs to an older clip
    captureFileName = QDir::toNativeSeparators(configString(m_config, "saveDirectoryCaps") + QDir::separator() +
                                               QStringLiteral("temp.mp4"));
    QFile::remove(captureFileName);

    // 4-5. The capture process copies the clip from the next frame on.
    p.eventAnnotateQueue->put_json_nowait(nlohmann::ordered_json{{"reason", "Start jump capture"}});
    startTime = wallClockSeconds();
    isCapturing = true;
    ++m_clipGeneration;

    // 6. The capturing look; the live picture keeps running.
    m_ui->btnHitRamp->setText(QString());
    setMainButtonGreyLook();
    m_ui->btnHitRamp->setFocus();
    m_ui->btnCapFrame->setEnabled(false);
    m_ui->btnPassFall->setEnabled(false);
    m_ui->btnReset->setEnabled(false);
    uncheckOverlayBoxes();
    if (distDisplayExists) clearDistanceDisplay();

    if (m_clipPath == ClipPath::WhileCapturing) startClipEncoder(true);
    // 7.
    _pollCapture();
}

void VideoCapture::startClipEncoder(bool whileCapturing)
{
    Pipeline &p = *m_pipeline;
    ClipEncoder::Settings settings;
    settings.command = p.ffmpeg_manager->get_encoding_command(p.settings.width, p.settings.height, p.settings.frameRate);
    settings.command << captureFileName;
    settings.outputPath = captureFileName;
    settings.clipQueue = p.captureQueue->get_info();
    settings.keepFrames = whileCapturing;
    settings.captureEnd = whileCapturing ? ClipEncoder::Clock::now() + std::chrono::milliseconds(static_cast<int>(
                                                                            p.settings.capLength * 1000))
                                         : ClipEncoder::Clock::now();
    settings.debug = p.debugQueue;
    const int generation = m_clipGeneration;
    // The encoder reports from its own thread; the window takes the reports on its thread.
    auto post = [this, generation](void (VideoCapture::*slot)(int)) {
        return [this, generation, slot] {
            QMetaObject::invokeMethod(this, [this, generation, slot] { (this->*slot)(generation); }, Qt::QueuedConnection);
        };
    };
    // The plain way learns of the closed file from its polls alone.
    if (whileCapturing)
        m_clipEncoder = std::make_shared<ClipEncoder>(std::move(settings), post(&VideoCapture::onClipFramesComplete),
                                                      post(&VideoCapture::onClipFileClosed));
    else
        m_clipEncoder = std::make_shared<ClipEncoder>(std::move(settings), nullptr, nullptr);
}

void VideoCapture::_pollCapture()
{
    if (!isCapturing || !m_pipeline) return;
    if (!m_pipeline->captureCompleteQueue->get_json_nowait()) {
        QTimer::singleShot(kPollMs, this, [this, generation = m_clipGeneration] {
            if (generation == m_clipGeneration) _pollCapture();
        });
        return;
    }
    // "ready": the whole clip is queued.
    isCapturing = false;
    if (m_clipEncoder) {
        m_clipEncoder->captureReady();
        if (m_clipEncoder->framesDone()) onClipFramesComplete(m_clipGeneration);
    } else {
        startClipEncoder(false);
    }
    _pollCaptureWriter();
}

void VideoCapture::onClipFramesComplete(int generation)
{
    // The last frame is in memory: the clip opens now, while FFmpeg finishes its file.
    if (generation != m_clipGeneration || !m_clipEncoder || m_clipPath != ClipPath::WhileCapturing) return;
    if (capReplay && capReplay->isOpen()) return; // already open
    const auto frames = m_clipEncoder->frames();
    if (!frames) return;
    if (isCapturing) {
        // The end of the clip has overtaken the capture process's "ready"; the poll takes that later.
        isCapturing = false;
        m_clipEncoder->captureReady();
        if (m_pipeline) m_pipeline->captureCompleteQueue->get_nowait();
    }
    if (!capReplay) capReplay = std::make_shared<ClipReplay>();
    capReplay->openFrames(frames, m_pipeline ? m_pipeline->settings.frameRate : configDouble(m_config, "frameRate", 15));
    createCapReplay();
    showMeasure();
}

void VideoCapture::_pollCaptureWriter()
{
    if (!m_clipEncoder) return;
    if (!m_clipEncoder->finished()) {
        QTimer::singleShot(kPollMs, this, [this, generation = m_clipGeneration] {
            if (generation == m_clipGeneration) _pollCaptureWriter();
        });
        return;
    }
    onClipFileClosed(m_clipGeneration);
}

void VideoCapture::onClipFileClosed(int generation)
{
    if (generation != m_clipGeneration || isCapturing) return;
    if (capReplay && capReplay->isOpen()) {
        // Shown from memory: carry on from the file, the clip's record, at the same frame.
        if (capReplay->inMemory()) capReplay->switchToFile(captureFileName);
        return;
    }
    measureMode();
}

void VideoCapture::measureMode()
{
    if (!capReplay) capReplay = std::make_shared<ClipReplay>();
    capReplay->openFile(captureFileName, configDouble(m_config, "frameRate", 15));
    createCapReplay();
    showMeasure();
}

void VideoCapture::createCapReplay()
{
    capReplayExist = true;
    cap_frame_width = capReplay->width();
    cap_frame_height = capReplay->height();
    cap_length = capReplay->frameCount();
    cap_fps = capReplay->fps() > 0 ? capReplay->fps() : configDouble(m_config, "frameRate", 15);
}
