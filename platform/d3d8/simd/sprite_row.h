// The sprite rows over the lane set L: Lanes(du16) pixels a register through
// depth, bilinear texels, combine, blend and pack, in 16-bit lanes, the
// same integers as the plain row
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

namespace d3d8::kernels {

// The texel's channel t, the diffuse colour's dv (in every lane), or their product.
template <class V>
KERNEL_STEP V PickSource(Source source, V t, V dv, V half) {
    return source == Source::Texel ? t : source == Source::Diffuse ? dv : Modulate(t, dv, half);
}

// What every register of a sprite shares: its depth, its colour's channels
// and the product's rounding 128, in every lane.
template <class V>
struct SpriteFlat {
    V z, a, r, g, b, half;
};

// src × a + dst × (255 − a), at most 65025.
template <class V>
KERNEL_STEP V BlendSum(V src, V dst, V a, V inverse) {
    return Add(Mul(src, a), Mul(dst, inverse));
}

// Lanes(d32) pixels' texels as ARGB words, in order, from the blended
// columns, with the pair weights the sprite made once for them (SpriteAcross):
// as AcrossColumns, each pixel's two columns loaded at once, from the address
// the sprite made once, where they are adjacent.
template <class L, bool Adjacent>
KERNEL_STEP auto SpriteTexels(const int16_t* columns, const int16_t* const* at, const int32_t* x0, const int32_t* x1,
                              const uint16_t* weights) {
    const typename L::Di32 di;
    const typename L::Du16 d;
    constexpr int N = Lanes(d);
    auto across = [&]<int K>() KERNEL_LAMBDA {
        const auto pairs = Adjacent ? AdjacentColumnPairsAt<K>(d, at) : ColumnPairs<K>(d, columns, x0, x1);
        return ShiftRight<16>(Add(WidenMulPairwiseAdd(di, pairs, LoadU(d, weights + K * N)), Set(di, 8388608 + 32768)));
    };
    return PixelsFromChannels(across.template operator()<0>(), across.template operator()<1>(),
                              across.template operator()<2>(), across.template operator()<3>());
}

// What the across step of every row of a sprite shares, made once for it,
// for the pixels 0 to count rounded up to a register: each pixel's pair
// weights (256 − fx, fx) as it multiplies them, eight words a pixel (register
// K of pixels i.. at weights + 8 i + K × Lanes(du16)), and the address of its
// first column in the blended columns.
template <class L>
KERNEL_STEP void SpriteAcross(const SpriteRows& sp) {
    const typename L::Di32 di;
    const typename L::Du32 du;
    const typename L::Du16 d;
    constexpr int H = Lanes(du), N = Lanes(d);
    // In locals: the stores below may alias the sprite.
    const int32_t *fx = sp.fx, *x0 = sp.x0;
    const int16_t* columns = sp.columns;
    const int16_t** at = sp.at;
    uint16_t* weights = sp.weights;
    for (int i = 0, n = sp.count; i < n; i += H) {
        const auto f = BitCast(du, LoadU(di, fx + i));
        const auto w = Or(ShiftLeft<16>(f), Sub(Set(du, 256), f));
        uint16_t* out = weights + 8 * i;
        StoreU(PairWeights<0>(w), d, out);
        StoreU(PairWeights<1>(w), d, out + N);
        StoreU(PairWeights<2>(w), d, out + 2 * N);
        StoreU(PairWeights<3>(w), d, out + 3 * N);
        for (int k = i; k < i + H; ++k) at[k] = columns + 4 * x0[k];
    }
}

// Where a row's across step reads, the same for every row of a sprite: kept
// apart from the sprite so that it stays in registers across the vector stores.
struct SpriteColumns {
    const int16_t* columns;
    const int16_t* const* at;
    const int32_t* x0;
    const int32_t* x1;
    const uint16_t* weights;
};

// A register of pixels whose arrays all hold that many entries; live marks
// those of the row, and half says the second half is past it (and needs no texels).
template <class L, bool Adjacent, class V>
KERNEL_STEP void SpritePixels(const SpriteRowSetup& s, SpriteColumns sp, const SpriteFlat<V>& flat,
                              uint16_t* color, uint16_t* depth, int i, V live, bool half) {
    const typename L::Du16 d;
    const typename L::Du32 du;
    constexpr int H = Lanes(du);
    V draw = live;
    if (depth) {
        const V stored = LoadPixels(d, depth);
        const V z = flat.z;
        draw = And(draw, DepthPasses<L>(s.depth.func, z, stored));
        if (AllFalse(d, draw)) return;
        if (s.depth.write) StorePixels(IfThenElse(draw, z, stored), d, depth);
    }
    const int32_t *x0 = sp.x0 + i, *x1 = sp.x1 + i;
    const uint16_t* weights = sp.weights + 8 * i;
    const int16_t* const* at = sp.at + i;
    const auto t0 = SpriteTexels<L, Adjacent>(sp.columns, at, x0, x1, weights);
    const auto t1 = half ? Zero(du) : SpriteTexels<L, Adjacent>(sp.columns, at + H, x0 + H, x1 + H, weights + 8 * H);
    const V a = PickSource(s.alpha, Channel<L, 24>(t0, t1), flat.a, flat.half);
    draw = AndNot(Eq(a, Zero(d)), draw); // alpha 0 keeps the pixel
    if (AllFalse(d, draw)) return;
    const V r = PickSource(s.rgb, Channel<L, 16>(t0, t1), flat.r, flat.half);
    const V g = PickSource(s.rgb, Channel<L, 8>(t0, t1), flat.g, flat.half);
    const V b = PickSource(s.rgb, Channel<L, 0>(t0, t1), flat.b, flat.half);
    const V old = LoadPixels(d, color);
    // The blend's constants are held (pixel_rules.h's Constant): GCC would
    // otherwise build them again inside the row loop, where registers run short.
    constexpr bool Hold = true;
    const V inverse = Sub(Constant<Hold>(d, 255), a);
    const V r5 = Quotient31<L, Hold>(BlendSum(r, Widen<L, 31, Hold>(ShiftRight<11>(old)), a, inverse));
    const V g6 = Quotient63<L, Hold>(
        BlendSum(g, Widen<L, 63, Hold>(And(ShiftRight<5>(old), Constant<Hold>(d, 0x3F))), a, inverse));
    const V b5 = Quotient31<L, Hold>(BlendSum(b, Widen<L, 31, Hold>(And(old, Constant<Hold>(d, 0x1F))), a, inverse));
    StorePixels(IfThenElse(draw, Pack565(r5, g6, b5), old), d, color);
}

// The sprite's rows: what their across steps share once, then each row drawn its columns
// blended (with the first column again after the last where a pixel wraps).
template <class L, bool Adjacent>
void SpriteRowsOf(const SpriteRowSetup& s, const SpriteRows& sp) {
    const typename L::Du16 d;
    constexpr int N = Lanes(d);
    const int n = sp.count;
    SpriteAcross<L>(sp);
    const uint32_t c = sp.diffuse;
    auto channel = [&](uint32_t v) KERNEL_LAMBDA { return Set(d, static_cast<uint16_t>(v & 0xFF)); };
    const SpriteFlat<decltype(channel(0))> flat{Set(d, sp.z), channel(c >> 24), channel(c >> 16), channel(c >> 8),
                                                channel(c), Set(d, 128)};
    const auto index = PixelIndices(d);
    const size_t width = static_cast<size_t>(sp.width);
    // A sprite no wider than a register, away from the right edge: every row one register, the same lanes live.
    const bool oneRegister = n <= N && sp.room >= N;
    const auto firstLive = Lt(index, Set(d, static_cast<uint16_t>(std::min(n, N))));
    const SpriteColumns across{sp.columns, sp.at, sp.x0, sp.x1, sp.weights};
    const uint32_t* texels = sp.texels;
    const int32_t *y0 = sp.y0, *y1 = sp.y1, *fy = sp.fy;
    const DepthBuffer::Meeting* meetings = sp.meetings;
    const int32_t lo = sp.lo, hi = sp.hi;
    int16_t* columns = sp.columns;
    const bool wraps = Adjacent && sp.wraps, half = n <= N / 2;
    uint16_t* color = sp.color;
    const size_t colorPitch = sp.colorPitch;
    for (int j = 0, rows = sp.rows; j < rows; ++j, color += colorPitch) {
        const DepthBuffer::Meeting meeting = meetings[j];
        if (meeting == DepthBuffer::Meeting::None) continue;
        const uint32_t* row0 = texels + static_cast<size_t>(y0[j]) * width;
        const uint32_t* row1 = texels + static_cast<size_t>(y1[j]) * width;
        BlendColumns<L>(row0, row1, fy[j], lo, hi, columns);
        if (wraps) std::copy_n(columns, 4, columns + 4 * width); // the first again
        uint16_t* depth =
            meeting == DepthBuffer::Meeting::Tested ? sp.depth + static_cast<size_t>(j) * sp.depthPitch : nullptr;
        if (oneRegister) {
            SpritePixels<L, Adjacent>(s, across, flat, color, depth, 0, firstLive, half);
            continue;
        }
        for (int i = 0; i < n; i += N) {
            const int rest = n - i;
            const auto live = Lt(index, Set(d, static_cast<uint16_t>(std::min(rest, N))));
            uint16_t* depthAt = depth ? depth + i : nullptr;
            if (sp.room - i >= N) { // the lanes past the row are read and written back as they are
                SpritePixels<L, Adjacent>(s, across, flat, color + i, depthAt, i, live, rest <= N / 2);
                continue;
            }
            // At the right edge: through copies.
            uint16_t copies[N] = {}, depthCopies[N] = {};
            std::copy_n(color + i, rest, copies);
            if (depthAt) std::copy_n(depthAt, rest, depthCopies);
            SpritePixels<L, Adjacent>(s, across, flat, copies, depthAt ? depthCopies : nullptr, i, live, rest <= N / 2);
            std::copy_n(copies, rest, color + i);
            if (depthAt) std::copy_n(depthCopies, rest, depthAt);
        }
    }
}

template <class L>
void SpriteRowKernel(const SpriteRowSetup& s, const SpriteRows& sprite) {
    if (sprite.adjacent)
        SpriteRowsOf<L, true>(s, sprite);
    else
        SpriteRowsOf<L, false>(s, sprite);
}

} // namespace d3d8::kernels
