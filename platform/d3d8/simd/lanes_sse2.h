// The SSE2 lane set: 128-bit registers, eight 16-bit or four 32-bit lanes,
// the operations the kernels are written in (kernels.h), named and shaped as
// Highway names them so that a later Highway can take their place. SSE2's
// quirks live here and nowhere else: it has no unsigned word compare (words
// flipped by 32768 are compared signed), no byte select (and, andnot, or) and
// no unsigned 32-bit pack (every value the kernels narrow from 32 bits is
// below 2^15, so the signed pack keeps it). Included only by paths_sse2.cpp.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "platform/d3d8/simd/lane_set.h"

#define LANE [[gnu::always_inline]] inline

namespace d3d8::simd::sse2 {

template <class T>
struct Vec {
    __m128i raw;
};
template <>
struct Vec<float> {
    __m128 raw;
};
template <class T>
struct Tag {
    using Lane = T;
};
using Du16 = Tag<uint16_t>;
using Du32 = Tag<uint32_t>;
using Di32 = Tag<int32_t>;
using Df32 = Tag<float>;
using simd::Rgb;

template <class T>
constexpr int Lanes(Tag<T>) { return 16 / static_cast<int>(sizeof(T)); }

// Setting, loading and storing.
template <class T>
LANE Vec<T> Zero(Tag<T>) { return {_mm_setzero_si128()}; }
LANE Vec<float> Zero(Df32) { return {_mm_setzero_ps()}; }
LANE Vec<uint16_t> Set(Du16, uint16_t v) { return {_mm_set1_epi16(static_cast<short>(v))}; }
template <class T>
LANE Vec<T> Set(Tag<T>, typename Tag<T>::Lane v) { return {_mm_set1_epi32(static_cast<int>(v))}; }
LANE Vec<float> Set(Df32, float v) { return {_mm_set1_ps(v)}; }
template <class T>
LANE Vec<T> LoadU(Tag<T>, const T* p) { return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))}; }
LANE Vec<float> LoadU(Df32, const float* p) { return {_mm_loadu_ps(p)}; }
template <class T>
LANE void StoreU(Vec<T> v, Tag<T>, T* p) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v.raw); }
// Words in the order ReorderDemote2To gives them, and their indices in it: in order here.
LANE Vec<uint16_t> LoadPixels(Du16 d, const uint16_t* p) { return LoadU(d, p); }
LANE void StorePixels(Vec<uint16_t> v, Du16 d, uint16_t* p) { StoreU(v, d, p); }
LANE Vec<uint16_t> PixelIndices(Du16) { return {_mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7)}; }
// 0, 1, 2, … in order.
LANE Vec<uint16_t> Iota(Du16) { return {_mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7)}; }
LANE Vec<int32_t> Iota(Di32) { return {_mm_setr_epi32(0, 1, 2, 3)}; }
LANE Vec<float> Iota(Df32) { return {_mm_setr_ps(0, 1, 2, 3)}; }
// The same bits as lanes of another kind.
template <class T, class U>
LANE Vec<T> BitCast(Tag<T>, Vec<U> v) { return {v.raw}; }

// Arithmetic, wrapping.
LANE Vec<uint16_t> Add(Vec<uint16_t> a, Vec<uint16_t> b) { return {_mm_add_epi16(a.raw, b.raw)}; }
LANE Vec<uint16_t> Sub(Vec<uint16_t> a, Vec<uint16_t> b) { return {_mm_sub_epi16(a.raw, b.raw)}; }
LANE Vec<uint16_t> Mul(Vec<uint16_t> a, Vec<uint16_t> b) { return {_mm_mullo_epi16(a.raw, b.raw)}; }
LANE Vec<uint16_t> MulHigh(Vec<uint16_t> a, Vec<uint16_t> b) { return {_mm_mulhi_epu16(a.raw, b.raw)}; }
template <class T>
LANE Vec<T> Add(Vec<T> a, Vec<T> b) { return {_mm_add_epi32(a.raw, b.raw)}; }
template <class T>
LANE Vec<T> Sub(Vec<T> a, Vec<T> b) { return {_mm_sub_epi32(a.raw, b.raw)}; }
LANE Vec<float> Add(Vec<float> a, Vec<float> b) { return {_mm_add_ps(a.raw, b.raw)}; }
LANE Vec<float> Sub(Vec<float> a, Vec<float> b) { return {_mm_sub_ps(a.raw, b.raw)}; }
LANE Vec<float> Mul(Vec<float> a, Vec<float> b) { return {_mm_mul_ps(a.raw, b.raw)}; }
LANE Vec<float> Div(Vec<float> a, Vec<float> b) { return {_mm_div_ps(a.raw, b.raw)}; }
LANE Vec<float> Min(Vec<float> a, Vec<float> b) { return {_mm_min_ps(a.raw, b.raw)}; }
LANE Vec<float> Max(Vec<float> a, Vec<float> b) { return {_mm_max_ps(a.raw, b.raw)}; }
// Pairs of signed words multiplied and summed into 32-bit lanes (pmaddwd).
LANE Vec<int32_t> WidenMulPairwiseAdd(Di32, Vec<uint16_t> a, Vec<uint16_t> b) { return {_mm_madd_epi16(a.raw, b.raw)}; }

// Shifts: logical for unsigned lanes, arithmetic for signed ones.
template <int N>
LANE Vec<uint16_t> ShiftLeft(Vec<uint16_t> v) { return {_mm_slli_epi16(v.raw, N)}; }
template <int N>
LANE Vec<uint16_t> ShiftRight(Vec<uint16_t> v) { return {_mm_srli_epi16(v.raw, N)}; }
template <int N, class T>
LANE Vec<T> ShiftLeft(Vec<T> v) { return {_mm_slli_epi32(v.raw, N)}; }
template <int N>
LANE Vec<uint32_t> ShiftRight(Vec<uint32_t> v) { return {_mm_srli_epi32(v.raw, N)}; }
template <int N>
LANE Vec<int32_t> ShiftRight(Vec<int32_t> v) { return {_mm_srai_epi32(v.raw, N)}; }

// Bits and selection; a mask is a lane of all ones or all zeros.
template <class T>
LANE Vec<T> And(Vec<T> a, Vec<T> b) { return {_mm_and_si128(a.raw, b.raw)}; }
template <class T>
LANE Vec<T> AndNot(Vec<T> notA, Vec<T> b) { return {_mm_andnot_si128(notA.raw, b.raw)}; }
template <class T>
LANE Vec<T> Or(Vec<T> a, Vec<T> b) { return {_mm_or_si128(a.raw, b.raw)}; }
template <class T>
LANE Vec<T> Xor(Vec<T> a, Vec<T> b) { return {_mm_xor_si128(a.raw, b.raw)}; }
template <class T>
LANE Vec<T> Not(Vec<T> v) { return {_mm_xor_si128(v.raw, _mm_set1_epi32(-1))}; }
template <class T>
LANE Vec<T> IfThenElse(Vec<T> mask, Vec<T> yes, Vec<T> no) {
    return {_mm_or_si128(_mm_and_si128(mask.raw, yes.raw), _mm_andnot_si128(mask.raw, no.raw))};
}
template <class T>
LANE bool AllFalse(Tag<T>, Vec<T> mask) { return _mm_movemask_epi8(mask.raw) == 0; }
template <class T>
LANE bool AllTrue(Tag<T>, Vec<T> mask) { return _mm_movemask_epi8(mask.raw) == 0xFFFF; }

// Unsigned word compares, by flipping the top bit.
LANE Vec<uint16_t> Eq(Vec<uint16_t> a, Vec<uint16_t> b) { return {_mm_cmpeq_epi16(a.raw, b.raw)}; }
LANE Vec<uint16_t> Gt(Vec<uint16_t> a, Vec<uint16_t> b) {
    const __m128i flip = _mm_set1_epi16(static_cast<short>(0x8000));
    return {_mm_cmpgt_epi16(_mm_xor_si128(a.raw, flip), _mm_xor_si128(b.raw, flip))};
}
LANE Vec<uint16_t> Lt(Vec<uint16_t> a, Vec<uint16_t> b) { return Gt(b, a); }
LANE Vec<uint16_t> Le(Vec<uint16_t> a, Vec<uint16_t> b) { return Not(Gt(a, b)); }
LANE Vec<uint16_t> Ge(Vec<uint16_t> a, Vec<uint16_t> b) { return Not(Gt(b, a)); }
// 32-bit lanes; Gt signed.
template <class T>
LANE Vec<T> Eq(Vec<T> a, Vec<T> b) { return {_mm_cmpeq_epi32(a.raw, b.raw)}; }
LANE Vec<int32_t> Gt(Vec<int32_t> a, Vec<int32_t> b) { return {_mm_cmpgt_epi32(a.raw, b.raw)}; }

// Widening and narrowing.
// Words of a and b interleaved in pairs, as 32-bit lanes (a low); the lower or upper half (of each 128 bits).
LANE Vec<uint32_t> ZipLower(Vec<uint16_t> a, Vec<uint16_t> b) { return {_mm_unpacklo_epi16(a.raw, b.raw)}; }
LANE Vec<uint32_t> ZipUpper(Vec<uint16_t> a, Vec<uint16_t> b) { return {_mm_unpackhi_epi16(a.raw, b.raw)}; }
// The 32-bit lanes of a and b, each below 2^15, as words: a's then b's in each 128 bits.
template <class T>
LANE Vec<uint16_t> ReorderDemote2To(Du16, Vec<T> a, Vec<T> b) { return {_mm_packs_epi32(a.raw, b.raw)}; }
// Four registers of 32-bit channels (blue, green, red, alpha of Lanes / 4
// pixels each, every one 0..255) as the pixels' ARGB words, in order.
LANE Vec<uint32_t> PixelsFromChannels(Vec<int32_t> p0, Vec<int32_t> p1, Vec<int32_t> p2, Vec<int32_t> p3) {
    return {_mm_packus_epi16(_mm_packs_epi32(p0.raw, p1.raw), _mm_packs_epi32(p2.raw, p3.raw))};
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
// Lanes(du16) mask bytes as words, in the order of LoadPixels.
LANE Vec<uint16_t> LoadMaskPixels(Du16, const uint8_t* p) {
    return {_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128())};
}
// Signed 32-bit lanes at most 255 as words, those below 0 made 0, in the
// order ReorderDemote2To gives: the signed pack keeps them negative, the max makes them 0.
LANE Vec<uint16_t> DemoteClampingNegative(Du16, Vec<int32_t> a, Vec<int32_t> b) {
    return {_mm_max_epi16(_mm_packs_epi32(a.raw, b.raw), _mm_setzero_si128())};
}
// A word mask as Lanes(du16) bytes, and how many of its lanes are set.
LANE void StoreMaskBytes(Vec<uint16_t> mask, Du16, uint8_t* p) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packs_epi16(mask.raw, _mm_setzero_si128()));
}
LANE int CountTrue(Du16, Vec<uint16_t> mask) { return __builtin_popcount(static_cast<unsigned>(_mm_movemask_epi8(mask.raw))) / 2; }
// The bytes of 32-bit lanes as words, the lower or upper half of each 128
// bits; and words 0..255 back to bytes (the inverse pair).
LANE Vec<uint16_t> PromoteLowerBytes(Vec<uint32_t> v) { return {_mm_unpacklo_epi8(v.raw, _mm_setzero_si128())}; }
LANE Vec<uint16_t> PromoteUpperBytes(Vec<uint32_t> v) { return {_mm_unpackhi_epi8(v.raw, _mm_setzero_si128())}; }
LANE Vec<uint32_t> DemoteBytes(Vec<uint16_t> lower, Vec<uint16_t> upper) { return {_mm_packus_epi16(lower.raw, upper.raw)}; }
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

// Floats and integers.
template <class T>
LANE Vec<float> ConvertTo(Df32, Vec<T> v) { return {_mm_cvtepi32_ps(v.raw)}; }
LANE Vec<int32_t> ConvertTo(Di32, Vec<float> v) { return {_mm_cvttps_epi32(v.raw)}; } // truncating
LANE Vec<int32_t> NearestInt(Vec<float> v) { return {_mm_cvtps_epi32(v.raw)}; }       // ties to even

// The bilinear columns' loads: the four channel words of column x0 of pixel
// K and of its x1, paired (x0's low), one pixel a register; and pixel K's
// weight pair, broadcast from the lanes of w.
template <int K>
LANE Vec<uint16_t> ColumnPairs(Du16, const int16_t* columns, const int32_t* x0, const int32_t* x1) {
    const __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(columns + 4 * x0[K]));
    const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(columns + 4 * x1[K]));
    return {_mm_unpacklo_epi16(a, b)};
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
// texel(K, 1), a pixel's left and right texels, as their channel pairs in
// words; and value(K) in every lane.
template <int K, class F>
LANE Vec<uint16_t> TexelPairs(Du16, F texel) {
    const __m128i left = _mm_cvtsi32_si128(static_cast<int>(texel(K, 0)));
    const __m128i right = _mm_cvtsi32_si128(static_cast<int>(texel(K, 1)));
    return {_mm_unpacklo_epi8(_mm_unpacklo_epi8(left, right), _mm_setzero_si128())};
}
template <int K, class F>
LANE Vec<uint32_t> PerPixel(Du32 d, F value) { return Set(d, value(K)); }
template <int K, class F>
LANE Vec<float> PerPixel(Df32 d, F value) { return Set(d, value(K)); }

// ---- Added for the sprite rows ------------------------------------------------
// AdjacentColumnPairs from each pixel's first column's address (at[i], the
// columns of pixel i), made once for a sprite whose rows all read the same columns.
template <int K>
LANE Vec<uint16_t> AdjacentColumnPairsAt(Du16, const int16_t* const* at) {
    const __m128i both = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at[K]));
    return {_mm_unpacklo_epi16(both, _mm_srli_si128(both, 8))};
}

} // namespace d3d8::simd::sse2

#undef LANE

namespace d3d8::simd {
// The lane set as the kernels take it.
using Sse2 = LaneSet<sse2::Tag>;
} // namespace d3d8::simd
