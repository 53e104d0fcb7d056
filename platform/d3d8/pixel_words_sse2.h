// Pixel words in SSE2, eight 16-bit lanes a register, as the SSE2 sprite row
// and triangle span share them: a select, modulate and the narrowing of a
// byte to 5 or 6 bits, the same integers as the plain path. For files
// compiled with -msse2.
#pragma once

#include <emmintrin.h>

namespace d3d8 {
namespace sse2 {

// a where mask is set, else b (SSE2 has no byte select).
inline __m128i select(__m128i mask, __m128i a, __m128i b) {
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

// modulateByte of bytes in 16-bit lanes (each product below 2^16).
inline __m128i modulateWords(__m128i t, __m128i d) {
    const __m128i p = _mm_add_epi16(_mm_mullo_epi16(t, d), _mm_set1_epi16(128));
    return _mm_srli_epi16(_mm_add_epi16(p, _mm_srli_epi16(p, 8)), 8);
}

// round(v × levels / 255) of bytes in 16-bit lanes, as (v × multiplier + bias)
// >> shift: narrowToFive and narrowToSix (blend.h).
inline __m128i narrowWords(__m128i v, short multiplier, short bias, int shift) {
    return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(v, _mm_set1_epi16(multiplier)), _mm_set1_epi16(bias)), shift);
}

} // namespace sse2
} // namespace d3d8
