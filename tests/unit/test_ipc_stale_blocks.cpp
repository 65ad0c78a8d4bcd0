/*
 * Checks how shared-memory block names are built and parsed, and that removeStaleBlocks deletes
 * blocks whose owner is gone while keeping live blocks and names it does not recognise. A child
 * process creates one of each pipeline object, prints its block names up to a "ready" line and is
 * then killed, so no cleanup runs and its blocks stay behind for the sweep. The sweep's return
 * value and the platform's block list are both checked afterwards, and the surviving buffer is
 * used once more to show it still works.
 */
#include "test_ipc_harness.h"

#include "pipeline/ClipQueue.h"
#include "pipeline/IpcEvent.h"
#include "pipeline/IpcQueue.h"
#include "pipeline/SharedFrameBuffer.h"
#include "pipeline/ShmBlock.h"
#include "pipeline/ShmNames.h"
#include "pipeline/ShmPlatform.h"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <thread>

using tolvane::ShmBlock;

namespace {

bool exists(const std::string &name)
{
    // Asks the platform for a fresh list on each call, so it sees removals made after an earlier
    // call.
    const auto all = tolvane::shm_platform::listNamedBlocks();
    return std::find(all.begin(), all.end(), name) != all.end();
}

bool contains(const std::vector<std::string> &names, const std::string &name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

class StaleBlocksTest : public ipctest::ShmTest {};

TEST_F(StaleBlocksTest, NamesAreRecognisedOnlyWhenTheyAreOurs)
{
    // A fresh stem for this process must parse back to this process's id and the given role, and
    // its owner must not count as gone.
    const auto stem = tolvane::newBlockStem();
    const auto mine = tolvane::parseBlockName(stem + "-frames");
    ASSERT_TRUE(mine);
    EXPECT_EQ(mine->pid, tolvane::shm_platform::currentProcessId());
    EXPECT_EQ(mine->role, "frames");
    EXPECT_FALSE(tolvane::blockOwnerIsGone(*mine));
    EXPECT_NE(tolvane::newBlockStem(), stem);

    // A hand-written name shows the fields parseBlockName splits out, in order: pid, nonce, seq,
    // role.
    const auto other = tolvane::parseBlockName("tolvane-4711-0a1b2c3d-12-clipmeta");
    ASSERT_TRUE(other);
    EXPECT_EQ(other->pid, 4711);
    EXPECT_EQ(other->nonce, "0a1b2c3d");
    EXPECT_EQ(other->seq, 12u);
    EXPECT_EQ(other->role, "clipmeta");
    // Rejected in turn: nothing after the prefix, a non-numeric pid, a non-numeric seq, no role,
    // an empty nonce, an added "sem." prefix and another tool's name.
    for (const char *name : {"tolvane-", "tolvane-abc-0a1b-1-frames", "tolvane-12-0a1b-x-frames", "tolvane-12-0a1b-3",
                             "tolvane-12--3-frames", "sem.tolvane-12-0a1b-3-frames", "psm_2d1f3a"})
        EXPECT_FALSE(tolvane::parseBlockName(name)) << name;
}

// Makes one of every kind of block, lists them and waits to be killed (30 s at most).
IPC_CHILD_ROLE(crashing_owner)
{
    tolvane::SharedFrameBuffer buffer(3, tolvane::FrameShape{4, 4, 3}, true);
    tolvane::ClipQueue clip(tolvane::FrameShape{4, 4, 3}, 2);
    tolvane::IpcQueue queue;
    tolvane::IpcEvent event;
    for (const auto &name : ipctest::blocksOfThisProcess())
        std::cout << name << std::endl;
    // The parent collects lines until this marker, so every block name must be printed before it.
    std::cout << "ready" << std::endl;
    std::this_thread::sleep_for(std::chrono::seconds(30));
    return 0;
}

TEST_F(StaleBlocksTest, BlocksOfAKilledOwnerAreRemovedAndLiveOnesKept)
{
    tolvane::SharedFrameBuffer live(3, tolvane::FrameShape{4, 4, 3});
    const auto liveNames = ipctest::blocksOfThisProcess();
    // Left by an earlier process that had our process id: same id, another nonce.
    const std::string earlier = "tolvane-" + std::to_string(tolvane::shm_platform::currentProcessId()) + "-earlier-1-meta";
    ShmBlock::create(earlier, 24);
    // Not ours, so never touched.
    const std::string foreign[] = {"tolvane-notapid-1-frames", "othertool-7-frames"};
    for (const auto &name : foreign)
        ShmBlock::create(name, 24);

    std::vector<std::string> leftBehind;
    {
        ipctest::Child owner("crashing_owner");
        // An empty line also ends the loop, so reading does not go on forever if "ready" never
        // arrives.
        for (std::string line; (line = owner.readLine()) != "ready" && !line.empty();)
            leftBehind.push_back(line);
        owner.kill(); // SIGKILL: no cleanup runs
    }
    ASSERT_EQ(leftBehind.size(), 6u); // frames and counters of the buffer and of the clip queue, queue, event
    for (const auto &name : leftBehind)
        ASSERT_TRUE(exists(name)) << name;

    // removeStaleBlocks returns the names it deleted; each one is checked both in that list and
    // against the platform's own list.
    const auto removed = tolvane::removeStaleBlocks();
    for (const auto &name : leftBehind) {
        EXPECT_TRUE(contains(removed, name)) << name;
        EXPECT_FALSE(exists(name)) << name;
    }
    EXPECT_TRUE(contains(removed, earlier));
    EXPECT_FALSE(exists(earlier));
    for (const auto &name : liveNames)
        EXPECT_TRUE(exists(name)) << name;
    for (const auto &name : foreign) {
        EXPECT_TRUE(exists(name)) << name;
        ShmBlock::remove(name);
    }
    // One put and get on the live buffer shows its blocks were not swept along with the stale
    // ones.
    EXPECT_TRUE(live.put_nowait(cv::Mat(4, 4, CV_8UC3, cv::Scalar::all(1))));
    EXPECT_TRUE(live.get_nowait());
}

} // namespace
