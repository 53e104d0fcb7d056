// The sprite row over the lane set L: Lanes(du16) pixels a register through
// depth, bilinear texels, combine, blend and pack, in 16-bit lanes (and exact
// floats for one quotient), the same integers as the plain row
// (sprite_row.cpp): the texels from blended columns (bilinear_columns.h), the
// rest by pixel_rules.h. Fs + Fd = 255 keeps the blend's sum at most 65025,
// its quotient at most the levels, so there is no saturation to do. The back
// buffer and the depths are read and written in the lane order the texels'
// words come in (LoadPixels), so the kernel never sees it.
#pragma once

#include <algorithm>

#include "platform/d3d8/simd/bilinear_columns.h"
#include "platform/d3d8/simd/pixel_rules.h"
#include "platform/d3d8/sprite_row.h"
#include "platform/d3d8/texture_sample.h"

namespace d3d8::simd {

template <class L, class V>
KERNEL_STEP V PickSource(Source source, V t, uint32_t d) {
    const V dv = Set(typename L::Du16(), static_cast<uint16_t>(d));
    return source == Source::Texel ? t : source == Source::Diffuse ? dv : Modulate<L>(t, dv);
}

// src × a + dst × (255 − a), at most 65025.
template <class V>
KERNEL_STEP V BlendSum(V src, V dst, V a, V inverse) {
    return Add(Mul(src, a), Mul(dst, inverse));
}

// A register of pixels whose arrays all hold that many entries; live marks
// those of the row, and half says the second half is past it (and needs no texels).
template <class L, class V>
KERNEL_STEP void SpritePixels(const SpriteRowSetup& s, const SpriteRow& row, uint16_t* color, uint16_t* depth,
                              const int32_t* x0, const int32_t* x1, const int32_t* fx, V live, bool half) {
    const typename L::Du16 d;
    const typename L::Du32 du;
    constexpr int H = Lanes(du);
    V draw = live;
    if (depth) {
        const V stored = LoadPixels(d, depth);
        const V z = Set(d, row.z);
        draw = And(draw, DepthPasses<L>(s.depth.func, z, stored));
        if (AllFalse(d, draw)) return;
        if (s.depth.write) StorePixels(IfThenElse(draw, z, stored), d, depth);
    }
    const auto t0 = AcrossColumns<L, false>(row.columns, x0, x1, fx);
    const auto t1 = half ? Zero(du) : AcrossColumns<L, false>(row.columns, x0 + H, x1 + H, fx + H);
    const uint32_t c = row.diffuse;
    const V a = PickSource<L>(s.alpha, Channel<L, 24>(t0, t1), c >> 24);
    draw = AndNot(Eq(a, Zero(d)), draw); // alpha 0 keeps the pixel
    if (AllFalse(d, draw)) return;
    const V r = PickSource<L>(s.rgb, Channel<L, 16>(t0, t1), (c >> 16) & 0xFF);
    const V g = PickSource<L>(s.rgb, Channel<L, 8>(t0, t1), (c >> 8) & 0xFF);
    const V b = PickSource<L>(s.rgb, Channel<L, 0>(t0, t1), c & 0xFF);
    const V old = LoadPixels(d, color);
    const V inverse = Sub(Set(d, 255), a);
    const V r5 = Quotient31<L>(BlendSum(r, Widen<L, 31>(ShiftRight<11>(old)), a, inverse));
    const V g6 = Quotient63<L>(BlendSum(g, Widen<L, 63>(And(ShiftRight<5>(old), Set(d, 0x3F))), a, inverse));
    const V b5 = Quotient31<L>(BlendSum(b, Widen<L, 31>(And(old, Set(d, 0x1F))), a, inverse));
    StorePixels(IfThenElse(draw, Pack565(r5, g6, b5), old), d, color);
}

template <class L>
void SpriteRowKernel(const SpriteRowSetup& s, const SpriteRow& row) {
    const typename L::Du16 d;
    constexpr int N = Lanes(d);
    const int n = row.count;
    BlendColumns<L>(row.row0, row.row1, row.fy, row.lo, row.hi, row.columns);
    const auto index = PixelIndices(d);
    for (int i = 0; i < n; i += N) {
        const int rest = n - i;
        const auto live = Lt(index, Set(d, static_cast<uint16_t>(std::min(rest, N))));
        uint16_t* depth = row.depth ? row.depth + i : nullptr;
        if (row.room - i >= N) { // the lanes past the row are read and written back as they are
            SpritePixels<L>(s, row, row.color + i, depth, row.x0 + i, row.x1 + i, row.fx + i, live, rest <= N / 2);
            continue;
        }
        // At the right edge: through copies.
        uint16_t color[N] = {}, depths[N] = {};
        std::copy_n(row.color + i, rest, color);
        if (depth) std::copy_n(depth, rest, depths);
        SpritePixels<L>(s, row, color, depth ? depths : nullptr, row.x0 + i, row.x1 + i, row.fx + i, live,
                        rest <= N / 2);
        std::copy_n(color, rest, row.color + i);
        if (depth) std::copy_n(depths, rest, depth);
    }
}

} // namespace d3d8::simd
