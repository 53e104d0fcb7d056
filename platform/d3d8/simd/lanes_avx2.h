// The AVX2 lane set: 256-bit registers, sixteen 16-bit or eight 32-bit lanes,
// the operations of the SSE2 lane set (lanes_sse2.h) with the same names and
// meanings. AVX2's quirk lives here: most of its operations work on each
// 128-bit half by itself, so narrowing two registers of 32-bit lanes gives
// the words in the order 0–3, 8–11, 4–7, 12–15; LoadPixels and StorePixels
// read and write pixel words in that order, so a kernel never sees it.
// Unsigned word compares are min or max against equality.
// Included only by paths_avx2.cpp, after its target pragma.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "platform/d3d8/simd/lane_set.h"

#define LANE [[gnu::always_inline]] inline

namespace d3d8::simd::avx2 {

template <class T>
struct Vec {
    __m256i raw;
};
template <>
struct Vec<float> {
    __m256 raw;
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
constexpr int Lanes(Tag<T>) { return 32 / static_cast<int>(sizeof(T)); }

// Setting, loading and storing.
template <class T>
LANE Vec<T> Zero(Tag<T>) { return {_mm256_setzero_si256()}; }
LANE Vec<float> Zero(Df32) { return {_mm256_setzero_ps()}; }
LANE Vec<uint16_t> Set(Du16, uint16_t v) { return {_mm256_set1_epi16(static_cast<short>(v))}; }
template <class T>
LANE Vec<T> Set(Tag<T>, typename Tag<T>::Lane v) { return {_mm256_set1_epi32(static_cast<int>(v))}; }
LANE Vec<float> Set(Df32, float v) { return {_mm256_set1_ps(v)}; }
template <class T>
LANE Vec<T> LoadU(Tag<T>, const T* p) { return {_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))}; }
LANE Vec<float> LoadU(Df32, const float* p) { return {_mm256_loadu_ps(p)}; }
template <class T>
LANE void StoreU(Vec<T> v, Tag<T>, T* p) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v.raw); }
// Words in the order ReorderDemote2To gives them, and their indices in it.
LANE Vec<uint16_t> LoadPixels(Du16 d, const uint16_t* p) { return {_mm256_permute4x64_epi64(LoadU(d, p).raw, 0xD8)}; }
LANE void StorePixels(Vec<uint16_t> v, Du16 d, uint16_t* p) { StoreU(Vec<uint16_t>{_mm256_permute4x64_epi64(v.raw, 0xD8)}, d, p); }
LANE Vec<uint16_t> PixelIndices(Du16) { return {_mm256_setr_epi16(0, 1, 2, 3, 8, 9, 10, 11, 4, 5, 6, 7, 12, 13, 14, 15)}; }
LANE Vec<uint16_t> Iota(Du16) { return {_mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15)}; }
LANE Vec<int32_t> Iota(Di32) { return {_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)}; }
LANE Vec<float> Iota(Df32) { return {_mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7)}; }
template <class T, class U>
LANE Vec<T> BitCast(Tag<T>, Vec<U> v) { return {v.raw}; }

// Arithmetic, wrapping.
LANE Vec<uint16_t> Add(Vec<uint16_t> a, Vec<uint16_t> b) { return {_mm256_add_epi16(a.raw, b.raw)}; }
LANE Vec<uint16_t> Sub(Vec<uint16_t> a, Vec<uint16_t> b) { return {_mm256_sub_epi16(a.raw, b.raw)}; }
LANE Vec<uint16_t> Mul(Vec<uint16_t> a, Vec<uint16_t> b) { return {_mm256_mullo_epi16(a.raw, b.raw)}; }
LANE Vec<uint16_t> MulHigh(Vec<uint16_t> a, Vec<uint16_t> b) { return {_mm256_mulhi_epu16(a.raw, b.raw)}; }
template <class T>
LANE Vec<T> Add(Vec<T> a, Vec<T> b) { return {_mm256_add_epi32(a.raw, b.raw)}; }
template <class T>
LANE Vec<T> Sub(Vec<T> a, Vec<T> b) { return {_mm256_sub_epi32(a.raw, b.raw)}; }
LANE Vec<float> Add(Vec<float> a, Vec<float> b) { return {_mm256_add_ps(a.raw, b.raw)}; }
LANE Vec<float> Sub(Vec<float> a, Vec<float> b) { return {_mm256_sub_ps(a.raw, b.raw)}; }
LANE Vec<float> Mul(Vec<float> a, Vec<float> b) { return {_mm256_mul_ps(a.raw, b.raw)}; }
LANE Vec<float> Div(Vec<float> a, Vec<float> b) { return {_mm256_div_ps(a.raw, b.raw)}; }
LANE Vec<float> Min(Vec<float> a, Vec<float> b) { return {_mm256_min_ps(a.raw, b.raw)}; }
LANE Vec<float> Max(Vec<float> a, Vec<float> b) { return {_mm256_max_ps(a.raw, b.raw)}; }
LANE Vec<int32_t> WidenMulPairwiseAdd(Di32, Vec<uint16_t> a, Vec<uint16_t> b) { return {_mm256_madd_epi16(a.raw, b.raw)}; }

// Shifts: logical for unsigned lanes, arithmetic for signed ones.
template <int N>
LANE Vec<uint16_t> ShiftLeft(Vec<uint16_t> v) { return {_mm256_slli_epi16(v.raw, N)}; }
template <int N>
LANE Vec<uint16_t> ShiftRight(Vec<uint16_t> v) { return {_mm256_srli_epi16(v.raw, N)}; }
template <int N, class T>
LANE Vec<T> ShiftLeft(Vec<T> v) { return {_mm256_slli_epi32(v.raw, N)}; }
template <int N>
LANE Vec<uint32_t> ShiftRight(Vec<uint32_t> v) { return {_mm256_srli_epi32(v.raw, N)}; }
template <int N>
LANE Vec<int32_t> ShiftRight(Vec<int32_t> v) { return {_mm256_srai_epi32(v.raw, N)}; }

// Bits and selection; a mask is a lane of all ones or all zeros.
template <class T>
LANE Vec<T> And(Vec<T> a, Vec<T> b) { return {_mm256_and_si256(a.raw, b.raw)}; }
template <class T>
LANE Vec<T> AndNot(Vec<T> notA, Vec<T> b) { return {_mm256_andnot_si256(notA.raw, b.raw)}; }
template <class T>
LANE Vec<T> Or(Vec<T> a, Vec<T> b) { return {_mm256_or_si256(a.raw, b.raw)}; }
template <class T>
LANE Vec<T> Xor(Vec<T> a, Vec<T> b) { return {_mm256_xor_si256(a.raw, b.raw)}; }
template <class T>
LANE Vec<T> Not(Vec<T> v) { return {_mm256_xor_si256(v.raw, _mm256_set1_epi32(-1))}; }
template <class T>
LANE Vec<T> IfThenElse(Vec<T> mask, Vec<T> yes, Vec<T> no) { return {_mm256_blendv_epi8(no.raw, yes.raw, mask.raw)}; }
template <class T>
LANE bool AllFalse(Tag<T>, Vec<T> mask) { return _mm256_testz_si256(mask.raw, mask.raw); }
template <class T>
LANE bool AllTrue(Tag<T>, Vec<T> mask) { return _mm256_movemask_epi8(mask.raw) == -1; }

// Unsigned word compares.
LANE Vec<uint16_t> Eq(Vec<uint16_t> a, Vec<uint16_t> b) { return {_mm256_cmpeq_epi16(a.raw, b.raw)}; }
LANE Vec<uint16_t> Le(Vec<uint16_t> a, Vec<uint16_t> b) { return Eq(Vec<uint16_t>{_mm256_min_epu16(a.raw, b.raw)}, a); }
LANE Vec<uint16_t> Ge(Vec<uint16_t> a, Vec<uint16_t> b) { return Eq(Vec<uint16_t>{_mm256_max_epu16(a.raw, b.raw)}, a); }
LANE Vec<uint16_t> Gt(Vec<uint16_t> a, Vec<uint16_t> b) { return Not(Le(a, b)); }
LANE Vec<uint16_t> Lt(Vec<uint16_t> a, Vec<uint16_t> b) { return Not(Ge(a, b)); }
// 32-bit lanes; Gt signed.
template <class T>
LANE Vec<T> Eq(Vec<T> a, Vec<T> b) { return {_mm256_cmpeq_epi32(a.raw, b.raw)}; }
LANE Vec<int32_t> Gt(Vec<int32_t> a, Vec<int32_t> b) { return {_mm256_cmpgt_epi32(a.raw, b.raw)}; }

// Widening and narrowing, each 128-bit half by itself.
LANE Vec<uint32_t> ZipLower(Vec<uint16_t> a, Vec<uint16_t> b) { return {_mm256_unpacklo_epi16(a.raw, b.raw)}; }
LANE Vec<uint32_t> ZipUpper(Vec<uint16_t> a, Vec<uint16_t> b) { return {_mm256_unpackhi_epi16(a.raw, b.raw)}; }
template <class T>
LANE Vec<uint16_t> ReorderDemote2To(Du16, Vec<T> a, Vec<T> b) { return {_mm256_packus_epi32(a.raw, b.raw)}; }
// Pixels 0|1, 2|3, 4|5, 6|7 (low half|high half) packed to bytes come out
// 0 2 4 6 | 1 3 5 7; one permute puts them in order.
LANE Vec<uint32_t> PixelsFromChannels(Vec<int32_t> p0, Vec<int32_t> p1, Vec<int32_t> p2, Vec<int32_t> p3) {
    const __m256i bytes = _mm256_packus_epi16(_mm256_packs_epi32(p0.raw, p1.raw), _mm256_packs_epi32(p2.raw, p3.raw));
    return {_mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7))};
}
LANE Vec<uint16_t> LoadBytesAsWords(Du16, const void* p) {
    return {_mm256_cvtepu8_epi16(_mm_loadu_si128(static_cast<const __m128i*>(p)))};
}

LANE Vec<uint16_t> LoadTexelAsWords(Du16, const uint32_t* p) {
    return {_mm256_castsi128_si256(_mm_cvtepu8_epi16(_mm_cvtsi32_si128(static_cast<int>(*p))))};
}
LANE void StoreLowerFour(Vec<uint16_t> v, Du16, uint16_t* p) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm256_castsi256_si128(v.raw));
}

LANE Vec<uint32_t> LoadWordsAsLanes(Du32, const uint16_t* p) {
    return {_mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)))};
}
LANE void StoreLanesAsWords(Vec<uint32_t> v, Du32, uint16_t* p) {
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(v.raw, v.raw), 0x08);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm256_castsi256_si128(packed));
}
LANE Vec<uint32_t> LoadBytesAsLanes(Du32, const uint8_t* p) {
    return {_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)))};
}
LANE Vec<uint16_t> LoadMaskPixels(Du16, const uint8_t* p) {
    return {_mm256_permute4x64_epi64(_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))), 0xD8)};
}
// The unsigned pack makes the negative lanes 0.
LANE Vec<uint16_t> DemoteClampingNegative(Du16, Vec<int32_t> a, Vec<int32_t> b) {
    return {_mm256_packus_epi32(a.raw, b.raw)};
}
LANE void StoreMaskBytes(Vec<uint16_t> mask, Du16, uint8_t* p) {
    const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packs_epi16(mask.raw, _mm256_setzero_si256()), 0x08);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm256_castsi256_si128(bytes));
}
LANE int CountTrue(Du16, Vec<uint16_t> mask) { return __builtin_popcount(static_cast<unsigned>(_mm256_movemask_epi8(mask.raw))) / 2; }
LANE Vec<uint16_t> PromoteLowerBytes(Vec<uint32_t> v) { return {_mm256_unpacklo_epi8(v.raw, _mm256_setzero_si256())}; }
LANE Vec<uint16_t> PromoteUpperBytes(Vec<uint32_t> v) { return {_mm256_unpackhi_epi8(v.raw, _mm256_setzero_si256())}; }
LANE Vec<uint32_t> DemoteBytes(Vec<uint16_t> lower, Vec<uint16_t> upper) { return {_mm256_packus_epi16(lower.raw, upper.raw)}; }
// The red, green and blue bytes of two registers of ARGB words as words, in
// the order ReorderDemote2To gives, by byte shuffles: per 128 bits, the red
// bytes of four words then their green ones, and their blue ones.
LANE Rgb<Vec<uint16_t>> ChannelWords(Vec<uint32_t> t0, Vec<uint32_t> t1) {
    const __m256i redGreen = _mm256_setr_epi8(2, -1, 6, -1, 10, -1, 14, -1, 1, -1, 5, -1, 9, -1, 13, -1, //
                                              2, -1, 6, -1, 10, -1, 14, -1, 1, -1, 5, -1, 9, -1, 13, -1);
    const __m256i blue = _mm256_setr_epi8(0, -1, 4, -1, 8, -1, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, //
                                          0, -1, 4, -1, 8, -1, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m256i rg0 = _mm256_shuffle_epi8(t0.raw, redGreen), rg1 = _mm256_shuffle_epi8(t1.raw, redGreen);
    return {{_mm256_unpacklo_epi64(rg0, rg1)}, {_mm256_unpackhi_epi64(rg0, rg1)},
            {_mm256_unpacklo_epi64(_mm256_shuffle_epi8(t0.raw, blue), _mm256_shuffle_epi8(t1.raw, blue))}};
}

// Floats and integers.
template <class T>
LANE Vec<float> ConvertTo(Df32, Vec<T> v) { return {_mm256_cvtepi32_ps(v.raw)}; }
LANE Vec<int32_t> ConvertTo(Di32, Vec<float> v) { return {_mm256_cvttps_epi32(v.raw)}; } // truncating
LANE Vec<int32_t> NearestInt(Vec<float> v) { return {_mm256_cvtps_epi32(v.raw)}; }       // ties to even

// The bilinear columns' loads, two pixels a register (2K low, 2K + 1 high).
LANE __m128i columnPair(const int16_t* columns, int32_t x0, int32_t x1) {
    return _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(columns + 4 * x0)),
                              _mm_loadl_epi64(reinterpret_cast<const __m128i*>(columns + 4 * x1)));
}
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
template <int K>
LANE Vec<uint16_t> AdjacentColumnPairs(Du16, const int16_t* columns, const int32_t* x0) {
    const __m256i both =
        _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(columns + 4 * x0[2 * K]))),
                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(columns + 4 * x0[2 * K + 1])), 1);
    const __m256i order = _mm256_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15, //
                                           0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15);
    return {_mm256_shuffle_epi8(both, order)};
}

// The direct filter's loads, two pixels a register (2K low, 2K + 1 high).
template <int K, class F>
LANE Vec<uint16_t> TexelPairs(Du16, F texel) {
    auto pair = [&](int k) {
        return _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(texel(k, 0))),
                                 _mm_cvtsi32_si128(static_cast<int>(texel(k, 1))));
    };
    const __m256i both = _mm256_inserti128_si256(_mm256_castsi128_si256(pair(2 * K)), pair(2 * K + 1), 1);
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

// ---- Added for the sprite rows ------------------------------------------------
// AdjacentColumnPairs from each pixel's first column's address (at[i], the
// columns of pixel i), made once for a sprite whose rows all read the same columns.
template <int K>
LANE Vec<uint16_t> AdjacentColumnPairsAt(Du16, const int16_t* const* at) {
    const __m256i both = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at[2 * K]))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(at[2 * K + 1])), 1);
    const __m256i order = _mm256_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15, //
                                           0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15);
    return {_mm256_shuffle_epi8(both, order)};
}

} // namespace d3d8::simd::avx2

#undef LANE

namespace d3d8::simd {
// The lane set as the kernels take it.
using Avx2 = LaneSet<avx2::Tag>;
} // namespace d3d8::simd
