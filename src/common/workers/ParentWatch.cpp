#include "ParentWatch.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace tolvane {

#ifdef _WIN32

ParentWatch::ParentWatch(long long parentPid, std::chrono::milliseconds interval)
    : m_parent(parentPid), m_interval(interval)
{
    if (parentPid > 0) m_handle = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(parentPid));
}

ParentWatch::~ParentWatch()
{
    if (m_handle) CloseHandle(static_cast<HANDLE>(m_handle));
}

bool ParentWatch::look() const
{
    return !m_handle || WaitForSingleObject(static_cast<HANDLE>(m_handle), 0) == WAIT_TIMEOUT;
}

#else

// The parent link is the reliable sign here: a child whose parent ends is handed to another
// process, so its parent id changes. The id given by the owner is not needed.
ParentWatch::ParentWatch(long long, std::chrono::milliseconds interval)
    : m_parent(static_cast<long long>(getppid())), m_interval(interval)
{
}

ParentWatch::~ParentWatch() = default;

bool ParentWatch::look() const
{
    return static_cast<long long>(getppid()) == m_parent;
}

#endif

bool ParentWatch::parentAlive()
{
    if (!m_alive) return false;
    const auto now = std::chrono::steady_clock::now();
    if (now < m_next) return true;
    m_next = now + m_interval;
    m_alive = look();
    return m_alive;
}

} // namespace tolvane
