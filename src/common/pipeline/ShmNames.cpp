/*
 * Makes and reads the names of shared blocks: a prefix, the creating process id, a random nonce
 * for each process, and a sequence number. Callers then add a role, such as SharedFrameBuffer's
 * "-frames" and "-meta". Parsing a name back tells whether its creator is still running, so blocks
 * left by dead processes can be found and removed.
 */
#include "ShmNames.h"

#include "ShmBlock.h"
#include "ShmPlatform.h"

#include <atomic>
#include <charconv>
#include <cstdio>
#include <random>

namespace tolvane {
namespace {

const std::string &processNonce()
{
    // The nonce is made once, on first use, as 8 hex digits. It tells this process apart from an
    // earlier one that had the same pid.
    static const std::string nonce = [] {
        std::random_device device;
        char text[9];
        std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(device()));
        return std::string(text);
    }();
    return nonce;
}

template <class Number>
bool parseNumber(std::string_view text, Number &value)
{
    if (text.empty())
        return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole field must be a number: empty text, trailing characters and values out of range
    // are all refused.
    return error == std::errc() && end == text.data() + text.size();
}

// Next '-'-separated field of `rest`; the rest moves past it.
std::string_view nextField(std::string_view &rest)
{
    const auto dash = rest.find('-');
    const auto field = rest.substr(0, dash);
    rest = dash == std::string_view::npos ? std::string_view() : rest.substr(dash + 1);
    return field;
}

} // namespace

std::string newBlockStem()
{
    static std::atomic<unsigned long long> sequence{0};
    return std::string(kBlockPrefix) + std::to_string(shm_platform::currentProcessId()) + "-" + processNonce() + "-" +
           std::to_string(++sequence);
}

// Example: "<prefix>1234-0a1b2c3d-7-frames" gives pid 1234, nonce "0a1b2c3d", seq 7 and role
// "frames". The role keeps any further dashes, and an empty role is refused.
std::optional<BlockName> parseBlockName(std::string_view name)
{
    if (!name.starts_with(kBlockPrefix))
        return std::nullopt;
    std::string_view rest = name.substr(kBlockPrefix.size());
    BlockName parsed;
    if (!parseNumber(nextField(rest), parsed.pid))
        return std::nullopt;
    parsed.nonce = std::string(nextField(rest));
    if (parsed.nonce.empty() || !parseNumber(nextField(rest), parsed.seq) || rest.empty())
        return std::nullopt;
    parsed.role = std::string(rest);
    return parsed;
}

bool blockOwnerIsGone(const BlockName &name)
{
    // Our own pid with another nonce means an earlier process that used this pid, and it is gone.
    if (name.pid == shm_platform::currentProcessId())
        return name.nonce != processNonce();
    return !shm_platform::processIsAlive(name.pid);
}

std::vector<std::string> removeStaleBlocks()
{
    std::vector<std::string> removed;
    for (const auto &name : shm_platform::listNamedBlocks()) {
        const auto parsed = parseBlockName(name);
        // Names that do not parse are never touched.
        if (parsed && blockOwnerIsGone(*parsed) && ShmBlock::remove(name))
            removed.push_back(name);
    }
    return removed;
}

// Matches on pid only, whatever the nonce.
std::vector<std::string> listBlocksOwnedBy(long long pid)
{
    std::vector<std::string> owned;
    for (const auto &name : shm_platform::listNamedBlocks()) {
        const auto parsed = parseBlockName(name);
        if (parsed && parsed->pid == pid)
            owned.push_back(name);
    }
    return owned;
}

} // namespace tolvane
