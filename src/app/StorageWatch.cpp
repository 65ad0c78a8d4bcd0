#include "StorageWatch.h"
#include "StatusLine.h"

#include "ConfigStore.h"
#include "ConfigView.h"
#include "ConsoleLog.h"
#include "FFmpegManager.h"
#include "LiveDisplay.h"
#include "Pipeline.h"
#include "PipelineHost.h"
#include "workers/Writer.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

using namespace tolvane;
using namespace std::chrono_literals;

namespace {

constexpr int kTickMs = 1000;
constexpr int kSpaceEveryTicks = 5;          // free space is looked at every 5 s
constexpr auto kRecordingAgainAfter = 3s;    // a restarted writer that lives this long records again
constexpr double kClearMargin = 1.1;         // a low-space warning clears with 10 % to spare
constexpr int kStatusMessageMs = 10000;

const char *const kPvrStoppedKey = "pvr-stopped";
const char *const kPvrLowKey = "pvr-low";
const char *const kCapsLowKey = "caps-low";
const char *const kFramesLowKey = "frames-low";

const QString kStoppedCaption = QStringLiteral("PVR Stopped");
const QString kStoppedLook = QStringLiteral("background-color: rgb(200,200,200); color: rgb(150,0,0)");

// The newest recording in the PVR folder: the one being written.
QFileInfo newestRecording(const QString &folder)
{
    const QFileInfoList files =
        QDir(folder).entryInfoList({QStringLiteral("*.mp4")}, QDir::Files, QDir::Time);
    return files.isEmpty() ? QFileInfo() : files.first();
}

} // namespace

StorageWatch::StorageWatch(Port port) : m_port(std::move(port))
{
    // One line of the status bar's own height: the video area keeps its place, and the grid with it.
    m_line = addStatusLine(m_port.statusBar, QStringLiteral("lblStorageWarning"));

    m_timer = new QTimer(this);
    m_timer->setInterval(kTickMs);
    connect(m_timer, &QTimer::timeout, this, &StorageWatch::tick);
    m_timer->start();
}

StorageWatch::~StorageWatch() = default;

void StorageWatch::stop()
{
    m_stopped = true;
    m_timer->stop();
}

QStringList StorageWatch::notices() const
{
    QStringList texts;
    // Recording that stopped comes first; then the disks that are running short.
    for (const char *key : {kPvrStoppedKey, kPvrLowKey, kCapsLowKey, kFramesLowKey})
        if (const auto it = m_notices.find(key); it != m_notices.end()) texts << it->second;
    return texts;
}

void StorageWatch::raise(const char *key, const QString &text)
{
    const auto it = m_notices.find(key);
    if (it != m_notices.end()) return; // told already; the line shows it until it is over
    m_notices[key] = text;
    log::warning("storage", text);
    showLine();
    emit told(text);
}

void StorageWatch::clear(const char *key)
{
    if (m_notices.erase(key)) showLine();
}

void StorageWatch::showLine()
{
    if (!m_line) return;
    const QStringList texts = notices();
    const QString all = texts.join(QStringLiteral("   \u2022   "));
    m_line->setToolTip(texts.join(u'\n'));
    const int room = m_port.window->width() * 3 / 4;
    m_line->setMaximumWidth(room);
    m_line->setText(m_line->fontMetrics().elidedText(all, Qt::ElideRight, room - 16));
    m_line->setVisible(!texts.isEmpty());
}

bool StorageWatch::pvrWanted() const
{
    return m_port.pvrEnabled() && ConfigView(*m_port.config).pvr();
}

double StorageWatch::pvrBytesPerSecond() const
{
    if (const auto measured = m_pvrGrowth.bytesPerSecond()) return *measured;
    return m_nominalBytesPerSecond;
}

PvrRoom StorageWatch::pvrRoom() const
{
    return {pvrBytesPerSecond(), ConfigView(*m_port.config).captureDuration()};
}

qint64 StorageWatch::jumpFilesNeed(bool clip) const
{
    const int w = ConfigView(*m_port.config).frameWidth();
    const int h = ConfigView(*m_port.config).frameHeight();
    if (!clip) return qint64(w) * h * 2; // the JPEG and the PNG of the marked screen, with room to spare
    // The clip is encoded as the PVR is; the working clip and its saved copy sit side by side.
    const double seconds = ConfigView(*m_port.config).capLength();
    return static_cast<qint64>(2 * seconds * pvrBytesPerSecond());
}

void StorageWatch::tick()
{
    if (m_stopped) return;
    Pipeline *p = m_port.host->pipeline();
    // A rebuild, or a writer being replaced, ends the writer on purpose.
    if (!p || m_port.host->restarting() || m_port.host->pvrWriterStarting()) return;
    if (m_nominalFor != p) {
        // The encoder's target rate stands in until the recording's own rate is measured.
        m_nominalFor = p;
        const auto rate = commandBitRate(
            p->encodingCommand());
        m_nominalBytesPerSecond = rate.value_or(8e6) / 8.0;
    }
    const auto now = Clock::now();
    samplePvrGrowth(now);
    watchPvrWriter(*p, now);
    if (++m_ticks % kSpaceEveryTicks == 0) checkSpace();
}

void StorageWatch::samplePvrGrowth(Clock::time_point now)
{
    if (!pvrWanted() || m_pvrStopped) return;
    const QFileInfo file = newestRecording(ConfigView(*m_port.config).pvrDirectory());
    if (file.exists()) m_pvrGrowth.sample(file.absoluteFilePath(), file.size(), now);
}

void StorageWatch::watchPvrWriter(Pipeline &p, Clock::time_point now)
{
    if (!pvrWanted()) {
        // Switched off by the operator: nothing to tell, nothing to restart.
        m_writerOrphaned = false;
        if (m_pvrStopped) endPvrStop();
        clear(kPvrLowKey);
        return;
    }
    const bool alive = p.pvrWriterRunning();
    if (alive) {
        // A folder removed under a running writer: its file goes nowhere (the system keeps writing
        // to the removed file), so that counts as a stop; when the folder is back, a new file starts.
        const QString folder = ConfigView(*m_port.config).pvrDirectory();
        if (!QFileInfo(folder).isDir()) {
            if (m_pvrFolderSeen != folder) return; // a new writer makes its folder first
            if (!m_pvrStopped) beginPvrStop(p);
            m_writerOrphaned = true;
            m_restarted = false;
            return;
        }
        m_pvrFolderSeen = folder;
        if (m_writerOrphaned) {
            m_writerOrphaned = false;
            log::info("storage", "PVR: the folder is back, a new file starts in " + QDir::toNativeSeparators(folder));
            p.startNewPvrFile();
        }
        if (!m_pvrStopped) return;
        // Started again here, or by the operator or a camera restart: recording once it stays up.
        if (!m_restarted) {
            m_restarted = true;
            m_restartedAt = now;
        } else if (now - m_restartedAt >= kRecordingAgainAfter) {
            endPvrStop();
        }
        return;
    }
    m_writerOrphaned = false; // the writer is gone with it
    if (!m_pvrStopped) {
        beginPvrStop(p);
        m_nextTry = now + m_backoff.next(); // the first try waits a moment too
        return;
    }
    m_restarted = false;
    // The disk and the folder are looked at every second (cheap); a writer is started only when they
    // allow it, and a writer that ended again makes the next start wait longer.
    if (now < m_nextTry) return;
    const QString folder = ConfigView(*m_port.config).pvrDirectory();
    if (!pvrCanRecord(folderSpace(folder), pvrRoom())) return;
    // A camera that sends nothing would only end the new writer again.
    if (m_pvrStopReason == PvrStop::NoPictures && p.framesShown() == m_framesShownAtStop)
        return;
    m_nextTry = now + m_backoff.next();
    log::info("storage", "PVR: starting the recording again in " + QDir::toNativeSeparators(folder));
    m_port.startPVR();
    m_restarted = true;
    m_restartedAt = now;
}

void StorageWatch::beginPvrStop(Pipeline &p)
{
    const QString folder = ConfigView(*m_port.config).pvrDirectory();
    const int exitCode = p.pvrWriterExitCode();
    m_pvrStopReason = pvrStopReason(folderSpace(folder), pvrRoom(), exitCode);
    m_framesShownAtStop = p.framesShown();
    m_pvrStopped = true;
    m_restarted = false;
    clear(kPvrLowKey); // the stop says more
    raise(kPvrStoppedKey, pvrStoppedText(m_pvrStopReason, folder));
    m_port.applyPhaseLook();
}

void StorageWatch::endPvrStop()
{
    const bool wasWanted = pvrWanted();
    m_pvrStopped = false;
    m_restarted = false;
    m_backoff.reset();
    clear(kPvrStoppedKey);
    m_port.applyPhaseLook();
    if (wasWanted)
        m_port.statusBar->showMessage(
            QStringLiteral("PVR is recording again in %1")
                .arg(QDir::toNativeSeparators(ConfigView(*m_port.config).pvrDirectory())),
            kStatusMessageMs);
}

void StorageWatch::applyPvrButtonLook()
{
    QPushButton *button = m_port.pvrButton;
    // Only the replay offer changes: "Go To Live" must keep working.
    if (!m_pvrStopped || button->text() != QLatin1String("PVR Replay")) return;
    button->setText(kStoppedCaption);
    button->setStyleSheet(kStoppedLook);
    button->setEnabled(false);
    button->setToolTip(m_notices.count(kPvrStoppedKey) ? m_notices.at(kPvrStoppedKey) : QString());
}

void StorageWatch::checkFolder(const char *key, const QString &folder, qint64 need, const QString &what)
{
    const FolderSpace space = folderSpace(folder);
    if (!space.freeBytes) return;
    if (*space.freeBytes < need) raise(key, lowSpaceText(what, folder, *space.freeBytes, need));
    else if (*space.freeBytes >= static_cast<qint64>(need * kClearMargin)) clear(key);
}

void StorageWatch::checkSpace()
{
    const ConfigRecord &config = *m_port.config;
    // The next PVR file is judged by the rate the recording has been seen to grow at, not a guess.
    if (pvrWanted() && !m_pvrStopped && m_pvrGrowth.bytesPerSecond()) {
        const PvrRoom room = pvrRoom();
        checkFolder(kPvrLowKey, ConfigView(config).pvrDirectory(), room.nextFile(),
                    QStringLiteral("%1-minute PVR file").arg(room.minutesPerFile));
    }
    if (ConfigView(config).saveCaps())
        checkFolder(kCapsLowKey, ConfigView(config).saveDirectoryCaps(), jumpFilesNeed(true),
                    QStringLiteral("jump clip"));
    else
        clear(kCapsLowKey);
    if (ConfigView(config).saveFrames())
        checkFolder(kFramesLowKey, ConfigView(config).saveDirectoryFrames(), jumpFilesNeed(false),
                    QStringLiteral("jump's frame and marked picture"));
    else
        clear(kFramesLowKey);
}

void StorageWatch::checkBeforeSave(const QString &folder, bool clip)
{
    if (m_stopped) return;
    checkFolder(clip ? kCapsLowKey : kFramesLowKey, folder, jumpFilesNeed(clip),
                clip ? QStringLiteral("jump clip") : QStringLiteral("jump's frame and marked picture"));
}
