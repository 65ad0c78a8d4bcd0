#pragma once
// Room on the disks the program records to: how much is free where a file is about to go, how much
// the next file will take, and, when PVR recording has stopped on its own, why. Plain Qt Core, so
// the rules are tested without a window.
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace tolvane {

struct FolderSpace {
    bool folderExists = false;
    // Free bytes for this user on the disk that holds the folder (or, when the folder is missing,
    // its nearest existing parent); nothing when that cannot be read.
    std::optional<qint64> freeBytes;
};
FolderSpace folderSpace(const QString &folder);

// "12.3 MB", "850 KB", "1.4 GB": sizes as an operator reads them (1 MB = 1,000,000 bytes).
QString sizeText(qint64 bytes);

// The target video bit rate ("-b:v 8M") of an encoding command, in bits per second.
std::optional<double> commandBitRate(const QStringList &command);

// The rate at which a recording grows, from its size seen now and then. A file that has just
// replaced another starts a new measurement.
class GrowthRate {
public:
    using Clock = std::chrono::steady_clock;
    void sample(const QString &file, qint64 size, Clock::time_point at);
    // Bytes per second, once a file has been seen growing for a while.
    std::optional<double> bytesPerSecond() const { return m_rate; }

private:
    QString m_file;
    qint64 m_size = 0;
    Clock::time_point m_at{};
    std::optional<double> m_rate;
};

// What PVR recording needs, given the rate it records at (bytes per second).
struct PvrRoom {
    double bytesPerSecond = 0;
    double minutesPerFile = 30.0;
    // The whole next file.
    qint64 nextFile() const;
    // Enough to record again at all: below this the disk counts as full.
    qint64 toRecord() const;
};

// Why a PVR writer ended that the operator did not stop.
enum class PvrStop { FolderGone, DiskFull, NoPictures, FFmpegEnded };
// `writerExit` is the writer process's exit code: 0 when it ended for want of frames.
PvrStop pvrStopReason(const FolderSpace &space, const PvrRoom &room, int writerExit);
// True when recording can be tried again: the folder is there and the disk has room.
bool pvrCanRecord(const FolderSpace &space, const PvrRoom &room);

// The operator's texts.
QString pvrStoppedText(PvrStop why, const QString &folder);
QString lowSpaceText(const QString &what, const QString &folder, qint64 freeBytes, qint64 needBytes);

// Waits between attempts to restart recording: doubling from the first wait up to the longest.
class RetryBackoff {
public:
    explicit RetryBackoff(std::chrono::seconds first = std::chrono::seconds(2),
                          std::chrono::seconds longest = std::chrono::seconds(60))
        : m_first(first), m_longest(longest), m_next(first)
    {
    }
    // The wait before the next attempt; each call doubles the one after it.
    std::chrono::seconds next();
    void reset() { m_next = m_first; }

private:
    std::chrono::seconds m_first, m_longest, m_next;
};

} // namespace tolvane
