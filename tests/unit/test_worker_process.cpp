/*
 * Runs a helper program in a named mode through WorkerProcess and checks exit codes, the signal
 * escalation of endWorker, a start that fails, and what happens when an owner goes out of scope
 * with a child still running.
 */
#include "WorkerProcess.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <thread>
#include <unistd.h>

using namespace tolvane;
using namespace std::chrono_literals;

namespace {
// The helper's directory is fixed at build time by TOLVANE_TEST_BIN_DIR.
const std::string kStub = TOLVANE_TEST_BIN_DIR "/stubborn_worker";
}

TEST(WorkerProcess, ExitCodeOfAFinishedWorker)
{
    WorkerProcess p;
    ASSERT_TRUE(p.start(kStub, "exit3", {}));
    EXPECT_TRUE(p.join(5000ms));
    EXPECT_FALSE(p.is_alive());
    EXPECT_EQ(p.exit_code(), 3);
}

TEST(WorkerProcess, EndingEscalatesFromWaitToTerminateToKill)
{
    // A sleeping child ends on the terminate step (128 + SIGTERM). One that ignores SIGTERM needs
    // the kill step (128 + SIGKILL).
    const struct { const char *mode; int code; } cases[] = {{"sleep", 128 + SIGTERM}, {"ignore-term", 128 + SIGKILL}};
    for (const auto &c : cases) {
        // The pid and mode in the file name keep parallel runs and the two cases apart. The file
        // is removed first so a stale one cannot count as ready.
        const auto ready = std::filesystem::temp_directory_path() /
                           ("tolvane-stub-ready-" + std::to_string(::getpid()) + "-" + c.mode);
        std::filesystem::remove(ready);
        WorkerProcess p;
        ASSERT_TRUE(p.start(kStub, c.mode, {"30", ready.string()}));
        // The signal must reach a child that has set up its handling, however slow its start.
        const auto limit = std::chrono::steady_clock::now() + 20s;
        while (!std::filesystem::exists(ready) && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(5ms);
        ASSERT_TRUE(std::filesystem::exists(ready)) << c.mode << " never got ready";
        std::filesystem::remove(ready);
        EXPECT_TRUE(p.is_alive());
        EXPECT_TRUE(endWorker(p, 50ms, 300ms, 2000ms)) << c.mode;
        EXPECT_EQ(p.exit_code(), c.code) << c.mode;
    }
}

TEST(WorkerProcess, MissingProgramDoesNotStartAndOwnerKillsOnDestruction)
{
    WorkerProcess missing;
    EXPECT_FALSE(missing.start("/nonexistent/tolvane", "annotate", {}));
    EXPECT_FALSE(missing.is_alive());

    long long pid = 0;
    {
        WorkerProcess p;
        ASSERT_TRUE(p.start(kStub, "ignore-term", {"30"}));
        pid = p.pid();
    }
    // Signal 0 only tests whether the pid exists. A non-zero result means the destructor ended a
    // child that ignores SIGTERM and also reaped it.
    EXPECT_NE(::kill(static_cast<pid_t>(pid), 0), 0); // gone and reaped
}
