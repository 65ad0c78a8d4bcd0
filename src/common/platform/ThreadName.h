#pragma once
// Names the calling thread, so that `top -H`, `ps -L`, a debugger and a crash report tell the
// program's threads apart. Linux keeps 15 characters of a name: every name we give is "tv-" and a
// word or two, within that. A QThread needs none of this: Qt names it from its objectName.
namespace tolvane {

void setCurrentThreadName(const char *name);

// Names a borrowed thread (one of a thread pool's) while a task runs on it, and gives it back its
// own name afterwards.
class ThreadNameScope {
public:
    explicit ThreadNameScope(const char *name);
    ~ThreadNameScope();
    ThreadNameScope(const ThreadNameScope &) = delete;
    ThreadNameScope &operator=(const ThreadNameScope &) = delete;

private:
    char m_previous[64] = {};
};

} // namespace tolvane
