// The AVX2 lane set: 256-bit registers, sixteen 16-bit or eight 32-bit lanes,
// the operations of the SSE2 lane set (lanes_sse2.h) with the same names and
// meanings: those SSE2 spells alike in lanes_x86.h, AVX2's own here. AVX2's
// quirk lives here: most of its operations work on each 128-bit half by
// itself, so narrowing two registers of 32-bit lanes gives the words in the
// order 0–3, 8–11, 4–7, 12–15 (the device's LoadPixels and StorePixels read
// and write pixel words in that order, so its kernels never see it), while
// PromoteLowerTo, PromoteUpperTo and OrderedDemote2To keep the lanes in
// order. Unsigned word compares are min or max against equality.
// Included only by the files that instantiate kernels for AVX2 (the simd
// folders' *_avx2.cpp), after their target statement.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "platform/simd/lane_set.h"

#define X86_LANES avx2
#define MM(op) _mm256_##op
#define MM_SI(op) _mm256_##op##_si256
#include "platform/simd/lanes_x86.h"

namespace simd::avx2 {

// Selection and compares.
template <class T>
LANE Vec<T> IfThenElse(Vec<T> mask, Vec<T> yes, Vec<T> no) { return {_mm256_blendv_epi8(no.raw, yes.raw, mask.raw)}; }
template <class T>
LANE bool AllFalse(Tag<T>, Vec<T> mask) { return _mm256_testz_si256(mask.raw, mask.raw); }
// Unsigned word compares: min or max against equality.
LANE Vec<uint16_t> Le(Vec<uint16_t> a, Vec<uint16_t> b) { return Eq(Vec<uint16_t>{_mm256_min_epu16(a.raw, b.raw)}, a); }
LANE Vec<uint16_t> Ge(Vec<uint16_t> a, Vec<uint16_t> b) { return Eq(Vec<uint16_t>{_mm256_max_epu16(a.raw, b.raw)}, a); }
LANE Vec<uint16_t> Gt(Vec<uint16_t> a, Vec<uint16_t> b) { return Not(Le(a, b)); }
LANE Vec<uint16_t> Lt(Vec<uint16_t> a, Vec<uint16_t> b) { return Not(Ge(a, b)); }

// Widening and narrowing, each 128-bit half by itself.
template <class T>
LANE Vec<uint16_t> ReorderDemote2To(Du16, Vec<T> a, Vec<T> b) { return {_mm256_packus_epi32(a.raw, b.raw)}; }
LANE Vec<uint16_t> LoadBytesAsWords(Du16, const void* p) {
    return {_mm256_cvtepu8_epi16(_mm_loadu_si128(static_cast<const __m128i*>(p)))};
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
// The unsigned pack makes the negative lanes 0.
LANE Vec<uint16_t> DemoteClampingNegative(Du16, Vec<int32_t> a, Vec<int32_t> b) {
    return {_mm256_packus_epi32(a.raw, b.raw)};
}
LANE Vec<uint32_t> PromoteLowerTo(Du32, Vec<uint16_t> v) { return {_mm256_cvtepu16_epi32(_mm256_castsi256_si128(v.raw))}; }
LANE Vec<uint32_t> PromoteUpperTo(Du32, Vec<uint16_t> v) { return {_mm256_cvtepu16_epi32(_mm256_extracti128_si256(v.raw, 1))}; }
// The in-lane pack leaves a's and b's halves as a0 b0 a1 b1; one permute puts them in order.
LANE Vec<uint8_t> OrderedDemote2To(Du8, Vec<uint16_t> a, Vec<uint16_t> b) {
    return {_mm256_permute4x64_epi64(_mm256_packus_epi16(a.raw, b.raw), 0xD8)};
}

} // namespace simd::avx2

#undef MM_SI
#undef MM
#undef X86_LANES
