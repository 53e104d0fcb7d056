// Bilinear sampling of a row at one height, in 16-bit integers, over the
// lane set L: down first, once per texel column the row reads,
//   col(x) = c(x, y0) × (256 − fy) + c(x, y1) × fy   (at most 65280, exact in 16 bits),
// kept less 32768 so that it is a signed word; then across, per pixel, its
// two columns by (256 − fx, fx) in one pairwise multiply-add, the 32768 × 256
// added back with the rounding: (sum + 32768) >> 16. The sum is the bilinear
// rule's integer, and that its one rounding, so the texels are the plain
// path's. The texel positions such a row reads come first.
#pragma once

#include <cstdint>

#include "platform/d3d8/simd/pixel_rules.h"

namespace d3d8::kernels {

// The texel positions of Lanes(d32) coordinates t along a wrapping axis of a
// power of two texels, the sample stage's rule: p = round(t × scale − bias)
// (scale 256n, bias 128 bilinear, else 0), the texel p >> 8 and the next
// (step 1; nearest: 0), both masked into the axis (mask n − 1), and the weight p & fracMask.
template <class VI>
struct Positions {
    VI x0, x1, fx;
};
template <class VF, class VI>
KERNEL_STEP Positions<VI> WrappedPositions(VF t, VF scale, VF bias, VI mask, VI step, VI fracMask) {
    const VI fixed = NearestInt(Sub(Mul(t, scale), bias));
    const VI whole = ShiftRight<8>(fixed);
    return {And(whole, mask), And(Add(whole, step), mask), And(fixed, fracMask)};
}

// Into columns (four words each, less 32768), for texel columns lo..hi.
template <class L>
KERNEL_STEP void BlendColumns(const uint32_t* row0, const uint32_t* row1, int32_t fy, int32_t lo, int32_t hi,
                              int16_t* columns) {
    const typename L::Du16 d;
    constexpr int step = Lanes(d) / 4; // texels a register
    const auto w0 = Set(d, static_cast<uint16_t>(256 - fy)), w1 = Set(d, static_cast<uint16_t>(fy));
    const auto flip = Set(d, 0x8000);
    auto blend = [&](auto top, auto bottom) KERNEL_LAMBDA { return Xor(Add(Mul(top, w0), Mul(bottom, w1)), flip); };
    uint16_t* out = reinterpret_cast<uint16_t*>(columns);
    int32_t x = lo;
    for (; x + step <= hi + 1; x += step)
        StoreU(blend(LoadBytesAsWords(d, row0 + x), LoadBytesAsWords(d, row1 + x)), d, out + 4 * x);
    for (; x <= hi; ++x)
        StoreLowerFour(blend(LoadTexelAsWords(d, row0 + x), LoadTexelAsWords(d, row1 + x)), d, out + 4 * x);
}

// Register K's pixels (Lanes(d32) / 4 of them) as four 32-bit channels each.
template <class L, int K, bool Adjacent, class VW>
KERNEL_STEP auto AcrossRegister(const int16_t* columns, const int32_t* x0, const int32_t* x1, VW w) {
    const typename L::Di32 di;
    const typename L::Du16 d;
    const auto pairs = Adjacent ? AdjacentColumnPairs<K>(d, columns, x0) : ColumnPairs<K>(d, columns, x0, x1);
    return ShiftRight<16>(Add(WidenMulPairwiseAdd(di, pairs, PairWeights<K>(w)), Set(di, 8388608 + 32768)));
}

// Lanes(d32) pixels' texels as ARGB words, in order, from the blended
// columns; a row that may be magnified asks whether each pixel's columns
// follow one another, and then loads both at once.
template <class L, bool MayBeAdjacent>
KERNEL_STEP auto AcrossColumns(const int16_t* columns, const int32_t* x0, const int32_t* x1, const int32_t* fx) {
    const typename L::Di32 di;
    const typename L::Du32 du;
    const auto f = BitCast(du, LoadU(di, fx));
    const auto w = Or(ShiftLeft<16>(f), Sub(Set(du, 256), f));
    auto four = [&]<bool Adjacent>() KERNEL_LAMBDA {
        return PixelsFromChannels(AcrossRegister<L, 0, Adjacent>(columns, x0, x1, w),
                                  AcrossRegister<L, 1, Adjacent>(columns, x0, x1, w),
                                  AcrossRegister<L, 2, Adjacent>(columns, x0, x1, w),
                                  AcrossRegister<L, 3, Adjacent>(columns, x0, x1, w));
    };
    if (MayBeAdjacent && AllTrue(di, Eq(Sub(LoadU(di, x1), LoadU(di, x0)), Set(di, 1))))
        return four.template operator()<true>();
    return four.template operator()<false>();
}

// One channel (at bit Shift) of two registers of ARGB words, as words in the order ReorderDemote2To gives.
template <class L, int Shift, class VU>
KERNEL_STEP auto Channel(VU t0, VU t1) {
    const auto byte = Set(typename L::Du32(), 0xFF);
    return ReorderDemote2To(typename L::Du16(), And(ShiftRight<Shift>(t0), byte), And(ShiftRight<Shift>(t1), byte));
}

} // namespace d3d8::kernels
