#include "DebugQueue.h"

namespace tolvane {

DebugQueue::DebugQueue() : queue_(std::make_unique<IpcQueue>(QueueOptions{QueueOptions::kUnbounded, false, kBytes})) {}

std::unique_ptr<DebugQueue> DebugQueue::attach(const std::string &name)
{
    return std::unique_ptr<DebugQueue>(new DebugQueue(IpcQueue::attach(name)));
}

bool DebugQueue::put(const nlohmann::ordered_json &record)
{
    try {
        return queue_->put_json_nowait(record);
    } catch (...) {
        return false; // a record that cannot be written is dropped like one that does not fit
    }
}

} // namespace tolvane
