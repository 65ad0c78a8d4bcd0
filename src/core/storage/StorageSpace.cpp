/*
 * Measures disk room for recordings and turns it into decisions and operator texts. folderSpace
 * reads free space for a folder, while GrowthRate and commandBitRate are two ways to learn a
 * recording's byte rate. PvrRoom turns that rate into the bytes needed, and pvrStopReason and
 * pvrCanRecord weigh those bytes against free space. RetryBackoff paces restart attempts after
 * recording stops.
 */
#include "StorageSpace.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

#include <algorithm>
#include <cmath>

namespace tolvane {
namespace {

constexpr qint64 kMinimumToRecord = 2'000'000; // a few fragments of any recording
constexpr double kSecondsToRecord = 10.0;      // below room for this much, the disk counts as full
constexpr double kMinimumSampleSeconds = 1.5;  // a rate from a shorter stretch is noise

QString nearestExisting(const QString &folder)
{
    QFileInfo info(QDir::cleanPath(folder));
    // Walks up one parent at a time until something exists; at the root the parent is the path
    // itself, which ends the walk with an empty result.
    while (!info.exists()) {
        const QString parent = info.absolutePath();
        if (parent == info.absoluteFilePath()) return {};
        info = QFileInfo(parent);
    }
    return info.absoluteFilePath();
}

} // namespace

FolderSpace folderSpace(const QString &folder)
{
    FolderSpace space;
    if (folder.trimmed().isEmpty()) return space;
    space.folderExists = QFileInfo(folder).isDir();
    const QString existing = nearestExisting(folder);
    if (existing.isEmpty()) return space;
    const QStorageInfo storage(existing);
    // freeBytes stays empty when the volume cannot be read, and the checks below then treat the
    // disk as having room.
    if (storage.isValid() && storage.isReady()) space.freeBytes = storage.bytesAvailable();
    return space;
}

QString sizeText(qint64 bytes)
{
    const double b = static_cast<double>(std::max<qint64>(bytes, 0));
    const auto with = [](double value, const char *unit) {
        // One decimal below 10 of a unit, none above: 1,400,000,000 bytes gives "1.4 GB", 850,000
        // gives "850 KB", 999 gives "999 bytes"; negative sizes read as 0 bytes.
        return QString::number(value, 'f', value < 10 ? 1 : 0) + QLatin1Char(' ') + QLatin1String(unit);
    };
    if (b >= 1e9) return with(b / 1e9, "GB");
    if (b >= 1e6) return with(b / 1e6, "MB");
    if (b >= 1e3) return with(b / 1e3, "KB");
    return QString::number(static_cast<qint64>(b)) + QStringLiteral(" bytes");
}

std::optional<double> commandBitRate(const QStringList &command)
{
    const qsizetype at = command.indexOf(QStringLiteral("-b:v"));
    if (at < 0 || at + 1 >= command.size()) return std::nullopt;
    QString text = command[at + 1].trimmed();
    double factor = 1;
    // Suffixes match either case, so "8M" and "8m" both give 8,000,000. A value that does not
    // parse or is not above zero, NaN included, gives nothing.
    if (text.endsWith(u'k', Qt::CaseInsensitive)) factor = 1e3;
    else if (text.endsWith(u'M', Qt::CaseInsensitive)) factor = 1e6;
    else if (text.endsWith(u'G', Qt::CaseInsensitive)) factor = 1e9;
    if (factor != 1) text.chop(1);
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !(value > 0)) return std::nullopt;
    return value * factor;
}

void GrowthRate::sample(const QString &file, qint64 size, Clock::time_point at)
{
    // A different file or a smaller size starts a new baseline; the smoothed rate so far is kept.
    if (file != m_file || size < m_size) {
        m_file = file;
        m_size = size;
        m_at = at;
        return;
    }
    const double seconds = std::chrono::duration<double>(at - m_at).count();
    // A sample too soon after the baseline leaves the baseline in place, so time adds up until 1.5
    // s have passed.
    if (seconds < kMinimumSampleSeconds) return;
    if (size > m_size) {
        // A smoothed rate of 1,000,000 B/s and a new reading of 2,000,000 B/s give 1,300,000 B/s.
        const double rate = static_cast<double>(size - m_size) / seconds;
        // Smoothed: an encoder's output comes in bursts (one fragment a second).
        m_rate = m_rate ? 0.7 * *m_rate + 0.3 * rate : rate;
    }
    m_size = size;
    m_at = at;
}

qint64 PvrRoom::nextFile() const
{
    // At 1,000,000 B/s and 30 minutes per file this is 1,800,000,000 bytes.
    return static_cast<qint64>(std::ceil(bytesPerSecond * minutesPerFile * 60.0));
}

qint64 PvrRoom::toRecord() const
{
    // At 1,000,000 B/s ten seconds need 10,000,000 bytes; at rate 0 the 2,000,000-byte floor
    // applies.
    return std::max(kMinimumToRecord, static_cast<qint64>(std::ceil(bytesPerSecond * kSecondsToRecord)));
}

PvrStop pvrStopReason(const FolderSpace &space, const PvrRoom &room, int writerExit)
{
    // A missing folder outranks everything, and a full disk is reported only when free space was
    // read. Otherwise the exit code decides: 0 means no pictures, anything else means FFmpeg
    // ended.
    if (!space.folderExists) return PvrStop::FolderGone;
    if (space.freeBytes && *space.freeBytes < room.toRecord()) return PvrStop::DiskFull;
    return writerExit == 0 ? PvrStop::NoPictures : PvrStop::FFmpegEnded;
}

bool pvrCanRecord(const FolderSpace &space, const PvrRoom &room)
{
    return space.folderExists && (!space.freeBytes || *space.freeBytes >= room.toRecord());
}

QString pvrStoppedText(PvrStop why, const QString &folder)
{
    const QString where = QDir::toNativeSeparators(folder);
    QString reason;
    switch (why) {
    case PvrStop::FolderGone: reason = QStringLiteral("the PVR folder %1 is gone (removed or unplugged)").arg(where); break;
    case PvrStop::DiskFull: reason = QStringLiteral("the disk holding %1 is full").arg(where); break;
    case PvrStop::NoPictures: reason = QStringLiteral("no pictures came from the camera for 30 s (PVR folder %1)").arg(where); break;
    case PvrStop::FFmpegEnded: reason = QStringLiteral("FFmpeg, which writes the recording to %1, stopped").arg(where); break;
    }
    return QStringLiteral("PVR is not recording: ") + reason + QStringLiteral(". It starts again by itself when it can.");
}

QString lowSpaceText(const QString &what, const QString &folder, qint64 freeBytes, qint64 needBytes)
{
    // The multi-argument arg fills %1 to %4 in one pass, so a % inside the folder or `what` is not
    // taken as a placeholder.
    return QStringLiteral("Low disk space: %1 free in %2; the next %3 needs about %4.")
        .arg(sizeText(freeBytes), QDir::toNativeSeparators(folder), what, sizeText(needBytes));
}

std::chrono::seconds RetryBackoff::next()
{
    // With the defaults the waits run 2, 4, 8, 16, 32, 60, 60 seconds until reset.
    const std::chrono::seconds wait = m_next;
    m_next = std::min(m_longest, m_next * 2);
    return wait;
}

} // namespace tolvane
