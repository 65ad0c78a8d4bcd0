#pragma once
// The two synchronisation pieces that live inside a shared-memory block, for the queues and the
// event. Both survive a process killed at any point:
//  - IpcMutex: a lock that passes to the next taker when its holder dies (Linux: a robust
//    process-shared mutex; Windows: the holder's process id, checked for life). The taker is told,
//    so that it can repair what the dead holder left half done.
//  - IpcSignal: a change counter that waiters sleep on (Linux: a futex; Windows: short polls).
//    A waiter killed while it sleeps leaves nothing behind.
// Every time limit is a point on the monotonic clock: setting the system clock never stretches
// or cuts a wait.
#include <chrono>
#include <cstdint>

namespace tolvane {

using IpcClock = std::chrono::steady_clock;

class IpcMutex {
public:
    enum class Taken { Yes, AfterOwnerDied, No };

    // Made in place by the block's creator before any other process attaches.
    IpcMutex();
    IpcMutex(const IpcMutex &) = delete;
    IpcMutex &operator=(const IpcMutex &) = delete;

    // Waits for the lock until `deadline`. AfterOwnerDied: the lock is held now, and the data it
    // guards may be half changed.
    Taken lock(IpcClock::time_point deadline);
    void unlock();

private:
    alignas(16) unsigned char m_native[64];
};

class IpcSignal {
public:
    IpcSignal() = default;
    IpcSignal(const IpcSignal &) = delete;
    IpcSignal &operator=(const IpcSignal &) = delete;

    // Read before looking at the guarded state; a later wait returns as soon as it changes.
    std::uint32_t value() const;
    // Sleeps until the counter differs from `seen` or `deadline` passes (wakes may be spurious).
    void waitChange(std::uint32_t seen, IpcClock::time_point deadline) const;
    void notifyAll();

private:
    alignas(4) std::uint32_t m_changes = 0;
};

// Holds an IpcMutex for a scope.
class IpcLockGuard {
public:
    IpcLockGuard(IpcMutex &mutex, IpcClock::time_point deadline) : m_mutex(mutex), m_taken(mutex.lock(deadline)) {}
    ~IpcLockGuard()
    {
        if (owns()) m_mutex.unlock();
    }
    IpcLockGuard(const IpcLockGuard &) = delete;
    IpcLockGuard &operator=(const IpcLockGuard &) = delete;

    bool owns() const { return m_taken != IpcMutex::Taken::No; }
    bool ownerDied() const { return m_taken == IpcMutex::Taken::AfterOwnerDied; }

    // Lets go of the lock, sleeps until `signal` moves on from `seen` or `deadline` passes, and
    // takes the lock again (waiting for it no longer than `lockDeadline`). False when it could not
    // be taken again; ownerDied() tells whether a dead holder left it.
    bool waitFor(const IpcSignal &signal, std::uint32_t seen, IpcClock::time_point deadline,
                 IpcClock::time_point lockDeadline)
    {
        m_mutex.unlock();
        signal.waitChange(seen, deadline);
        m_taken = m_mutex.lock(lockDeadline);
        return owns();
    }

private:
    IpcMutex &m_mutex;
    IpcMutex::Taken m_taken;
};

} // namespace tolvane
