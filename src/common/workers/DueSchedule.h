#pragma once
// Thins a stream of frames to a rate without ever sleeping: a frame is taken when the clock has
// reached the due time, and the due time then moves one interval on, so the average rate is exact
// whatever the camera's own rate and jitter.
#include <chrono>

namespace tolvane {

class DueSchedule {
public:
    using Clock = std::chrono::steady_clock;

    DueSchedule() = default;
    DueSchedule(Clock::time_point first, double rate) { start(first, rate); }

    // The first frame at or after `first` is due; then one every 1 / `rate` seconds.
    void start(Clock::time_point first, double rate)
    {
        m_due = first;
        m_interval = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / rate));
    }

    // Whether a frame arriving at `now` is due; when it is, the due time moves on. After a pause
    // (camera opening, feed switched off) the due time would lag the clock, and catching up would
    // pass frames at the camera's rate for as long as the pause lasted: a recording declared at
    // the configured rate would then run slow. So a schedule more than one interval behind
    // restarts from the frame just taken: the next one is due an interval later.
    bool take(Clock::time_point now)
    {
        if (now < m_due) return false;
        m_due += m_interval;
        if (now - m_due > m_interval) m_due = now + m_interval;
        return true;
    }

    Clock::time_point due() const { return m_due; }
    Clock::duration interval() const { return m_interval; }

private:
    Clock::time_point m_due{};
    Clock::duration m_interval{};
};

} // namespace tolvane
