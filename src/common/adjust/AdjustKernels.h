#pragma once
// The per-pixel work of a picture adjustment in one pass: the fused byte table (contrast, brightness
// and gamma), then, when the saturation changes, each channel mixed with the pixel's grey value. The
// arithmetic is the library's own (its grey conversion, its single-precision weighted sum and its
// rounding), so the bytes are those of its separate steps; LibraryAdjustment checks at run time that
// the library still computes this way.
#include <cstddef>
#include <cstdint>

namespace tolvane::adjust {

// How the library's weighted sum rounds value × keep + grey × share: as one fused multiply-add, or
// with each product rounded before the sum. It follows the processor code the library runs.
enum class MixRounding { Fused, Separate };

// Ways to do the work. All give the same bytes. LibrarySteps runs the library's own functions over
// the whole frame (the reference, and the fallback); the others are the one-pass kernels, the vector
// ones where the processor has the instructions. The portable kernel finishes what the vector ones
// leave over; alone it is slower than the library's steps, so it is only used when asked for.
enum class KernelPath { LibrarySteps, Portable, Avx2, Avx512Vbmi };

struct KernelParams {
    const std::uint8_t *table = nullptr;      // the fused 256-entry table; null when it is the identity
    const std::uint16_t *pairTable = nullptr; // the same table for two bytes at once (portable path)
    bool saturate = false;                    // mix with grey (saturation ≠ 1)
    float keep = 1.0f;                        // saturation, rounded to single precision as the library does
    float greyShare = 0.0f;                   // 1 − saturation, likewise
    MixRounding rounding = MixRounding::Fused;
};

// Grey value of a blue-green-red pixel: ITU-R BT.601 weights in 15-bit fixed point, rounded half up.
constexpr int kGreyBlue = 3735, kGreyGreen = 19235, kGreyRed = 9798, kGreyShift = 15;
inline int greyOf(int blue, int green, int red)
{
    return (blue * kGreyBlue + green * kGreyGreen + red * kGreyRed + (1 << (kGreyShift - 1))) >> kGreyShift;
}

// One channel value mixed with its pixel's grey part (grey × share, already rounded to single
// precision), rounded half to even and limited to 0…255 as the library's vector code does.
std::uint8_t mixByte(int value, float greyPart, float keep, MixRounding rounding);

// Whether this processor (and build) has the path's instructions. LibrarySteps and Portable always.
bool pathAvailable(KernelPath path);
// The fastest path available: a vector kernel, else the library's steps.
KernelPath bestPath();

// Adjusts `pixels` pixels (3 bytes each) from `in` into `out`, and the same bytes into `copy` unless it
// is null. `in` may be `out`. `path` is one of the kernel paths, available here.
void adjustPixels(KernelPath path, const KernelParams &k, const std::uint8_t *in, std::uint8_t *out,
                  std::uint8_t *copy, std::size_t pixels);

} // namespace tolvane::adjust
