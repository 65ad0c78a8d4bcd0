#include "IpcSync.h"

#include "ShmPlatform.h"

#include <atomic>
#include <new>

#ifdef _WIN32
#define NOMINMAX
#include <windows.h>
#else
#include <cerrno>
#include <climits>
#include <ctime>
#include <linux/futex.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace tolvane {
namespace {

std::atomic_ref<std::uint32_t> changesOf(const std::uint32_t &word)
{
    return std::atomic_ref<std::uint32_t>(const_cast<std::uint32_t &>(word));
}

} // namespace

std::uint32_t IpcSignal::value() const
{
    return changesOf(m_changes).load(std::memory_order_seq_cst);
}

#ifdef _WIN32

namespace {

// The lock word holds the id of the holder's process, 0 when free.
std::atomic_ref<std::int64_t> ownerOf(unsigned char *native)
{
    return std::atomic_ref<std::int64_t>(*reinterpret_cast<std::int64_t *>(native));
}

} // namespace

IpcMutex::IpcMutex()
{
    static_assert(sizeof(std::int64_t) <= sizeof(m_native));
    new (m_native) std::int64_t(0);
}

IpcMutex::Taken IpcMutex::lock(IpcClock::time_point deadline)
{
    const std::int64_t self = shm_platform::currentProcessId();
    auto owner = ownerOf(m_native);
    for (int round = 0;; ++round) {
        std::int64_t seen = 0;
        if (owner.compare_exchange_strong(seen, self, std::memory_order_acquire)) return Taken::Yes;
        // Asking the system about the holder costs more than a look at the word: every 8th round.
        if (round % 8 == 7 && seen != self && !shm_platform::processIsAlive(seen) &&
            owner.compare_exchange_strong(seen, self, std::memory_order_acquire))
            return Taken::AfterOwnerDied;
        if (IpcClock::now() >= deadline) return Taken::No;
        Sleep(round < 8 ? 0 : 1);
    }
}

void IpcMutex::unlock()
{
    ownerOf(m_native).store(0, std::memory_order_release);
}

void IpcSignal::waitChange(std::uint32_t seen, IpcClock::time_point deadline) const
{
    while (value() == seen && IpcClock::now() < deadline) Sleep(1);
}

void IpcSignal::notifyAll()
{
    changesOf(m_changes).fetch_add(1, std::memory_order_seq_cst);
}

#else

namespace {

pthread_mutex_t *nativeOf(unsigned char *native)
{
    return reinterpret_cast<pthread_mutex_t *>(native);
}

// steady_clock is CLOCK_MONOTONIC on Linux.
timespec monotonicTimespec(IpcClock::time_point at)
{
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count();
    return timespec{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
}

long futex(std::uint32_t *word, int op, std::uint32_t value, const timespec *timeout)
{
    // Not FUTEX_PRIVATE_FLAG: the word is shared between processes.
    return ::syscall(SYS_futex, word, op, value, timeout, nullptr, 0);
}

} // namespace

IpcMutex::IpcMutex()
{
    static_assert(sizeof(pthread_mutex_t) <= sizeof(m_native));
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
    // The kernel hands a lock whose holder died to the next taker, with EOWNERDEAD.
    pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
    pthread_mutex_init(nativeOf(m_native), &attributes);
    pthread_mutexattr_destroy(&attributes);
}

IpcMutex::Taken IpcMutex::lock(IpcClock::time_point deadline)
{
    const timespec until = monotonicTimespec(deadline);
    const int result = pthread_mutex_clocklock(nativeOf(m_native), CLOCK_MONOTONIC, &until);
    if (result == 0) return Taken::Yes;
    if (result == EOWNERDEAD) {
        pthread_mutex_consistent(nativeOf(m_native));
        return Taken::AfterOwnerDied;
    }
    return Taken::No;
}

void IpcMutex::unlock()
{
    pthread_mutex_unlock(nativeOf(m_native));
}

void IpcSignal::waitChange(std::uint32_t seen, IpcClock::time_point deadline) const
{
    const auto left = deadline - IpcClock::now();
    if (left <= IpcClock::duration::zero()) return;
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    const timespec timeout{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
    // A relative time-out of FUTEX_WAIT runs on the monotonic clock. Returns at once when the
    // counter has already moved on.
    futex(const_cast<std::uint32_t *>(&m_changes), FUTEX_WAIT, seen, &timeout);
}

void IpcSignal::notifyAll()
{
    changesOf(m_changes).fetch_add(1, std::memory_order_seq_cst);
    futex(&m_changes, FUTEX_WAKE, INT_MAX, nullptr);
}

#endif

} // namespace tolvane
