// The device's own loads and stores over the AVX2 lane set (pixel_lanes.h):
// two pixels a register wherever a 128-bit half holds a pixel's channels.
// The pixel words are read and written in the order narrowing two registers
// of 32-bit lanes gives them (0–3, 8–11, 4–7, 12–15), so the kernels never
// see AVX2's halves. Included only by paths_avx2.cpp, after its target
// statement and the lane set.
#pragma once

#include "platform/d3d8/simd/pixel_lanes.h"
#include "platform/simd/lanes_avx2.h"

#define X86_LANES avx2
#define MM(op) _mm256_##op
#include "platform/d3d8/simd/pixel_lanes_x86.h"

namespace simd::avx2 {

// Words in the order ReorderDemote2To gives them, their indices in it, and
// Lanes(du16) mask bytes as words in that order.
LANE Vec<uint16_t> LoadPixels(Du16 d, const uint16_t* p) { return {_mm256_permute4x64_epi64(LoadU(d, p).raw, 0xD8)}; }
LANE void StorePixels(Vec<uint16_t> v, Du16 d, uint16_t* p) { StoreU(Vec<uint16_t>{_mm256_permute4x64_epi64(v.raw, 0xD8)}, d, p); }
LANE Vec<uint16_t> PixelIndices(Du16) { return {_mm256_setr_epi16(0, 1, 2, 3, 8, 9, 10, 11, 4, 5, 6, 7, 12, 13, 14, 15)}; }
LANE Vec<uint16_t> LoadMaskPixels(Du16, const uint8_t* p) {
    return {_mm256_permute4x64_epi64(_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))), 0xD8)};
}

// Pixels 0|1, 2|3, 4|5, 6|7 (low half|high half) packed to bytes come out
// 0 2 4 6 | 1 3 5 7; one permute puts them in order.
LANE Vec<uint32_t> PixelsFromChannels(Vec<int32_t> p0, Vec<int32_t> p1, Vec<int32_t> p2, Vec<int32_t> p3) {
    return {_mm256_permutevar8x32_epi32(ChannelBytes(p0, p1, p2, p3), _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7))};
}
LANE Vec<uint16_t> LoadTexelAsWords(Du16, const uint32_t* p) {
    return {_mm256_castsi128_si256(_mm_cvtepu8_epi16(_mm_cvtsi32_si128(static_cast<int>(*p))))};
}
LANE void StoreLowerFour(Vec<uint16_t> v, Du16, uint16_t* p) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm256_castsi256_si128(v.raw));
}
LANE void StoreMaskBytes(Vec<uint16_t> mask, Du16, uint8_t* p) {
    const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packs_epi16(mask.raw, _mm256_setzero_si256()), 0x08);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm256_castsi256_si128(bytes));
}
// By byte shuffles: per 128 bits, the red bytes of four words then their
// green ones, and their blue ones.
LANE Rgb<Vec<uint16_t>> ChannelWords(Vec<uint32_t> t0, Vec<uint32_t> t1) {
    const __m256i redGreen = _mm256_setr_epi8(2, -1, 6, -1, 10, -1, 14, -1, 1, -1, 5, -1, 9, -1, 13, -1, //
                                              2, -1, 6, -1, 10, -1, 14, -1, 1, -1, 5, -1, 9, -1, 13, -1);
    const __m256i blue = _mm256_setr_epi8(0, -1, 4, -1, 8, -1, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, //
                                          0, -1, 4, -1, 8, -1, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m256i rg0 = _mm256_shuffle_epi8(t0.raw, redGreen), rg1 = _mm256_shuffle_epi8(t1.raw, redGreen);
    return {{_mm256_unpacklo_epi64(rg0, rg1)}, {_mm256_unpackhi_epi64(rg0, rg1)},
            {_mm256_unpacklo_epi64(_mm256_shuffle_epi8(t0.raw, blue), _mm256_shuffle_epi8(t1.raw, blue))}};
}

// The bilinear columns' loads, two pixels a register (2K low, 2K + 1 high).
template <int K>
LANE Vec<uint16_t> ColumnPairs(Du16, const int16_t* columns, const int32_t* x0, const int32_t* x1) {
    return {_mm256_inserti128_si256(_mm256_castsi128_si256(columnPair(columns, x0[2 * K], x1[2 * K])),
                                    columnPair(columns, x0[2 * K + 1], x1[2 * K + 1]), 1)};
}
template <int K>
LANE Vec<uint16_t> PairWeights(Vec<uint32_t> w) {
    constexpr int a = 2 * K, b = 2 * K + 1;
    return {_mm256_permutevar8x32_epi32(w.raw, _mm256_setr_epi32(a, a, a, a, b, b, b, b))};
}
// Where each pixel's second column follows its first: the two pixels' first
// columns' addresses, both columns of each in one load.
LANE Vec<uint16_t> adjacentColumnPairs(const int16_t* low, const int16_t* high) {
    const __m256i both = _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low))),
                                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(high)), 1);
    const __m256i order = _mm256_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15, //
                                           0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15);
    return {_mm256_shuffle_epi8(both, order)};
}
template <int K>
LANE Vec<uint16_t> AdjacentColumnPairs(Du16, const int16_t* columns, const int32_t* x0) {
    return adjacentColumnPairs(columns + 4 * x0[2 * K], columns + 4 * x0[2 * K + 1]);
}
template <int K>
LANE Vec<uint16_t> AdjacentColumnPairsAt(Du16, const int16_t* const* at) {
    return adjacentColumnPairs(at[2 * K], at[2 * K + 1]);
}

// The direct filter's loads, two pixels a register (2K low, 2K + 1 high).
template <int K, class F>
LANE Vec<uint16_t> TexelPairs(Du16, F texel) {
    const __m256i both = _mm256_inserti128_si256(_mm256_castsi128_si256(texelPair(texel(2 * K, 0), texel(2 * K, 1))),
                                                 texelPair(texel(2 * K + 1, 0), texel(2 * K + 1, 1)), 1);
    return {_mm256_unpacklo_epi8(both, _mm256_setzero_si256())};
}
template <int K, class F>
LANE Vec<uint32_t> PerPixel(Du32, F value) {
    return {_mm256_inserti128_si256(_mm256_castsi128_si256(_mm_set1_epi32(static_cast<int>(value(2 * K)))),
                                    _mm_set1_epi32(static_cast<int>(value(2 * K + 1))), 1)};
}
template <int K, class F>
LANE Vec<float> PerPixel(Df32, F value) {
    return {_mm256_insertf128_ps(_mm256_castps128_ps256(_mm_set1_ps(value(2 * K))), _mm_set1_ps(value(2 * K + 1)), 1)};
}

} // namespace simd::avx2

#undef MM
#undef X86_LANES
