#pragma once
// Vector kernels for x86-64 processors, built with GCC or Clang; each is chosen at run time only where
// the processor has its instructions. Each handles what fits its vector blocks and says how much
// that was; the caller finishes the rest with the portable code.
#include "adjust/AdjustKernels.h"

#if defined(__GNUC__) && defined(__x86_64__)
#define TOLVANE_X86_KERNELS 1

namespace tolvane::adjust::x86 {

bool hasAvx2();        // AVX2 and FMA
bool hasAvx512Vbmi();  // AVX-512 with byte permutes

// Table look-up of `bytes` bytes; returns how many were done.
std::size_t lookUpAvx2(const std::uint8_t *table, const std::uint8_t *in, std::uint8_t *out, std::size_t bytes);
// Table look-up of every byte (the last partial block through masked loads and stores).
void lookUpAvx512Vbmi(const std::uint8_t *table, const std::uint8_t *in, std::uint8_t *out, std::size_t bytes);
// Grey mix of `pixels` pixels already through the table; returns how many pixels were done.
std::size_t mixAvx2(const KernelParams &k, const std::uint8_t *in, std::uint8_t *out, std::size_t pixels);

} // namespace tolvane::adjust::x86

#endif
