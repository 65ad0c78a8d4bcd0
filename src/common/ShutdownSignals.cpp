/*
 * Turns the operating system's shutdown notices into a single Qt signal on the thread that owns
 * the ShutdownSignals object. On POSIX, signal handlers write the signal number as one byte into a
 * non-blocking pipe whose read end a QSocketNotifier watches. On Windows, the console control
 * handler, which runs outside the GUI thread, queues a call into the object. Both paths end in
 * deliver, which emits at most once. The globals g_instance and g_finished are shared between the
 * handlers and the object.
 */
#include "ShutdownSignals.h"

#include <QMetaObject>
#include <QSocketNotifier>

#include <chrono>
#include <thread>

#ifdef _WIN32
#define NOMINMAX
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace tolvane {
namespace {

// These are atomic because the handlers read them from another thread or from signal context; a
// null instance means no handler is active.
std::atomic<ShutdownSignals *> g_instance{nullptr};
std::atomic<bool> g_finished{false};

#ifdef _WIN32

BOOL WINAPI consoleHandler(DWORD event)
{
    ShutdownSignals *instance = g_instance.load();
    if (!instance) return FALSE;
    // The call is queued, so deliver runs on the object's thread rather than the handler's.
    QMetaObject::invokeMethod(instance, [instance, event] { instance->deliver(int(event)); }, Qt::QueuedConnection);
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
        // Windows ends the process once this returns: hold it while the sequence runs (bounded).
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(4500);
        // The loop polls every 20 ms until sequenceFinished sets the flag or 4.5 s have passed.
        while (!g_finished.load() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Returning TRUE marks the event as handled, so Ctrl+C and Ctrl+Break no longer end the
    // process by default.
    return TRUE;
}

#else

int g_pipe[2] = {-1, -1};
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Only async-signal-safe work here: the number goes into the pipe, Qt reads it on the GUI thread.
void onSignal(int number)
{
    const int savedErrno = errno; // the interrupted code may be about to read it
    const unsigned char byte = static_cast<unsigned char>(number);
    // The pipe is non-blocking, so a full pipe drops the byte instead of stalling inside the
    // handler.
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
    errno = savedErrno;
}

#endif

} // namespace

QString shutdownReasonText(int code)
{
#ifdef _WIN32
    switch (code) {
    case CTRL_C_EVENT: return QStringLiteral("Ctrl+C");
    case CTRL_BREAK_EVENT: return QStringLiteral("Ctrl+Break");
    case CTRL_CLOSE_EVENT: return QStringLiteral("console closed");
    case CTRL_LOGOFF_EVENT: return QStringLiteral("logoff");
    case CTRL_SHUTDOWN_EVENT: return QStringLiteral("system shutdown");
    default: return QStringLiteral("console event %1").arg(code);
    }
#else
    switch (code) {
    case SIGTERM: return QStringLiteral("SIGTERM");
    case SIGINT: return QStringLiteral("SIGINT");
    case SIGHUP: return QStringLiteral("SIGHUP");
    default: return QStringLiteral("signal %1").arg(code);
    }
#endif
}

ShutdownSignals::ShutdownSignals(QObject *parent) : QObject(parent)
{
    ShutdownSignals *none = nullptr;
    // A second instance stays inactive with installed() false, and its destructor leaves the first
    // instance's handlers in place.
    if (!g_instance.compare_exchange_strong(none, this)) return; // one instance per program
    g_finished.store(false);
#ifdef _WIN32
    m_installed = SetConsoleCtrlHandler(consoleHandler, TRUE) != 0;
#else
    // O_NONBLOCK makes the reading loop stop once the pipe is empty, because read then fails
    // instead of waiting.
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        // Clearing the instance lets a later object try to install the handlers again.
        g_instance.store(nullptr);
        return;
    }
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        unsigned char byte = 0;
        while (::read(g_pipe[0], &byte, 1) == 1) deliver(byte);
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART makes system calls interrupted by one of these signals resume instead of failing
    // with EINTR.
    action.sa_flags = SA_RESTART;
    for (const int number : kSignals) sigaction(number, &action, nullptr);
    m_installed = true;
#endif
}

ShutdownSignals::~ShutdownSignals()
{
    if (g_instance.load() != this) return;
#ifdef _WIN32
    SetConsoleCtrlHandler(consoleHandler, FALSE);
#else
    // Default handling is restored before the pipe is closed, so no handler can write to a closed
    // descriptor.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int number : kSignals) sigaction(number, &action, nullptr);
    // The notifier is deleted before its descriptor is closed.
    delete m_notifier;
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
#endif
    g_instance.store(nullptr);
}

void ShutdownSignals::sequenceFinished()
{
    g_finished.store(true);
}

void ShutdownSignals::deliver(int code)
{
    if (m_emitted) return; // a second Ctrl+C while the sequence runs changes nothing
    m_emitted = true;
    emit shutdownRequested(shutdownReasonText(code));
}

} // namespace tolvane
