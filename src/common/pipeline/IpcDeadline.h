#pragma once
#include <boost/date_time/posix_time/posix_time_types.hpp>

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

inline std::chrono::steady_clock::time_point steadyDeadline(double seconds)
{
    return std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                  std::chrono::duration<double>(boundedSeconds(seconds)));
}

// Boost.Interprocess waits take an absolute time in UTC.
inline boost::posix_time::ptime ipcDeadline(double seconds)
{
    return boost::posix_time::microsec_clock::universal_time() +
           boost::posix_time::microseconds(static_cast<long long>(boundedSeconds(seconds) * 1e6));
}

} // namespace tolvane
