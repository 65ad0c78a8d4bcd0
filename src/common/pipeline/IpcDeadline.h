#pragma once
#include <boost/date_time/posix_time/posix_time_types.hpp>

#include <algorithm>
#include <cmath>

namespace tolvane {

// Boost.Interprocess waits take an absolute time in UTC.
inline boost::posix_time::ptime ipcDeadline(double seconds)
{
    const double bounded = std::isfinite(seconds) ? std::clamp(seconds, 0.0, 86400.0) : 0.0;
    return boost::posix_time::microsec_clock::universal_time() +
           boost::posix_time::microseconds(static_cast<long long>(bounded * 1e6));
}

} // namespace tolvane
