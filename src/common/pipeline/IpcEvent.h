#pragma once
#include "ShmBlock.h"

#include <memory>
#include <string>

namespace tolvane {

// A flag that one process sets and another waits for, in one named shared-memory block. The
// creating process owns the block; others attach by name. Waits are always bounded, on the
// monotonic clock.
class IpcEvent {
public:
    IpcEvent();
    ~IpcEvent();
    IpcEvent(const IpcEvent &) = delete;
    IpcEvent &operator=(const IpcEvent &) = delete;

    // Throws std::runtime_error when there is no such event.
    static std::unique_ptr<IpcEvent> attach(const std::string &name);

    const std::string &name() const { return block_.name(); }

    // Sets the flag and wakes every waiter. False only when the event is gone (cleaned up).
    bool set();
    void clear();
    bool is_set() const;
    // True as soon as the flag is set; false when `timeout` seconds pass first.
    bool wait(double timeout);

    // Unmaps the block; the owner also removes its name. A second call does nothing.
    void cleanup() noexcept;

private:
    struct State;
    IpcEvent(ShmBlock block, bool owner);
    State *state() const;

    ShmBlock block_;
    bool owner_;
};

} // namespace tolvane
