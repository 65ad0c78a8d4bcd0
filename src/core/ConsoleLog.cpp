#include "ConsoleLog.h"

#include <iostream>
#include <mutex>

namespace tolvane::log {
namespace {

std::mutex &lineMutex()
{
    static std::mutex mutex;
    return mutex;
}

Sink &sink()
{
    static Sink installed;
    return installed;
}

} // namespace

void write(Level level, const char *component, std::string_view text)
{
    std::lock_guard lock(lineMutex());
    if (sink()) {
        sink()(level, component, std::string(text));
        return;
    }
    // Through the C++ streams (synchronised with C stdio), flushed per line: a line is on the
    // console, or in the file it is redirected to, the moment it is written.
    std::ostream &out = level == Level::Info ? std::cout : std::cerr;
    out << text << '\n';
    out.flush();
}

void setSink(Sink s)
{
    std::lock_guard lock(lineMutex());
    sink() = std::move(s);
}

} // namespace tolvane::log
