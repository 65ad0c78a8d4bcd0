#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace tolvane {

// The lock-free protocol of a ring of frame slots in shared memory, shared by SharedFrameBuffer and
// ClipQueue. Two 64-bit counters that only grow: the write index (frames ever stored) and the read
// index (frames ever taken or discarded); index k lives in slot k mod slot count.
//
// One producer. In drop-new mode a full ring refuses a new frame; in overwriting mode the producer
// discards the oldest frame by advancing the read index itself. Consumers always advance the read
// index by compare-and-swap from the value they started copying at: when it fails, the producer
// (or another consumer) took that index meanwhile, the slot may have been rewritten under the copy,
// and the copy is dropped. The producer only rewrites the slot of index r after the read index has
// passed r, so a successful swap proves the copy was whole.
class FrameRing {
public:
    using Counter = std::atomic_ref<std::int64_t>;
    static_assert(Counter::is_always_lock_free, "shared counters must be lock-free to work across processes");

    // A consumer gives up after this many torn copies in a row (a producer rewriting faster than the
    // copy can finish) and reports nothing waiting; the next call tries again.
    static constexpr int kMaxCopyAttempts = 1000;

    FrameRing() = default;
    FrameRing(std::int64_t *writeIndex, std::int64_t *readIndex, std::uint8_t *slotMemory, std::int64_t slotCount,
              std::size_t slotBytes, bool overwrite)
        : write_(writeIndex), read_(readIndex), slots_(slotMemory), slotCount_(slotCount), slotBytes_(slotBytes),
          overwrite_(overwrite)
    {
    }

    // Stores one frame: fill(slot pointer, index) copies it in. `limit` is the most frames that may
    // wait after this one is stored (the slot count, or less to keep room for something else).
    // False when refused (drop-new mode, ring at its limit); nothing changes then.
    template <class Fill>
    bool put(Fill &&fill, std::int64_t limit)
    {
        std::uint8_t *const free = claim(limit);
        if (!free)
            return false;
        fill(free, Counter(*write_).load(std::memory_order_relaxed));
        publish();
        return true;
    }

    // The same in two steps, for a producer that computes its frame straight into the slot: claim
    // makes room as put does and returns the slot to fill (nullptr when refused); publish then makes
    // the frame visible to consumers. Until publish, no consumer reads the claimed slot.
    std::uint8_t *claim(std::int64_t limit)
    {
        const std::int64_t w = Counter(*write_).load(std::memory_order_relaxed); // only we write it
        std::int64_t r = Counter(*read_).load(std::memory_order_acquire);
        if (w - r >= limit) {
            if (!overwrite_)
                return nullptr;
            // Discard the oldest. A failed swap means a consumer moved on meanwhile, which made room too.
            Counter(*read_).compare_exchange_strong(r, r + 1, std::memory_order_acq_rel, std::memory_order_acquire);
        }
        return slot(w);
    }
    void publish()
    {
        const std::int64_t w = Counter(*write_).load(std::memory_order_relaxed);
        Counter(*write_).store(w + 1, std::memory_order_release);
    }

    // Takes the oldest frame: copy(slot pointer, index) copies it out, and may be called again when a
    // copy turned out torn. False when nothing waits.
    template <class Copy>
    bool get(Copy &&copy)
    {
        for (int attempt = 0; attempt < kMaxCopyAttempts; ++attempt) {
            std::int64_t r = Counter(*read_).load(std::memory_order_acquire);
            const std::int64_t w = Counter(*write_).load(std::memory_order_acquire);
            if (r >= w)
                return false;
            copy(static_cast<const std::uint8_t *>(slot(r)), r);
            if (Counter(*read_).compare_exchange_strong(r, r + 1, std::memory_order_acq_rel,
                                                        std::memory_order_acquire))
                return true;
            ++tornCopies_;
        }
        return false;
    }

    // Takes the newest frame, discarding any older ones that wait (a consumer that only shows the
    // latest picture); otherwise as get.
    template <class Copy>
    bool getNewest(Copy &&copy)
    {
        for (int attempt = 0; attempt < kMaxCopyAttempts; ++attempt) {
            std::int64_t r = Counter(*read_).load(std::memory_order_acquire);
            const std::int64_t w = Counter(*write_).load(std::memory_order_acquire);
            if (r >= w)
                return false;
            if (w - r > 1) {
                // Skip to the newest; a failed swap means the producer discarded one meanwhile.
                Counter(*read_).compare_exchange_strong(r, w - 1, std::memory_order_acq_rel,
                                                        std::memory_order_acquire);
                continue;
            }
            copy(static_cast<const std::uint8_t *>(slot(r)), r);
            if (Counter(*read_).compare_exchange_strong(r, r + 1, std::memory_order_acq_rel,
                                                        std::memory_order_acquire))
                return true;
            ++tornCopies_;
        }
        return false;
    }

    // Reads the newest stored frame without taking it: a second reader beside the consumer (one that
    // samples the picture now and then) that leaves the read index alone, so the consumer misses
    // nothing. The producer rewrites the slot of index k only when it claims index k + slot count,
    // which it does while the write index stands at k + slot count; a copy made while the write index
    // stayed below that is whole. A ring of one slot is being rewritten from the moment its frame is
    // stored, so nothing can be read that way from it. copy(slot pointer, index) may be called again
    // after a torn copy.
    template <class Copy>
    bool peekNewest(Copy &&copy)
    {
        for (int attempt = 0; attempt < kMaxCopyAttempts; ++attempt) {
            const std::int64_t w = Counter(*write_).load(std::memory_order_acquire);
            if (w <= 0 || slotCount_ < 2)
                return false;
            const std::int64_t newest = w - 1;
            copy(static_cast<const std::uint8_t *>(slot(newest)), newest);
            std::atomic_thread_fence(std::memory_order_acquire); // the copy's reads before the check
            if (Counter(*write_).load(std::memory_order_relaxed) < newest + slotCount_)
                return true;
            ++tornCopies_;
        }
        return false;
    }

    // Frames waiting: never negative, never above the slot count.
    std::int64_t size() const
    {
        const std::int64_t r = Counter(*read_).load(std::memory_order_acquire);
        const std::int64_t w = Counter(*write_).load(std::memory_order_acquire);
        const std::int64_t waiting = w - r;
        return waiting < 0 ? 0 : (waiting > slotCount_ ? slotCount_ : waiting);
    }

    // Where in the slot memory the producer stores its next frame.
    std::size_t nextSlotOffset() const
    {
        return static_cast<std::size_t>(Counter(*write_).load(std::memory_order_acquire) % slotCount_) * slotBytes_;
    }

    // Copies this process dropped because the producer reused their slot while they were made.
    std::int64_t tornCopies() const { return tornCopies_; }

private:
    std::uint8_t *slot(std::int64_t index) const
    {
        return slots_ + static_cast<std::size_t>(index % slotCount_) * slotBytes_;
    }

    std::int64_t *write_ = nullptr;
    std::int64_t *read_ = nullptr;
    std::uint8_t *slots_ = nullptr;
    std::int64_t slotCount_ = 1;
    std::size_t slotBytes_ = 0;
    bool overwrite_ = false;
    std::int64_t tornCopies_ = 0;
};

} // namespace tolvane
