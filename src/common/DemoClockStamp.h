#pragma once
// The demonstration camera's capture-time stamp, for measuring how long a frame takes from the
// camera to the screen: the monotonic clock in milliseconds (modulo 2^24, about 4.6 hours) written
// as a row of black and white cells along the bottom of the frame. The cells are placed in
// proportion to the frame, so the stamp reads back from the picture on screen at any scale.
#include <opencv2/core.hpp>

#include <cstdint>
#include <optional>

namespace tolvane {

inline constexpr std::uint32_t kClockStampModulus = 1u << 24;

// The monotonic clock (the same in every process of this machine) in milliseconds, modulo 2^24.
std::uint32_t clockStampNow();

// Writes `ms` (modulo 2^24) into an 8-bit frame of 3 or 4 channels.
void drawClockStamp(std::uint32_t ms, cv::Mat &frame);

// The stamp of an 8-bit picture of 3 or 4 channels, or nothing when there is none.
std::optional<std::uint32_t> readClockStamp(const cv::Mat &picture);

// Milliseconds from a stamp to `nowMs` (both modulo 2^24).
std::uint32_t clockStampAge(std::uint32_t stamp, std::uint32_t nowMs);

} // namespace tolvane
