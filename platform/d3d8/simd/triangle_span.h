// The triangle span over the lane set L, with the stages' own operations in
// the same order, so the same floats and the same integers:
//   - each attribute as (row + dx × (fx0 + i)) [× w], one rounding an operation;
//   - positions as round(u × 256n − 128), texel p >> 8 and the next, wrapped,
//     Lanes(d32) pixels a register (WrappedPositions);
//   - the texels across blended columns (bilinear_columns.h);
//   - the diffuse bytes, modulate and the narrowing to R5G6B5 (pixel_rules.h),
//     Lanes(du16) pixels a register, one channel at a time.
// Three passes over the scratch, each a short loop that keeps the
// processor's units busy (one loop doing all three runs slower): the texel
// positions (unless given), the texels, then colour, combine and write. The
// loops' state is in locals: the stores into the back buffer may alias
// anything in memory, so nothing a loop reads again is left there. The loops
// are made once for each way of finding the columns, so that nothing in
// them asks for the draw's state.
#pragma once

#include <algorithm>

#include "platform/d3d8/simd/bilinear_columns.h"
#include "platform/d3d8/simd/pixel_rules.h"
#include "platform/d3d8/triangle_span.h"

namespace d3d8::kernels {

template <class L, bool FromU, bool Perspective>
void TriangleSpanLoops(const TriangleSpanSetup& setup, const TriangleSpan& s) {
    const typename L::Du16 d;
    const typename L::Du32 du;
    const typename L::Di32 di;
    const typename L::Df32 df;
    constexpr int N = Lanes(di), N16 = Lanes(d);
    const int count = s.count, room = s.room;
    const int groups = (count + N - 1) & ~(N - 1);
    const auto step = Set(df, static_cast<float>(N)), fx0 = Set(df, s.fx0), w = Set(df, s.w);
    const auto live = Gt(Set(di, count - (groups - N)), Iota(di)); // of the last group
    const auto lo = Set(di, s.range.lo);
    auto at = [&](auto row, auto dx, auto p) KERNEL_LAMBDA {
        const auto v = Add(row, Mul(dx, p));
        return Perspective ? Mul(v, w) : v;
    };
    // Pixel indices counted in floats: integers below 2^24, each exact, as converting i would give them.
    const auto firstIndices = Iota(df);

    // Positions: the lanes past the span read the range's first column, which is blended.
    int32_t* x0 = s.x0;
    int32_t* x1 = s.x1;
    int32_t* fx = s.fx;
    alignas(32) int32_t lastX0[N] = {}, lastX1[N] = {}, lastFx[N] = {};
    if (FromU) {
        const auto scale = Set(df, static_cast<float>(s.width) * 256.0f), half = Set(df, 128.0f);
        const auto uRow = Set(df, s.u.row), uDx = Set(df, s.u.dx);
        const auto wrap = Set(di, s.width - 1), one = Set(di, 1), fracMask = Set(di, 255);
        auto index = firstIndices;
        for (int i = 0; i < groups; i += N) {
            const auto p = Add(fx0, index);
            index = Add(index, step);
            auto at8 = WrappedPositions(at(uRow, uDx, p), scale, half, wrap, one, fracMask);
            if (i + N > count) {
                at8.x0 = IfThenElse(live, at8.x0, lo);
                at8.x1 = IfThenElse(live, at8.x1, lo);
                at8.fx = And(at8.fx, live);
            }
            StoreU(at8.x0, di, x0 + i);
            StoreU(at8.x1, di, x1 + i);
            StoreU(at8.fx, di, fx + i);
        }
    } else if (groups > count) { // given ones: the last group's through a copy
        const int k = groups - N;
        StoreU(IfThenElse(live, LoadU(di, x0 + k), lo), di, lastX0);
        StoreU(IfThenElse(live, LoadU(di, x1 + k), lo), di, lastX1);
        StoreU(And(LoadU(di, fx + k), live), di, lastFx);
    }

    // Texels.
    const int16_t* const columns = s.columns;
    uint32_t* const texels = s.texels;
    for (int i = 0; i < groups; i += N) {
        const bool copied = !FromU && i + N > count;
        const auto t = copied ? AcrossColumns<L, true>(columns, lastX0, lastX1, lastFx)
                              : AcrossColumns<L, true>(columns, x0 + i, x1 + i, fx + i);
        StoreU(t, du, texels + i);
    }

    // Colour, combine, write: Lanes(du16) pixels a register, a channel at a
    // time in 16-bit lanes, in the lane set's pixel order. The alpha is not
    // written, so it is not made.
    const Source source = setup.rgb;
    uint16_t* const color = s.color;
    const uint8_t* const mask = s.mask;
    const auto rRow = Set(df, s.r.row), rDx = Set(df, s.r.dx);
    const auto gRow = Set(df, s.g.row), gDx = Set(df, s.g.dx);
    const auto bRow = Set(df, s.b.row), bDx = Set(df, s.b.dx);
    const auto byteHigh = Set(df, 255.0f);
    auto combine = [&](auto t, auto c) KERNEL_LAMBDA {
        return source == Source::Texel ? t : source == Source::Diffuse ? c : Modulate<L>(t, c);
    };
    // A register of pixels from pixel i, p and q the fx0 + i of their two halves.
    auto pixels = [&](int i, auto p, auto q) KERNEL_LAMBDA {
        const auto t = ChannelWords(LoadU(du, texels + i), LoadU(du, texels + i + N));
        // colorByte: the min makes a NaN, an infinity or anything above 255
        // into 255; what is below 0 rounds to a negative integer (or converts
        // to the integer indefinite, negative too), which DemoteClampingNegative makes 0.
        auto diffuse = [&](auto row, auto dx) KERNEL_LAMBDA {
            return DemoteClampingNegative(d, NearestInt(Min(at(row, dx, p), byteHigh)),
                                          NearestInt(Min(at(row, dx, q), byteHigh)));
        };
        // The narrowing's multipliers held (pixel_rules.h's Narrow), as in the write stage.
        return PackWords<L, true>(combine(t.r, diffuse(rRow, rDx)), combine(t.g, diffuse(gRow, gDx)),
                                  combine(t.b, diffuse(bRow, bDx)));
    };
    // Where a register of pixels from pixel i is written: live (those of the span) and passed.
    auto keepAt = [&](int i) KERNEL_LAMBDA {
        auto keep = Lt(PixelIndices(d), Set(d, static_cast<uint16_t>(std::min(count - i, N16))));
        if (mask) keep = AndNot(Eq(LoadMaskPixels(d, mask + i), Zero(d)), keep);
        return keep;
    };
    auto index = firstIndices;
    for (int i = 0; i < count; i += N16) {
        const auto p = Add(fx0, index);
        index = Add(index, step);
        const auto q = Add(fx0, index);
        index = Add(index, step);
        const auto px = pixels(i, p, q);
        const bool all = !mask && i + N16 <= count;
        if (room - i >= N16) {
            StorePixels(all ? px : IfThenElse(keepAt(i), px, LoadPixels(d, color + i)), d, color + i);
            continue;
        }
        // At the right edge of the row: through a copy.
        const int rest = room - i;
        alignas(32) uint16_t row[N16] = {};
        std::copy_n(color + i, rest, row);
        StorePixels(IfThenElse(keepAt(i), px, LoadPixels(d, row)), d, row);
        std::copy_n(row, rest, color + i);
    }
}

template <class L>
void TriangleSpanKernel(const TriangleSpanSetup& setup, const TriangleSpan& s) {
    BlendColumns<L>(s.row0, s.row1, s.fy, s.range.lo, s.range.hi, s.columns);
    if (s.range.alsoFirst) BlendColumns<L>(s.row0, s.row1, s.fy, 0, 0, s.columns);
    if (!s.fromU)
        TriangleSpanLoops<L, false, false>(setup, s); // separable triangles are affine
    else if (s.perspective)
        TriangleSpanLoops<L, true, true>(setup, s);
    else
        TriangleSpanLoops<L, true, false>(setup, s);
}

} // namespace d3d8::kernels
