// Bilinear sampling of a row at one height in AVX2, in 16-bit integers:
// down first, once per texel column the row reads,
//   col(x) = c(x, y0) × (256 − fy) + c(x, y1) × fy   (at most 65280, exact in 16 bits),
// kept less 32768 so that it is a signed word; then across, per pixel, its
// two columns by (256 − fx, fx) in one pmaddwd, the 32768 × 256 added back
// with the rounding: (sum + 32768) >> 16. The sum is the bilinear rule's
// integer, and that its one rounding, so the texels are the plain path's.
// The texel positions such a row reads come first, eight coordinates at a time.
// For files compiled with the AVX2 functions' target attribute only.
#pragma once

#include <immintrin.h>

#include <cstdint>

#define AVX2 __attribute__((target("avx2")))

namespace d3d8 {

// The texel positions of eight coordinates t along a wrapping axis of a power
// of two texels, the sample stage's rule: p = round(t × scale − bias) (scale
// 256n, bias 128 bilinear, else 0), the texel p >> 8 and the next (step 1;
// nearest: 0), both masked into the axis (mask n − 1), and the weight p & fracMask.
struct PositionsWide {
    __m256i x0, x1, fx;
};
AVX2 inline PositionsWide wrappedPositionsAvx2(__m256 t, __m256 scale, __m256 bias, __m256i mask, __m256i step,
                                               __m256i fracMask) {
    const __m256i fixed = _mm256_cvtps_epi32(_mm256_sub_ps(_mm256_mul_ps(t, scale), bias));
    const __m256i whole = _mm256_srai_epi32(fixed, 8);
    return {_mm256_and_si256(whole, mask), _mm256_and_si256(_mm256_add_epi32(whole, step), mask),
            _mm256_and_si256(fixed, fracMask)};
}

// Into columns (four words each, less 32768), for texel columns lo..hi.
AVX2 inline void blendColumnsAvx2(const uint32_t* row0, const uint32_t* row1, int32_t fy, int32_t lo, int32_t hi,
                       int16_t* columns) {
    const __m256i w0 = _mm256_set1_epi16(static_cast<short>(256 - fy)), w1 = _mm256_set1_epi16(static_cast<short>(fy));
    const __m256i flip = _mm256_set1_epi16(static_cast<short>(0x8000));
    int32_t x = lo;
    for (; x + 4 <= hi + 1; x += 4) {
        const __m256i a = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row0 + x)));
        const __m256i b = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row1 + x)));
        const __m256i v = _mm256_xor_si256(_mm256_add_epi16(_mm256_mullo_epi16(a, w0), _mm256_mullo_epi16(b, w1)), flip);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(columns + 4 * x), v);
    }
    for (; x <= hi; ++x) {
        const __m128i a = _mm_cvtepu8_epi16(_mm_cvtsi32_si128(static_cast<int>(row0[x])));
        const __m128i b = _mm_cvtepu8_epi16(_mm_cvtsi32_si128(static_cast<int>(row1[x])));
        const __m128i v = _mm_xor_si128(_mm_add_epi16(_mm_mullo_epi16(a, _mm256_castsi256_si128(w0)),
                                                      _mm_mullo_epi16(b, _mm256_castsi256_si128(w1))),
                                        _mm256_castsi256_si128(flip));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(columns + 4 * x), v);
    }
}

// Pixel i's four channel pairs (column x0, column x1) as signed words.
[[gnu::always_inline]] AVX2 inline __m128i columnPair(const int16_t* columns, const int32_t* x0, const int32_t* x1, int i) {
    const __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(columns + 4 * x0[i]));
    const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(columns + 4 * x1[i]));
    return _mm_unpacklo_epi16(a, b);
}

// Pixels i (low half) and i + 1 (high half), four channels each in 32-bit lanes; w holds the weights of eight.
[[gnu::always_inline]] AVX2 inline __m256i acrossTwo(const int16_t* columns, const int32_t* x0, const int32_t* x1, __m256i w, int i) {
    const __m256i p = _mm256_inserti128_si256(_mm256_castsi128_si256(columnPair(columns, x0, x1, i)),
                                              columnPair(columns, x0, x1, i + 1), 1);
    const __m256i wi = _mm256_permutevar8x32_epi32(w, _mm256_setr_epi32(i, i, i, i, i + 1, i + 1, i + 1, i + 1));
    return _mm256_srli_epi32(_mm256_add_epi32(_mm256_madd_epi16(p, wi), _mm256_set1_epi32(8388608 + 32768)), 16);
}

// The same where every pixel's second column follows its first (a magnified
// row): both columns in one load, their words paired by one shuffle.
[[gnu::always_inline]] AVX2 inline __m256i acrossTwoAdjacent(const int16_t* columns, const int32_t* x0, __m256i w, int i) {
    const __m256i both = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(columns + 4 * x0[i]))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(columns + 4 * x0[i + 1])), 1);
    const __m256i order =
        _mm256_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15, 0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15);
    const __m256i p = _mm256_shuffle_epi8(both, order);
    const __m256i wi = _mm256_permutevar8x32_epi32(w, _mm256_setr_epi32(i, i, i, i, i + 1, i + 1, i + 1, i + 1));
    return _mm256_srli_epi32(_mm256_add_epi32(_mm256_madd_epi16(p, wi), _mm256_set1_epi32(8388608 + 32768)), 16);
}

// Eight pixels' texels as ARGB words, in order, from the blended columns; a
// row that may be magnified asks whether its columns follow one another.
template <bool MayBeAdjacent = true>
[[gnu::always_inline]] AVX2 inline __m256i acrossColumnsAvx2(const int16_t* columns, const int32_t* x0, const int32_t* x1,
                                                             const int32_t* fx) {
    const __m256i f = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(fx));
    const __m256i w = _mm256_or_si256(_mm256_slli_epi32(f, 16), _mm256_sub_epi32(_mm256_set1_epi32(256), f));
    const __m256i next = _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(x1)),
                                          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x0)));
    const bool adjacent =
        MayBeAdjacent && _mm256_movemask_epi8(_mm256_cmpeq_epi32(next, _mm256_set1_epi32(1))) == -1;
    __m256i p02, p46;
    if (adjacent) {
        p02 = _mm256_packs_epi32(acrossTwoAdjacent(columns, x0, w, 0), acrossTwoAdjacent(columns, x0, w, 2));
        p46 = _mm256_packs_epi32(acrossTwoAdjacent(columns, x0, w, 4), acrossTwoAdjacent(columns, x0, w, 6));
    } else {
        p02 = _mm256_packs_epi32(acrossTwo(columns, x0, x1, w, 0), acrossTwo(columns, x0, x1, w, 2));
        p46 = _mm256_packs_epi32(acrossTwo(columns, x0, x1, w, 4), acrossTwo(columns, x0, x1, w, 6));
    }
    const __m256i bytes = _mm256_packus_epi16(p02, p46); // pixels 0 2 4 6 | 1 3 5 7
    return _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
}

} // namespace d3d8
