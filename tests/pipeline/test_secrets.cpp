// An IP camera's password stays out of every command line and every console line: the workers
// get their parameters on standard input, and printed addresses show "***" for the password.
#include "PipelineRig.h"
#include "StreamCapture.h"
#include "RtspFixture.h"
#include "workers/Annotate.h"
#include "workers/Writer.h"
#include "CameraProbe.h"

#include <QCoreApplication>
#include <QTemporaryFile>

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <set>
#include <sstream>
#include <unistd.h>

using namespace pipetest;
using namespace tolvane;

namespace {

// Every process below this one, with its command line.
std::map<long long, std::string> descendantsWithCommandLines()
{
    // Each /proc/<pid>/stat holds the command name in parentheses, which may itself contain spaces
    // or ')', so the state and parent id are read after the last ')'; a process that ended between
    // listing and reading yields no ')' and is skipped.
    std::map<long long, long long> parentOf;
    for (const auto &entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        // Only numeric entries of /proc are processes; names such as "self" are skipped here and
        // would make std::stoll throw below.
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        const auto close = text.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        long long parent = 0;
        // A line whose state or parent cannot be read leaves the process out of the map, so
        // nothing below it is found either.
        if (std::istringstream(text.substr(close + 1)) >> state >> parent) parentOf[std::stoll(name)] = parent;
    }
    const long long self = QCoreApplication::applicationPid();
    std::map<long long, std::string> found;
    for (const auto &[pid, parent] : parentOf) {
        long long up = parent;
        // Walks up at most 16 parents and stops at pid 1, at an unknown parent (taken as 0) or at
        // this process; for the writer's FFmpeg the walk goes FFmpeg, writer, this process and is
        // accepted after one step.
        for (int depth = 0; depth < 16 && up > 1 && up != self; ++depth) up = parentOf.count(up) ? parentOf[up] : 0;
        if (up != self) continue;
        // The command line holds its arguments separated by NUL bytes, so a search for the
        // password still matches inside any single argument.
        std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline");
        found[pid] = std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    return found;
}

// Every command line on the machine that can be read, by process id.
std::map<long long, std::string> allCommandLines()
{
    std::map<long long, std::string> found;
    for (const auto &entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream in(entry.path() / "cmdline");
        // A command line that cannot be read comes back as an empty string and can match nothing.
        found[std::stoll(name)] = std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    return found;
}


} // namespace

TEST(Secrets, ACameraPasswordIsOnNoCommandLineAndNoConsoleLine)
{
    // A distinctive password, so any match in a command line, the console or a record can only be
    // a leak.
    const std::string password = "Pw-S3cret-7731";
    {
        RtspFixture server(320, 240, 15);
        ASSERT_FALSE(server.url().isEmpty()) << "RTSP test server did not start";
        std::string address = server.url().toStdString();
        address.insert(address.find("://") + 3, "operator:" + password + "@");

        Rig rig(320, 240, 15);
        std::map<long long, std::string> processes;
        std::string console;
        {
            // Its text() is what the test takes as the console below.
            StreamCapture capture({1, 2});
            Writer writer(kProgram, rig.writerParams(30.0));
            Annotate annotate(kProgram, rig.annotateParams(address, 5.0, true));
            // Only recorded here; asserted after the workers are stopped and joined, so a stream
            // that never showed still ends the pipeline and reports the console.
            const bool live = !rig.freshDisplayFrame(30s).empty();
            ASSERT_FALSE(rig.takeFileName().empty());
            // Taken while the workers run, before the stop commands below.
            processes = descendantsWithCommandLines();
            rig.send("Restart capturing");
            rig.sendWriter("Stop capturing");
            EXPECT_TRUE(annotate.process.join(15s));
            EXPECT_TRUE(writer.process.join(15s));
            // Read after both joins, so the workers' last lines are included.
            console = capture.text();
            ASSERT_TRUE(live) << console;
        }
        // The capture worker, the writer and the writer's FFmpeg at least.
        EXPECT_GE(processes.size(), 3u);
        for (const auto &[pid, cmdline] : processes)
            EXPECT_EQ(cmdline.find(password), std::string::npos) << "process " << pid << ": " << cmdline;
        EXPECT_EQ(console.find(password), std::string::npos) << console;
        // The masked form must appear, which proves the address was printed at all and not merely
        // left out.
        EXPECT_NE(console.find("operator:***@"), std::string::npos) << console;
        for (const auto &record : rig.debugRecords())
            EXPECT_EQ(record.dump().find(password), std::string::npos) << record.dump();
    }
    expectNothingLeft();
}

// The stream probe of the configuration dialog against a camera that asks for its password: the
// password reaches the camera (a wrong one is refused), while no command line on the machine shows
// it at any moment of the probe, and neither does the console.
TEST(Secrets, TheStreamProbeLogsInWithoutShowingThePassword)
{
    const std::string password = "Pw'S3cret-4419"; // a quote, as the probe's list must carry it whole
    const std::string wrong = "Wr0ng-Pw-8830";
    // This server refuses any login other than "operator:" plus the right password.
    RtspFixture server(320, 240, 15, 60, QString::fromStdString("operator:" + password));
    ASSERT_FALSE(server.url().isEmpty()) << "RTSP test server did not start";
    const auto withLogin = [&](const std::string &secret) {
        std::string address = server.url().toStdString();
        address.insert(address.find("://") + 3, "operator:" + secret + "@");
        return QString::fromStdString(address);
    };
    const struct {
        std::string secret;
        bool connects;
    } cases[] = {{password, true}, {wrong, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.connects ? "right password" : "wrong password");
        StreamCapture capture({1, 2});
        // The probe runs on another thread so that this thread can look at every command line
        // while it is running.
        auto probe = std::async(std::launch::async, [&] { return get_rtsp_info(TOLVANE_TEST_BIN_DIR, withLogin(c.secret)); });
        std::set<long long> shownBy;
        bool probeSeen = false;
        // Looks at least once, then again every 5 ms until the probe returns, so a short-lived
        // FFmpeg is still likely to be caught.
        do {
            for (const auto &[pid, cmdline] : allCommandLines())
                if (cmdline.find(c.secret) != std::string::npos) shownBy.insert(pid);
            for (const auto &[pid, cmdline] : descendantsWithCommandLines())
                if (cmdline.find("pipe:0") != std::string::npos) probeSeen = true;
        } while (probe.wait_for(5ms) != std::future_status::ready);
        const std::optional<StreamInfo> info = probe.get();
        const std::string console = capture.text();

        EXPECT_TRUE(probeSeen) << "the probe's FFmpeg was never seen running";
        // The streamed message is only built when the check fails, so shownBy is not empty
        // whenever begin() is dereferenced.
        EXPECT_TRUE(shownBy.empty()) << "password on the command line of process " << *shownBy.begin();
        EXPECT_EQ(console.find(c.secret), std::string::npos) << console;
        // A fatal check, so the fields below are only read when the outcome is the expected one.
        ASSERT_EQ(info.has_value(), c.connects) << console;
        if (info) {
            EXPECT_EQ(info->width, 320);
            EXPECT_EQ(info->height, 240);
            EXPECT_DOUBLE_EQ(info->fps, 15.0);
        } else {
            // A refused login must still print the address, with the password masked.
            EXPECT_NE(console.find("operator:***@"), std::string::npos) << console;
        }
    }
}
