#pragma once
#include "ShmBlock.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tolvane {

struct QueueOptions {
    static constexpr std::size_t kUnbounded = 0;

    // Most records waiting at once; kUnbounded for no count limit (the byte room still is one).
    std::size_t capacity = kUnbounded;
    // When full, a put drops the oldest records instead of waiting: the queue holds only the latest.
    bool keep_latest = false;
    // Room for the records' bytes (each takes its length plus 4).
    std::size_t bytes = 1 << 20;
};

// A queue of small text records (JSON for messages) between processes, in one named shared-memory
// block guarded by a process-shared lock. The creating process owns the block; others attach by
// name. Any number of producers and consumers, first in first out. A process killed while it holds
// the lock passes it on to the next caller, which finds the queue as it was before or after the
// dead one's last put or take; waiters killed while they wait leave nothing behind. Every wait is
// bounded and runs on the monotonic clock.
class IpcQueue {
public:
    explicit IpcQueue(const QueueOptions &options = {});
    ~IpcQueue();
    IpcQueue(const IpcQueue &) = delete;
    IpcQueue &operator=(const IpcQueue &) = delete;

    // Throws std::runtime_error when there is no such queue.
    static std::unique_ptr<IpcQueue> attach(const std::string &name);

    const std::string &name() const { return block_.name(); }
    std::size_t capacity() const;
    bool keeps_latest() const;

    // Adds a record, waiting up to `timeout` seconds for room; false when there was none (Full) or
    // the record can never fit. A keep-latest queue makes room at once and never waits.
    bool put(std::string_view record, double timeout);
    bool put_nowait(std::string_view record);
    // The oldest record, waiting up to `timeout` seconds for one; nothing when none came (Empty).
    std::optional<std::string> get(double timeout);
    std::optional<std::string> get_nowait();

    // Records as compact JSON; text that is not valid UTF-8 is carried with replacement characters.
    bool put_json(const nlohmann::ordered_json &record, double timeout);
    bool put_json_nowait(const nlohmann::ordered_json &record);
    // Records that are not JSON are skipped.
    std::optional<nlohmann::ordered_json> get_json(double timeout);
    std::optional<nlohmann::ordered_json> get_json_nowait();

    std::size_t qsize() const;
    bool empty() const { return qsize() == 0; }

    // Runs `inside` while holding the queue's lock; false when the lock could not be had. Lets a
    // test end a process at the worst moment.
    bool runLocked(const std::function<void()> &inside);

    // Unmaps the block; the owner also removes its name. A second call does nothing.
    void cleanup() noexcept;

    // How long a call waits for the lock before it gives up (a holder that is stuck).
    static constexpr double kLockTimeout = 0.5;

private:
    struct Header;
    explicit IpcQueue(ShmBlock block, bool owner);
    Header *header() const;
    bool push(std::string_view record, double timeout, bool wait);
    std::optional<std::string> pop(double timeout, bool wait);

    ShmBlock block_;
    bool owner_;
};

// Text of a JSON record as it travels on the queues.
std::string toRecordText(const nlohmann::ordered_json &record);

} // namespace tolvane
