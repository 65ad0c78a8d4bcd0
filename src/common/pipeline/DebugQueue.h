#pragma once
#include "DebugChannel.h"
#include "IpcQueue.h"

#include <memory>
#include <optional>
#include <string>

namespace tolvane {

// The pipeline's debug queue: every pipeline part, in any process, puts small key-value records
// here and the main process's debug monitor prints them. Puts never wait: diagnostics are
// expendable, and a full queue (4 MiB of unread records) refuses the record.
class DebugQueue final : public DebugChannel {
public:
    static constexpr std::size_t kBytes = 4 << 20;

    DebugQueue();
    static std::unique_ptr<DebugQueue> attach(const std::string &name);

    bool put(const nlohmann::ordered_json &record) override;
    std::optional<nlohmann::ordered_json> get(double timeout) { return queue_->get_json(timeout); }
    std::optional<nlohmann::ordered_json> get_nowait() { return queue_->get_json_nowait(); }

    std::size_t qsize() const { return queue_->qsize(); }
    const std::string &name() const { return queue_->name(); }
    void cleanup() noexcept { queue_->cleanup(); }

private:
    explicit DebugQueue(std::unique_ptr<IpcQueue> queue) : queue_(std::move(queue)) {}
    std::unique_ptr<IpcQueue> queue_;
};

} // namespace tolvane
