#pragma once
// Tells a worker whether the process that started it is still there. A worker whose owner crashed
// or was killed would otherwise hold the camera and feed buffers nobody reads for ever.
#include <chrono>

namespace tolvane {

class ParentWatch {
public:
    // `parentPid` is the owner's process id as the owner gave it (0: unknown, then only the
    // platform's own parent link is used). Looks at most every `interval`.
    explicit ParentWatch(long long parentPid, std::chrono::milliseconds interval = std::chrono::milliseconds(500));
    ~ParentWatch();
    ParentWatch(const ParentWatch &) = delete;
    ParentWatch &operator=(const ParentWatch &) = delete;

    bool parentAlive();

private:
    bool look() const;

    long long m_parent = 0;
    void *m_handle = nullptr; // Windows: the parent's process handle
    std::chrono::milliseconds m_interval;
    std::chrono::steady_clock::time_point m_next;
    bool m_alive = true;
};

} // namespace tolvane
