#pragma once
#include <string>
#include <vector>

// The few operating-system calls behind named shared memory that Boost.Interprocess does not
// cover: who we are, whether another process still runs, and which named blocks exist.
namespace tolvane::shm_platform {

long long currentProcessId();

// True while a process with this id exists. When the answer cannot be had (no permission to ask),
// the process counts as alive: a block is only ever removed when its owner is surely gone.
bool processIsAlive(long long pid);

// Names of the named shared-memory blocks on this machine, where the platform can list them.
// Empty on Windows, where a block disappears with the last handle to it and nothing stays behind.
std::vector<std::string> listNamedBlocks();

} // namespace tolvane::shm_platform
