#pragma once
#include <algorithm>
#include <chrono>
#include <cmath>

namespace tolvane {

// A wait's time limit in seconds made safe for clock arithmetic: at least 0 (also for NaN), at
// most one day.
inline double boundedSeconds(double seconds)
{
    return std::isfinite(seconds) ? std::clamp(seconds, 0.0, 86400.0) : (seconds > 0 ? 86400.0 : 0.0);
}

// Every wait between processes ends at a point of the monotonic clock.
inline std::chrono::steady_clock::time_point steadyDeadline(double seconds)
{
    return std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                  std::chrono::duration<double>(boundedSeconds(seconds)));
}

inline double secondsLeft(std::chrono::steady_clock::time_point deadline)
{
    return std::max(0.0, std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count());
}

} // namespace tolvane
