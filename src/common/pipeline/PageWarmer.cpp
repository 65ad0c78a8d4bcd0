/*
 * Warms a mapped range from a background thread. The constructor starts the thread, warm() reads
 * one byte per page, and the destructor raises m_stop and joins.
 */
#include "PageWarmer.h"

#include "platform/ThreadName.h"

namespace tolvane {

PageWarmer::PageWarmer(const std::uint8_t *data, std::size_t bytes, std::size_t startOffset)
{
    // A null or empty range starts no thread and counts as done at once.
    if (!data || bytes == 0) {
        m_done = true;
        return;
    }
    m_thread = std::thread([this, data, bytes, startOffset] {
        setCurrentThreadName("tv-page-warm");
        warm(data, bytes, startOffset);
    });
}

PageWarmer::~PageWarmer()
{
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
}

void PageWarmer::warm(const std::uint8_t *data, std::size_t bytes, std::size_t startOffset)
{
    const auto *bytesRead = static_cast<const volatile std::uint8_t *>(data);
    const std::size_t pages = (bytes + kPageBytes - 1) / kPageBytes;
    // Example: 10000 bytes make 3 pages; startOffset 9000 gives first page 2, so pages 2, 0 and 1
    // are read. The modulo keeps an offset past the end in range.
    const std::size_t first = (startOffset % bytes) / kPageBytes;
    for (std::size_t n = 0; n < pages; ++n) {
        // m_stop is checked before each page, so the destructor's join waits for one page read at
        // most.
        if (m_stop.load(std::memory_order_relaxed)) return;
        const std::size_t page = (first + n) % pages;
        (void)bytesRead[page * kPageBytes];
    }
    m_done.store(true, std::memory_order_release);
}

} // namespace tolvane
