/*
 * Implements a FIFO queue of length-prefixed byte records in a byte ring, stored in a
 * shared-memory block after a 64-byte-aligned Header. push and pop take the process-shared mutex
 * and, when its previous holder died, call Header::repair first. They wait on the changed counter
 * for room or for a record, then write or read the bytes before one commit stores the new span.
 * The count follows in a second store, and qsize reads it without the lock. The JSON calls sit on
 * top of put and get and skip records that do not parse.
 */
#include "IpcQueue.h"

#include "IpcDeadline.h"
#include "IpcSync.h"
#include "ShmNames.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

namespace tolvane {
namespace {

// The constructor stores this last, with release order, so attach rejects a block whose header is
// not yet complete.
constexpr std::uint32_t kMagic = 0x54514532; // "TQE2"
// Every record is stored as a 4-byte length followed by its bytes.
constexpr std::uint32_t kLengthBytes = sizeof(std::uint32_t);

std::size_t alignUp(std::size_t value, std::size_t alignment)
{
    // Rounds up to a multiple: alignUp(200, 64) is (263 / 64) * 64, which is 256.
    return (value + alignment - 1) / alignment * alignment;
}

// Where the waiting records lie in the ring: offset of the oldest and bytes taken, packed in one
// word so that a single store commits a put or a take. A process killed half way through one
// leaves the queue as it was before or after it, never in between.
struct Span {
    std::uint64_t head = 0;
    std::uint64_t used = 0;
    // The head sits in the low 32 bits and used in the high 32 bits. Both fit because the
    // constructor keeps dataBytes within 32 bits. For example, head 10 and used 24 pack to 10 |
    // (24 << 32).
    static Span unpack(std::uint64_t word) { return {word & 0xffffffffu, word >> 32}; }
    std::uint64_t pack() const { return head | (used << 32); }
};

} // namespace

// Lives at the start of the block; the record bytes follow as a ring of `dataBytes`.
struct IpcQueue::Header {
    std::uint32_t magic = 0;
    std::uint32_t headerBytes = 0;
    std::uint64_t capacity = 0;
    std::uint64_t keepLatest = 0;
    std::uint64_t dataBytes = 0;
    IpcMutex mutex;
    IpcSignal changed;    // moves on with every put and take
    std::uint64_t span = 0;  // Span, packed
    std::uint64_t count = 0; // records waiting; also read without the lock by qsize

    std::uint8_t *data() { return reinterpret_cast<std::uint8_t *>(this) + headerBytes; }

    void copyIn(std::uint64_t offset, const void *source, std::uint64_t length)
    {
        // Splits the write at the end of the ring. With dataBytes 100, offset 98 and length 6, two
        // bytes go to 98..99 and four to 0..3. With no wrap the second memcpy copies zero bytes.
        offset %= dataBytes;
        const std::uint64_t first = std::min(length, dataBytes - offset);
        std::memcpy(data() + offset, source, first);
        std::memcpy(data(), static_cast<const std::uint8_t *>(source) + first, length - first);
    }
    void copyOut(std::uint64_t offset, void *target, std::uint64_t length)
    {
        offset %= dataBytes;
        const std::uint64_t first = std::min(length, dataBytes - offset);
        std::memcpy(target, data() + offset, first);
        std::memcpy(static_cast<std::uint8_t *>(target) + first, data(), length - first);
    }
    Span loadSpan() { return Span::unpack(std::atomic_ref<std::uint64_t>(span).load(std::memory_order_acquire)); }
    void commit(Span next, std::uint64_t records)
    {
        // The span is stored before the count. A holder that dies between the two stores leaves
        // the count stale, and repair corrects it.
        std::atomic_ref<std::uint64_t>(span).store(next.pack(), std::memory_order_release);
        std::atomic_ref<std::uint64_t>(count).store(records, std::memory_order_release);
    }
    // The count limit applies only when capacity is nonzero. Room in bytes is dataBytes minus
    // used.
    bool fits(std::uint64_t need) { return (capacity == 0 || count < capacity) && dataBytes - loadSpan().used >= need; }

    std::uint32_t lengthAt(std::uint64_t offset)
    {
        std::uint32_t length = 0;
        copyOut(offset, &length, kLengthBytes);
        return length;
    }
    void dropFront()
    {
        Span s = loadSpan();
        const std::uint64_t need = kLengthBytes + lengthAt(s.head);
        // The head moves past the 4-byte prefix and the payload, wrapping modulo dataBytes.
        commit({(s.head + need) % dataBytes, s.used - need}, count - 1);
    }
    // After a holder died inside the lock: the span is whole (one store), the count may lag
    // behind it. Count the records again; a span whose records do not add up is emptied.
    void repair()
    {
        const Span s = loadSpan();
        std::uint64_t records = 0, walked = 0;
        while (walked < s.used) {
            // If fewer than 4 bytes remain, they cannot hold a length prefix, so the walk stops
            // and the span is judged corrupt.
            if (s.used - walked < kLengthBytes) break;
            walked += kLengthBytes + lengthAt(s.head + walked);
            ++records;
        }
        // If the lengths do not add up to used, the queue is emptied at its current head and the
        // records are not trusted.
        if (walked != s.used || s.used > dataBytes)
            commit({s.head % dataBytes, 0}, 0);
        else
            commit(s, records);
        // Waiters are woken because the count they are waiting on may just have changed.
        changed.notifyAll();
    }
};

IpcQueue::IpcQueue(const QueueOptions &options) : owner_(true)
{
    if (options.bytes < 64)
        throw std::invalid_argument("an inter-process queue needs at least 64 bytes of room");
    if (options.bytes > std::numeric_limits<std::uint32_t>::max())
        throw std::invalid_argument("an inter-process queue holds at most 4 GB");
    // The record data starts on a 64-byte boundary, and the ring is exactly options.bytes long.
    const std::size_t headerBytes = alignUp(sizeof(Header), 64);
    block_ = ShmBlock::create(newBlockStem() + "-queue", headerBytes + options.bytes);
    auto *h = new (block_.data()) Header();
    h->headerBytes = static_cast<std::uint32_t>(headerBytes);
    h->capacity = options.capacity;
    h->keepLatest = options.keep_latest ? 1 : 0;
    h->dataBytes = options.bytes;
    std::atomic_ref<std::uint32_t>(h->magic).store(kMagic, std::memory_order_release);
}

IpcQueue::IpcQueue(ShmBlock block, bool owner) : block_(std::move(block)), owner_(owner) {}

IpcQueue::~IpcQueue()
{
    cleanup();
}

std::unique_ptr<IpcQueue> IpcQueue::attach(const std::string &name)
{
    ShmBlock block = ShmBlock::open(name);
    auto *h = reinterpret_cast<Header *>(block.data());
    // Checks the size before reading the header, then confirms the header's own sizes fit inside
    // the mapped block.
    if (block.size() < sizeof(Header) ||
        std::atomic_ref<std::uint32_t>(h->magic).load(std::memory_order_acquire) != kMagic ||
        block.size() < h->headerBytes + h->dataBytes)
        throw std::runtime_error("shared memory block \"" + name + "\" is not a queue");
    return std::unique_ptr<IpcQueue>(new IpcQueue(std::move(block), false));
}

IpcQueue::Header *IpcQueue::header() const
{
    return reinterpret_cast<Header *>(block_.data());
}

std::size_t IpcQueue::capacity() const
{
    return block_.mapped() ? header()->capacity : 0;
}

bool IpcQueue::keeps_latest() const
{
    return block_.mapped() && header()->keepLatest != 0;
}

namespace {

// Takes the queue's lock, repairing the queue when its last holder died inside it.
template <class H>
bool takeLock(IpcLockGuard &lock, H &h)
{
    // Repair runs before the caller touches the span or count.
    if (lock.ownerDied()) h.repair();
    return lock.owns();
}

} // namespace

bool IpcQueue::push(std::string_view record, double timeout, bool wait)
{
    if (!block_.mapped())
        return false;
    Header &h = *header();
    const std::uint64_t need = kLengthBytes + record.size();
    // need greater than dataBytes would not fit even in an empty ring, so the call fails at once
    // instead of waiting.
    if (record.size() > UINT32_MAX || need > h.dataBytes)
        return false; // could never fit
    const auto deadline = steadyDeadline(timeout);
    // Getting the lock has its own short deadline, separate from the caller's timeout for room.
    IpcLockGuard lock(h.mutex, steadyDeadline(kLockTimeout));
    if (!takeLock(lock, h))
        return false;
    // In keep-latest mode the loop drops the oldest record until the new one fits. It ends because
    // each drop frees space, and an empty queue always fits need when need is at most dataBytes.
    while (!h.fits(need)) {
        if (h.keepLatest) {
            h.dropFront();
            continue;
        }
        if (!wait || IpcClock::now() >= deadline)
            return false;
        // The counter is read while the lock is held, so a take made after the lock is released
        // moves the counter on and ends the wait.
        const std::uint32_t seen = h.changed.value();
        // The last deadline is never earlier than now plus kLockTimeout.
        if (!lock.waitFor(h.changed, seen, deadline, std::max(deadline, steadyDeadline(kLockTimeout))) ||
            !takeLock(lock, h))
            return false;
    }
    const auto length = static_cast<std::uint32_t>(record.size());
    const Span s = h.loadSpan();
    // The tail may pass dataBytes, and copyIn wraps it.
    const std::uint64_t tail = s.head + s.used;
    h.copyIn(tail, &length, kLengthBytes);
    h.copyIn(tail + kLengthBytes, record.data(), record.size());
    // The bytes are written before the commit, so a death before this point leaves the queue
    // unchanged.
    h.commit({s.head, s.used + need}, h.count + 1);
    h.changed.notifyAll();
    return true;
}

std::optional<std::string> IpcQueue::pop(double timeout, bool wait)
{
    if (!block_.mapped())
        return std::nullopt;
    Header &h = *header();
    const auto deadline = steadyDeadline(timeout);
    IpcLockGuard lock(h.mutex, steadyDeadline(kLockTimeout));
    if (!takeLock(lock, h))
        return std::nullopt;
    while (h.count == 0) {
        if (!wait || IpcClock::now() >= deadline)
            return std::nullopt;
        const std::uint32_t seen = h.changed.value();
        if (!lock.waitFor(h.changed, seen, deadline, std::max(deadline, steadyDeadline(kLockTimeout))) ||
            !takeLock(lock, h))
            return std::nullopt;
    }
    const Span s = h.loadSpan();
    // The payload size comes from the length prefix at the head, and dropFront then moves past
    // that record.
    std::string record(h.lengthAt(s.head), '\0');
    h.copyOut(s.head + kLengthBytes, record.data(), record.size());
    h.dropFront();
    h.changed.notifyAll();
    return record;
}

bool IpcQueue::runLocked(const std::function<void()> &inside)
{
    if (!block_.mapped())
        return false;
    IpcLockGuard lock(header()->mutex, steadyDeadline(kLockTimeout));
    if (!takeLock(lock, *header()))
        return false;
    inside();
    return true;
}

bool IpcQueue::put(std::string_view record, double timeout)
{
    return push(record, timeout, true);
}

bool IpcQueue::put_nowait(std::string_view record)
{
    return push(record, 0, false);
}

std::optional<std::string> IpcQueue::get(double timeout)
{
    return pop(timeout, true);
}

std::optional<std::string> IpcQueue::get_nowait()
{
    return pop(0, false);
}

std::string toRecordText(const nlohmann::ordered_json &record)
{
    // Compact output with no indent and no ASCII escaping. Invalid UTF-8 is replaced rather than
    // thrown.
    return record.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

bool IpcQueue::put_json(const nlohmann::ordered_json &record, double timeout)
{
    return put(toRecordText(record), timeout);
}

bool IpcQueue::put_json_nowait(const nlohmann::ordered_json &record)
{
    return put_nowait(toRecordText(record));
}

std::optional<nlohmann::ordered_json> IpcQueue::get_json(double timeout)
{
    // One deadline covers every retry, so records skipped as non-JSON do not stretch the total
    // wait.
    const auto deadline = steadyDeadline(timeout);
    for (;;) {
        auto text = get(secondsLeft(deadline));
        if (!text)
            return std::nullopt;
        // Parses without exceptions, so text that is not JSON comes back as a discarded value.
        auto record = nlohmann::ordered_json::parse(*text, nullptr, false);
        if (!record.is_discarded())
            return record;
    }
}

std::optional<nlohmann::ordered_json> IpcQueue::get_json_nowait()
{
    // Keeps taking records until one parses or the queue is empty.
    while (auto text = get_nowait()) {
        auto record = nlohmann::ordered_json::parse(*text, nullptr, false);
        if (!record.is_discarded())
            return record;
    }
    return std::nullopt;
}

std::size_t IpcQueue::qsize() const
{
    if (!block_.mapped())
        return 0;
    // Read without the lock, so the value can be out of date by the time the caller uses it.
    return std::atomic_ref<std::uint64_t>(header()->count).load(std::memory_order_acquire);
}

void IpcQueue::cleanup() noexcept
{
    // mapped() is checked before unmapping, so a second call neither unmaps nor removes the name
    // again.
    const bool removeName = owner_ && block_.mapped();
    block_.unmap();
    if (removeName)
        ShmBlock::remove(block_.name());
}

} // namespace tolvane
