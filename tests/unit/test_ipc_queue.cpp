#include "test_ipc_harness.h"

#include "pipeline/DebugQueue.h"
#include "pipeline/IpcQueue.h"
#include "pipeline/PipelineCapacities.h"

#include <chrono>
#include <iostream>
#include <thread>

using tolvane::IpcQueue;
using tolvane::QueueOptions;

namespace {

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::vector<std::string> drain(IpcQueue &queue)
{
    std::vector<std::string> records;
    while (auto record = queue.get_nowait())
        records.push_back(*record);
    return records;
}

class IpcQueueTest : public ipctest::ShmTest {};

// args: queue name, delay in ms before putting, then the records to put (each with a 1 s wait).
IPC_CHILD_ROLE(queue_put)
{
    auto queue = IpcQueue::attach(args.at(0));
    std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(args.at(1))));
    for (std::size_t i = 2; i < args.size(); ++i)
        if (!queue->put(args[i], 1.0))
            return 1;
    return 0;
}

// args: queue name; says "ready", waits a little, takes one record and prints it.
IPC_CHILD_ROLE(queue_take_one)
{
    auto queue = IpcQueue::attach(args.at(0));
    std::cout << "ready" << std::endl;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto record = queue->get(5.0);
    std::cout << "took " << record.value_or("nothing") << std::endl;
    return 0;
}

// args: queue name; puts and takes as fast as it can until it is killed (or 30 s pass).
IPC_CHILD_ROLE(queue_spam)
{
    auto queue = IpcQueue::attach(args.at(0));
    std::cout << "ready" << std::endl;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < end) {
        queue->put_nowait("{\"reason\": \"spam\"}");
        queue->get_nowait();
    }
    return 0;
}

// args: queue name; takes the queue's lock, says "inside" and stays there until it is killed.
IPC_CHILD_ROLE(queue_die_in_lock)
{
    auto queue = IpcQueue::attach(args.at(0));
    queue->runLocked([] {
        std::cout << "inside" << std::endl;
        std::this_thread::sleep_for(std::chrono::seconds(60));
    });
    return 1;
}

// args: queue name, count; puts "0" ... "count - 1", each with a 1 s wait for room.
IPC_CHILD_ROLE(queue_put_many)
{
    auto queue = IpcQueue::attach(args.at(0));
    const int count = std::stoi(args.at(1));
    for (int i = 0; i < count; ++i)
        if (!queue->put(std::to_string(i), 1.0))
            return 1;
    return 0;
}

struct CapacityCase {
    const char *name;
    QueueOptions options;
    std::vector<bool> accepted; // of puts "a", "b", "c"
    std::vector<std::string> left;
};

TEST_F(IpcQueueTest, CapacityDecidesWhatAFullQueueDoes)
{
    const CapacityCase cases[] = {
        {"latest only", tolvane::pipeline_capacity::latestOnlyQueue(), {true, true, true}, {"c"}},
        {"capacity 1", tolvane::pipeline_capacity::captureCompleteQueue(), {true, false, false}, {"a"}},
        {"capacity 2", {2, false, 4096}, {true, true, false}, {"a", "b"}},
        {"unbounded", tolvane::pipeline_capacity::eventQueue(), {true, true, true}, {"a", "b", "c"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        IpcQueue queue(c.options);
        std::vector<bool> accepted;
        for (const char *record : {"a", "b", "c"})
            accepted.push_back(queue.put_nowait(record));
        EXPECT_EQ(accepted, c.accepted);
        EXPECT_EQ(queue.qsize(), c.left.size());
        // Another process sees the same records, oldest first.
        auto attached = IpcQueue::attach(queue.name());
        EXPECT_EQ(drain(*attached), c.left);
        EXPECT_TRUE(queue.empty());
    }
}

TEST_F(IpcQueueTest, LatestOnlyQueueKeepsTheNewestFromAnotherProcess)
{
    IpcQueue queue(tolvane::pipeline_capacity::latestOnlyQueue());
    ipctest::Child writer("queue_put", {queue.name(), "0", "/pvr/one.mp4", "/pvr/two.mp4", "/pvr/three.mp4"});
    ASSERT_EQ(writer.finish(), 0); // never waited for room
    EXPECT_EQ(drain(queue), std::vector<std::string>{"/pvr/three.mp4"});
}

TEST_F(IpcQueueTest, WaitsAreBoundedAndEndWhenTheOtherProcessActs)
{
    IpcQueue queue({1, false, 4096});
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(queue.get(0.02));
    EXPECT_GE(secondsSince(start), 0.02);

    // A get that waits is woken by a put in another process.
    ipctest::Child late("queue_put", {queue.name(), "100", "ready"});
    EXPECT_EQ(queue.get(10.0), "ready");
    EXPECT_EQ(late.finish(), 0);

    // A put that waits for room is woken by a get in another process.
    ASSERT_TRUE(queue.put_nowait("first"));
    start = std::chrono::steady_clock::now();
    EXPECT_FALSE(queue.put("second", 0.02));
    EXPECT_GE(secondsSince(start), 0.02);
    ipctest::Child taker("queue_take_one", {queue.name()});
    ASSERT_EQ(taker.readLine(), "ready");
    EXPECT_TRUE(queue.put("second", 10.0));
    EXPECT_EQ(taker.readLine(), "took first");
    EXPECT_EQ(taker.finish(), 0);
    EXPECT_EQ(drain(queue), std::vector<std::string>{"second"});
}

TEST_F(IpcQueueTest, RecordsSurviveTheRingWrappingAround)
{
    IpcQueue queue({QueueOptions::kUnbounded, false, 256});
    std::string expected;
    for (int round = 0; round < 200; ++round) {
        // Lengths that do not divide the room, so records straddle its end.
        const std::string record(static_cast<std::size_t>(round * 37 % 101), static_cast<char>('a' + round % 26));
        ASSERT_TRUE(queue.put_nowait(record)) << round;
        if (round % 3 == 2) {
            ASSERT_TRUE(queue.put_nowait(std::to_string(round)));
        }
        EXPECT_EQ(queue.get_nowait(), record);
        if (round % 3 == 2) {
            EXPECT_EQ(queue.get_nowait(), std::to_string(round));
        }
    }
    EXPECT_FALSE(queue.put_nowait(std::string(253, 'x'))); // never fits: refused, queue intact
    EXPECT_TRUE(queue.put_nowait(std::string(252, 'x')));
    EXPECT_EQ(queue.get_nowait()->size(), 252u);

    IpcQueue events(tolvane::pipeline_capacity::eventQueue());
    for (int i = 0; i < 5000; ++i)
        ASSERT_TRUE(events.put_json_nowait({{"reason", "PVR enabled"}, {"n", i}}));
    for (int i = 0; i < 5000; ++i)
        ASSERT_EQ(events.get_json_nowait()->at("n"), i);
}

// args: queue name; sends one debug record through the DebugChannel interface, one with bytes
// that are not UTF-8, and an event-style record.
IPC_CHILD_ROLE(debug_reporter)
{
    std::shared_ptr<tolvane::DebugChannel> channel = tolvane::DebugQueue::attach(args.at(0));
    bool ok = channel->put({{"Annotate", "Jump capture started (5s at 15fps)"}});
    ok = channel->put({{"Popen Error", std::string("bad \xff byte")}}) && ok;
    ok = channel->put({{"Writer", "Previous file closed successfully"}, {"frames", 1800}}) && ok;
    return ok ? 0 : 1;
}

TEST_F(IpcQueueTest, DebugRecordsFromAChildArriveInOrderAsJson)
{
    tolvane::DebugQueue debug;
    ipctest::Child child("debug_reporter", {debug.name()});
    ASSERT_EQ(child.finish(), 0);
    EXPECT_EQ(debug.qsize(), 3u);
    const auto first = debug.get(1.0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->dump(), R"j({"Annotate":"Jump capture started (5s at 15fps)"})j");
    EXPECT_EQ(debug.get_nowait()->at("Popen Error"), "bad \xEF\xBF\xBD byte");
    EXPECT_EQ(debug.get_nowait()->dump(), R"({"Writer":"Previous file closed successfully","frames":1800})");
    EXPECT_FALSE(debug.get(0.01));
}

TEST_F(IpcQueueTest, AProcessKilledMidOperationDoesNotHangTheOthers)
{
    IpcQueue queue(tolvane::pipeline_capacity::eventQueue());
    {
        ipctest::Child spammer("queue_spam", {queue.name()});
        ASSERT_EQ(spammer.readLine(), "ready");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        spammer.kill(); // may die holding the queue's lock
    }
    // Each of these returns; with the lock lost they report Full / Empty after the lock time-out.
    const bool stored = queue.put_nowait("{\"reason\": \"Stop capturing\"}");
    const auto record = queue.get(0.1);
    EXPECT_LE(queue.qsize(), 2u);
    if (stored) {
        EXPECT_TRUE(record);
    }
}

TEST_F(IpcQueueTest, AChildKilledInsideTheLockLeavesTheQueueWorkingAtFullRate)
{
    IpcQueue queue(tolvane::pipeline_capacity::eventQueue());
    ASSERT_TRUE(queue.put_nowait("before"));
    {
        ipctest::Child holder("queue_die_in_lock", {queue.name()});
        ASSERT_EQ(holder.readLine(), "inside");
        holder.kill();
    }
    // The next caller takes the lock over and finds the record that was there; a caller that had
    // waited out the lock time-out instead would give up and find nothing.
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(queue.get_nowait().value_or("nothing"), "before");
    EXPECT_LT(secondsSince(start), 10.0);

    // A fresh child and this process move many records through it, in order; a queue that
    // still waited for the dead holder's lock would take half a second per call.
    constexpr int kRecords = 2000;
    ipctest::Child producer("queue_put_many", {queue.name(), std::to_string(kRecords)});
    start = std::chrono::steady_clock::now();
    for (int i = 0; i < kRecords; ++i)
        ASSERT_EQ(queue.get(5.0).value_or("nothing"), std::to_string(i));
    EXPECT_EQ(producer.finish(), 0);
    EXPECT_LT(secondsSince(start), 10.0);
    EXPECT_TRUE(queue.empty());
}

} // namespace
