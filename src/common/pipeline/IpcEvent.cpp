#include "IpcEvent.h"

#include "IpcDeadline.h"
#include "IpcQueue.h"
#include "ShmNames.h"

#include <boost/interprocess/sync/interprocess_condition.hpp>
#include <boost/interprocess/sync/interprocess_mutex.hpp>
#include <boost/interprocess/sync/scoped_lock.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <thread>

namespace bip = boost::interprocess;

namespace tolvane {
namespace {

constexpr std::uint32_t kMagic = 0x54455631; // "TEV1"

} // namespace

struct IpcEvent::State {
    std::uint32_t magic = 0;
    std::uint32_t flag = 0; // read without the lock; changed with atomic stores
    bip::interprocess_mutex mutex;
    bip::interprocess_condition changed;

    std::atomic_ref<std::uint32_t> flagRef() { return std::atomic_ref<std::uint32_t>(flag); }
};

IpcEvent::IpcEvent() : owner_(true)
{
    block_ = ShmBlock::create(newBlockStem() + "-event", sizeof(State));
    auto *s = new (block_.data()) State();
    std::atomic_ref<std::uint32_t>(s->magic).store(kMagic, std::memory_order_release);
}

IpcEvent::IpcEvent(ShmBlock block, bool owner) : block_(std::move(block)), owner_(owner) {}

IpcEvent::~IpcEvent()
{
    cleanup();
}

std::unique_ptr<IpcEvent> IpcEvent::attach(const std::string &name)
{
    ShmBlock block = ShmBlock::open(name);
    auto *s = reinterpret_cast<State *>(block.data());
    if (block.size() < sizeof(State) ||
        std::atomic_ref<std::uint32_t>(s->magic).load(std::memory_order_acquire) != kMagic)
        throw std::runtime_error("shared memory block \"" + name + "\" is not an event");
    return std::unique_ptr<IpcEvent>(new IpcEvent(std::move(block), false));
}

IpcEvent::State *IpcEvent::state() const
{
    return reinterpret_cast<State *>(block_.data());
}

bool IpcEvent::set()
{
    if (!block_.mapped())
        return false;
    State &s = *state();
    bip::scoped_lock<bip::interprocess_mutex> lock(s.mutex, ipcDeadline(IpcQueue::kLockTimeout));
    s.flagRef().store(1, std::memory_order_release);
    if (!lock.owns())
        return false;
    s.changed.notify_all();
    return true;
}

void IpcEvent::clear()
{
    if (block_.mapped())
        state()->flagRef().store(0, std::memory_order_release);
}

bool IpcEvent::is_set() const
{
    return block_.mapped() && state()->flagRef().load(std::memory_order_acquire) != 0;
}

bool IpcEvent::wait(double timeout)
{
    if (!block_.mapped())
        return false;
    if (is_set())
        return true;
    State &s = *state();
    const double seconds = boundedSeconds(timeout);
    const auto end = steadyDeadline(seconds);
    const auto deadline = ipcDeadline(seconds);
    bip::scoped_lock<bip::interprocess_mutex> lock(s.mutex, ipcDeadline(std::min(seconds, IpcQueue::kLockTimeout)));
    if (!lock.owns()) {
        // The lock is held by a process that died: watch the flag itself until the time is up.
        while (!is_set() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return is_set();
    }
    while (!is_set()) {
        if (!s.changed.timed_wait(lock, deadline))
            return is_set();
    }
    return true;
}

void IpcEvent::cleanup() noexcept
{
    const bool removeName = owner_ && block_.mapped();
    block_.unmap();
    if (removeName)
        ShmBlock::remove(block_.name());
}

} // namespace tolvane
