/*
 * Answers, per platform, the process's own id, whether another process id still runs, and which
 * named shared-memory blocks can be listed. Windows opens the process and reads its exit code;
 * POSIX probes with a null signal and reads /dev/shm.
 */
#include "ShmPlatform.h"

#ifdef _WIN32
#define NOMINMAX
#include <windows.h>
#else
#include <cerrno>
#include <filesystem>
#include <signal.h>
#include <unistd.h>
#endif

namespace tolvane::shm_platform {

#ifdef _WIN32

long long currentProcessId()
{
    return static_cast<long long>(GetCurrentProcessId());
}

bool processIsAlive(long long pid)
{
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    // Access denied means the process exists but refuses the query, so it counts as alive; any
    // other failure counts as gone.
    if (!process)
        return GetLastError() == ERROR_ACCESS_DENIED;
    DWORD code = 0;
    const bool running = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    CloseHandle(process);
    return running;
}

std::vector<std::string> listNamedBlocks()
{
    return {};
}

#else

long long currentProcessId()
{
    return static_cast<long long>(::getpid());
}

bool processIsAlive(long long pid)
{
    // Zero and negative ids would address process groups in kill(), not one process.
    if (pid <= 0)
        return false;
    if (::kill(static_cast<pid_t>(pid), 0) == 0)
        return true;
    return errno == EPERM; // exists, owned by someone else
}

std::vector<std::string> listNamedBlocks()
{
    // POSIX shared memory objects are the files of /dev/shm on Linux; elsewhere they cannot be listed.
    std::vector<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator it("/dev/shm", error), end; !error && it != end; it.increment(error)) {
        if (it->is_regular_file(error))
            names.push_back(it->path().filename().string());
    }
    return names;
}

#endif

} // namespace tolvane::shm_platform
