// The device's own loads and stores over the SSE2 lane set (pixel_lanes.h):
// one pixel a register wherever a register holds a pixel's channels.
// Included only by paths_sse2.cpp, after the lane set.
#pragma once

#include "platform/d3d8/simd/pixel_lanes.h"
#include "platform/simd/lanes_sse2.h"

#define X86_LANES sse2
#define MM(op) _mm_##op
#include "platform/d3d8/simd/pixel_lanes_x86.h"

namespace simd::sse2 {

// Four registers of 32-bit channels as the pixels' ARGB words, in order.
LANE Vec<uint32_t> PixelsFromChannels(Vec<int32_t> p0, Vec<int32_t> p1, Vec<int32_t> p2, Vec<int32_t> p3) {
    return {ChannelBytes(p0, p1, p2, p3)};
}
// One texel's four bytes as the low four words (the rest 0), and the low four words stored.
LANE Vec<uint16_t> LoadTexelAsWords(Du16, const uint32_t* p) {
    return {_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(*p)), _mm_setzero_si128())};
}
LANE void StoreLowerFour(Vec<uint16_t> v, Du16, uint16_t* p) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v.raw); }
// A word mask as Lanes(du16) bytes.
LANE void StoreMaskBytes(Vec<uint16_t> mask, Du16, uint8_t* p) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packs_epi16(mask.raw, _mm_setzero_si128()));
}
// The red, green and blue bytes of two registers of ARGB words as words, in
// the order ReorderDemote2To gives: shifts, masks and packs.
LANE Rgb<Vec<uint16_t>> ChannelWords(Vec<uint32_t> t0, Vec<uint32_t> t1) {
    const __m128i byte = _mm_set1_epi32(0xFF);
    auto channel = [&](int shift) {
        return _mm_packs_epi32(_mm_and_si128(_mm_srl_epi32(t0.raw, _mm_cvtsi32_si128(shift)), byte),
                               _mm_and_si128(_mm_srl_epi32(t1.raw, _mm_cvtsi32_si128(shift)), byte));
    };
    return {{channel(16)}, {channel(8)}, {channel(0)}};
}

// The bilinear columns' loads: the four channel words of column x0 of pixel
// K and of its x1, paired (x0's low), one pixel a register; and pixel K's
// weight pair, broadcast from the lanes of w.
template <int K>
LANE Vec<uint16_t> ColumnPairs(Du16, const int16_t* columns, const int32_t* x0, const int32_t* x1) {
    return {columnPair(columns, x0[K], x1[K])};
}
template <int K>
LANE Vec<uint16_t> PairWeights(Vec<uint32_t> w) { return {_mm_shuffle_epi32(w.raw, K * 0x55)}; }
// A pixel's two adjacent columns from the first's address, paired
// (AdjacentColumnPairs, pixel_lanes.h).
LANE Vec<uint16_t> adjacentColumnPair(Du16, const int16_t* first) {
    const __m128i both = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first));
    return {_mm_unpacklo_epi16(both, _mm_srli_si128(both, 8))};
}

// The direct filter's loads, one pixel (K) a register: texel(K, 0) and
// texel(K, 1), a pixel's left and right texels, as their channel pairs in words.
template <int K, class F>
LANE Vec<uint16_t> TexelPairs(Du16, F texel) {
    return {_mm_unpacklo_epi8(texelPair(texel(K, 0), texel(K, 1)), _mm_setzero_si128())};
}

} // namespace simd::sse2

#undef MM
#undef X86_LANES
