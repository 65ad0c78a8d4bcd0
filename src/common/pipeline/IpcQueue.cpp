#include "IpcQueue.h"

#include "IpcDeadline.h"
#include "ShmNames.h"

#include <boost/interprocess/sync/interprocess_condition.hpp>
#include <boost/interprocess/sync/interprocess_mutex.hpp>
#include <boost/interprocess/sync/scoped_lock.hpp>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>

namespace bip = boost::interprocess;

namespace tolvane {
namespace {

constexpr std::uint32_t kMagic = 0x54514531; // "TQE1"
constexpr std::uint32_t kLengthBytes = sizeof(std::uint32_t);

std::size_t alignUp(std::size_t value, std::size_t alignment)
{
    return (value + alignment - 1) / alignment * alignment;
}

} // namespace

// Lives at the start of the block; the record bytes follow as a ring of `dataBytes`.
struct IpcQueue::Header {
    std::uint32_t magic = 0;
    std::uint32_t headerBytes = 0;
    std::uint64_t capacity = 0;
    std::uint64_t keepLatest = 0;
    std::uint64_t dataBytes = 0;
    bip::interprocess_mutex mutex;
    bip::interprocess_condition notEmpty;
    bip::interprocess_condition notFull;
    std::uint64_t head = 0; // ring offset of the oldest record
    std::uint64_t used = 0; // bytes taken by waiting records
    std::uint64_t count = 0; // records waiting; also read without the lock by qsize

    std::uint8_t *data() { return reinterpret_cast<std::uint8_t *>(this) + headerBytes; }

    void copyIn(std::uint64_t offset, const void *source, std::uint64_t length)
    {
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
    bool fits(std::uint64_t need) const { return (capacity == 0 || count < capacity) && dataBytes - used >= need; }
    void setCount(std::uint64_t value) { std::atomic_ref<std::uint64_t>(count).store(value, std::memory_order_release); }

    std::uint32_t frontLength()
    {
        std::uint32_t length = 0;
        copyOut(head, &length, kLengthBytes);
        return length;
    }
    void dropFront()
    {
        const std::uint64_t need = kLengthBytes + frontLength();
        head = (head + need) % dataBytes;
        used -= need;
        setCount(count - 1);
    }
};

IpcQueue::IpcQueue(const QueueOptions &options) : owner_(true)
{
    if (options.bytes < 64)
        throw std::invalid_argument("an inter-process queue needs at least 64 bytes of room");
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

bool IpcQueue::push(std::string_view record, double timeout, bool wait)
{
    if (!block_.mapped())
        return false;
    Header &h = *header();
    const std::uint64_t need = kLengthBytes + record.size();
    if (record.size() > UINT32_MAX || need > h.dataBytes)
        return false; // could never fit
    const auto deadline = ipcDeadline(timeout);
    bip::scoped_lock<bip::interprocess_mutex> lock(h.mutex, ipcDeadline(kLockTimeout));
    if (!lock.owns())
        return false;
    while (!h.fits(need)) {
        if (h.keepLatest)
            h.dropFront();
        else if (!wait || !h.notFull.timed_wait(lock, deadline)) {
            if (!h.fits(need))
                return false;
        }
    }
    const auto length = static_cast<std::uint32_t>(record.size());
    const std::uint64_t tail = h.head + h.used;
    h.copyIn(tail, &length, kLengthBytes);
    h.copyIn(tail + kLengthBytes, record.data(), record.size());
    h.used += need;
    h.setCount(h.count + 1);
    h.notEmpty.notify_all();
    return true;
}

std::optional<std::string> IpcQueue::pop(double timeout, bool wait)
{
    if (!block_.mapped())
        return std::nullopt;
    Header &h = *header();
    const auto deadline = ipcDeadline(timeout);
    bip::scoped_lock<bip::interprocess_mutex> lock(h.mutex, ipcDeadline(kLockTimeout));
    if (!lock.owns())
        return std::nullopt;
    while (h.count == 0) {
        if (!wait || !h.notEmpty.timed_wait(lock, deadline)) {
            if (h.count == 0)
                return std::nullopt;
        }
    }
    std::string record(h.frontLength(), '\0');
    h.copyOut(h.head + kLengthBytes, record.data(), record.size());
    h.dropFront();
    h.notFull.notify_all();
    return record;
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
    const auto deadline = ipcDeadline(timeout);
    for (;;) {
        const double left =
            static_cast<double>((deadline - boost::posix_time::microsec_clock::universal_time()).total_microseconds()) /
            1e6;
        auto text = get(left > 0 ? left : 0);
        if (!text)
            return std::nullopt;
        auto record = nlohmann::ordered_json::parse(*text, nullptr, false);
        if (!record.is_discarded())
            return record;
    }
}

std::optional<nlohmann::ordered_json> IpcQueue::get_json_nowait()
{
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
    return std::atomic_ref<std::uint64_t>(header()->count).load(std::memory_order_acquire);
}

void IpcQueue::cleanup() noexcept
{
    const bool removeName = owner_ && block_.mapped();
    block_.unmap();
    if (removeName)
        ShmBlock::remove(block_.name());
}

} // namespace tolvane
