#pragma once
// Shared memory is reserved for what runs: each frame buffer of a pipeline build is reserved
// through here, so that its size is stated on the console and a reservation the system refuses
// reaches the operator as "could not reserve N MB of shared memory" instead of a bare system error.
#include <functional>
#include <string>

namespace tolvane {

// Megabytes (10^6 bytes) with one decimal, as the console and the messages show them.
std::string megabytesText(double bytes);

// Runs `create` (which reserves `count` x `slotBytes` bytes). Throws std::runtime_error with the
// amount, what it was for and the system's reason when the reservation fails, or when it is above
// the ceiling of TOLVANE_SHM_LIMIT_MB (megabytes; a stand-in for a machine short of memory).
void reserveShared(const char *what, int count, double slotBytes, const std::function<void()> &create);

// "Shared memory reserved: displayQueue 3 x 6.2 MB, ... - total 441.8 MB", one line per build.
class ReservationReport {
public:
    void add(const char *what, int count, double slotBytes);
    std::string line() const;

private:
    std::string m_parts;
    double m_total = 0;
};

} // namespace tolvane
