#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>

namespace tolvane {

// Reads one byte of every page of a mapped range once, on a thread of its own, beginning at a given
// offset and wrapping round to the start. A page's first access through a new mapping costs a page
// fault (a few microseconds, on some virtual machines over ten: some 20 ms for the 1,500 pages of a
// 1080p frame); taken here, ahead of the producer, they do not hold up a frame. Reading changes
// nothing that another process sees. The range must stay mapped until the warmer is destroyed.
// Threads: the warmer thread ("tv-page-warm") reads the range and sets m_done; the owner sets m_stop
// and joins.
class PageWarmer {
public:
    PageWarmer(const std::uint8_t *data, std::size_t bytes, std::size_t startOffset);
    // Stops after the page it is on and joins.
    ~PageWarmer();
    PageWarmer(const PageWarmer &) = delete;
    PageWarmer &operator=(const PageWarmer &) = delete;

    // True once every page was read.
    bool done() const { return m_done.load(std::memory_order_acquire); }

    // Pages are at least this big wherever we run; a larger page is only read more than once.
    static constexpr std::size_t kPageBytes = 4096;

private:
    void warm(const std::uint8_t *data, std::size_t bytes, std::size_t startOffset);

    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

} // namespace tolvane
