// Recording a jump clip: the press that starts it, the polls that wait for it without blocking the
// window, the clip encoder, and opening the finished clip for frame selection.
#include "VideoCapture.h"
#include "ConfigView.h"
#include "ResultDisplays.h"

#include "BackgroundWait.h"
#include "ClipEncoder.h"
#include "ClipReplay.h"
#include "Pipeline.h"
#include "PipelineHost.h"
#include "ui_TolvaneLayout.h"

#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTimer>

using namespace tolvane;

namespace {
constexpr int kPollMs = 100;
constexpr double kClipLateSeconds = 15.0; // beyond the clip's own length
} // namespace

ClipReplay *VideoCapture::clipReplay() const
{
    return m_cycle.replayIfAny();
}

ClipEncoder *VideoCapture::clipEncoder() const
{
    return m_cycle.clipEncoder();
}

bool VideoCapture::finishClipFile(int timeoutMs)
{
    // Normally closed long ago; when FFmpeg is still finishing, the window waits behind the spinner.
    if (!m_cycle.clipEncoder() || m_cycle.clipEncoder()->finished()) return true;
    return waitOffGuiThread(centralWidget(), [this, timeoutMs] { return m_cycle.finishClipFile(timeoutMs); });
}

void VideoCapture::closeCapReplay()
{
    if (ClipReplay *replay = m_cycle.replayIfAny()) replay->close();
}

void VideoCapture::skierHitsRamp()
{
    if (!pipeline()) {
        // No live video to capture from: say why instead of a dead button (a restart says nothing yet).
        m_host->tellBuildFailure();
        return;
    }
    // 1-3. Empty boxes, no leftovers of an earlier clip, and no old working clip. The file of the
    // clip before is closed first: nothing may still be writing or reading it.
    m_ui->txtDistMeters->clear();
    m_ui->txtDistFeet->clear();
    finishClipFile();
    // That wait lets events run: a camera restart may have let the build go meanwhile.
    if (!pipeline()) {
        m_host->tellBuildFailure();
        return;
    }
    Pipeline &p = *pipeline();
    m_cycle.setClipEncoder(nullptr);
    closeCapReplay();
    m_cycle.captureFileName = QDir::toNativeSeparators(ConfigView(m_config).saveDirectoryCaps() +
                                                       QDir::separator() + QStringLiteral("temp.mp4"));
    QFile::remove(m_cycle.captureFileName);

    // 4-5. The capture process copies the clip from the next frame on.
    p.startClip();
    m_cycle.startCapture(JumpCycle::clockSeconds());
    m_cycle.takeSkier(shownSkier()); // the jump is this skier's, whatever pass data comes meanwhile
    resumeLiveDisplay(); // a still that could not be taken left the picture paused

    // 6. The capturing look; the live picture keeps running.
    applyPhaseLook();
    m_ui->btnHitRamp->setFocus();
    uncheckOverlayBoxes();
    clearDistanceDisplay(); // the emptied boxes take their skier with them

    if (m_clipPath == ClipPath::WhileCapturing) startClipEncoder(true);
    // 7.
    _pollCapture();
}

void VideoCapture::startClipEncoder(bool whileCapturing)
{
    ClipEncoder::Settings settings = pipeline()->clipEncoderSettings(m_cycle.captureFileName, whileCapturing);
    const int generation = m_cycle.clipGeneration();
    // The encoder reports from its own thread; the window takes the reports on its thread.
    auto post = [this, generation](void (VideoCapture::*slot)(int)) {
        return [this, generation, slot] {
            QMetaObject::invokeMethod(this, [this, generation, slot] { (this->*slot)(generation); }, Qt::QueuedConnection);
        };
    };
    // The plain way learns of the closed file from its polls alone.
    if (whileCapturing)
        m_cycle.setClipEncoder(std::make_shared<ClipEncoder>(std::move(settings),
                                                             post(&VideoCapture::onClipFramesComplete),
                                                             post(&VideoCapture::onClipFileClosed)));
    else
        m_cycle.setClipEncoder(std::make_shared<ClipEncoder>(std::move(settings), nullptr, nullptr));
}

void VideoCapture::_pollCapture()
{
    if (!m_cycle.isCapturing()) return;
    if (!pipeline() || !pipeline()->takeClipReady()) {
        const ClipEncoder *encoder = m_cycle.clipEncoder();
        const double capLength = ConfigView(m_config).capLength();
        if (JumpCycle::clockSeconds() - m_cycle.startTime() > capLength + kClipLateSeconds &&
            !(encoder && encoder->framesDone())) {
            // The capture process never finished the clip (it died or the camera stopped): the
            // window must not wait for it for ever.
            clipNeverArrived();
            return;
        }
        QTimer::singleShot(kPollMs, this, [this, generation = m_cycle.clipGeneration()] {
            if (generation == m_cycle.clipGeneration()) _pollCapture();
        });
        return;
    }
    // "ready": the whole clip is queued.
    if (ClipEncoder *encoder = m_cycle.clipEncoder()) {
        encoder->captureReady();
        if (encoder->framesDone()) onClipFramesComplete(m_cycle.clipGeneration());
    } else {
        startClipEncoder(false);
    }
    _pollCaptureWriter();
}

void VideoCapture::clipNeverArrived()
{
    m_cycle.newClipGeneration();
    // The encoder gives up on its own bounds; it is let go once done, so that no join waits here.
    finishClipFile();
    m_cycle.setClipEncoder(nullptr);
    m_cycle.enterLive();
    applyPhaseLook();
    resumeLiveDisplay();
    QMessageBox::warning(this, QStringLiteral("Clip Not Captured"),
                         QStringLiteral("The jump clip did not arrive from the camera process.\n\n"
                                        "Check the live picture; if it has stopped, reconnect the camera."));
}

void VideoCapture::onClipFramesComplete(int generation)
{
    // The last frame is in memory: the clip opens now, while FFmpeg finishes its file.
    ClipEncoder *encoder = m_cycle.clipEncoder();
    if (generation != m_cycle.clipGeneration() || !encoder || m_clipPath != ClipPath::WhileCapturing) return;
    if (m_cycle.replayIfAny() && m_cycle.replayIfAny()->isOpen()) return; // already open
    const auto frames = encoder->frames();
    if (!frames) return;
    if (m_cycle.isCapturing()) {
        // The end of the clip has overtaken the capture process's "ready"; the poll takes that later.
        encoder->captureReady();
        if (Pipeline *p = pipeline()) p->takeClipReady();
    }
    m_cycle.replay().openFrames(frames, pipeline() ? pipeline()->settings().frameRate : ConfigView(m_config).frameRate());
    createCapReplay();
    showMeasure();
}

void VideoCapture::_pollCaptureWriter()
{
    ClipEncoder *encoder = m_cycle.clipEncoder();
    if (!encoder) return;
    if (!encoder->finished()) {
        QTimer::singleShot(kPollMs, this, [this, generation = m_cycle.clipGeneration()] {
            if (generation == m_cycle.clipGeneration()) _pollCaptureWriter();
        });
        return;
    }
    onClipFileClosed(m_cycle.clipGeneration());
}

void VideoCapture::onClipFileClosed(int generation)
{
    if (generation != m_cycle.clipGeneration()) return;
    ClipReplay *replay = m_cycle.replayIfAny();
    if (replay && replay->isOpen()) {
        // Shown from memory: carry on from the file, the clip's record, at the same frame.
        if (replay->inMemory()) replay->switchToFile(m_cycle.captureFileName);
        return;
    }
    if (m_cycle.isCapturing()) measureMode(); // otherwise the clip was left meanwhile
}

void VideoCapture::measureMode()
{
    m_cycle.replay().openFile(m_cycle.captureFileName, ConfigView(m_config).frameRate());
    createCapReplay();
    showMeasure();
}

void VideoCapture::createCapReplay()
{
    const ClipReplay &replay = m_cycle.replay();
    m_cycle.setCapReplayExist(true);
    m_cycle.capLength = replay.frameCount();
    m_cycle.capFps = replay.fps() > 0 ? replay.fps() : ConfigView(m_config).frameRate();
}
