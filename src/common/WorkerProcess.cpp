/*
 * Starts this executable as a worker child and ends it, with one implementation per platform:
 * Windows builds a quoted command line for CreateProcessW and passes input through an inheritable
 * pipe, while elsewhere posix_spawn puts a pipe or /dev/null on the child's standard input. start
 * records the pid (and handle) and clears m_ended. is_alive polls without waiting; once the child
 * has ended it stores the exit code and sets m_ended, after which terminate and kill send nothing.
 * join and endWorker poll is_alive, so they behave alike on both platforms.
 */
#include "WorkerProcess.h"

#include "WorkerDispatch.h"

#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
// posix_spawn is given this, so the child inherits this process's environment.
extern char **environ;
#endif

namespace tolvane {

WorkerProcess::~WorkerProcess()
{
    // m_ended starts true, so an object that was never started sends nothing to pid 0 here.
    if (!m_ended && is_alive()) {
        kill();
        // The bounded join also reaps the child through is_alive, so no zombie is left behind.
        join(std::chrono::milliseconds(2000));
    }
#ifdef _WIN32
    if (m_handle) CloseHandle(static_cast<HANDLE>(m_handle));
#endif
}

bool WorkerProcess::join(std::chrono::milliseconds timeout)
{
    // The steady clock keeps clock changes from stretching the wait; with a zero timeout a running
    // child gives false after one check.
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (is_alive()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Each stage returns as soon as the child has ended. On Windows terminate and kill are the same
// call, so the last two stages repeat TerminateProcess.
bool endWorker(WorkerProcess &process, std::chrono::milliseconds grace, std::chrono::milliseconds afterTerminate,
               std::chrono::milliseconds afterKill)
{
    if (process.join(grace)) return true;
    process.terminate();
    if (process.join(afterTerminate)) return true;
    process.kill();
    return process.join(afterKill);
}

#ifdef _WIN32

static std::wstring widen(const std::string &s)
{
    // With length -1 the count includes the terminating zero, so "ab" gives 3; pop_back then
    // leaves "ab".
    std::wstring w(static_cast<std::size_t>(MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, nullptr, 0)), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, w.data(), static_cast<int>(w.size()));
    if (!w.empty()) w.pop_back();
    return w;
}

// Quotes one argument the way the C runtime splits a command line.
static std::wstring quoted(const std::wstring &arg)
{
    std::wstring out = L"\"";
    std::size_t slashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') { ++slashes; continue; }
        if (c == L'"') out.append(slashes * 2 + 1, L'\\');
        else out.append(slashes, L'\\');
        slashes = 0;
        out += c;
    }
    out.append(slashes * 2, L'\\');
    return out + L"\"";
}

bool WorkerProcess::start(const std::string &executable, const std::string &worker, const std::vector<std::string> &arguments,
                          const std::string &input)
{
    std::wstring line = quoted(widen(executable)) + L" " + quoted(widen(kWorkerFlag)) + L" " + quoted(widen(worker));
    for (const auto &a : arguments) line += L" " + quoted(widen(a));
    STARTUPINFOW si{};
    si.cb = sizeof si;
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!input.empty()) {
        SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        if (!CreatePipe(&readEnd, &writeEnd, &inherit, static_cast<DWORD>(input.size() + 4096))) return false;
        // Only the read end is inherited; a child holding the write end would never see the end of
        // its input.
        SetHandleInformation(writeEnd, HANDLE_FLAG_INHERIT, 0);
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdInput = readEnd;
        si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
        si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    }
    PROCESS_INFORMATION pi{};
    const BOOL created = CreateProcessW(widen(executable).c_str(), line.data(), nullptr, nullptr, input.empty() ? FALSE : TRUE,
                                        CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi);
    // The child now holds its own copy of the read end.
    if (readEnd) CloseHandle(readEnd);
    if (!created) {
        if (writeEnd) CloseHandle(writeEnd);
        return false;
    }
    CloseHandle(pi.hThread);
    m_handle = pi.hProcess;
    m_pid = pi.dwProcessId;
    // Resetting the state makes is_alive poll the new child instead of reporting an earlier one.
    m_ended = false;
    m_exitCode = -1;
    if (writeEnd) {
        // The pipe was made large enough for the whole input, so this write does not wait.
        DWORD written = 0;
        const bool handed = WriteFile(writeEnd, input.data(), static_cast<DWORD>(input.size()), &written, nullptr) &&
                            written == input.size();
        CloseHandle(writeEnd);
        if (!handed) {
            // The child already runs, so it is killed and awaited; start never returns false with
            // a child left running.
            kill();
            join(std::chrono::milliseconds(2000));
            return false;
        }
    }
    return true;
}

bool WorkerProcess::is_alive()
{
    if (m_ended) return false;
    // Any result but signalled, a failed wait included, counts as still running.
    if (WaitForSingleObject(static_cast<HANDLE>(m_handle), 0) != WAIT_OBJECT_0) return true;
    DWORD code = 0;
    GetExitCodeProcess(static_cast<HANDLE>(m_handle), &code);
    m_exitCode = static_cast<int>(code);
    m_ended = true;
    return false;
}

void WorkerProcess::terminate()
{
    if (!m_ended) TerminateProcess(static_cast<HANDLE>(m_handle), 1);
}

void WorkerProcess::kill()
{
    terminate();
}

#else

namespace {

// Writes all of `input` into the pipe within a few seconds, without SIGPIPE when the child has
// already ended. False when not everything went in.
bool handOver(int fd, const std::string &input)
{
    sigset_t pipeSignal, previous;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    // Only this thread's mask changes, so the rest of the process keeps its signal handling.
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    std::size_t done = 0;
    while (done < input.size()) {
        const ssize_t n = ::write(fd, input.data() + done, input.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        // EAGAIN means the nonblocking pipe is full, so poll waits for room until the deadline;
        // other errors such as EPIPE, when the child has closed its input, end the loop.
        if (n < 0 && errno != EAGAIN && errno != EINTR) break;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd writable{fd, POLLOUT, 0};
        ::poll(&writable, 1, static_cast<int>(left.count()));
    }
    // A SIGPIPE raised here is taken before the mask is restored, so it never ends this process.
    timespec none{0, 0};
    // A zero timeout takes any pending SIGPIPE without waiting.
    while (sigtimedwait(&pipeSignal, nullptr, &none) == SIGPIPE) {
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return done == input.size();
}

} // namespace

bool WorkerProcess::start(const std::string &executable, const std::string &worker, const std::vector<std::string> &arguments,
                          const std::string &input)
{
    std::vector<std::string> all = {executable, kWorkerFlag, worker};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char *> argv;
    // argv points into `all`, which must outlive posix_spawn.
    for (auto &a : all) argv.push_back(a.data());
    argv.push_back(nullptr);

    int pipeEnds[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!input.empty()) {
        // O_CLOEXEC keeps these ends out of any other child spawned meanwhile.
        if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
            posix_spawn_file_actions_destroy(&actions);
            return false;
        }
        // The copy on standard input loses the close-on-exec mark; the originals close at exec.
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[0], STDIN_FILENO);
    } else {
        // Never this process's own input: a worker reading it would wait on the terminal.
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    }
    pid_t pid = 0;
    const bool spawned = posix_spawn(&pid, executable.c_str(), &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    // Closing the parent's read end makes the child the only reader, so it sees end of input once
    // the write end closes.
    if (pipeEnds[0] >= 0) ::close(pipeEnds[0]);
    if (!spawned) {
        if (pipeEnds[1] >= 0) ::close(pipeEnds[1]);
        return false;
    }
    m_pid = pid;
    m_ended = false;
    m_exitCode = -1;
    if (pipeEnds[1] >= 0) {
        ::fcntl(pipeEnds[1], F_SETFL, O_NONBLOCK);
        const bool handed = handOver(pipeEnds[1], input);
        ::close(pipeEnds[1]);
        if (!handed) {
            kill();
            join(std::chrono::milliseconds(2000));
            return false;
        }
    }
    return true;
}

bool WorkerProcess::is_alive()
{
    if (m_ended) return false;
    int status = 0;
    // r is 0 while running. An error such as the child already reaped also marks it ended but
    // leaves the exit code at -1; SIGKILL gives 128 + 9 = 137.
    const pid_t r = waitpid(static_cast<pid_t>(m_pid), &status, WNOHANG);
    if (r == 0) return true;
    m_ended = true;
    if (r == static_cast<pid_t>(m_pid))
        m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    return false;
}

void WorkerProcess::terminate()
{
    // After the child is reaped its pid may be reused, so no signal is sent once m_ended is set.
    if (!m_ended) ::kill(static_cast<pid_t>(m_pid), SIGTERM);
}

void WorkerProcess::kill()
{
    if (!m_ended) ::kill(static_cast<pid_t>(m_pid), SIGKILL);
}

#endif

} // namespace tolvane
