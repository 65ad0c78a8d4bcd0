// PVR recording on and off, the "PVR Replay" button, the cut of the last two minutes into the
// working clip, and saving the measured stretch of a PVR replay.
#include "VideoCapture.h"

#include "EvidenceFiles.h"

#include <optional>

#include "ClipEncoder.h"
#include "ClipReplay.h"
#include "FFmpegManager.h"
#include "LiveDisplay.h"
#include "Pipeline.h"
#include "PvrCut.h"
#include "SavedFileNames.h"
#include "pipeline/DebugQueue.h"
#include "pipeline/IpcEvent.h"
#include "pipeline/IpcQueue.h"
#include "ui_TolvaneLayout.h"
#include "workers/Writer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <opencv2/videoio.hpp>

using namespace tolvane;

namespace {
constexpr int kCutTimeoutMs = 60000;
constexpr double kWriterReadySeconds = 10.0;

void debugLog(Pipeline &p, const char *key, const char *text)
{
    if (p.debugQueue) p.debugQueue->put(nlohmann::ordered_json{{key, text}});
}
} // namespace

void VideoCapture::startPVR()
{
    isPVREnabled = true;
    if (!m_pipeline) return;
    m_pipeline->eventAnnotateQueue->put_json_nowait(nlohmann::ordered_json{{"reason", "PVR enabled"}});
    if (!m_pipeline->pvrWriter || !m_pipeline->pvrWriter->process.is_alive()) _startPVRWriter();
}

void VideoCapture::stopPVR()
{
    isPVREnabled = false;
    if (m_pipeline) m_pipeline->eventAnnotateQueue->put_json_nowait(nlohmann::ordered_json{{"reason", "PVR disabled"}});
}

void VideoCapture::chooseBtnPVR()
{
    if (m_ui->btnPVR->text() == QLatin1String("PVR Replay")) {
        m_ui->btnPVR->setStyleSheet(QStringLiteral("background-color: blue; color: white"));
        m_ui->btnPVR->setText(QStringLiteral("GoTo Live"));
        pvrReplay();
    } else if (fromPVR) {
        goLive(false);
    } else {
        // A replay that never opened: live video is still on; only the button comes back.
        m_ui->btnPVR->setStyleSheet(QStringLiteral("background-color: rgb(255,148,75)"));
        m_ui->btnPVR->setText(QStringLiteral("PVR Replay"));
    }
}

void VideoCapture::pvrReplay()
{
    if (!m_pipeline) return;
    Pipeline &p = *m_pipeline;
    // The name first: it belongs to the file that the switch below closes.
    QString recording;
    if (const auto name = p.writerFileNameQueue->get_json_nowait(); name && name->is_string())
        recording = QString::fromStdString(name->get<std::string>());
    if (!p.pvrWriter || !p.pvrWriter->process.is_alive()) {
        // No writer can answer: the window does not wait for one.
        debugLog(p, "pvrReplay", "PVR writer not running");
        return;
    }
    p.writerReadyEvent->clear();
    p.eventWriterQueue->put_json_nowait(nlohmann::ordered_json{{"reason", "Start new writer"}});
    if (!p.writerReadyEvent->wait(kWriterReadySeconds)) {
        debugLog(p, "pvrReplay", "Timeout waiting for writer");
        return;
    }
    if (recording.isEmpty() || !QFileInfo::exists(recording)) {
        debugLog(p, "pvrReplay", "No PVR file available");
        return;
    }
    double frames = 0, fps = 0;
    {
        cv::VideoCapture probe(recording.toStdString(), cv::CAP_FFMPEG);
        frames = probe.get(cv::CAP_PROP_FRAME_COUNT);
        fps = probe.get(cv::CAP_PROP_FPS);
    }
    if (!(fps > 0)) fps = p.settings.frameRate;
    const PvrCut cut = pvrCutOf(frames, fps);

    // The working clip is replaced: whatever still writes or reads it is finished first.
    finishClipFile();
    m_clipEncoder.reset();
    closeCapReplay();
    ++m_clipGeneration;
    const QString output = QDir::toNativeSeparators(configString(m_config, "saveDirectoryCaps") + QDir::separator() +
                                                    QStringLiteral("temp.mp4"));
    runBounded(p.ffmpeg_manager->ffmpeg_path(), pvrCutArguments(recording, output, cut), kCutTimeoutMs);

    captureFileName = output;
    fromPVR = true;
    pauseLiveDisplay();
    markerJmp->hide();
    markerJmp->lower();
    measureMode();
}

bool VideoCapture::savePVRClip()
{
    if (gridSwitchedFlag || !capReplay) return true;
    const QString folder = configString(m_config, "saveDirectoryCaps");
    const QString path = makeFileName(folder, QDate::currentDate(), m_ui->cboxSkierNames->currentText(),
                                      m_ui->spinBoxRound->value(), m_ui->spinBoxPass->value(),
                                      QString::fromLatin1(kClipExtension));
    const QString fileName = QFileInfo(path).fileName();
    std::optional<QString> replaced;
    if (const auto existing = existingFileName(listFileNames(folder), fileName)) {
        switch (msgFileExists(fileName)) {
        case 0: replaced = *existing; break; // removed only once the new clip is in place
        case 1: return true;
        default: tryAgain(); return false;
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
    const double shown = std::max(0, capReplay->position() - 1) / (cap_fps > 0 ? cap_fps : 15.0);
    const QString ffmpeg = m_pipeline ? m_pipeline->ffmpeg_manager->ffmpeg_path() : locateFFmpeg(m_programFolder);
    const ProcessResult cut = runBounded(
        ffmpeg,
        {QStringLiteral("-y"), QStringLiteral("-v"), QStringLiteral("quiet"), QStringLiteral("-i"), captureFileName,
         QStringLiteral("-vcodec"), QStringLiteral("copy"), QStringLiteral("-acodec"), QStringLiteral("copy"),
         QStringLiteral("-ss"), pvrClipSaveStartText(shown), QStringLiteral("-t"), QStringLiteral("00:00:08"),
         QStringLiteral("-sn"), partial},
        kCutTimeoutMs);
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
