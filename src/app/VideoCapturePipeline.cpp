// The main window's side of the video pipeline: what a new build or a restart changes in the
// window, and the close question and shutdown. The pipeline itself is kept by PipelineHost.
#include "VideoCapture.h"
#include "ConfigView.h"

#include "GridWatchNotice.h"

#include "Pipeline.h"
#include "PipelineHost.h"
#include "ScoringLink.h"
#include "ShutdownDialog.h"
#include "ShutdownSignals.h"
#include "StatusLine.h"
#include "StreamInfoPanel.h"
#include "StorageWatch.h"
#include "ui_TolvaneLayout.h"

#include <QCloseEvent>
#include <QMessageBox>
#include <QStatusBar>
#include <QTimer>

using namespace tolvane;

void VideoCapture::createPipelineHost()
{
    m_host = new PipelineHost(m_config, m_context.site, m_programFolder, m_ui->vidWindow, this);
    m_host->mustWait = [this] {
        return m_cycle.isCapturing() || m_cycle.phase() == JumpCycle::Phase::PvrCut;
    };
    connect(m_host, &PipelineHost::built, this, &VideoCapture::onPipelineBuilt);
    connect(m_host, &PipelineHost::restartStarting, this, [this] {
        if (m_gridWatch) m_gridWatch->detach(); // before the old build's buffers go
        m_streamInfo->hide();
        if (m_loupeTimer) m_loupeTimer->stop();
    });
    connect(m_host, &PipelineHost::pvrWriterStartBegun, this, &VideoCapture::showPvrSpinner);
    connect(m_host, &PipelineHost::pvrWriterStartEnded, this, &VideoCapture::hidePvrSpinner);
    connect(m_host, &PipelineHost::configurationsRequested, this, &VideoCapture::configurationsRequested);
    connect(m_host, &PipelineHost::closeRequested, this, &VideoCapture::runCloseHandling);
    // On a line of its own, which a menu's passing tips do not replace; it goes with its cause.
    QLabel *frameSizeLine = addStatusLine(statusBar(), QStringLiteral("lblFrameSize"));
    connect(m_host, &PipelineHost::frameSizeNotice, frameSizeLine, [frameSizeLine](const QString &text) {
        showStatusLine(frameSizeLine, text);
    });
    connect(m_host, &PipelineHost::videoCameBack, this, [this] {
        statusBar()->showMessage(QStringLiteral("The video came back"));
        // The question took the keyboard: the main button has it again for the next jump.
        activateWindow();
        if (m_ui->btnHitRamp->isEnabled()) m_ui->btnHitRamp->setFocus();
    });
    m_streamInfo = new StreamInfoPanel(
        this, [this] { return pipeline(); },
        [this] {
            return QStringLiteral("%1x%2").arg(ConfigView(m_config).frameWidth()).arg(ConfigView(m_config).frameHeight());
        },
        [this] { return ConfigView(m_config).frameRate(); });
}

Pipeline *VideoCapture::pipeline() const
{
    return m_host ? m_host->pipeline() : nullptr;
}

void VideoCapture::_buildPipeline()
{
    m_host->build();
}

void VideoCapture::restartCamera()
{
    m_host->restartCamera();
}

void VideoCapture::onPipelineBuilt()
{
    m_loupeTimer->setInterval(static_cast<int>(1000 / std::max(1.0, pipeline()->settings().frameRate)));
    m_loupeTimer->start(); // a restart stopped it
    // A picture open for marking (or measured and waiting to go live) is not painted over by the
    // new build's live picture.
    if (m_cycle.isMeasuring() || (m_cycle.isGoingLive() && !m_cycle.goingLiveFromLive())) pauseLiveDisplay();
    if (m_gridWatch) {
        Pipeline *p = pipeline();
        m_gridWatch->attach([p](const auto &use) { return p->peekDisplayFrame(use); },
                            QSize(p->settings().width, p->settings().height));
    }
    // The new capture process knows nothing of the scoring link yet: the pass text goes back on.
    if (m_scoringLink) m_scoringLink->pipelineRebuilt();
}

void VideoCapture::_startPVRWriter()
{
    m_host->startPvrWriter(ConfigView(m_config).pvrDirectory(), ConfigView(m_config).captureDuration());
}

void VideoCapture::showVideoStreamInfo()
{
    m_streamInfo->show();
}

void VideoCapture::adjustVideo()
{
    m_host->adjustVideo(m_iconFile);
}

void VideoCapture::closeEvent(QCloseEvent *event)
{
    if (m_host->shutdownComplete() && m_host->shuttingDown()) {
        event->accept(); // the sequence has finished: the application may close its windows and quit
        return;
    }
    event->ignore(); // the window stays until the shutdown sequence has finished
    if (m_host->shuttingDown()) return;
    runCloseHandling();
}

void VideoCapture::runCloseHandling()
{
    if (m_host->shuttingDown()) return; // already shutting down
    if (wscConnection()) disconnect_from_wsc(); // before the question: No leaves the program disconnected
    const auto answer = QMessageBox::question(
        this, QStringLiteral("Confirm Exit"),
        QStringLiteral("Are you sure you want to exit Tolvane?\n\nThis will stop all recording."),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes) return;
    shutDown();
}

void VideoCapture::shutDown()
{
    if (m_host->shuttingDown()) return; // once
    if (wscConnection() && m_scoringLink) m_scoringLink->disconnectQuietly(); // the scorer learns the link is gone
    // Nothing of the cycle may run after this: a delayed return to live would restart the display
    // over buffers the shutdown frees, and a late clip report would open a replay.
    stopCycleTimers();
    // A measured picture still on screen (PVR, opened file, or kept after "Select New Skier?") has
    // been sent out; its log entry is written now, as leaving it would.
    writeJumpDataToLog();
    m_streamInfo->hide();
    if (m_storage) m_storage->stop(); // no PVR writer is started again while the pipeline ends
    if (m_gridWatch) m_gridWatch->detach(); // the shutdown frees the buffers it reads
    hide();
    auto *dialog = new ShutdownDialog(m_iconFile, this);
    dialog->show();
    m_host->shutDown([dialog] {
        dialog->close();
        ShutdownSignals::sequenceFinished();
        QCoreApplication::quit();
    });
    // Painted only once the host is closing: a PVR job's or restart's queued report that runs here
    // then starts nothing.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
