// The threads the program starts carry their names where `top -H` and a debugger read them
// (/proc/<pid>/task/<tid>/comm on Linux).
#include "VideoStream.h"
#include "platform/ThreadName.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/syscall.h>
#include <unistd.h>

using namespace tolvane;
using namespace std::chrono_literals;

namespace {

std::string readLine(const std::filesystem::path &file)
{
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

std::string ownName() { return readLine("/proc/self/task/" + std::to_string(::syscall(SYS_gettid)) + "/comm"); }

// The names of every thread of this process now.
std::vector<std::string> threadNames()
{
    std::vector<std::string> names;
    for (const auto &task : std::filesystem::directory_iterator("/proc/self/task"))
        names.push_back(readLine(task.path() / "comm"));
    return names;
}

// Waits (bounded) until a thread called `name` runs in this process.
bool threadAppears(const std::string &name, std::chrono::milliseconds limit = 5000ms)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    do {
        for (const std::string &n : threadNames())
            if (n == name) return true;
        std::this_thread::sleep_for(5ms);
    } while (std::chrono::steady_clock::now() < end);
    return false;
}

} // namespace

TEST(ThreadNames, ANameIsCutToWhatTheKernelKeepsAndAScopeGivesTheOldOneBack)
{
    std::string named, inScope, afterScope;
    std::thread([&] {
        setCurrentThreadName("tv-a-name-longer-than-fifteen");
        named = ownName();
        {
            const ThreadNameScope scope("tv-borrowed");
            inScope = ownName();
        }
        afterScope = ownName();
    }).join();
    EXPECT_EQ(named, "tv-a-name-longe");
    EXPECT_EQ(inScope, "tv-borrowed");
    EXPECT_EQ(afterScope, "tv-a-name-longe");
}

TEST(ThreadNames, TheCameraReaderIsNamed)
{
    VideoStream stream(std::string("demo://jump"), 320, 180, 30);
    stream.start();
    EXPECT_TRUE(threadAppears("tv-camera"));
    stream.stop();
}
