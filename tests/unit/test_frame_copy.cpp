// Copies of frame bytes into shared slots: the streaming copy must give exactly the plain copy's bytes
// for every length and every alignment of its two destinations, and write nothing beside them.
#include "pipeline/FrameCopy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

using namespace tolvane;

namespace {

constexpr std::size_t kGuard = 80; // bytes checked on each side of a destination
constexpr std::uint8_t kUntouched = 0xa5;

struct CopyCase {
    const char *what;
    std::size_t bytes;
    std::size_t toOffset;   // from a 64-byte boundary
    int twinOffset;         // likewise; -1: no twin
    bool streaming;
};

std::vector<std::uint8_t> pattern(std::size_t bytes, std::size_t offset)
{
    std::vector<std::uint8_t> v(bytes + offset);
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<std::uint8_t>(i * 131 + (i >> 8) * 7 + 1);
    return v;
}

// A destination with guard bytes on both sides, its start at `offset` from a 64-byte boundary.
struct Destination {
    std::vector<std::uint8_t> memory;
    std::uint8_t *start = nullptr;
    std::size_t bytes = 0;

    Destination(std::size_t n, std::size_t offset) : memory(n + 2 * kGuard + 128, kUntouched), bytes(n)
    {
        std::uint8_t *base = memory.data() + kGuard;
        base += (64 - reinterpret_cast<std::uintptr_t>(base) % 64) % 64;
        start = base + offset;
    }
    // The first byte that differs from `expected` or lies beside the destination and was written.
    std::string fault(const std::uint8_t *expected) const
    {
        for (std::size_t i = 0; i < bytes; ++i)
            if (start[i] != expected[i]) return "byte " + std::to_string(i) + " differs";
        for (std::size_t i = 1; i <= kGuard; ++i)
            if (start[-static_cast<std::ptrdiff_t>(i)] != kUntouched) return "written " + std::to_string(i) + " before";
        for (std::size_t i = 0; i < kGuard; ++i)
            if (start[bytes + i] != kUntouched) return "written " + std::to_string(i) + " after";
        return {};
    }
};

} // namespace

TEST(FrameCopy, StreamingCopiesGiveThePlainBytesAtEveryAlignment)
{
    const CopyCase cases[] = {
        {"nothing", 0, 0, 0, true},
        {"less than one line", 37, 3, 9, true},
        {"one line, aligned", 64, 0, 0, true},
        {"one line, both off by one", 64, 1, 1, true},
        {"lines and a tail, destinations aligned alike", 64 * 50 + 17, 16, 32, true},
        {"destinations aligned differently", 64 * 50 + 17, 16, 7, true},
        {"destination 15 bytes short of a boundary", 1000, 49, 49, true},
        {"no twin", 5000, 5, -1, true},
        {"an odd-width row of a frame", 1279 * 3, 11, 2, true},
        {"plain copy", 5000, 5, 6, false},
        {"a 720p frame", 1280 * 720 * 3, 0, 0, true},
    };
    for (const CopyCase &c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::size_t fromOffset : {std::size_t{0}, std::size_t{13}}) {
            const std::vector<std::uint8_t> source = pattern(c.bytes, fromOffset);
            const std::uint8_t *from = source.data() + fromOffset;
            Destination to(c.bytes, c.toOffset);
            Destination twin(c.bytes, c.twinOffset < 0 ? 0 : static_cast<std::size_t>(c.twinOffset));
            frame_copy::copyBytes(from, to.start, c.twinOffset < 0 ? nullptr : twin.start, c.bytes, c.streaming);
            frame_copy::streamingDone();
            EXPECT_EQ(to.fault(from), "") << "from offset " << fromOffset;
            if (c.twinOffset >= 0) EXPECT_EQ(twin.fault(from), "") << "twin, from offset " << fromOffset;
            else EXPECT_EQ(std::count(twin.memory.begin(), twin.memory.end(), kUntouched), twin.memory.size());
        }
    }
}
