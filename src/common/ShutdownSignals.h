#pragma once
// The end of a session from outside, turned into one Qt signal on the GUI thread: SIGTERM, SIGINT
// and SIGHUP on Linux (kill, Ctrl+C in the terminal, logout, system shutdown), the console's
// close, logoff and shutdown notices on Windows. The window answers with its shutdown sequence,
// without asking. One instance per program.
#include <QObject>
#include <QString>

#include <atomic>

class QSocketNotifier;

namespace tolvane {

class ShutdownSignals : public QObject {
    Q_OBJECT
public:
    explicit ShutdownSignals(QObject *parent = nullptr);
    ~ShutdownSignals() override; // puts the system's default handling back

    bool installed() const { return m_installed; }

    // Called when the shutdown sequence has finished. Windows ends a process soon after its console
    // close notice has been answered; the notice is held until this call (at most 4.5 s).
    static void sequenceFinished();

    // Emits shutdownRequested for the signal or console event `code`, the first time only. The
    // handlers call it on the GUI thread.
    void deliver(int code);

signals:
    // `reason` names what ended the session ("SIGTERM", "console closed", ...); emitted once.
    void shutdownRequested(const QString &reason);

private:
    bool m_installed = false;
    bool m_emitted = false;
    QSocketNotifier *m_notifier = nullptr;
};

// The name of a shutdown code as `shutdownRequested` gives it.
QString shutdownReasonText(int code);

} // namespace tolvane
