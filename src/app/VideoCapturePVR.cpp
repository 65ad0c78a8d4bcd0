// PVR recording on and off, the "PVR Replay" button, the cut of the last two minutes into the
// working clip, and saving the measured stretch of a PVR replay. The writer switch, the probe and
// the cuts run off the GUI thread; the live picture keeps moving meanwhile.
#include "VideoCapture.h"
#include "ConfigView.h"

#include "BackgroundWait.h"
#include "ClipEncoder.h"
#include "ClipReplay.h"
#include "EvidenceFiles.h"
#include "FFmpegManager.h"
#include "LiveDisplay.h"
#include "Pipeline.h"
#include "PipelineHost.h"
#include "PvrCut.h"
#include "SavedFileNames.h"
#include "pipeline/DebugQueue.h"
#include "ui_TolvaneLayout.h"
#include "workers/Writer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QStatusBar>
#include <QTimer>

#include "video/VideoReader.h"

#include <optional>

using namespace tolvane;

namespace {
constexpr int kCutTimeoutMs = 60000;

// The PVR cut lands here first; it becomes the working clip only when the replay is still wanted.
QString pvrCutPartName(const QString &workingClip)
{
    return workingClip + QStringLiteral(".pvr-part.mp4");
}

// Closes the PVR file being written, probes it and cuts its last two minutes into `output`.
// Runs on a worker thread; returns the reason when there is no replay.
std::optional<QString> cutLastTwoMinutes(Pipeline &p, const QString &ffmpeg, const QString &output)
{
    QString why;
    const std::optional<QString> recording = p.closePvrFile(&why);
    if (!recording) return why;
    double frames = 0, fps = 0;
    {
        const std::unique_ptr<VideoReader> probe = makeVideoReader();
        probe->openUrl(recording->toStdString(), cv::CAP_FFMPEG, {});
        frames = probe->get(cv::CAP_PROP_FRAME_COUNT);
        fps = probe->get(cv::CAP_PROP_FPS);
    }
    if (!(fps > 0)) fps = p.settings().frameRate;
    const PvrCut cut = pvrCutOf(frames, fps);
    QFile::remove(output);
    const ProcessResult result = runBounded(ffmpeg, pvrCutArguments(*recording, output, cut), kCutTimeoutMs);
    if (!result.started || result.timedOut || result.exitCode != 0 || QFileInfo(output).size() == 0)
        return QStringLiteral("The PVR cut failed");
    return std::nullopt;
}
} // namespace

void VideoCapture::startPVR()
{
    m_isPVREnabled = true;
    Pipeline *p = pipeline();
    if (!p) return;
    std::string refused;
    if (!p->setPvrRecording(true, &refused)) {
        m_isPVREnabled = false;
        // Told after the dialog that switched it on has gone.
        QTimer::singleShot(0, this, [this, reason = QString::fromStdString(refused)] {
            m_host->offerCameraRetry(QMessageBox::Critical, QStringLiteral("PVR Not Started"),
                                     QStringLiteral("PVR recording could not be started:\n%1\n\nClose other programs "
                                                    "that use much memory, or choose a smaller frame size in "
                                                    "\"Configurations\", then click \"Retry\".")
                                         .arg(reason),
                                     QStringLiteral("Retry"));
        });
        return;
    }
    // A writer left from before records where the configuration said then: one whose folder or file
    // length no longer match is replaced, once a PVR cut reading from it has finished.
    if (!p->pvrWriterRecordsInto(ConfigView(m_config).pvrDirectory(), ConfigView(m_config).captureDuration()))
        replacePvrWriter();
}

void VideoCapture::replacePvrWriter()
{
    Pipeline *p = pipeline();
    if (!m_isPVREnabled || !p || m_host->shuttingDown()) return; // turned off, rebuilt or closing meanwhile
    const QString folder = ConfigView(m_config).pvrDirectory();
    const double minutes = ConfigView(m_config).captureDuration();
    if (p->pvrWriterRecordsInto(folder, minutes)) return; // started meanwhile
    // One PVR job at a time: a cut or another writer start finishes first (each bounded).
    if (!m_host->startPvrWriter(folder, minutes)) QTimer::singleShot(200, this, &VideoCapture::replacePvrWriter);
}

void VideoCapture::showPvrSpinner()
{
    if (m_pvrSpinner) return;
    m_pvrSpinner = new QtWaitingSpinner(m_ui->btnPVR, true, false);
    m_pvrSpinner->start();
}

void VideoCapture::hidePvrSpinner()
{
    if (!m_pvrSpinner) return;
    m_pvrSpinner->stop();
    m_pvrSpinner->deleteLater();
    m_pvrSpinner = nullptr;
}

void VideoCapture::stopPVR()
{
    m_isPVREnabled = false;
    if (Pipeline *p = pipeline()) p->setPvrRecording(false);
}

void VideoCapture::chooseBtnPVR()
{
    switch (m_cycle.phase()) {
    case JumpCycle::Phase::Live: pvrReplay(); return;
    case JumpCycle::Phase::Capturing: return; // the capture under way comes first
    case JumpCycle::Phase::PvrCut:
        // "Go To Live" while the cut is made: its result will be dropped, and the spinner goes.
        m_cycle.newClipGeneration();
        m_cycle.enterLive();
        hidePvrSpinner();
        applyPhaseLook();
        return;
    default:
        if (m_cycle.fromPVR()) goLive(false); // "Go To Live"
        else pvrReplay();                      // the picture open for marking is given up for the replay
        return;
    }
}

void VideoCapture::pvrReplay()
{
    if (!pipeline()) return;
    // One PVR job at a time: a cut given up, or the writer starting anew, is still finishing on its
    // thread (within its bounds).
    if (m_host->pvrJobRunning()) {
        statusBar()->showMessage(m_host->pvrWriterStarting()
                                     ? QStringLiteral("PVR Replay: the recording is starting anew; press again in a moment.")
                                     : QStringLiteral("PVR Replay: the last cut is still finishing; press again in a moment."),
                                 5000);
        return;
    }
    settlePendingGoLive();
    leaveMeasuredPicture();
    if (m_cycle.phase() != JumpCycle::Phase::Live) {
        // The picture open for marking is left without a return to live: the jump is not advanced.
        m_cycle.newClipGeneration();
        m_cycle.releaseClip();
        m_cycle.enterLive();
        m_markerJmp->hide();
        resumeLiveDisplay();
    }
    m_cycle.startPvrCut();
    m_cycle.takeSkier(shownSkier());
    applyPhaseLook();
    const QString working = QDir::toNativeSeparators(ConfigView(m_config).saveDirectoryCaps() + QDir::separator() +
                                                     QStringLiteral("temp.mp4"));
    const QString part = pvrCutPartName(working);
    const int generation = m_cycle.clipGeneration();
    showPvrSpinner();
    // The live picture and "Skier Hits Ramp" keep working while the writer switches and FFmpeg cuts;
    // a capture started meanwhile wins, and the cut is thrown away.
    auto failure = std::make_shared<std::optional<QString>>();
    m_host->runPvrJob(
        [failure, ffmpeg = pipeline()->ffmpegPath(), part](Pipeline &build) {
            *failure = cutLastTwoMinutes(build, ffmpeg, part);
        },
        [this, failure, part, working, generation] { finishPvrReplay(*failure, part, working, generation); });
}

void VideoCapture::finishPvrReplay(const std::optional<QString> &failure, const QString &part, const QString &working,
                                   int generation)
{
    hidePvrSpinner();
    const bool wanted = generation == m_cycle.clipGeneration() && m_cycle.phase() == JumpCycle::Phase::PvrCut;
    if (!wanted || failure) {
        QFile::remove(part);
        if (failure && pipeline()) pipeline()->report({{"pvrReplay", failure->toStdString()}});
        // The operator who asked for this replay is told why it did not come (the recording is
        // still on disk), in the status bar: nothing stops the next jump.
        if (failure && wanted)
            statusBar()->showMessage(QStringLiteral("PVR Replay not made: %1. The recording stays in %2.")
                                         .arg(*failure, QDir::toNativeSeparators(ConfigView(m_config).pvrDirectory())),
                                     15000);
        if (m_cycle.phase() == JumpCycle::Phase::PvrCut) {
            m_cycle.enterLive();
            applyPhaseLook();
        }
        return;
    }
    // The working clip is replaced: whatever still writes or reads it is finished first.
    finishClipFile();
    m_cycle.setClipEncoder(nullptr);
    closeCapReplay();
    QFile::remove(working);
    QFile::rename(part, working);
    m_cycle.captureFileName = working;
    m_cycle.setOrigin(Origin::Pvr);
    pauseLiveDisplay();
    m_markerJmp->hide();
    m_markerJmp->lower();
    measureMode();
}

bool VideoCapture::savePVRClip()
{
    const ClipReplay *replay = m_cycle.replayIfAny();
    if (m_cycle.gridSwitchedFlag() || !replay) return true;
    const QString folder = ConfigView(m_config).saveDirectoryCaps();
    QString path = savedFileName(folder, QString::fromLatin1(kClipExtension));
    const QString fileName = QFileInfo(path).fileName();
    const QStringList listing = listFileNames(folder);
    std::optional<QString> replaced;
    if (const auto existing = existingFileName(listing, fileName)) {
        switch (static_cast<FileExistsChoice>(msgFileExists(fileName))) {
        case FileExistsChoice::Overwrite: replaced = *existing; break; // removed only once the new clip is in place
        case FileExistsChoice::SkipAndContinue: return true;
        case FileExistsChoice::KeepBoth: path = QDir(folder).filePath(keepBothFileName(listing, fileName, false)); break;
        case FileExistsChoice::Cancel: tryAgain(); return false;
        }
    }
    bool created = false;
    QString error;
    if (!ensureSaveFolder(folder, &created, &error)) {
        warnNotSaved({path + QStringLiteral(": ") + error}, QString());
        return true;
    }
    // The cut goes to a temporary name first, so that a failed cut never costs the clip already saved.
    const QString partial = path + QStringLiteral(".part.mp4");
    const double fps = m_cycle.capFps > 0 ? m_cycle.capFps : 15.0;
    const double shown = std::max(0, replay->position() - 1) / fps;
    const QString ffmpeg = pipeline() ? pipeline()->ffmpegPath() : locateFFmpeg(m_programFolder);
    const QStringList arguments = {QStringLiteral("-y"), QStringLiteral("-v"), QStringLiteral("quiet"),
                                   QStringLiteral("-i"), m_cycle.captureFileName, QStringLiteral("-vcodec"),
                                   QStringLiteral("copy"), QStringLiteral("-acodec"), QStringLiteral("copy"),
                                   QStringLiteral("-ss"), pvrClipSaveStartText(shown), QStringLiteral("-t"),
                                   QStringLiteral("00:00:08"), QStringLiteral("-sn"), partial};
    const ProcessResult cut =
        waitOffGuiThread(centralWidget(), [&] { return runBounded(ffmpeg, arguments, kCutTimeoutMs); });
    if (!cut.started || cut.timedOut || cut.exitCode != 0 || QFileInfo(partial).size() == 0) {
        QFile::remove(partial);
        warnNotSaved({path + QStringLiteral(": the PVR clip could not be cut")}, QString());
        return true;
    }
    if (replaced) QFile::remove(QDir(folder).filePath(*replaced));
    QFile::remove(path);
    if (!QFile::rename(partial, path)) {
        warnNotSaved({path + QStringLiteral(": the cut clip could not be put in place (kept as ") + partial + ")"},
                     QString());
    }
    return true;
}
