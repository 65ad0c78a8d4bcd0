#pragma once
// Watches the disks the window records to and tells the operator, in a line of the status bar,
// what he must act on: PVR recording that stopped by itself (disk full, folder gone, FFmpeg ended)
// and disks too full for the next PVR file or the next jump's files. Each problem is told once, when
// it begins, and the line clears when it is over; no box opens, so the keyboard stays with the
// jump cycle. Recording that stopped is started again by itself, with growing waits between tries,
// once the folder is there and the disk has room.
#include "ConfigStore.h"
#include "storage/StorageSpace.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <map>

class Pipeline;
class PipelineHost;
class QLabel;
class QPushButton;
class QStatusBar;
class QTimer;
class QWidget;

class StorageWatch : public QObject {
    Q_OBJECT
public:
    using Clock = std::chrono::steady_clock;

    // What the watch needs of the main window; everything outlives this.
    struct Port {
        QWidget *window = nullptr;       // the status line is cut to three quarters of its width
        QStatusBar *statusBar = nullptr; // holds the status line and the "recording again" message
        QPushButton *pvrButton = nullptr;
        const tolvane::ConfigRecord *config = nullptr;
        const PipelineHost *host = nullptr; // the build whose writer is watched
        std::function<bool()> pvrEnabled;   // the operator's last PVR switch
        std::function<void()> startPVR;     // starts the writer as the configuration stands
        std::function<void()> applyPhaseLook;
    };
    explicit StorageWatch(Port port);
    ~StorageWatch() override;

    // The program is closing: nothing is checked or restarted any more.
    void stop();

    // PVR recording is wanted but no writer records.
    bool pvrStopped() const { return m_pvrStopped; }
    // The problems told now, most urgent first, and the line that shows them.
    QStringList notices() const;
    QLabel *statusLine() const { return m_line; }

    // Called where the jump cycle shows its look: while PVR is stopped the PVR button says so and
    // offers no replay.
    void applyPvrButtonLook();
    // Before the jump's files are saved to `folder`: warns when the disk is short of room for them.
    void checkBeforeSave(const QString &folder, bool clip);

    // What the next jump's files take (frame, marked picture, clip and its working copy).
    qint64 jumpFilesNeed(bool clip) const;
    // The rate PVR records at, measured or, before that, the encoder's target rate.
    double pvrBytesPerSecond() const;

signals:
    // A problem has begun and is now shown (once per problem).
    void told(const QString &text);

private:
    void tick();
    void watchPvrWriter(Pipeline &p, Clock::time_point now);
    void samplePvrGrowth(Clock::time_point now);
    void checkSpace();
    void checkFolder(const char *key, const QString &folder, qint64 need, const QString &what);
    void raise(const char *key, const QString &text);
    void clear(const char *key);
    void showLine();
    void beginPvrStop(Pipeline &p);
    void endPvrStop();
    bool pvrWanted() const;
    tolvane::PvrRoom pvrRoom() const;

    Port m_port;
    QTimer *m_timer = nullptr;
    QLabel *m_line = nullptr; // in the window's status bar
    bool m_stopped = false;
    int m_ticks = 0;

    std::map<std::string, QString> m_notices; // key → text shown
    tolvane::GrowthRate m_pvrGrowth;
    double m_nominalBytesPerSecond = 0;
    const Pipeline *m_nominalFor = nullptr;

    bool m_pvrStopped = false;
    tolvane::PvrStop m_pvrStopReason = tolvane::PvrStop::FFmpegEnded;
    tolvane::RetryBackoff m_backoff;
    Clock::time_point m_nextTry{};
    Clock::time_point m_restartedAt{};
    bool m_restarted = false;
    bool m_writerOrphaned = false; // a writer runs on while its folder is gone
    QString m_pvrFolderSeen;       // the PVR folder once seen there (only then can it be gone)
    long long m_framesShownAtStop = 0;
};
