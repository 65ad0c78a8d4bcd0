/*
 * Checks each shared-memory reservation against an optional ceiling before running its creator,
 * then wraps any failure in a message stating the amount and purpose. ReservationReport collects
 * one part per buffer and a running byte total for a single summary line.
 */
#include "ShmReservation.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace tolvane {

std::string megabytesText(double bytes)
{
    char text[32];
    // Decimal megabytes: 6,220,800 bytes gives 6.2208, printed as "6.2 MB".
    std::snprintf(text, sizeof text, "%.1f MB", bytes / 1e6);
    return text;
}

void reserveShared(const char *what, int count, double slotBytes, const std::function<void()> &create)
{
    const double bytes = count * slotBytes;
    const std::string refused = "could not reserve " + megabytesText(bytes) + " of shared memory for the " + what;
    // The ceiling is checked only when the variable is set and non-empty, and before `create`, so
    // an over-limit reservation never starts.
    if (const char *limit = std::getenv("TOLVANE_SHM_LIMIT_MB"); limit && *limit) {
        const double ceiling = std::strtod(limit, nullptr) * 1e6;
        if (bytes > ceiling) throw std::runtime_error(refused + " (above the limit of " + megabytesText(ceiling) + ")");
    }
    try {
        create();
    } catch (const std::exception &e) {
        // Only std::exception failures are rewrapped; anything else thrown by `create` passes
        // through unchanged.
        throw std::runtime_error(refused + " (" + e.what() + ")");
    }
}

void ReservationReport::add(const char *what, int count, double slotBytes)
{
    // The separator goes only between parts, never before the first.
    if (!m_parts.empty()) m_parts += ", ";
    m_parts += std::string(what) + " " + std::to_string(count) + " x " + megabytesText(slotBytes);
    m_total += count * slotBytes;
}

std::string ReservationReport::line() const
{
    return "Shared memory reserved: " + m_parts + " - total " + megabytesText(m_total);
}

} // namespace tolvane
