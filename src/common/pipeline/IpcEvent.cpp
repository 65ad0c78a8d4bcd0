#include "IpcEvent.h"

#include "IpcDeadline.h"
#include "IpcSync.h"
#include "ShmNames.h"

#include <atomic>
#include <cstdint>
#include <new>
#include <stdexcept>

namespace tolvane {
namespace {

constexpr std::uint32_t kMagic = 0x54455632; // "TEV2"

} // namespace

// No lock: the flag is one atomic word and waiters sleep on the change counter, so no process
// killed at any point can keep the others from setting or seeing the flag.
struct IpcEvent::State {
    std::uint32_t magic = 0;
    std::uint32_t flag = 0;
    IpcSignal changed;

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
    s.flagRef().store(1, std::memory_order_seq_cst);
    s.changed.notifyAll();
    return true;
}

void IpcEvent::clear()
{
    if (block_.mapped())
        state()->flagRef().store(0, std::memory_order_seq_cst);
}

bool IpcEvent::is_set() const
{
    return block_.mapped() && state()->flagRef().load(std::memory_order_seq_cst) != 0;
}

bool IpcEvent::wait(double timeout)
{
    if (!block_.mapped())
        return false;
    State &s = *state();
    const auto deadline = steadyDeadline(timeout);
    for (;;) {
        // The counter is read before the flag: a set that comes after this look moves it on.
        const std::uint32_t seen = s.changed.value();
        if (is_set())
            return true;
        if (IpcClock::now() >= deadline)
            return false;
        s.changed.waitChange(seen, deadline);
    }
}

void IpcEvent::cleanup() noexcept
{
    const bool removeName = owner_ && block_.mapped();
    block_.unmap();
    if (removeName)
        ShmBlock::remove(block_.name());
}

} // namespace tolvane
