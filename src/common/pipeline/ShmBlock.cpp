#include "ShmBlock.h"

#include "PageWarmer.h"

#include <boost/interprocess/exceptions.hpp>
#include <boost/interprocess/mapped_region.hpp>
#ifdef _WIN32
#include <boost/interprocess/windows_shared_memory.hpp>
#else
#include <boost/interprocess/shared_memory_object.hpp>
#endif
#ifdef __linux__
#include <fcntl.h>
#endif

#include <cstring>
#include <stdexcept>
#include <utility>

namespace bip = boost::interprocess;

namespace tolvane {

// Windows keeps a block only while a handle to it is open, so the handle lives with the mapping;
// POSIX blocks are named files that stay until removed.
struct ShmBlock::Mapping {
#ifdef _WIN32
    bip::windows_shared_memory handle;
#else
    bip::shared_memory_object handle;
#endif
    bip::mapped_region region;
    std::unique_ptr<PageWarmer> warmer; // declared last: it stops before the region is unmapped
};

namespace {

#ifndef _WIN32
// A tmpfs block is sparse: without reserving its pages now, a full /dev/shm would surface later as
// a SIGBUS in whichever process first writes a frame. Reserving makes creation fail instead.
void reservePages(bip::shared_memory_object &handle, std::size_t bytes)
{
#ifdef __linux__
    const int error = ::posix_fallocate(handle.get_mapping_handle().handle, 0, static_cast<off_t>(bytes));
    if (error != 0)
        throw std::runtime_error("no room in shared memory (" + std::string(std::strerror(error)) + ")");
#else
    (void)handle, (void)bytes;
#endif
}
#endif

} // namespace

ShmBlock::ShmBlock() = default;
ShmBlock::~ShmBlock() = default;
ShmBlock::ShmBlock(ShmBlock &&other) noexcept = default;
ShmBlock &ShmBlock::operator=(ShmBlock &&other) noexcept = default;

ShmBlock ShmBlock::create(const std::string &name, std::size_t bytes)
{
    if (bytes == 0)
        throw std::invalid_argument("shared memory block \"" + name + "\" needs a size above 0");
    ShmBlock block;
    block.name_ = name;
    auto mapping = std::make_unique<Mapping>();
    try {
#ifdef _WIN32
        mapping->handle = bip::windows_shared_memory(bip::create_only, name.c_str(), bip::read_write, bytes);
#else
        mapping->handle = bip::shared_memory_object(bip::create_only, name.c_str(), bip::read_write);
#endif
    } catch (const bip::interprocess_exception &e) {
        throw std::runtime_error("cannot create shared memory block \"" + name + "\": " + e.what());
    }
    // From here on the name is ours: a failure must not leave it behind.
    try {
#ifndef _WIN32
        mapping->handle.truncate(static_cast<bip::offset_t>(bytes));
        reservePages(mapping->handle, bytes);
#endif
        mapping->region = bip::mapped_region(mapping->handle, bip::read_write, 0, bytes);
    } catch (const std::exception &e) {
        mapping.reset();
        remove(name);
        throw std::runtime_error("cannot set up shared memory block \"" + name + "\" of " + std::to_string(bytes) +
                                 " bytes: " + e.what());
    }
    block.mapping_ = std::move(mapping);
    return block;
}

ShmBlock ShmBlock::open(const std::string &name)
{
    ShmBlock block;
    block.name_ = name;
    try {
        auto mapping = std::make_unique<Mapping>();
#ifdef _WIN32
        mapping->handle = bip::windows_shared_memory(bip::open_only, name.c_str(), bip::read_write);
#else
        mapping->handle = bip::shared_memory_object(bip::open_only, name.c_str(), bip::read_write);
#endif
        mapping->region = bip::mapped_region(mapping->handle, bip::read_write);
        block.mapping_ = std::move(mapping);
    } catch (const bip::interprocess_exception &e) {
        throw std::runtime_error("cannot open shared memory block \"" + name + "\": " + e.what());
    }
    return block;
}

bool ShmBlock::remove(const std::string &name) noexcept
{
#ifdef _WIN32
    (void)name;
    return true; // gone with its last handle
#else
    try {
        return bip::shared_memory_object::remove(name.c_str());
    } catch (...) {
        return false;
    }
#endif
}

bool ShmBlock::mapped() const
{
    return mapping_ != nullptr;
}

std::uint8_t *ShmBlock::data() const
{
    return mapping_ ? static_cast<std::uint8_t *>(mapping_->region.get_address()) : nullptr;
}

std::size_t ShmBlock::size() const
{
    return mapping_ ? mapping_->region.get_size() : 0;
}

void ShmBlock::unmap() noexcept
{
    mapping_.reset();
}

void ShmBlock::warmPages(std::size_t startOffset)
{
    if (!mapping_ || mapping_->warmer)
        return;
    try {
        mapping_->warmer = std::make_unique<PageWarmer>(data(), size(), startOffset);
    } catch (const std::exception &) {
        // No thread to spare: the pages fault in as they are first used, only more slowly.
    }
}

bool ShmBlock::pagesWarm() const
{
    return mapping_ && mapping_->warmer && mapping_->warmer->done();
}

bool releaseBlockPair(ShmBlock &frames, ShmBlock &meta, bool owner, std::string *error) noexcept
{
    const bool removeNames = owner && (frames.mapped() || meta.mapped());
    frames.unmap();
    meta.unmap();
    if (!removeNames) return true;
    std::string failed;
    for (const ShmBlock *block : {&frames, &meta}) {
        if (ShmBlock::remove(block->name())) continue;
        try {
            failed += (failed.empty() ? "" : ", ") + block->name();
        } catch (...) {
        }
    }
    if (failed.empty()) return true;
    if (error) {
        try {
            *error = "shared memory not removed: " + failed;
        } catch (...) {
        }
    }
    return false;
}

} // namespace tolvane
