// The device's own loads and stores over the NEON lane set (pixel_lanes.h):
// one pixel a register wherever a register holds a pixel's channels.
// Included only by paths_neon.cpp, after the lane set.
#pragma once

#include "platform/d3d8/simd/pixel_lanes.h"
#include "platform/simd/lanes_neon.h"

namespace simd::neon {

LANE Vec<uint32_t> PixelsFromChannels(Vec<int32_t> p0, Vec<int32_t> p1, Vec<int32_t> p2, Vec<int32_t> p3) {
    const uint16x8_t p01 = vuzp1q_u16(vreinterpretq_u16_u32(p0.raw), vreinterpretq_u16_u32(p1.raw));
    const uint16x8_t p23 = vuzp1q_u16(vreinterpretq_u16_u32(p2.raw), vreinterpretq_u16_u32(p3.raw));
    return {vreinterpretq_u32_u8(vuzp1q_u8(vreinterpretq_u8_u16(p01), vreinterpretq_u8_u16(p23)))};
}
LANE Vec<uint16_t> LoadTexelAsWords(Du16, const uint32_t* p) { return words(vmovl_u8(fourBytes(p))); }
LANE void StoreLowerFour(Vec<uint16_t> v, Du16, uint16_t* p) { vst1_u16(p, vget_low_u16(u16(v))); }
LANE void StoreMaskBytes(Vec<uint16_t> mask, Du16, uint8_t* p) { vst1_u8(p, vmovn_u16(u16(mask))); }
LANE Rgb<Vec<uint16_t>> ChannelWords(Vec<uint32_t> t0, Vec<uint32_t> t1) {
    const uint32x4_t byte = vdupq_n_u32(0xFF);
    auto channel = [&](auto shifted0, auto shifted1) {
        return words(vuzp1q_u16(vreinterpretq_u16_u32(vandq_u32(shifted0, byte)),
                                vreinterpretq_u16_u32(vandq_u32(shifted1, byte))));
    };
    return {channel(vshrq_n_u32(t0.raw, 16), vshrq_n_u32(t1.raw, 16)),
            channel(vshrq_n_u32(t0.raw, 8), vshrq_n_u32(t1.raw, 8)), channel(t0.raw, t1.raw)};
}

// The bilinear columns' loads, one pixel a register.
LANE uint32x4_t pairUp(int16x4_t a, int16x4_t b) { return vreinterpretq_u32_s16(vcombine_s16(vzip1_s16(a, b), vzip2_s16(a, b))); }
template <int K>
LANE Vec<uint16_t> ColumnPairs(Du16, const int16_t* columns, const int32_t* x0, const int32_t* x1) {
    return {pairUp(vld1_s16(columns + 4 * x0[K]), vld1_s16(columns + 4 * x1[K]))};
}
template <int K>
LANE Vec<uint16_t> PairWeights(Vec<uint32_t> w) { return {vdupq_laneq_u32(w.raw, K)}; }
// A pixel's two adjacent columns from the first's address, paired
// (AdjacentColumnPairs, pixel_lanes.h).
LANE Vec<uint16_t> adjacentColumnPair(Du16, const int16_t* first) {
    const int16x8_t both = vld1q_s16(first);
    return {pairUp(vget_low_s16(both), vget_high_s16(both))};
}
// The direct filter's loads, one pixel a register.
template <int K, class F>
LANE Vec<uint16_t> TexelPairs(Du16, F texel) {
    const uint8x8_t left = vreinterpret_u8_u32(vdup_n_u32(texel(K, 0)));
    const uint8x8_t right = vreinterpret_u8_u32(vdup_n_u32(texel(K, 1)));
    return words(vmovl_u8(vzip1_u8(left, right)));
}

} // namespace simd::neon
