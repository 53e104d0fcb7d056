// The write stage in AVX2: eight pixels at a time, the same integers as the
// plain path. Every function here is compiled for AVX2 and called only where
// the processor has it.
#include <immintrin.h>

#include <algorithm>

#include "platform/d3d8/blend.h"
#include "platform/d3d8/pixel_words_avx2.h"

namespace d3d8 {

namespace {

// The same integers as the SSE2 path, eight pixels at a time.
AVX2 inline __m256i divide255Wide(__m256i x) {
    return _mm256_srli_epi32(_mm256_add_epi32(_mm256_add_epi32(x, _mm256_set1_epi32(1)), _mm256_srli_epi32(x, 8)), 8);
}

AVX2 inline __m256 factorWide(DWORD blend, __m256 alpha) {
    switch (blend) {
    case D3DBLEND_ZERO: return _mm256_setzero_ps();
    case D3DBLEND_SRCALPHA: return alpha;
    case D3DBLEND_INVSRCALPHA: return _mm256_sub_ps(_mm256_set1_ps(255.0f), alpha);
    default: return _mm256_set1_ps(255.0f);
    }
}

// Widens a 5- or 6-bit channel to a byte without a division: the high word of the product is a
// shift by 16, the shift by 4 makes it 20. For v = 16 at 31 levels, 4080 + 15 = 4095, times 33826
// and shifted by 20 gives 132.
AVX2 inline __m256 widenWide(__m256i v, int levels, int multiplier) {
    const __m256i x =
        _mm256_add_epi32(_mm256_mullo_epi16(v, _mm256_set1_epi32(255)), _mm256_set1_epi32((levels - 1) / 2));
    return _mm256_cvtepi32_ps(_mm256_srli_epi32(_mm256_mulhi_epu16(x, _mm256_set1_epi32(multiplier)), 4));
}

AVX2 inline __m256i blendChannelWide(__m256i src, __m256 dst, __m256 fs, __m256 fd,
                                                                float levels) {
    const __m256 sum = _mm256_add_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(src), fs), _mm256_mul_ps(dst, fd));
    // The dividend stays at or below 8225662, under 2^24, so the floats hold it exactly and
    // truncating the quotient gives the plain path's integer.
    const __m256 q = _mm256_div_ps(_mm256_add_ps(_mm256_mul_ps(sum, _mm256_set1_ps(levels)), _mm256_set1_ps(32512.0f)),
                                   _mm256_set1_ps(65025.0f));
    return _mm256_cvttps_epi32(_mm256_min_ps(q, _mm256_set1_ps(levels)));
}

// Eight pixels as R5G6B5 in 32-bit lanes.
AVX2 inline __m256i blendPixelsWide(__m256i c, __m256i d, DWORD srcBlend, DWORD destBlend) {
    const __m256i byte = _mm256_set1_epi32(0xFF);
    const __m256 alpha = _mm256_cvtepi32_ps(_mm256_srli_epi32(c, 24));
    const __m256 fs = factorWide(srcBlend, alpha), fd = factorWide(destBlend, alpha);
    // Red of d needs no mask, since its lanes are zero-extended from 16 bits; red of c does,
    // because alpha lies above it.
    const __m256i r = blendChannelWide(_mm256_and_si256(_mm256_srli_epi32(c, 16), byte),
                                       widenWide(_mm256_srli_epi32(d, 11), 31, 33826), fs, fd, 31.0f);
    const __m256i g = blendChannelWide(
        _mm256_and_si256(_mm256_srli_epi32(c, 8), byte),
        widenWide(_mm256_and_si256(_mm256_srli_epi32(d, 5), _mm256_set1_epi32(0x3F)), 63, 16645), fs, fd, 63.0f);
    const __m256i b = blendChannelWide(
        _mm256_and_si256(c, byte), widenWide(_mm256_and_si256(d, _mm256_set1_epi32(0x1F)), 31, 33826), fs, fd, 31.0f);
    return _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(r, 11), _mm256_slli_epi32(g, 5)), b);
}

// Whole groups of eight while they fit the span (or, for the last, the row);
// returns how many pixels it has done.
template <bool Packed>
AVX2 int writeGroups(const BlendSetup& s, uint16_t* row, const uint32_t* color, const uint8_t* mask, int count,
                     int room) {
    const bool overDestination = blendsOverDestination(s);
    // The last group may run past count if the row has room. With count 13 and room 20 this is 16,
    // one group past the span's end; with room 14 it is 8, and five pixels are left to the caller.
    // Colours and mask are read to the end of such a group too.
    const int groups = std::min(count + 7, room) & ~7;
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    int i = 0;
    if (Packed && !mask) // sixteen whole pixels at a time, nothing of the row to keep
        for (; i + 16 <= count; i += 16) {
            const __m256i c0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(color + i));
            const __m256i c1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(color + i + 8));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + i), packSixteenWide(c0, c1));
        }
    for (; i < groups; i += 8) {
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(color + i));
        // All eight alphas are zero, so the row is neither read nor written here. Packed writes
        // don't take this exit when the setup is unblended, as blendsOverDestination is then
        // false.
        if (overDestination && _mm256_testz_si256(_mm256_srli_epi32(c, 24), _mm256_set1_epi32(0xFF))) continue;
        const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
        const __m256i d = _mm256_cvtepu16_epi32(old);
        __m256i pixels = Packed ? packPixelsWide(c) : blendPixelsWide(c, d, s.src, s.dest);
        if (mask || i + 8 > count) {
            // Lanes inside the span: with count 13 and i = 8, the comparison 5 > lane keeps lanes
            // 0 to 4.
            __m256i keep = _mm256_cmpgt_epi32(_mm256_set1_epi32(count - i), lane);
            if (mask) {
                const __m256i bytes = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(mask + i)));
                // Any nonzero mask byte counts as set; a zero byte removes its lane from keep.
                keep = _mm256_andnot_si256(_mm256_cmpeq_epi32(bytes, _mm256_setzero_si256()), keep);
            }
            pixels = _mm256_blendv_epi8(d, pixels, keep);
        }
        // The pack works within each 128-bit half, leaving pixels 0–3 twice and then 4–7 twice;
        // 0x08 brings quadwords 0 and 2 together in the low half. Pixels are at most 0xFFFF, so
        // the unsigned saturation changes none.
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(pixels, pixels), 0x08);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), _mm256_castsi256_si128(packed));
    }
    // i can step past count after a partly covered last group; the cap keeps the caller's
    // remaining count at 0 instead of negative.
    return std::min(i, count);
}
} // namespace

// At most seven pixels remain after the groups of eight. The SSE2 path takes them with row,
// colours, mask and room all advanced by i, and passes its own remainder to the plain path; a null
// mask must stay null, as it means every pixel.
AVX2 void writePackedAvx2(const BlendSetup& s, uint16_t* row, const uint32_t* color, const uint8_t* mask, int count,
                          int room) {
    const int i = writeGroups<true>(s, row, color, mask, count, room);
    writePackedSse2(s, row + i, color + i, mask ? mask + i : nullptr, count - i, room - i);
}

AVX2 void writeBlendedAvx2(const BlendSetup& s, uint16_t* row, const uint32_t* color, const uint8_t* mask, int count,
                           int room) {
    const int i = writeGroups<false>(s, row, color, mask, count, room);
    writeBlendedSse2(s, row + i, color + i, mask ? mask + i : nullptr, count - i, room - i);
}

} // namespace d3d8
