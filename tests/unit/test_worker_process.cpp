#include "WorkerProcess.h"

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

using namespace tolvane;
using namespace std::chrono_literals;

namespace {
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
    const struct { const char *mode; int code; } cases[] = {{"sleep", 128 + SIGTERM}, {"ignore-term", 128 + SIGKILL}};
    for (const auto &c : cases) {
        WorkerProcess p;
        ASSERT_TRUE(p.start(kStub, c.mode, {"30"}));
        std::this_thread::sleep_for(100ms); // let it install its signal handling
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
    EXPECT_NE(::kill(static_cast<pid_t>(pid), 0), 0); // gone and reaped
}
