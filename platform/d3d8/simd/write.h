// The write stage over the lane set L: Lanes(d32) pixels a group, the same
// integers as the plain path (blend.cpp), and unblended rows without a mask
// two registers at a time. Whole groups while they fit the span, the last
// one too when the row has room for it (its pixels past the span written
// back as they were); the rest of a span at the row's right edge goes to
// the plain stage.
#pragma once

#include <algorithm>

#include "platform/d3d8/blend.h"
#include "platform/d3d8/simd/pixel_rules.h"

namespace d3d8::kernels {

// The narrowing's multipliers are held in this stage's loops (pixel_rules.h's
// Narrow): GCC would otherwise spell each multiply by its known factor as shifts and adds.
constexpr bool HoldNarrowing = true;

template <class L, class VF>
KERNEL_STEP VF BlendFactor(DWORD blend, VF alpha) {
    const typename L::Df32 df;
    switch (blend) {
    case D3DBLEND_ZERO: return Zero(df);
    case D3DBLEND_SRCALPHA: return alpha;
    case D3DBLEND_INVSRCALPHA: return Sub(Set(df, 255.0f), alpha);
    default: return Set(df, 255.0f);
    }
}

// One channel blended in floats. Every value is an integer below 2^24, so
// products and sums are exact; the quotient by 65025 is correctly rounded and
// at least 1/65025 from the next integer unless it is one, so truncating it
// gives exactly floor((sum × levels + 32512) / 65025), saturated at the levels.
template <class L, int Levels, class VU, class VF>
KERNEL_STEP VU BlendChannel(VU src, VF dst, VF fs, VF fd) {
    const typename L::Df32 df;
    const VF sum = Add(Mul(ConvertTo(df, src), fs), Mul(dst, fd));
    const VF q = Div(Add(Mul(sum, Set(df, static_cast<float>(Levels))), Set(df, 32512.0f)), Set(df, 65025.0f));
    return BitCast(typename L::Du32(), ConvertTo(typename L::Di32(), Min(q, Set(df, static_cast<float>(Levels)))));
}

// A field of the old pixels in 32-bit lanes widened to a byte, as a float.
// Widen works on words: each lane's high word is 0, and comes out 0 (its
// (levels − 1) / 2 times the multiplier, shifted, is 0).
template <class L, int Levels, class VU>
KERNEL_STEP auto WidenedField(VU field) {
    const typename L::Du16 d;
    return ConvertTo(typename L::Df32(), BitCast(typename L::Du32(), Widen<L, Levels>(BitCast(d, field))));
}

// Lanes(d32) pixels as R5G6B5 in 32-bit lanes, c blended over old by the factors.
template <class L, class VU>
KERNEL_STEP VU BlendPixels(VU c, VU old, DWORD srcBlend, DWORD destBlend) {
    const typename L::Du32 du;
    const auto byte = Set(du, 0xFFu);
    const auto alpha = ConvertTo(typename L::Df32(), ShiftRight<24>(c));
    const auto fs = BlendFactor<L>(srcBlend, alpha), fd = BlendFactor<L>(destBlend, alpha);
    const VU r = BlendChannel<L, 31>(And(ShiftRight<16>(c), byte), WidenedField<L, 31>(ShiftRight<11>(old)), fs, fd);
    const VU g = BlendChannel<L, 63>(And(ShiftRight<8>(c), byte),
                                     WidenedField<L, 63>(And(ShiftRight<5>(old), Set(du, 0x3Fu))), fs, fd);
    const VU b = BlendChannel<L, 31>(And(c, byte), WidenedField<L, 31>(And(old, Set(du, 0x1Fu))), fs, fd);
    return Pack565(r, g, b);
}

// Lanes(d32) ARGB words as R5G6B5 in 32-bit lanes: the words' channels
// narrowed as PackWords does, in 16-bit lanes of which the high ones are 0.
template <class L, class VU>
KERNEL_STEP VU PackPixels(VU c) {
    const typename L::Du16 d;
    const typename L::Du32 du;
    const auto byte = Set(du, 0xFFu);
    auto field = [&](auto v) KERNEL_LAMBDA { return BitCast(d, And(v, byte)); };
    return BitCast(du, PackWords<L, HoldNarrowing>(field(ShiftRight<16>(c)), field(ShiftRight<8>(c)), field(c)));
}

// The row packed (Packed) or blended; what is left of it at the row's right edge by the plain stage.
template <class L, bool Packed>
void WriteRow(const BlendSetup& s, uint16_t* row, const uint32_t* color, const uint8_t* mask, int count, int room) {
    const typename L::Du16 d;
    const typename L::Du32 du;
    const typename L::Di32 di;
    constexpr int N = Lanes(du);
    // Source alpha over the destination: a group of transparent pixels leaves it as it is.
    const bool overDestination = blendsOverDestination(s);
    const int groups = std::min(count + N - 1, room) & ~(N - 1);
    int i = 0;
    if (Packed && !mask) // two registers of whole pixels at a time, nothing of the row to keep
        for (; i + 2 * N <= count; i += 2 * N) {
            const auto c = ChannelWords(LoadU(du, color + i), LoadU(du, color + i + N));
            StorePixels(PackWords<L, HoldNarrowing>(c.r, c.g, c.b), d, row + i);
        }
    for (; i < groups; i += N) {
        const auto c = LoadU(du, color + i);
        if (overDestination && AllTrue(du, Eq(ShiftRight<24>(c), Zero(du)))) continue;
        const auto old = LoadWordsAsLanes(du, row + i);
        auto pixels = Packed ? PackPixels<L>(c) : BlendPixels<L>(c, old, s.src, s.dest);
        if (mask || i + N > count) {
            auto keep = BitCast(du, Gt(Set(di, count - i), Iota(di)));
            if (mask) keep = AndNot(Eq(LoadBytesAsLanes(du, mask + i), Zero(du)), keep);
            pixels = IfThenElse(keep, pixels, old);
        }
        StoreLanesAsWords(pixels, du, row + i);
    }
    i = std::min(i, count);
    (Packed ? writePackedPlain : writeBlendedPlain)(s, row + i, color + i, mask ? mask + i : nullptr, count - i, room - i);
}

} // namespace d3d8::kernels
