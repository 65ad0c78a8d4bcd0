// The console voice: lines from many threads arrive whole, on the stream of their level, with the
// text exactly as given.
#include "ConsoleLog.h"
#include "StreamCapture.h"

#include <gtest/gtest.h>

#include <QTemporaryFile>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using namespace tolvane;

TEST(ConsoleLog, LinesFromManyThreadsArriveWholeOnTheStreamOfTheirLevel)
{
    constexpr int kThreads = 4, kLines = 500;
    std::string out, err;
    {
        StreamCapture stdoutCapture({1});
        StreamCapture stderrCapture({2});
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([t] {
                const std::string body(200, static_cast<char>('a' + t));
                for (int i = 0; i < kLines; ++i) {
                    if (i % 2) log::warning("test", "w" + std::to_string(t) + " " + body);
                    else log::info("test", "i" + std::to_string(t) + " " + body);
                }
            });
        for (std::thread &thread : threads) thread.join();
        out = stdoutCapture.text();
        err = stderrCapture.text();
    }
    const auto check = [&](const std::string &text, char kind) {
        std::map<int, int> perThread;
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            ASSERT_EQ(line.size(), 203u) << line;
            ASSERT_EQ(line[0], kind) << line;
            const int t = line[1] - '0';
            ASSERT_EQ(line.substr(3), std::string(200, static_cast<char>('a' + t))) << line;
            ++perThread[t];
        }
        for (int t = 0; t < kThreads; ++t) EXPECT_EQ(perThread[t], kLines / 2) << kind << t;
    };
    check(out, 'i');
    check(err, 'w');
}

TEST(ConsoleLog, ASinkHearsTheComponentLevelAndTextInsteadOfTheConsole)
{
    struct Heard {
        log::Level level;
        std::string component, text;
    };
    std::vector<Heard> heard;
    log::setSink([&](log::Level level, const char *component, const std::string &text) {
        heard.push_back({level, component, text});
    });
    std::string out;
    {
        StreamCapture capture({1});
        log::info("pipeline", QStringLiteral("    \u2713 Annotate stopped"));
        log::error("settings", std::string("Could not save the configuration: disk full"));
        out = capture.text();
    }
    log::setSink({});
    EXPECT_EQ(out, "");
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].level, log::Level::Info);
    EXPECT_EQ(heard[0].component, "pipeline");
    EXPECT_EQ(heard[0].text, "    \xE2\x9C\x93 Annotate stopped");
    EXPECT_EQ(heard[1].level, log::Level::Error);
    EXPECT_EQ(heard[1].component, "settings");
}
