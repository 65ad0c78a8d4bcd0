#include "benchmarking_simple.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using tolvane::BenchmarkStats;
using tolvane::DebugChannel;

namespace {

struct RecordingChannel : DebugChannel {
    std::vector<nlohmann::ordered_json> records;
    bool put(const nlohmann::ordered_json &record) override
    {
        records.push_back(record);
        return true;
    }
    std::string lastReport() const { return records.back().at("Benchmark").get<std::string>(); }
};

struct FailingChannel : DebugChannel {
    int calls = 0;
    bool put(const nlohmann::ordered_json &) override
    {
        ++calls;
        throw std::runtime_error("queue closed");
    }
};

struct FakeQueue {
    long long size = 0;
    long long qsize() const { return size; }
};

struct BrokenQueue {
    long long qsize() const { throw std::runtime_error("qsize not implemented"); }
};

const std::string kRule(70, '=');

} // namespace

TEST(Benchmarking, DisabledRecordsAndReportsNothing)
{
    BenchmarkStats stats(false);
    auto channel = std::make_shared<RecordingChannel>();
    stats.set_debug_queue(channel);
    FakeQueue queue{7};
    for (int i = 0; i < 1000; ++i) {
        auto scope = stats.benchmark("1_frame_read");
        stats.track_queue("writer_queue", queue);
        stats.record("6_ffmpeg_write", 0.002);
    }
    stats.report();
    EXPECT_FALSE(stats.has_statistics());
    EXPECT_TRUE(channel->records.empty());
}

TEST(Benchmarking, ProcessFacilityFollowsBuildSwitch)
{
    namespace bs = tolvane::benchmarking_simple;
    auto channel = std::make_shared<RecordingChannel>();
    bs::reset();
    bs::set_debug_queue(channel);
    for (int i = 0; i < BenchmarkStats::kReportEvery; ++i)
        auto scope = bs::benchmark("5_write_frame");
    EXPECT_EQ(bs::stats().enabled(), ENABLE_BENCHMARKING);
    EXPECT_EQ(channel->records.size(), ENABLE_BENCHMARKING ? 1u : 0u);
    EXPECT_EQ(bs::stats().has_statistics(), ENABLE_BENCHMARKING);
    bs::set_debug_queue(nullptr);
    bs::reset();
}

TEST(Benchmarking, EveryThreeHundredthMeasurementOverAllNamesSendsOneReport)
{
    BenchmarkStats stats(true);
    auto channel = std::make_shared<RecordingChannel>();
    stats.set_debug_queue(channel);
    const char *names[] = {"1_frame_read", "2a_vid_adjust", "2c_overlay"};
    for (int i = 0; i < 299; ++i)
        stats.record(names[i % 3], 0.001);
    EXPECT_TRUE(channel->records.empty());

    stats.record("4_writer_queue", 0.002);
    ASSERT_EQ(channel->records.size(), 1u);
    EXPECT_EQ(channel->records[0].size(), 1u);
    EXPECT_NE(channel->lastReport().find("\n4_writer_queue:\n  Count: 1\n"), std::string::npos);

    // The count restarts: 299 more send nothing, the 600th sends the second report.
    for (int i = 0; i < 299; ++i)
        stats.record(names[i % 3], 0.001);
    EXPECT_EQ(channel->records.size(), 1u);
    stats.record(names[0], 0.001);
    EXPECT_EQ(channel->records.size(), 2u);
}

TEST(Benchmarking, ReportLayout)
{
    BenchmarkStats stats(true);
    auto channel = std::make_shared<RecordingChannel>();
    stats.set_debug_queue(channel);
    stats.record("2c_overlay", 0.001);
    stats.record("2c_overlay", 0.003);
    stats.record("idle", 0.0);
    stats.record("1_frame_read", 0.010);
    stats.record("idle_too", 0.0);
    for (long long size : {3, 5, 10}) {
        FakeQueue queue{size};
        stats.track_queue("writer_queue", queue);
    }
    FakeQueue display{1234};
    stats.track_queue("display_queue", display);
    stats.report();

    ASSERT_EQ(channel->records.size(), 1u);
    // Queues in name order; timings by recent average, largest first, equal ones in first-seen order.
    const std::string expected = "\n" + kRule + "\nBENCHMARK REPORT\n" + kRule +
                                 "\n"
                                 "\nQUEUE SIZES:\n"
                                 "  display_queue:\n"
                                 "    Current: 1234 | Avg: 1234.0 | Min: 1234 | Max: 1234\n"
                                 "  writer_queue:\n"
                                 "    Current:  10 | Avg:   6.0 | Min:   3 | Max:  10\n"
                                 "\n1_frame_read:\n"
                                 "  Count: 1\n"
                                 "  Avg: 10.00ms\n"
                                 "  Recent: 10.00ms (100.0 fps)\n"
                                 "  Min: 10.00ms\n"
                                 "  Max: 10.00ms\n"
                                 "\n2c_overlay:\n"
                                 "  Count: 2\n"
                                 "  Avg: 2.00ms\n"
                                 "  Recent: 2.00ms (500.0 fps)\n"
                                 "  Min: 1.00ms\n"
                                 "  Max: 3.00ms\n"
                                 "\nidle:\n"
                                 "  Count: 1\n"
                                 "  Avg: 0.00ms\n"
                                 "  Recent: 0.00ms (0.0 fps)\n"
                                 "  Min: 0.00ms\n"
                                 "  Max: 0.00ms\n"
                                 "\nidle_too:\n"
                                 "  Count: 1\n"
                                 "  Avg: 0.00ms\n"
                                 "  Recent: 0.00ms (0.0 fps)\n"
                                 "  Min: 0.00ms\n"
                                 "  Max: 0.00ms\n"
                                 "\n" +
                                 kRule + "\n";
    EXPECT_EQ(channel->lastReport(), expected);
}

TEST(Benchmarking, RecentFiguresCoverTheLastHundredOnly)
{
    BenchmarkStats stats(true);
    auto channel = std::make_shared<RecordingChannel>();
    stats.set_debug_queue(channel);
    for (int i = 0; i < 50; ++i)
        stats.record("6_ffmpeg_write", 0.1);
    for (int i = 0; i < 100; ++i)
        stats.record("6_ffmpeg_write", 0.001);
    for (long long size = 1; size <= 150; ++size) {
        FakeQueue queue{size};
        stats.track_queue("writer_queue", queue);
    }
    stats.report();

    ASSERT_EQ(channel->records.size(), 1u);
    const std::string text = channel->lastReport();
    EXPECT_NE(text.find("    Current: 150 | Avg: 100.5 | Min:  51 | Max: 150\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  Count: 150\n"
                        "  Avg: 34.00ms\n"
                        "  Recent: 1.00ms (1000.0 fps)\n"
                        "  Min: 1.00ms\n"
                        "  Max: 1.00ms\n"),
              std::string::npos)
        << text;
}

TEST(Benchmarking, ScopeRecordsAlsoWhenLeftByException)
{
    BenchmarkStats stats(true);
    auto channel = std::make_shared<RecordingChannel>();
    stats.set_debug_queue(channel);
    try {
        auto scope = stats.benchmark("5_write_frame");
        throw std::runtime_error("write failed");
    } catch (const std::runtime_error &) {
    }
    stats.report();
    ASSERT_EQ(channel->records.size(), 1u);
    EXPECT_NE(channel->lastReport().find("\n5_write_frame:\n  Count: 1\n"), std::string::npos);
}

TEST(Benchmarking, FailuresOfQueuesAndChannelAreIgnored)
{
    BenchmarkStats stats(true);
    auto failing = std::make_shared<FailingChannel>();
    stats.set_debug_queue(failing);
    BrokenQueue broken;
    stats.track_queue("writer_queue", broken);
    for (int i = 0; i < BenchmarkStats::kReportEvery; ++i)
        stats.record("1_frame_read", 0.001);
    EXPECT_EQ(failing->calls, 1);

    // The unreadable queue left nothing behind: no queue section in the next report.
    auto channel = std::make_shared<RecordingChannel>();
    stats.set_debug_queue(channel);
    stats.report();
    ASSERT_EQ(channel->records.size(), 1u);
    EXPECT_EQ(channel->lastReport().find("QUEUE SIZES"), std::string::npos);
}

TEST(Benchmarking, ResetForgetsStatisticsAndTheCount)
{
    BenchmarkStats stats(true);
    auto channel = std::make_shared<RecordingChannel>();
    stats.set_debug_queue(channel);
    FakeQueue queue{4};
    stats.track_queue("writer_queue", queue);
    for (int i = 0; i < 200; ++i)
        stats.record("1_frame_read", 0.001);
    stats.reset();
    EXPECT_FALSE(stats.has_statistics());

    stats.report();
    EXPECT_TRUE(channel->records.empty());
    for (int i = 0; i < 299; ++i)
        stats.record("3_display_queue", 0.001);
    EXPECT_TRUE(channel->records.empty());
    stats.record("3_display_queue", 0.001);
    ASSERT_EQ(channel->records.size(), 1u);
    EXPECT_EQ(channel->lastReport().find("1_frame_read"), std::string::npos);
    EXPECT_EQ(channel->lastReport().find("QUEUE SIZES"), std::string::npos);
}
