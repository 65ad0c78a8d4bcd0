/*
 * Keeps this process's timing and queue-size statistics behind one mutex and turns them into a
 * text report. record adds a duration to its name's entry. On every kReportEvery-th call over all
 * names it builds the report under the lock, and it takes the text and a copy of the channel
 * pointer out so that send runs after the lock is released. report does the same on demand, and
 * reset clears everything. The free functions forward to one function-local instance whose enabled
 * flag comes from ENABLE_BENCHMARKING.
 */
#include "benchmarking_simple.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <numeric>

namespace tolvane {

namespace {

// Formats into a 256-byte stack buffer first. vsnprintf returns the full length without the
// terminator, so a longer result is printed again, after a fresh va_start, into a string of
// exactly that length; size()+1 leaves room for the terminator. A negative return gives an empty
// string.
std::string format(const char *pattern, ...)
{
    char buffer[256];
    va_list args;
    va_start(args, pattern);
    const int length = std::vsnprintf(buffer, sizeof buffer, pattern, args);
    va_end(args);
    if (length < 0)
        return {};
    if (static_cast<std::size_t>(length) < sizeof buffer)
        return std::string(buffer, static_cast<std::size_t>(length));
    std::string text(static_cast<std::size_t>(length), '\0');
    va_start(args, pattern);
    std::vsnprintf(text.data(), text.size() + 1, pattern, args);
    va_end(args);
    return text;
}

template <class T>
double average(const std::deque<T> &values)
{
    if (values.empty())
        return 0.0;
    // Sums in T, so queue sizes add up as whole numbers before the single division; an empty deque
    // gives 0 instead of dividing by zero.
    return static_cast<double>(std::accumulate(values.begin(), values.end(), T{})) /
           static_cast<double>(values.size());
}

template <class T>
void push_window(std::deque<T> &window, T value)
{
    // Keeps at most kWindow (100) newest values: the 101st push drops the oldest.
    window.push_back(value);
    if (window.size() > BenchmarkStats::kWindow)
        window.pop_front();
}

} // namespace

void BenchmarkStats::set_debug_queue(std::shared_ptr<DebugChannel> queue)
{
    std::lock_guard lock(mutex_);
    channel_ = std::move(queue);
}

void BenchmarkStats::record(std::string_view name, double seconds)
{
    if (!enabled_)
        return;
    std::string text;
    std::shared_ptr<DebugChannel> channel;
    {
        std::lock_guard lock(mutex_);
        // A linear search over timings_ keeps the names in first-seen order, which the stable sort
        // in the report relies on.
        auto it = std::find_if(timings_.begin(), timings_.end(),
                               [&](const auto &entry) { return entry.first == name; });
        if (it == timings_.end()) {
            timings_.emplace_back(std::string(name), Timing{});
            it = std::prev(timings_.end());
        }
        Timing &timing = it->second;
        ++timing.count;
        timing.total += seconds;
        push_window(timing.recent, seconds);
        // counter_ counts over all names. With kReportEvery 300, calls 1 to 299 return here, still
        // under the lock, and the 300th resets it to 0 and goes on to report.
        if (++counter_ < kReportEvery)
            return;
        counter_ = 0;
        channel = channel_;
        // The text is built only when a channel is set. The counter was reset either way, so a
        // report missed without a channel is not caught up later.
        if (channel)
            text = report_text_locked();
    }
    // Sending outside the lock keeps a slow channel from stalling other threads' record calls. The
    // shared_ptr copy keeps the channel alive even if set_debug_queue replaces it meanwhile.
    send(text, channel);
}

void BenchmarkStats::record_queue_size(std::string_view name, long long size)
{
    if (!enabled_)
        return;
    std::lock_guard lock(mutex_);
    push_window(queues_[std::string(name)], size);
}

void BenchmarkStats::report()
{
    if (!enabled_)
        return;
    std::string text;
    std::shared_ptr<DebugChannel> channel;
    {
        std::lock_guard lock(mutex_);
        // Without any statistics or a channel, no text is built at all.
        if ((timings_.empty() && queues_.empty()) || !channel_)
            return;
        channel = channel_;
        text = report_text_locked();
    }
    send(text, channel);
}

void BenchmarkStats::reset()
{
    if (!enabled_)
        return;
    std::lock_guard lock(mutex_);
    timings_.clear();
    queues_.clear();
    // Also restarts the count towards the next automatic report.
    counter_ = 0;
}

bool BenchmarkStats::has_statistics() const
{
    std::lock_guard lock(mutex_);
    return !timings_.empty() || !queues_.empty();
}

std::string BenchmarkStats::report_text_locked() const
{
    const std::string rule(70, '=');
    std::vector<std::string> lines{"\n" + rule, "BENCHMARK REPORT", rule};

    if (!queues_.empty()) {
        lines.emplace_back("\nQUEUE SIZES:");
        for (const auto &[name, sizes] : queues_) { // std::map: names in sorted order
            if (sizes.empty())
                continue;
            const auto [low, high] = std::minmax_element(sizes.begin(), sizes.end());
            lines.push_back("  " + name + ":");
            lines.push_back(format("    Current: %3lld | Avg: %5.1f | Min: %3lld | Max: %3lld", sizes.back(),
                                   average(sizes), *low, *high));
        }
    }

    // Sorts pointers into timings_ so that no entry is copied. The slowest recent average comes
    // first, and stable_sort keeps first-seen order among equal averages.
    std::vector<const std::pair<std::string, Timing> *> order;
    for (const auto &entry : timings_)
        order.push_back(&entry);
    std::stable_sort(order.begin(), order.end(), [](const auto *a, const auto *b) {
        return average(a->second.recent) > average(b->second.recent);
    });

    for (const auto *entry : order) {
        const Timing &timing = entry->second;
        const double recent = average(timing.recent);
        lines.push_back("\n" + entry->first + ":");
        lines.push_back(format("  Count: %lld", timing.count));
        // Every entry has count of at least 1, because record creates it just before incrementing
        // count, so this division is defined.
        lines.push_back(format("  Avg: %.2fms", timing.total / static_cast<double>(timing.count) * 1000.0));
        // Example: a recent average of 0.020 s prints 20.00ms (50.0 fps); an average of 0 prints
        // 0.0 fps instead of dividing by zero.
        lines.push_back(format("  Recent: %.2fms (%.1f fps)", recent * 1000.0, recent > 0.0 ? 1.0 / recent : 0.0));
        if (!timing.recent.empty()) {
            const auto [low, high] = std::minmax_element(timing.recent.begin(), timing.recent.end());
            lines.push_back(format("  Min: %.2fms", *low * 1000.0));
            lines.push_back(format("  Max: %.2fms", *high * 1000.0));
        }
    }
    lines.push_back("\n" + rule + "\n");

    std::string text;
    // Joins the lines with newlines; the leading "\n" inside some lines adds the blank lines
    // between sections.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            text += '\n';
        text += lines[i];
    }
    return text;
}

void BenchmarkStats::send(const std::string &text, const std::shared_ptr<DebugChannel> &channel) const
{
    // The text is empty when record reached a report while no channel was set.
    if (!channel || text.empty())
        return;
    // Any exception from building or putting the record is swallowed, so a report never makes
    // record or report throw.
    try {
        nlohmann::ordered_json record;
        record["Benchmark"] = text;
        channel->put(record); // a full or closed queue just loses this report
    } catch (...) {
    }
}

namespace benchmarking_simple {

BenchmarkStats &stats()
{
    // A function-local static is constructed on first use, and the language makes that
    // construction thread-safe.
    static BenchmarkStats instance(ENABLE_BENCHMARKING);
    return instance;
}

void set_debug_queue(std::shared_ptr<DebugChannel> queue)
{
    stats().set_debug_queue(std::move(queue));
}

void report()
{
    stats().report();
}

void reset()
{
    stats().reset();
}

} // namespace benchmarking_simple
} // namespace tolvane
