// The SSE2 lane set: 128-bit registers, eight 16-bit or four 32-bit lanes,
// the operations the kernels are written in, named and shaped as Highway
// names them so that a later Highway can take their place: those AVX2 spells
// alike in lanes_x86.h, SSE2's own here. SSE2's quirks live here and nowhere
// else: it has no unsigned word compare (words flipped by 32768 are compared
// signed), no byte select (and, andnot, or) and no unsigned 32-bit pack
// (every value the kernels narrow from 32 bits is below 2^15, so the signed
// pack keeps it). Included only by paths_sse2.cpp.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "platform/d3d8/simd/lane_set.h"

#define X86_LANES sse2
#define MM(op) _mm_##op
#define MM_SI(op) _mm_##op##_si128
#include "platform/d3d8/simd/lanes_x86.h"

namespace d3d8::simd::sse2 {

// Selection and compares.
template <class T>
LANE Vec<T> IfThenElse(Vec<T> mask, Vec<T> yes, Vec<T> no) {
    return {_mm_or_si128(_mm_and_si128(mask.raw, yes.raw), _mm_andnot_si128(mask.raw, no.raw))};
}
template <class T>
LANE bool AllFalse(Tag<T>, Vec<T> mask) { return _mm_movemask_epi8(mask.raw) == 0; }
// Unsigned, by flipping the top bit.
LANE Vec<uint16_t> Gt(Vec<uint16_t> a, Vec<uint16_t> b) {
    const __m128i flip = _mm_set1_epi16(static_cast<short>(0x8000));
    return {_mm_cmpgt_epi16(_mm_xor_si128(a.raw, flip), _mm_xor_si128(b.raw, flip))};
}
LANE Vec<uint16_t> Lt(Vec<uint16_t> a, Vec<uint16_t> b) { return Gt(b, a); }
LANE Vec<uint16_t> Le(Vec<uint16_t> a, Vec<uint16_t> b) { return Not(Gt(a, b)); }
LANE Vec<uint16_t> Ge(Vec<uint16_t> a, Vec<uint16_t> b) { return Not(Gt(b, a)); }

// Widening and narrowing.
// The 32-bit lanes of a and b, each below 2^15, as words: a's then b's in each 128 bits.
template <class T>
LANE Vec<uint16_t> ReorderDemote2To(Du16, Vec<T> a, Vec<T> b) { return {_mm_packs_epi32(a.raw, b.raw)}; }
// Four registers of 32-bit channels as the pixels' ARGB words, in order.
LANE Vec<uint32_t> PixelsFromChannels(Vec<int32_t> p0, Vec<int32_t> p1, Vec<int32_t> p2, Vec<int32_t> p3) {
    return {ChannelBytes(p0, p1, p2, p3)};
}
// Lanes(du16) bytes as words.
LANE Vec<uint16_t> LoadBytesAsWords(Du16, const void* p) {
    return {_mm_unpacklo_epi8(_mm_loadl_epi64(static_cast<const __m128i*>(p)), _mm_setzero_si128())};
}
// One texel's four bytes as the low four words (the rest 0), and the low four words stored.
LANE Vec<uint16_t> LoadTexelAsWords(Du16, const uint32_t* p) {
    return {_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(*p)), _mm_setzero_si128())};
}
LANE void StoreLowerFour(Vec<uint16_t> v, Du16, uint16_t* p) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v.raw); }
// Lanes(d32) words, as 32-bit lanes or from them (each below 2^16), and
// Lanes(d32) mask bytes as 32-bit lanes.
LANE Vec<uint32_t> LoadWordsAsLanes(Du32, const uint16_t* p) {
    return {_mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128())};
}
LANE void StoreLanesAsWords(Vec<uint32_t> v, Du32, uint16_t* p) {
    // No unsigned 32-bit pack: the low words sign-extended, then the signed pack keeps them.
    const __m128i words = _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(v.raw, 16), 16), _mm_setzero_si128());
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), words);
}
LANE Vec<uint32_t> LoadBytesAsLanes(Du32, const uint8_t* p) {
    int32_t bytes;
    __builtin_memcpy(&bytes, p, 4);
    const __m128i zero = _mm_setzero_si128();
    return {_mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(bytes), zero), zero)};
}
// Signed 32-bit lanes at most 255 as words, those below 0 made 0, in the
// order ReorderDemote2To gives: the signed pack keeps them negative, the max makes them 0.
LANE Vec<uint16_t> DemoteClampingNegative(Du16, Vec<int32_t> a, Vec<int32_t> b) {
    return {_mm_max_epi16(_mm_packs_epi32(a.raw, b.raw), _mm_setzero_si128())};
}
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
// The same where pixel K's second column follows its first: both in one load.
template <int K>
LANE Vec<uint16_t> AdjacentColumnPairs(Du16, const int16_t* columns, const int32_t* x0) {
    const __m128i both = _mm_loadu_si128(reinterpret_cast<const __m128i*>(columns + 4 * x0[K]));
    return {_mm_unpacklo_epi16(both, _mm_srli_si128(both, 8))};
}

// The direct filter's loads, one pixel (K) a register: texel(K, 0) and
// texel(K, 1), a pixel's left and right texels, as their channel pairs in words.
template <int K, class F>
LANE Vec<uint16_t> TexelPairs(Du16, F texel) {
    return {_mm_unpacklo_epi8(texelPair(texel(K, 0), texel(K, 1)), _mm_setzero_si128())};
}

// ---- Added for the sprite rows ------------------------------------------------
// AdjacentColumnPairs from each pixel's first column's address (at[i], the
// columns of pixel i), made once for a sprite whose rows all read the same columns.
template <int K>
LANE Vec<uint16_t> AdjacentColumnPairsAt(Du16, const int16_t* const* at) {
    const __m128i both = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at[K]));
    return {_mm_unpacklo_epi16(both, _mm_srli_si128(both, 8))};
}

} // namespace d3d8::simd::sse2

#undef MM_SI
#undef MM
#undef X86_LANES
#undef LANE
