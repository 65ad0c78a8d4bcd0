#include "adjust/AdjustKernels.h"

#include "adjust/AdjustKernelsX86.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tolvane::adjust {
namespace {

// Pixels per chunk: the table's output waits in a buffer on the stack, in the first-level cache,
// for the grey mix.
constexpr std::size_t kChunkPixels = 1024;

// A float rounded half to even and limited to 0…255, as the processor's conversion to a 32-bit integer
// and the saturating packs do it: beyond the 32-bit range (and for NaN) the conversion yields the
// most negative integer, hence 0.
inline std::uint8_t roundToByte(float v)
{
    if (!(v > 0.5f)) return 0;
    if (v >= 255.5f) return v < 2147483648.0f ? 255 : 0;
    // Adding and taking away 1.5 × 2^23 leaves v rounded half to even (exact below 2^22).
    const float rounded = (v + 12582912.0f) - 12582912.0f;
    return static_cast<std::uint8_t>(static_cast<int>(rounded));
}

// This file is built without contraction, so the separate form keeps its rounded product.
inline std::uint8_t mixOne(int value, float greyPart, float keep, MixRounding rounding)
{
    const float v = static_cast<float>(value);
    return roundToByte(rounding == MixRounding::Fused ? std::fma(v, keep, greyPart) : v * keep + greyPart);
}

void lookUpPortable(const KernelParams &k, const std::uint8_t *in, std::uint8_t *out, std::size_t bytes)
{
    std::size_t i = 0;
    for (; i + 2 <= bytes; i += 2) {
        std::uint16_t v;
        std::memcpy(&v, in + i, 2);
        v = k.pairTable[v];
        std::memcpy(out + i, &v, 2);
    }
    if (i < bytes) out[i] = k.table[in[i]];
}

void mixPortable(const KernelParams &k, const std::uint8_t *in, std::uint8_t *out, std::size_t pixels)
{
    for (std::size_t p = 0; p < pixels; ++p, in += 3, out += 3) {
        const float greyPart = static_cast<float>(greyOf(in[0], in[1], in[2])) * k.greyShare;
        const std::uint8_t blue = mixOne(in[0], greyPart, k.keep, k.rounding);
        const std::uint8_t green = mixOne(in[1], greyPart, k.keep, k.rounding);
        const std::uint8_t red = mixOne(in[2], greyPart, k.keep, k.rounding);
        out[0] = blue;
        out[1] = green;
        out[2] = red;
    }
}

void lookUp(KernelPath path, const KernelParams &k, const std::uint8_t *in, std::uint8_t *out, std::size_t bytes)
{
    std::size_t done = 0;
#ifdef TOLVANE_X86_KERNELS
    if (path == KernelPath::Avx512Vbmi) {
        x86::lookUpAvx512Vbmi(k.table, in, out, bytes);
        return;
    }
    if (path == KernelPath::Avx2) done = x86::lookUpAvx2(k.table, in, out, bytes);
#endif
    if (path == KernelPath::Portable && k.pairTable) {
        lookUpPortable(k, in, out, bytes);
        return;
    }
    for (std::size_t i = done; i < bytes; ++i) out[i] = k.table[in[i]];
}

void mix(KernelPath path, const KernelParams &k, const std::uint8_t *in, std::uint8_t *out, std::size_t pixels)
{
    std::size_t done = 0;
#ifdef TOLVANE_X86_KERNELS
    if (path != KernelPath::Portable) done = x86::mixAvx2(k, in, out, pixels);
#endif
    mixPortable(k, in + 3 * done, out + 3 * done, pixels - done);
}

} // namespace

std::uint8_t mixByte(int value, float greyPart, float keep, MixRounding rounding)
{
    return mixOne(value, greyPart, keep, rounding);
}

bool pathAvailable(KernelPath path)
{
    switch (path) {
    case KernelPath::LibrarySteps:
    case KernelPath::Portable:
        return true;
#ifdef TOLVANE_X86_KERNELS
    case KernelPath::Avx2:
        return x86::hasAvx2();
    case KernelPath::Avx512Vbmi:
        // Its table look-up comes with the AVX2 grey mix.
        return x86::hasAvx2() && x86::hasAvx512Vbmi();
#else
    default:
        return false;
#endif
    }
    return false;
}

KernelPath bestPath()
{
    // Without vector instructions the kernels' one pass is slower than the library's own steps,
    // which have vector code of their own for more processors.
    static const KernelPath best = [] {
        for (const KernelPath p : {KernelPath::Avx512Vbmi, KernelPath::Avx2})
            if (pathAvailable(p)) return p;
        return KernelPath::LibrarySteps;
    }();
    return best;
}

void adjustPixels(KernelPath path, const KernelParams &k, const std::uint8_t *in, std::uint8_t *out,
                  std::uint8_t *copy, std::size_t pixels)
{
    alignas(64) std::uint8_t looked[3 * kChunkPixels];
    for (std::size_t done = 0; done < pixels; done += kChunkPixels) {
        const std::size_t n = std::min(kChunkPixels, pixels - done);
        const std::uint8_t *from = in + 3 * done;
        std::uint8_t *to = out + 3 * done;
        if (k.table && k.saturate) {
            lookUp(path, k, from, looked, 3 * n);
            mix(path, k, looked, to, n);
        } else if (k.table) {
            lookUp(path, k, from, to, 3 * n);
        } else if (k.saturate) {
            mix(path, k, from, to, n);
        } else if (from != to) {
            std::memcpy(to, from, 3 * n);
        }
        if (copy) std::memcpy(copy + 3 * done, to, 3 * n);
    }
}

} // namespace tolvane::adjust
