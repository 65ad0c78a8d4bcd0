#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace tolvane {

// One named shared-memory block mapped into this process. The creator chooses the name; others
// open it by that name. Unmapping happens on destruction; removing the name is a separate step
// that only the creator takes (remove), so a block lives until its owner lets it go.
class ShmBlock {
public:
    ShmBlock();
    ~ShmBlock();
    ShmBlock(ShmBlock &&other) noexcept;
    ShmBlock &operator=(ShmBlock &&other) noexcept;
    ShmBlock(const ShmBlock &) = delete;
    ShmBlock &operator=(const ShmBlock &) = delete;

    // A new block of `bytes` zero bytes. Throws std::runtime_error naming the block when it exists
    // already or the system has no room for it.
    static ShmBlock create(const std::string &name, std::size_t bytes);
    // Maps an existing block whole. Throws std::runtime_error naming the block when there is none.
    static ShmBlock open(const std::string &name);
    // Removes the name; mappings that exist stay valid until unmapped. False when nothing was removed.
    static bool remove(const std::string &name) noexcept;

    bool mapped() const;
    std::uint8_t *data() const;
    std::size_t size() const;
    const std::string &name() const { return name_; }
    // Unmaps, after stopping the page warmer.
    void unmap() noexcept;

    // Has every page of this mapping read once on a thread of its own, beginning at `startOffset`
    // (see PageWarmer), so that later accesses take no page faults. A second call does nothing.
    void warmPages(std::size_t startOffset);
    // True once the warmer has read every page (false when none was started).
    bool pagesWarm() const;

private:
    struct Mapping;
    std::unique_ptr<Mapping> mapping_;
    std::string name_;
};

// Unmaps a frame block and its counter block; their owner, when either was still mapped, also removes
// both names. What a ring's cleanup does; a second call does nothing. False, with the names that
// could not be removed in `error`, when a removal failed.
bool releaseBlockPair(ShmBlock &frames, ShmBlock &meta, bool owner, std::string *error = nullptr) noexcept;

} // namespace tolvane
