#pragma once
// How long the PVR writer takes to end, and how long its owner waits for it: one table, so that the
// owner never gives up on a writer that is still closing its file.
//
// A stop or restart runs from the moment the writer reads the event to its exit: the frames still
// buffered go to FFmpeg and FFmpeg closes the file (kStopClose); past that, what FFmpeg has not taken
// is given up and it finishes what it holds (kStopFinish); then FFmpeg is terminated (stop only,
// kStopTerminate) and killed (kStopKill). While FFmpeg's buffer is full the writer looks at its
// events every kWriteSlice, so a stop is read at once even then.
#include <chrono>

namespace tolvane::writer_bounds {

using namespace std::chrono_literals;

inline constexpr auto kWriteSlice = 100ms;

// A file switch (rotation or a replay's "Start new writer"): within the replay's 10 s wait for it.
inline constexpr auto kSwitchClose = 5s;
inline constexpr auto kSwitchFinish = 4s;

inline constexpr auto kStopClose = 8s;
inline constexpr auto kStopFinish = 2s;
inline constexpr auto kStopTerminate = 2s;
inline constexpr auto kStopKill = 1s;
inline constexpr auto kStopPath = kStopClose + kStopFinish + kStopTerminate + kStopKill;

// The owner's wait for a writer asked to end, before it terminates it (then 3 s) and kills it (then
// 2 s). It covers the writer's whole stop path, with room for reading the event and the exit.
inline constexpr auto kOwnerWait = 15s;
inline constexpr auto kOwnerAfterTerminate = 3s;
inline constexpr auto kOwnerAfterKill = 2s;
static_assert(kStopPath + 2s <= kOwnerWait, "the owner must outwait the writer's own stop path");

} // namespace tolvane::writer_bounds
