// The write stage in SSE2: four pixels at a time, the same integers as the
// plain path.
#include <emmintrin.h>

#include <algorithm>
#include <cstring>

#include "platform/d3d8/blend.h"

namespace d3d8 {

namespace {

// floor(x / 255) for 0 <= x < 65535, in 32-bit lanes.
inline __m128i divide255(__m128i x) {
    return _mm_srli_epi32(_mm_add_epi32(_mm_add_epi32(x, _mm_set1_epi32(1)), _mm_srli_epi32(x, 8)), 8);
}

// Four ARGB words to four R5G6B5 pixels (in the low half), each channel round(v × levels / 255).
// Red and blue in one multiply, each in its own word: narrowToFive and narrowToSix (blend.h).
inline __m128i packPixels(__m128i c) {
    const __m128i rb = _mm_srli_epi16(
        _mm_add_epi16(_mm_mullo_epi16(_mm_and_si128(c, _mm_set1_epi32(0x00FF00FF)), _mm_set1_epi16(249)),
                      _mm_set1_epi16(1014)),
        11);
    const __m128i g = _mm_and_si128(_mm_srli_epi32(c, 8), _mm_set1_epi32(0xFF));
    const __m128i g6 = _mm_srli_epi32(_mm_add_epi32(_mm_mullo_epi16(g, _mm_set1_epi32(253)), _mm_set1_epi32(505)), 10);
    const __m128i r5 = _mm_and_si128(_mm_srli_epi32(rb, 5), _mm_set1_epi32(0xF800));
    const __m128i b5 = _mm_and_si128(rb, _mm_set1_epi32(0x1F));
    const __m128i p = _mm_or_si128(_mm_or_si128(r5, _mm_slli_epi32(g6, 5)), b5);
    // 32-bit lanes to 16 bits without saturation: sign-extend the low half, then pack.
    return _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(p, 16), 16), _mm_setzero_si128());
}

inline __m128 factorVector(DWORD blend, __m128 alpha) {
    switch (blend) {
    case D3DBLEND_ZERO: return _mm_setzero_ps();
    case D3DBLEND_SRCALPHA: return alpha;
    case D3DBLEND_INVSRCALPHA: return _mm_sub_ps(_mm_set1_ps(255.0f), alpha);
    default: return _mm_set1_ps(255.0f);
    }
}

// The blend of four pixels in floats. Every value is an integer below 2^24, so
// products and sums are exact; the quotient by 65025 (31 × 255 × 255 / 31) is
// correctly rounded and at least 1/65025 from the next integer unless it is one,
// so truncating it gives exactly floor((sum × levels + 32512) / 65025).
inline __m128i blendPixels(__m128i c, __m128i old, DWORD srcBlend, DWORD destBlend) {
    const __m128i byte = _mm_set1_epi32(0xFF);
    const __m128i d = _mm_unpacklo_epi16(old, _mm_setzero_si128());
    const __m128 alpha = _mm_cvtepi32_ps(_mm_srli_epi32(c, 24));
    const __m128 fs = factorVector(srcBlend, alpha), fd = factorVector(destBlend, alpha);
    // round(v × 255 / levels) = floor((255 v + (levels − 1) / 2) / levels), the division
    // as a multiply: (x × m) >> 20 with m = ceil(2^20 / levels) is exact over the range.
    auto widen = [](__m128i v, int levels, int multiplier) {
        const __m128i x = _mm_add_epi32(_mm_mullo_epi16(v, _mm_set1_epi32(255)), _mm_set1_epi32((levels - 1) / 2));
        const __m128i q = _mm_srli_epi32(_mm_mulhi_epu16(x, _mm_set1_epi32(multiplier)), 4);
        return _mm_cvtepi32_ps(q);
    };
    auto channel = [&](__m128i src, __m128 dst, float levels) {
        const __m128 sum = _mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(src), fs), _mm_mul_ps(dst, fd));
        const __m128 q =
            _mm_div_ps(_mm_add_ps(_mm_mul_ps(sum, _mm_set1_ps(levels)), _mm_set1_ps(32512.0f)), _mm_set1_ps(65025.0f));
        return _mm_cvttps_epi32(_mm_min_ps(q, _mm_set1_ps(levels)));
    };
    const __m128i r =
        channel(_mm_and_si128(_mm_srli_epi32(c, 16), byte), widen(_mm_srli_epi32(d, 11), 31, 33826), 31.0f);
    const __m128i g = channel(_mm_and_si128(_mm_srli_epi32(c, 8), byte),
                              widen(_mm_and_si128(_mm_srli_epi32(d, 5), _mm_set1_epi32(0x3F)), 63, 16645), 63.0f);
    const __m128i b = channel(_mm_and_si128(c, byte), widen(_mm_and_si128(d, _mm_set1_epi32(0x1F)), 31, 33826), 31.0f);
    const __m128i p = _mm_or_si128(_mm_or_si128(_mm_slli_epi32(r, 11), _mm_slli_epi32(g, 5)), b);
    return _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(p, 16), 16), _mm_setzero_si128());
}
// Whole groups of four while they fit the span (the last one too when the row
// has room for it: its pixels past the span are written back as they were).
// Returns how many pixels it has done.
template <bool Packed>
int writeGroups(const BlendSetup& s, uint16_t* row, const uint32_t* color, const uint8_t* mask, int count, int room) {
    // Source alpha over the destination: four transparent pixels leave it as it is.
    const bool overDestination = blendsOverDestination(s);
    const int groups = std::min(count + 3, room) & ~3;
    const __m128i lane = _mm_setr_epi16(0, 1, 2, 3, 0, 0, 0, 0);
    int i = 0;
    for (; i < groups; i += 4) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(color + i));
        if (overDestination &&
            (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_srli_epi32(c, 24), _mm_setzero_si128())) == 0xFFFF))
            continue;
        const __m128i old = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + i));
        __m128i pixels = Packed ? packPixels(c) : blendPixels(c, old, s.src, s.dest);
        if (mask || i + 4 > count) {
            __m128i keep = _mm_cmplt_epi16(lane, _mm_set1_epi16(static_cast<short>(std::min(count - i, 4))));
            if (mask) {
                int32_t bytes;
                std::memcpy(&bytes, mask + i, 4);
                keep = _mm_and_si128(keep,
                                     _mm_cmpgt_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(bytes), _mm_setzero_si128()),
                                                     _mm_setzero_si128()));
            }
            pixels = _mm_or_si128(_mm_and_si128(keep, pixels), _mm_andnot_si128(keep, old));
        }
        _mm_storel_epi64(reinterpret_cast<__m128i*>(row + i), pixels);
    }
    return std::min(i, count);
}

} // namespace

void writePackedSse2(const BlendSetup& s, uint16_t* row, const uint32_t* color, const uint8_t* mask, int count,
                     int room) {
    const int i = writeGroups<true>(s, row, color, mask, count, room);
    writePackedPlain(s, row + i, color + i, mask ? mask + i : nullptr, count - i, room - i);
}

void writeBlendedSse2(const BlendSetup& s, uint16_t* row, const uint32_t* color, const uint8_t* mask, int count,
                      int room) {
    const int i = writeGroups<false>(s, row, color, mask, count, room);
    writeBlendedPlain(s, row + i, color + i, mask ? mask + i : nullptr, count - i, room - i);
}

} // namespace d3d8
