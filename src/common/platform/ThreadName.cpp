/*
 * Sets and reads the calling thread's name through each platform's own call, widening to UTF-16 on
 * Windows and cutting to 15 bytes elsewhere. ThreadNameScope reads the current name into its
 * buffer before renaming, and its destructor writes that name back.
 */
#include "platform/ThreadName.h"

#include <algorithm>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#endif

namespace tolvane {

namespace {

#ifdef _WIN32
void setName(const char *name)
{
    wchar_t wide[64] = {};
    // At most 63 wide characters are written, so the zeroed buffer's last element always stays a
    // terminator.
    MultiByteToWideChar(CP_UTF8, 0, name, -1, wide, 63);
    SetThreadDescription(GetCurrentThread(), wide);
}

void getName(char *out, int size)
{
    PWSTR wide = nullptr;
    if (SUCCEEDED(GetThreadDescription(GetCurrentThread(), &wide)) && wide) {
        WideCharToMultiByte(CP_UTF8, 0, wide, -1, out, size - 1, nullptr, nullptr);
        LocalFree(wide);
    }
}
#else
void setName(const char *name)
{
    char shortName[16] = {}; // the kernel's limit, with the terminating zero
    std::memcpy(shortName, name, std::min(std::strlen(name), sizeof shortName - 1));
#ifdef __APPLE__
    pthread_setname_np(shortName);
#else
    pthread_setname_np(pthread_self(), shortName);
#endif
}

void getName(char *out, int size) { pthread_getname_np(pthread_self(), out, static_cast<size_t>(size)); }
#endif

} // namespace

void setCurrentThreadName(const char *name) { setName(name); }

ThreadNameScope::ThreadNameScope(const char *name)
{
    // Read before renaming; on Windows a failed query leaves the zeroed buffer, so the destructor
    // then sets an empty name.
    getName(m_previous, sizeof m_previous);
    setName(name);
}

ThreadNameScope::~ThreadNameScope() { setName(m_previous); }

} // namespace tolvane
