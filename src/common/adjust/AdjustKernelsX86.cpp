#include "adjust/AdjustKernelsX86.h"

#ifdef TOLVANE_X86_KERNELS
#include <immintrin.h>

namespace tolvane::adjust::x86 {

#define TOLVANE_AVX2 __attribute__((target("avx2,fma")))
#define TOLVANE_AVX512_VBMI __attribute__((target("avx512f,avx512bw,avx512vbmi")))

bool hasAvx2()
{
    __builtin_cpu_init(); // in case this runs before the processor was looked at
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

bool hasAvx512Vbmi()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vbmi");
}

// A 256-entry table as sixteen 16-entry rows: each byte's low half picks within a row (a byte
// shuffle), its high half picks the row (a compare and a blend per row).
TOLVANE_AVX2 std::size_t lookUpAvx2(const std::uint8_t *table, const std::uint8_t *in, std::uint8_t *out,
                                    std::size_t bytes)
{
    __m256i rows[16];
    for (int r = 0; r < 16; ++r)
        rows[r] = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(table + 16 * r)));
    const __m256i lowHalf = _mm256_set1_epi8(0x0f);
    std::size_t i = 0;
    for (; i + 32 <= bytes; i += 32) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in + i));
        const __m256i column = _mm256_and_si256(x, lowHalf);
        const __m256i row = _mm256_and_si256(_mm256_srli_epi16(x, 4), lowHalf);
        __m256i result = _mm256_setzero_si256();
#pragma GCC unroll 16
        for (int r = 0; r < 16; ++r)
            result = _mm256_blendv_epi8(result, _mm256_shuffle_epi8(rows[r], column),
                                        _mm256_cmpeq_epi8(row, _mm256_set1_epi8(static_cast<char>(r))));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + i), result);
    }
    return i;
}

namespace {

// Two byte permutes cover 128 entries each; the byte's top bit picks between them.
TOLVANE_AVX512_VBMI inline __m512i lookUp64(const __m512i *table, __m512i x)
{
    const __m512i low = _mm512_permutex2var_epi8(table[0], x, table[1]);
    const __m512i high = _mm512_permutex2var_epi8(table[2], x, table[3]);
    return _mm512_mask_blend_epi8(_mm512_movepi8_mask(x), low, high);
}

} // namespace

TOLVANE_AVX512_VBMI void lookUpAvx512Vbmi(const std::uint8_t *table, const std::uint8_t *in, std::uint8_t *out,
                                          std::size_t bytes)
{
    const __m512i quarters[4] = {_mm512_loadu_si512(table), _mm512_loadu_si512(table + 64),
                                 _mm512_loadu_si512(table + 128), _mm512_loadu_si512(table + 192)};
    std::size_t i = 0;
    for (; i + 64 <= bytes; i += 64)
        _mm512_storeu_si512(out + i, lookUp64(quarters, _mm512_loadu_si512(in + i)));
    if (i < bytes) {
        const __mmask64 rest = (__mmask64{1} << (bytes - i)) - 1;
        _mm512_mask_storeu_epi8(out + i, rest, lookUp64(quarters, _mm512_maskz_loadu_epi8(rest, in + i)));
    }
}

namespace {

// Eight pixels (24 bytes at p) mixed with their grey values, as three vectors of 32-bit results in
// byte order. The grey sum takes blue and green as 16-bit pairs and red beside a zero, so two
// multiply-adds give it; each 128-bit half of the register holds four pixels (bytes 0-11 and 12-23,
// the second half loaded from p + 8 to stay inside the 24 bytes).
template <bool Fused>
TOLVANE_AVX2 inline void mixEight(const std::uint8_t *p, __m256 keep, __m256 greyShare, __m256i *result)
{
    const __m256i blueGreen = _mm256_setr_epi8(0, -1, 1, -1, 3, -1, 4, -1, 6, -1, 7, -1, 9, -1, 10, -1,
                                               4, -1, 5, -1, 7, -1, 8, -1, 10, -1, 11, -1, 13, -1, 14, -1);
    const __m256i red = _mm256_setr_epi8(2, -1, -1, -1, 5, -1, -1, -1, 8, -1, -1, -1, 11, -1, -1, -1,
                                         6, -1, -1, -1, 9, -1, -1, -1, 12, -1, -1, -1, 15, -1, -1, -1);
    const __m256i weightsBlueGreen = _mm256_set1_epi32(kGreyBlue | (kGreyGreen << 16));
    const __m256i weightRed = _mm256_set1_epi32(kGreyRed);
    const __m256i half = _mm256_set1_epi32(1 << (kGreyShift - 1));
    const __m256i v = _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p))),
                                              _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 8)), 1);
    const __m256i sum = _mm256_add_epi32(
        _mm256_add_epi32(_mm256_madd_epi16(_mm256_shuffle_epi8(v, blueGreen), weightsBlueGreen),
                         _mm256_madd_epi16(_mm256_shuffle_epi8(v, red), weightRed)),
        half);
    const __m256 greyPart = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_srli_epi32(sum, kGreyShift)), greyShare);
    // Each pixel's grey part repeated for its three channels.
    const __m256i spread[3] = {_mm256_setr_epi32(0, 0, 0, 1, 1, 1, 2, 2), _mm256_setr_epi32(2, 3, 3, 3, 4, 4, 4, 5),
                               _mm256_setr_epi32(5, 5, 6, 6, 6, 7, 7, 7)};
#pragma GCC unroll 3
    for (int c = 0; c < 3; ++c) {
        const __m256 value =
            _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(p + 8 * c))));
        const __m256 grey = _mm256_permutevar8x32_ps(greyPart, spread[c]);
        const __m256 mixed = Fused ? _mm256_fmadd_ps(value, keep, grey) : _mm256_add_ps(_mm256_mul_ps(value, keep), grey);
        result[c] = _mm256_cvtps_epi32(mixed);
    }
}

// Four vectors of 32-bit results into 32 bytes in order, limited to 0…255 by the saturating packs.
TOLVANE_AVX2 inline __m256i packBytes(const __m256i *r)
{
    const __m256i packed = _mm256_packus_epi16(_mm256_packs_epi32(r[0], r[1]), _mm256_packs_epi32(r[2], r[3]));
    return _mm256_permutevar8x32_epi32(packed, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
}

template <bool Fused>
TOLVANE_AVX2 std::size_t mixBlocks(const KernelParams &k, const std::uint8_t *in, std::uint8_t *out, std::size_t pixels)
{
    const __m256 keep = _mm256_set1_ps(k.keep), greyShare = _mm256_set1_ps(k.greyShare);
    std::size_t q = 0;
    for (; q + 32 <= pixels; q += 32) {
        // All 96 bytes are read before any is written, so `in` may be `out`.
        __m256i r[12];
        mixEight<Fused>(in + 3 * q, keep, greyShare, r);
        mixEight<Fused>(in + 3 * q + 24, keep, greyShare, r + 3);
        mixEight<Fused>(in + 3 * q + 48, keep, greyShare, r + 6);
        mixEight<Fused>(in + 3 * q + 72, keep, greyShare, r + 9);
#pragma GCC unroll 3
        for (int j = 0; j < 3; ++j)
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + 3 * q + 32 * j), packBytes(r + 4 * j));
    }
    return q;
}

} // namespace

std::size_t mixAvx2(const KernelParams &k, const std::uint8_t *in, std::uint8_t *out, std::size_t pixels)
{
    return k.rounding == MixRounding::Fused ? mixBlocks<true>(k, in, out, pixels) : mixBlocks<false>(k, in, out, pixels);
}

} // namespace tolvane::adjust::x86

#endif
