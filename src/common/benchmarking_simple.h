#pragma once
#include "DebugChannel.h"

#include <chrono>
#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Build-time switch for the process-wide timing facility; CMake sets it from TOLVANE_BENCHMARKING.
#ifndef ENABLE_BENCHMARKING
#define ENABLE_BENCHMARKING false
#endif

namespace tolvane {

// Timing and queue-size statistics of one process, with a text report to the debug channel every
// 300 measurements. When not enabled, every operation is a single test and returns, so the
// measuring calls can stay in per-frame code for good. Thread-safe.
class BenchmarkStats {
public:
    static constexpr int kReportEvery = 300;
    static constexpr std::size_t kWindow = 100; // recent durations / sizes kept per name

    explicit BenchmarkStats(bool enabled) : enabled_(enabled) {}
    BenchmarkStats(const BenchmarkStats &) = delete;
    BenchmarkStats &operator=(const BenchmarkStats &) = delete;

    bool enabled() const { return enabled_; }

    // Measures the monotonic time from its construction to its destruction (also when the scope
    // is left by an exception) and records it under its name.
    class Scope {
    public:
        using Clock = std::chrono::steady_clock;

        Scope(BenchmarkStats *stats, std::string_view name) : stats_(stats)
        {
            if (stats_) {
                name_ = name;
                start_ = Clock::now();
            }
        }
        ~Scope()
        {
            if (stats_) {
                try {
                    stats_->record(name_, std::chrono::duration<double>(Clock::now() - start_).count());
                } catch (...) {
                    // Statistics are expendable; a measured step must never fail because of them.
                }
            }
        }
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;

    private:
        BenchmarkStats *stats_;
        std::string name_;
        Clock::time_point start_{};
    };

    // Where reports go; null stops reporting.
    void set_debug_queue(std::shared_ptr<DebugChannel> queue);

    [[nodiscard]] Scope benchmark(std::string_view name) { return Scope(enabled_ ? this : nullptr, name); }

    // Records the queue's current qsize(); a queue that cannot tell its size is skipped.
    template <class Queue>
    void track_queue(std::string_view name, Queue &queue) noexcept
    {
        if (!enabled_)
            return;
        try {
            record_queue_size(name, static_cast<long long>(queue.qsize()));
        } catch (...) {
        }
    }

    // One measured duration in seconds; every 300th (over all names) sends a report.
    void record(std::string_view name, double seconds);
    void record_queue_size(std::string_view name, long long size);

    // Sends the report now; nothing is sent when nothing has been recorded.
    void report();
    // Forgets all statistics and the count towards the next report.
    void reset();

    // Whether any duration or queue size has been recorded since the start or the last reset.
    bool has_statistics() const;

private:
    struct Timing {
        long long count = 0;
        double total = 0.0;
        std::deque<double> recent;
    };

    std::string report_text_locked() const;
    void send(const std::string &text, const std::shared_ptr<DebugChannel> &channel) const;

    const bool enabled_;
    mutable std::mutex mutex_;
    // Kept in first-seen order: names with equal averages are reported in that order.
    std::vector<std::pair<std::string, Timing>> timings_;
    std::map<std::string, std::deque<long long>> queues_;
    int counter_ = 0;
    std::shared_ptr<DebugChannel> channel_;
};

// The process's own statistics, switched by ENABLE_BENCHMARKING. Each pipeline process (capture,
// PVR writer) keeps its own and points it at the pipeline's debug queue.
namespace benchmarking_simple {

BenchmarkStats &stats();

void set_debug_queue(std::shared_ptr<DebugChannel> queue);

[[nodiscard]] inline BenchmarkStats::Scope benchmark(std::string_view name)
{
    if constexpr (ENABLE_BENCHMARKING)
        return stats().benchmark(name);
    else
        return BenchmarkStats::Scope(nullptr, name);
}

template <class Queue>
inline void track_queue(std::string_view name, Queue &queue) noexcept
{
    if constexpr (ENABLE_BENCHMARKING)
        stats().track_queue(name, queue);
    else
        (void)name, (void)queue;
}

void report();
void reset();

} // namespace benchmarking_simple
} // namespace tolvane
