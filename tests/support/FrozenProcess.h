#pragma once
// Shows by state that the GUI thread does not wait on another process: the process is stopped
// (SIGSTOP) and held stopped while the GUI thread's event loop is given a posted call and a timer;
// each notes whether the process was still stopped, and the work waiting on it still under way, when
// it ran. A GUI thread waiting on the process runs them only once its wait is over (the process
// killed, or the work given up), so the check fails by what it finds, never by a figure of ms.
#include <QCoreApplication>
#include <QFile>
#include <QTimer>
#include <QtTest>

#include <chrono>
#include <functional>
#include <csignal>
#include <thread>

#include <sys/types.h>
#include <unistd.h>

namespace frozen {

// The state letter of /proc/<pid>/stat: 'T' (or 't') while stopped by a signal.
inline bool isStopped(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return false;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    if (close < 0 || close + 2 >= text.size()) return false;
    return text[close + 2] == 'T' || text[close + 2] == 't';
}

// Waits (bounded, without running the event loop) until `pid` has taken the stop.
inline bool waitStopped(pid_t pid, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!isStopped(pid)) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// A process held stopped from construction until released (at the latest on destruction).
class Freeze {
public:
    explicit Freeze(qint64 pid) : m_pid(pid_t(pid))
    {
        m_stopped = m_pid > 0 && ::kill(m_pid, SIGSTOP) == 0 && waitStopped(m_pid);
    }
    ~Freeze() { release(); }
    Freeze(const Freeze &) = delete;
    Freeze &operator=(const Freeze &) = delete;

    bool stopped() const { return m_stopped; }
    void release()
    {
        if (m_pid > 0 && !m_released) ::kill(m_pid, SIGCONT);
        m_released = true;
    }

    // Gives the GUI thread's event loop a posted call and a timer and waits (bounded by a generous
    // `timeoutMs`) until both ran; true when both ran while the process was still stopped and the
    // work that waits on it still `underWay` (a GUI thread that waited until that work gave up on
    // the process would find it over). The process is continued afterwards either way.
    bool eventLoopRanWhileStopped(const std::function<bool()> &underWay, int timeoutMs = 60000)
    {
        bool posted = false, timed = false, whileStopped = m_stopped;
        const auto look = [&](bool &ran) {
            ran = true;
            whileStopped = whileStopped && isStopped(m_pid) && underWay();
        };
        QObject context;
        QMetaObject::invokeMethod(&context, [&] { look(posted); }, Qt::QueuedConnection);
        QTimer::singleShot(10, &context, [&] { look(timed); });
        const bool ran = QTest::qWaitFor([&] { return posted && timed; }, timeoutMs);
        release();
        return ran && whileStopped;
    }

private:
    pid_t m_pid;
    bool m_stopped = false;
    bool m_released = false;
};

} // namespace frozen
