#pragma once
#include <optional>

namespace tolvane {

// The pipeline's child processes are this same executable started with "--tolvane-worker <name>".
// Called first thing in main(): when the arguments name a worker, runs it and returns its exit code;
// otherwise returns nothing and the normal start-up goes on.
std::optional<int> runWorkerIfRequested(int argc, char **argv);

inline constexpr const char *kWorkerFlag = "--tolvane-worker";

} // namespace tolvane
