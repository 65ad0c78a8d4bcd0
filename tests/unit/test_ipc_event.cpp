#include "test_ipc_harness.h"

#include "pipeline/IpcEvent.h"

#include <chrono>
#include <iostream>
#include <thread>

using tolvane::IpcEvent;

namespace {

class IpcEventTest : public ipctest::ShmTest {};

constexpr double kPeerWaitSeconds = 60.0;
// How soon a woken waiter answers, even on a machine whose cores are all busy.
constexpr double kWakeBoundSeconds = 10.0;

// args: event name, "wait" or "set". wait: says "waiting", waits up to 60 s, prints the outcome; a
// waiter that answers well within that was woken by the setter, not by its own time-out.
// set: sets the event after 100 ms.
IPC_CHILD_ROLE(event_peer)
{
    auto event = IpcEvent::attach(args.at(0));
    if (args.at(1) == "set") {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return event->set() ? 0 : 1;
    }
    std::cout << "waiting" << std::endl;
    std::cout << (event->wait(kPeerWaitSeconds) ? "set" : "timed out") << std::endl;
    return 0;
}

TEST_F(IpcEventTest, SetClearAndWaitWithATimeLimit)
{
    IpcEvent event;
    EXPECT_FALSE(event.is_set());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(event.wait(0.02));
    EXPECT_GE(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 0.02);
    EXPECT_TRUE(event.set());
    EXPECT_TRUE(event.is_set());
    EXPECT_TRUE(event.wait(0.0)); // stays set until cleared
    auto attached = IpcEvent::attach(event.name());
    EXPECT_TRUE(attached->is_set());
    attached->clear();
    EXPECT_FALSE(event.is_set());
    EXPECT_FALSE(event.wait(0.0));
}

TEST_F(IpcEventTest, WakesAWaiterInTheOtherProcess)
{
    // Another process waits, this one sets.
    IpcEvent event;
    ipctest::Child waiter("event_peer", {event.name(), "wait"});
    ASSERT_EQ(waiter.readLine(), "waiting");
    std::this_thread::sleep_for(std::chrono::milliseconds(50)); // let it reach the wait
    ASSERT_TRUE(event.set());
    EXPECT_EQ(waiter.readLine(), "set");
    EXPECT_EQ(waiter.finish(), 0);

    // This process waits, another sets.
    event.clear();
    ipctest::Child setter("event_peer", {event.name(), "set"});
    EXPECT_TRUE(event.wait(10.0));
    EXPECT_EQ(setter.finish(), 0);
}

TEST_F(IpcEventTest, AttachingToAnythingElseFails)
{
    EXPECT_THROW(IpcEvent::attach("tolvane-1-none-1-event"), std::runtime_error);
    IpcEvent event;
    event.cleanup();
    event.cleanup();
    EXPECT_FALSE(event.is_set());
    EXPECT_FALSE(event.wait(0.01));
    EXPECT_THROW(IpcEvent::attach(event.name()), std::runtime_error);
}

TEST_F(IpcEventTest, AWaiterKilledWhileWaitingLeavesTheEventWorking)
{
    IpcEvent event;
    {
        ipctest::Child doomed("event_peer", {event.name(), "wait"});
        ASSERT_EQ(doomed.readLine(), "waiting");
        std::this_thread::sleep_for(std::chrono::milliseconds(50)); // asleep in the wait
        doomed.kill();
    }
    ipctest::Child waiter("event_peer", {event.name(), "wait"});
    ASSERT_EQ(waiter.readLine(), "waiting");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(event.set());
    EXPECT_EQ(waiter.readLine(int(kWakeBoundSeconds * 1500)), "set");
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), kWakeBoundSeconds);
    static_assert(kPeerWaitSeconds > 5 * kWakeBoundSeconds);
    EXPECT_EQ(waiter.finish(), 0);
}

} // namespace
