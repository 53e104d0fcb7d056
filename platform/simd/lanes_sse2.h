// The SSE2 lane set: 128-bit registers, eight 16-bit or four 32-bit lanes,
// the operations the kernels are written in, named and shaped as Highway
// names them so that a later Highway can take their place: those AVX2 spells
// alike in lanes_x86.h, SSE2's own here. SSE2's quirks live here and nowhere
// else: it has no unsigned word compare (words flipped by 32768 are compared
// signed), no byte select (and, andnot, or) and no unsigned 32-bit pack
// (every value the kernels narrow from 32 bits is below 2^15, so the signed
// pack keeps it). Included only by the files that instantiate kernels for
// SSE2 (the simd folders' *_sse2.cpp).
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "platform/simd/lane_set.h"

#define X86_LANES sse2
#define MM(op) _mm_##op
#define MM_SI(op) _mm_##op##_si128
#include "platform/simd/lanes_x86.h"

namespace simd::sse2 {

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
// Lanes(du16) bytes as words.
LANE Vec<uint16_t> LoadBytesAsWords(Du16, const void* p) {
    return {_mm_unpacklo_epi8(_mm_loadl_epi64(static_cast<const __m128i*>(p)), _mm_setzero_si128())};
}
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
// Words as 32-bit lanes, in order: the lower or upper half.
LANE Vec<uint32_t> PromoteLowerTo(Du32, Vec<uint16_t> v) { return {_mm_unpacklo_epi16(v.raw, _mm_setzero_si128())}; }
LANE Vec<uint32_t> PromoteUpperTo(Du32, Vec<uint16_t> v) { return {_mm_unpackhi_epi16(v.raw, _mm_setzero_si128())}; }
// Words 0..255 of a, then of b, as bytes in order.
LANE Vec<uint8_t> OrderedDemote2To(Du8, Vec<uint16_t> a, Vec<uint16_t> b) { return {_mm_packus_epi16(a.raw, b.raw)}; }

} // namespace simd::sse2

#undef MM_SI
#undef MM
#undef X86_LANES
