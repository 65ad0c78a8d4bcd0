#pragma once
// What the scoring link's handlers need from the main window, by the window's own operation names,
// and where they put their messages for the capture-and-annotate process.
#include <QString>
#include <functional>
#include <nlohmann/json.hpp>
#include <vector>

namespace tolvane::wsc {

class WscWindow {
public:
    virtual ~WscWindow() = default;
    virtual void updateSkierNames(const QString &name, bool appendFlag, const QString &source, int roundNumber,
                                  int passNumber) = 0;
    virtual void gatherStartList() = 0;
    virtual void gatherConnections() = 0;
    virtual void disconnect_from_wsc() = 0;
    virtual bool wscConnection() const = 0;
    virtual void setWscConnection(bool connected) = 0;
};

// The queues a handler puts its event messages on; every message goes to every queue.
class EventQueues {
public:
    using Put = std::function<void(const nlohmann::ordered_json &)>;
    EventQueues() = default;
    explicit EventQueues(std::vector<Put> queues) : m_queues(std::move(queues)) {}
    void put(const nlohmann::ordered_json &message) const
    {
        for (const Put &q : m_queues) q(message);
    }

private:
    std::vector<Put> m_queues;
};

} // namespace tolvane::wsc
