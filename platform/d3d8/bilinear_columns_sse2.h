// Bilinear sampling of a row at one height in SSE2, in 16-bit integers, as
// the AVX2 path has it (bilinear_columns_avx2.h): down first, once per texel
// column the row reads, into words less 32768; then across, a pixel's two
// columns by (256 − fx, fx) in one pmaddwd, (sum + 32768 × 256 + 32768) >> 16,
// the bilinear rule's integer with its one rounding; and the texel positions
// such a row reads, four coordinates at a time. For files compiled with -msse2.
#pragma once

#include <emmintrin.h>

#include <cstdint>

namespace d3d8 {
namespace sse2 {

// The texel positions of four coordinates t along a wrapping axis of a power
// of two texels, the sample stage's rule (the AVX2 path's wrappedPositionsAvx2):
// p = round(t × scale − bias), the texels p >> 8 and p >> 8 + step masked into
// the axis, and the weight p & fracMask.
struct Positions {
    __m128i x0, x1, fx;
};
inline Positions wrappedPositions(__m128 t, __m128 scale, __m128 bias, __m128i mask, __m128i step, __m128i fracMask) {
    const __m128i fixed = _mm_cvtps_epi32(_mm_sub_ps(_mm_mul_ps(t, scale), bias));
    const __m128i whole = _mm_srai_epi32(fixed, 8);
    return {_mm_and_si128(whole, mask), _mm_and_si128(_mm_add_epi32(whole, step), mask), _mm_and_si128(fixed, fracMask)};
}

// Columns lo..hi: c(x, y0) × (256 − fy) + c(x, y1) × fy less 32768, four words each.
inline void blendColumns(const uint32_t* row0, const uint32_t* row1, int32_t fy, int32_t lo, int32_t hi, int16_t* columns) {
    const __m128i w0 = _mm_set1_epi16(static_cast<short>(256 - fy)), w1 = _mm_set1_epi16(static_cast<short>(fy));
    const __m128i flip = _mm_set1_epi16(static_cast<short>(0x8000)), zero = _mm_setzero_si128();
    auto two = [&](__m128i a, __m128i b) {
        return _mm_xor_si128(_mm_add_epi16(_mm_mullo_epi16(a, w0), _mm_mullo_epi16(b, w1)), flip);
    };
    int32_t x = lo;
    for (; x + 4 <= hi + 1; x += 4) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row0 + x));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row1 + x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(columns + 4 * x),
                         two(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(columns + 4 * x + 8),
                         two(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero)));
    }
    for (; x <= hi; ++x) {
        const __m128i a = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(row0[x])), zero);
        const __m128i b = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(row1[x])), zero);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(columns + 4 * x), two(a, b));
    }
}

// One pixel's four channels (blue, green, red, alpha) in 32-bit lanes; w holds
// its weights, (256 − fx) in the low word of every lane and fx in the high.
inline __m128i across(const int16_t* columns, int32_t x0, int32_t x1, __m128i w) {
    const __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(columns + 4 * x0));
    const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(columns + 4 * x1));
    return _mm_srli_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(a, b), w), _mm_set1_epi32(8388608 + 32768)),
                          16);
}

// Four pixels' channels, each a register of words: pixels 0–3 of the low half.
struct Channels {
    __m128i b, g, r, a;
};

// The texels of eight pixels, one register of eight words a channel.
inline Channels texels(const int16_t* columns, const int32_t* x0, const int32_t* x1, const int32_t* fx) {
    const __m128i f0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(fx));
    const __m128i f1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(fx + 4));
    const __m128i w256 = _mm_set1_epi32(256);
    const __m128i w0 = _mm_or_si128(_mm_slli_epi32(f0, 16), _mm_sub_epi32(w256, f0));
    const __m128i w1 = _mm_or_si128(_mm_slli_epi32(f1, 16), _mm_sub_epi32(w256, f1));
    // Words b g r a of pixels 2k and 2k + 1.
    const __m128i q01 = _mm_packs_epi32(across(columns, x0[0], x1[0], _mm_shuffle_epi32(w0, 0x00)),
                                        across(columns, x0[1], x1[1], _mm_shuffle_epi32(w0, 0x55)));
    const __m128i q23 = _mm_packs_epi32(across(columns, x0[2], x1[2], _mm_shuffle_epi32(w0, 0xAA)),
                                        across(columns, x0[3], x1[3], _mm_shuffle_epi32(w0, 0xFF)));
    const __m128i q45 = _mm_packs_epi32(across(columns, x0[4], x1[4], _mm_shuffle_epi32(w1, 0x00)),
                                        across(columns, x0[5], x1[5], _mm_shuffle_epi32(w1, 0x55)));
    const __m128i q67 = _mm_packs_epi32(across(columns, x0[6], x1[6], _mm_shuffle_epi32(w1, 0xAA)),
                                        across(columns, x0[7], x1[7], _mm_shuffle_epi32(w1, 0xFF)));
    // Transposed: b0 b2 g0 g2 r0 r2 a0 a2 and b1 b3 …, then b0–b3 g0–g3 and r0–r3 a0–a3.
    const __m128i e03 = _mm_unpacklo_epi16(q01, q23), o03 = _mm_unpackhi_epi16(q01, q23);
    const __m128i e47 = _mm_unpacklo_epi16(q45, q67), o47 = _mm_unpackhi_epi16(q45, q67);
    const __m128i bg03 = _mm_unpacklo_epi16(e03, o03), ra03 = _mm_unpackhi_epi16(e03, o03);
    const __m128i bg47 = _mm_unpacklo_epi16(e47, o47), ra47 = _mm_unpackhi_epi16(e47, o47);
    return Channels{_mm_unpacklo_epi64(bg03, bg47), _mm_unpackhi_epi64(bg03, bg47), _mm_unpacklo_epi64(ra03, ra47),
                    _mm_unpackhi_epi64(ra03, ra47)};
}

} // namespace sse2
} // namespace d3d8
