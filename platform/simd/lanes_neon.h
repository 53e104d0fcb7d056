// The NEON lane set (arm64): 128-bit registers, eight 16-bit or four 32-bit
// lanes, the operations of the x86 lane sets (lanes_x86.h, lanes_sse2.h)
// with the same names and meanings. NEON has unsigned compares, a bit select and its own
// widening and narrowing forms; its quirks live here: its float min and max
// give NaN where x86's give the second operand, and its conversions
// saturate where x86's give −2^31, so Min, Max and NearestInt are written to
// give x86's results, which the kernels (and the plain path) rely on.
// NEON is part of every arm64 processor. Included only by the files that
// instantiate kernels for NEON (the simd folders' *_neon.cpp).
#pragma once

#include <arm_neon.h>

#include <cstdint>

#include "platform/simd/lane_set.h"

namespace simd::neon {

struct Registers {
    using Int = uint32x4_t; // every integer kind in one register type; the operations reinterpret it
    using Float = float32x4_t;
    static constexpr int bytes = 16;
};
LANE_SET_DESCRIPTORS;

LANE uint16x8_t u16(Vec<uint16_t> v) { return vreinterpretq_u16_u32(v.raw); }
LANE Vec<uint16_t> words(uint16x8_t v) { return {vreinterpretq_u32_u16(v)}; }

// Setting, loading and storing.
template <class T>
LANE Vec<T> Zero(Tag<T>) { return {vdupq_n_u32(0)}; }
LANE Vec<float> Zero(Df32) { return {vdupq_n_f32(0.0f)}; }
LANE Vec<uint16_t> Set(Du16, uint16_t v) { return words(vdupq_n_u16(v)); }
template <class T>
LANE Vec<T> Set(Tag<T>, typename Tag<T>::Lane v) { return {vdupq_n_u32(static_cast<uint32_t>(v))}; }
LANE Vec<float> Set(Df32, float v) { return {vdupq_n_f32(v)}; }
// As on x86 (lanes_x86.h), but nothing here has been measured to need it.
template <class T>
LANE Vec<T> Held(Vec<T> v) { return v; }
template <class T>
LANE Vec<T> LoadU(Tag<T>, const T* p) { return {vreinterpretq_u32_u8(vld1q_u8(reinterpret_cast<const uint8_t*>(p)))}; }
LANE Vec<float> LoadU(Df32, const float* p) { return {vld1q_f32(p)}; }
template <class T>
LANE void StoreU(Vec<T> v, Tag<T>, T* p) { vst1q_u8(reinterpret_cast<uint8_t*>(p), vreinterpretq_u8_u32(v.raw)); }

// Arithmetic, wrapping.
LANE Vec<uint16_t> Add(Vec<uint16_t> a, Vec<uint16_t> b) { return words(vaddq_u16(u16(a), u16(b))); }
LANE Vec<uint16_t> Sub(Vec<uint16_t> a, Vec<uint16_t> b) { return words(vsubq_u16(u16(a), u16(b))); }
LANE Vec<uint16_t> Mul(Vec<uint16_t> a, Vec<uint16_t> b) { return words(vmulq_u16(u16(a), u16(b))); }
LANE Vec<uint16_t> MulHigh(Vec<uint16_t> a, Vec<uint16_t> b) {
    const uint32x4_t low = vmull_u16(vget_low_u16(u16(a)), vget_low_u16(u16(b)));
    const uint32x4_t high = vmull_high_u16(u16(a), u16(b));
    return words(vuzp2q_u16(vreinterpretq_u16_u32(low), vreinterpretq_u16_u32(high)));
}
template <class T>
LANE Vec<T> Add(Vec<T> a, Vec<T> b) { return {vaddq_u32(a.raw, b.raw)}; }
template <class T>
LANE Vec<T> Sub(Vec<T> a, Vec<T> b) { return {vsubq_u32(a.raw, b.raw)}; }
LANE Vec<float> Add(Vec<float> a, Vec<float> b) { return {vaddq_f32(a.raw, b.raw)}; }
LANE Vec<float> Sub(Vec<float> a, Vec<float> b) { return {vsubq_f32(a.raw, b.raw)}; }
LANE Vec<float> Mul(Vec<float> a, Vec<float> b) { return {vmulq_f32(a.raw, b.raw)}; }
LANE Vec<float> Div(Vec<float> a, Vec<float> b) { return {vdivq_f32(a.raw, b.raw)}; }
// x86's: a < b ? a : b, and a > b ? a : b, so a NaN gives b.
LANE Vec<float> Min(Vec<float> a, Vec<float> b) { return {vbslq_f32(vcltq_f32(a.raw, b.raw), a.raw, b.raw)}; }
LANE Vec<float> Max(Vec<float> a, Vec<float> b) { return {vbslq_f32(vcgtq_f32(a.raw, b.raw), a.raw, b.raw)}; }
LANE Vec<int32_t> WidenMulPairwiseAdd(Di32, Vec<uint16_t> a, Vec<uint16_t> b) {
    const int16x8_t sa = vreinterpretq_s16_u32(a.raw), sb = vreinterpretq_s16_u32(b.raw);
    const int32x4_t low = vmull_s16(vget_low_s16(sa), vget_low_s16(sb));
    const int32x4_t high = vmull_high_s16(sa, sb);
    return {vreinterpretq_u32_s32(vpaddq_s32(low, high))};
}

// Shifts: logical for unsigned lanes, arithmetic for signed ones.
template <int N>
LANE Vec<uint16_t> ShiftLeft(Vec<uint16_t> v) { return words(vshlq_n_u16(u16(v), N)); }
template <int N>
LANE Vec<uint16_t> ShiftRight(Vec<uint16_t> v) { return words(vshrq_n_u16(u16(v), N)); }
template <int N, class T>
LANE Vec<T> ShiftLeft(Vec<T> v) { return {vshlq_n_u32(v.raw, N)}; }
template <int N>
LANE Vec<uint32_t> ShiftRight(Vec<uint32_t> v) {
    if constexpr (N == 0) return v;
    else return {vshrq_n_u32(v.raw, N)};
}
template <int N>
LANE Vec<int32_t> ShiftRight(Vec<int32_t> v) { return {vreinterpretq_u32_s32(vshrq_n_s32(vreinterpretq_s32_u32(v.raw), N))}; }
LANE Vec<uint32_t> ShiftLeftSame(Vec<uint32_t> v, int bits) { return {vshlq_u32(v.raw, vdupq_n_s32(bits))}; }

// Bits and selection; a mask is a lane of all ones or all zeros.
template <class T>
LANE Vec<T> And(Vec<T> a, Vec<T> b) { return {vandq_u32(a.raw, b.raw)}; }
template <class T>
LANE Vec<T> AndNot(Vec<T> notA, Vec<T> b) { return {vbicq_u32(b.raw, notA.raw)}; }
template <class T>
LANE Vec<T> Or(Vec<T> a, Vec<T> b) { return {vorrq_u32(a.raw, b.raw)}; }
template <class T>
LANE Vec<T> Xor(Vec<T> a, Vec<T> b) { return {veorq_u32(a.raw, b.raw)}; }
template <class T>
LANE Vec<T> Not(Vec<T> v) { return {vmvnq_u32(v.raw)}; }
template <class T>
LANE Vec<T> IfThenElse(Vec<T> mask, Vec<T> yes, Vec<T> no) { return {vbslq_u32(mask.raw, yes.raw, no.raw)}; }
template <class T>
LANE bool AllFalse(Tag<T>, Vec<T> mask) { return vmaxvq_u32(mask.raw) == 0; }
template <class T>
LANE bool AllTrue(Tag<T>, Vec<T> mask) { return vminvq_u32(mask.raw) == 0xFFFFFFFFu; }

// Unsigned word compares.
LANE Vec<uint16_t> Eq(Vec<uint16_t> a, Vec<uint16_t> b) { return words(vceqq_u16(u16(a), u16(b))); }
LANE Vec<uint16_t> Gt(Vec<uint16_t> a, Vec<uint16_t> b) { return words(vcgtq_u16(u16(a), u16(b))); }
LANE Vec<uint16_t> Lt(Vec<uint16_t> a, Vec<uint16_t> b) { return words(vcltq_u16(u16(a), u16(b))); }
LANE Vec<uint16_t> Le(Vec<uint16_t> a, Vec<uint16_t> b) { return words(vcleq_u16(u16(a), u16(b))); }
LANE Vec<uint16_t> Ge(Vec<uint16_t> a, Vec<uint16_t> b) { return words(vcgeq_u16(u16(a), u16(b))); }
// 32-bit lanes; Gt signed.
template <class T>
LANE Vec<T> Eq(Vec<T> a, Vec<T> b) { return {vceqq_u32(a.raw, b.raw)}; }
LANE Vec<int32_t> Gt(Vec<int32_t> a, Vec<int32_t> b) {
    return {vcgtq_s32(vreinterpretq_s32_u32(a.raw), vreinterpretq_s32_u32(b.raw))};
}

// Widening and narrowing.
LANE Vec<uint32_t> ZipLower(Vec<uint16_t> a, Vec<uint16_t> b) { return {vreinterpretq_u32_u16(vzip1q_u16(u16(a), u16(b)))}; }
LANE Vec<uint32_t> ZipUpper(Vec<uint16_t> a, Vec<uint16_t> b) { return {vreinterpretq_u32_u16(vzip2q_u16(u16(a), u16(b)))}; }
LANE Vec<uint64_t> InterleaveLower(Vec<uint64_t> a, Vec<uint64_t> b) {
    return {vreinterpretq_u32_u64(vzip1q_u64(vreinterpretq_u64_u32(a.raw), vreinterpretq_u64_u32(b.raw)))};
}
LANE Vec<uint64_t> InterleaveUpper(Du64, Vec<uint64_t> a, Vec<uint64_t> b) {
    return {vreinterpretq_u32_u64(vzip2q_u64(vreinterpretq_u64_u32(a.raw), vreinterpretq_u64_u32(b.raw)))};
}
LANE Vec<uint32_t> PromoteLowerTo(Du32, Vec<uint16_t> v) { return {vmovl_u16(vget_low_u16(u16(v)))}; }
LANE Vec<uint32_t> PromoteUpperTo(Du32, Vec<uint16_t> v) { return {vmovl_high_u16(u16(v))}; }
// The low words of a's lanes, then of b's (each below 2^16).
template <class T>
LANE Vec<uint16_t> ReorderDemote2To(Du16, Vec<T> a, Vec<T> b) {
    return words(vuzp1q_u16(vreinterpretq_u16_u32(a.raw), vreinterpretq_u16_u32(b.raw)));
}
LANE Vec<uint16_t> LoadBytesAsWords(Du16, const void* p) { return words(vmovl_u8(vld1_u8(static_cast<const uint8_t*>(p)))); }
// Four bytes, read as four and no more.
LANE uint8x8_t fourBytes(const void* p) {
    uint32_t bytes;
    __builtin_memcpy(&bytes, p, 4);
    return vreinterpret_u8_u32(vset_lane_u32(bytes, vdup_n_u32(0), 0));
}
LANE Vec<uint32_t> LoadWordsAsLanes(Du32, const uint16_t* p) { return {vmovl_u16(vld1_u16(p))}; }
LANE void StoreLanesAsWords(Vec<uint32_t> v, Du32, uint16_t* p) { vst1_u16(p, vmovn_u32(v.raw)); }
LANE Vec<uint32_t> LoadBytesAsLanes(Du32, const uint8_t* p) { return {vmovl_u16(vget_low_u16(vmovl_u8(fourBytes(p))))}; }
// Signed, saturating to unsigned: the negative lanes become 0.
LANE Vec<uint16_t> DemoteClampingNegative(Du16, Vec<int32_t> a, Vec<int32_t> b) {
    return words(vcombine_u16(vqmovun_s32(vreinterpretq_s32_u32(a.raw)), vqmovun_s32(vreinterpretq_s32_u32(b.raw))));
}
LANE int CountTrue(Du16, Vec<uint16_t> mask) { return vaddvq_u16(vshrq_n_u16(u16(mask), 15)); }
LANE Vec<uint16_t> PromoteLowerBytes(Vec<uint32_t> v) { return words(vmovl_u8(vget_low_u8(vreinterpretq_u8_u32(v.raw)))); }
LANE Vec<uint16_t> PromoteUpperBytes(Vec<uint32_t> v) { return words(vmovl_high_u8(vreinterpretq_u8_u32(v.raw))); }
LANE Vec<uint32_t> DemoteBytes(Vec<uint16_t> lower, Vec<uint16_t> upper) {
    return {vreinterpretq_u32_u8(vcombine_u8(vqmovn_u16(u16(lower)), vqmovn_u16(u16(upper))))};
}
LANE Vec<uint8_t> OrderedDemote2To(Du8, Vec<uint16_t> a, Vec<uint16_t> b) {
    return {vreinterpretq_u32_u8(vcombine_u8(vqmovn_u16(u16(a)), vqmovn_u16(u16(b))))};
}
// Floats and integers.
template <class T>
LANE Vec<float> ConvertTo(Df32, Vec<T> v) { return {vcvtq_f32_s32(vreinterpretq_s32_u32(v.raw))}; }
// Truncating; the kernels convert only values that fit.
LANE Vec<int32_t> ConvertTo(Di32, Vec<float> v) { return {vreinterpretq_u32_s32(vcvtq_s32_f32(v.raw))}; }
// Ties to even; a value that does not fit (or NaN) gives −2^31, as on x86.
LANE Vec<int32_t> NearestInt(Vec<float> v) {
    const uint32x4_t fits = vcaltq_f32(v.raw, vdupq_n_f32(2147483648.0f));
    return {vbslq_u32(fits, vreinterpretq_u32_s32(vcvtnq_s32_f32(v.raw)), vdupq_n_u32(0x80000000u))};
}

} // namespace simd::neon

