#include "WorkerProcess.h"

#include "WorkerDispatch.h"

#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char **environ;
#endif

namespace tolvane {

WorkerProcess::~WorkerProcess()
{
    if (!m_ended && is_alive()) {
        kill();
        join(std::chrono::milliseconds(2000));
    }
#ifdef _WIN32
    if (m_handle) CloseHandle(static_cast<HANDLE>(m_handle));
#endif
}

bool WorkerProcess::join(std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (is_alive()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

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

bool WorkerProcess::start(const std::string &executable, const std::string &worker, const std::vector<std::string> &arguments)
{
    std::wstring line = quoted(widen(executable)) + L" " + quoted(widen(kWorkerFlag)) + L" " + quoted(widen(worker));
    for (const auto &a : arguments) line += L" " + quoted(widen(a));
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(widen(executable).c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                        nullptr, &si, &pi))
        return false;
    CloseHandle(pi.hThread);
    m_handle = pi.hProcess;
    m_pid = pi.dwProcessId;
    m_ended = false;
    m_exitCode = -1;
    return true;
}

bool WorkerProcess::is_alive()
{
    if (m_ended) return false;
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

bool WorkerProcess::start(const std::string &executable, const std::string &worker, const std::vector<std::string> &arguments)
{
    std::vector<std::string> all = {executable, kWorkerFlag, worker};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char *> argv;
    for (auto &a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, executable.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return false;
    m_pid = pid;
    m_ended = false;
    m_exitCode = -1;
    return true;
}

bool WorkerProcess::is_alive()
{
    if (m_ended) return false;
    int status = 0;
    const pid_t r = waitpid(static_cast<pid_t>(m_pid), &status, WNOHANG);
    if (r == 0) return true;
    m_ended = true;
    if (r == static_cast<pid_t>(m_pid))
        m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    return false;
}

void WorkerProcess::terminate()
{
    if (!m_ended) ::kill(static_cast<pid_t>(m_pid), SIGTERM);
}

void WorkerProcess::kill()
{
    if (!m_ended) ::kill(static_cast<pid_t>(m_pid), SIGKILL);
}

#endif

} // namespace tolvane
