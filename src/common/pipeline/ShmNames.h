#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Names of our shared-memory blocks: "tolvane-<pid>-<nonce>-<seq>-<role>", e.g.
// "tolvane-4711-3f9a0c12-7-frames". The owner's process id makes a block left behind by a crash
// recognisable; the nonce, random per process, tells our blocks from those of an earlier process
// that happened to have the same id.
namespace tolvane {

inline constexpr std::string_view kBlockPrefix = "tolvane-";

struct BlockName {
    long long pid = 0;
    std::string nonce;
    unsigned long long seq = 0;
    std::string role;
};

// A stem "tolvane-<pid>-<nonce>-<seq>" never handed out before in this process; blocks made
// together (frames and counters of one buffer) share it and append "-<role>".
std::string newBlockStem();

// The parts of one of our names; nothing for any other name.
std::optional<BlockName> parseBlockName(std::string_view name);

// True when the block's owner has ended (or is an earlier process with our id).
bool blockOwnerIsGone(const BlockName &name);

// Removes the blocks that Tolvane processes which are no longer running left behind (a crash or a
// kill skips their cleanup). Call at start-up, before the pipeline is built. Returns the names removed.
std::vector<std::string> removeStaleBlocks();

// Our blocks on this machine whose owner is the given process.
std::vector<std::string> listBlocksOwnedBy(long long pid);

} // namespace tolvane
