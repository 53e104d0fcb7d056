// Texture sampling over the lane set L: positions of power-of-two wrapping
// textures Lanes(d32) at a time, and bilinear sampling, the same integers as
// the plain path: across blended columns (bilinear_columns.h) for rows at
// one height whose columns are worth blending, else each pixel's four texels
// filtered directly, the horizontal step with a pairwise multiply-add and the
// vertical one in floats, where every product and sum is an integer below
// 2^24 and so exact.
#pragma once

#include <algorithm>

#include "platform/d3d8/simd/bilinear_columns.h"
#include "platform/d3d8/simd/pixel_rules.h"
#include "platform/d3d8/texture_sample.h"

namespace d3d8::kernels {

template <class L>
void TexelPositionsKernel(const float* t, int count, int32_t n, bool wrap, bool bilinear, const TexelPositions& out) {
    if (!wrap || (n & (n - 1)) != 0) return texelPositionsPlain(t, count, n, wrap, bilinear, out);
    const typename L::Df32 df;
    const typename L::Di32 di;
    constexpr int N = Lanes(di);
    // Wrapping a power of two is a mask, also for −2^31.
    const auto scale = Set(df, static_cast<float>(n) * 256.0f), bias = Set(df, bilinear ? 128.0f : 0.0f);
    const auto mask = Set(di, n - 1), step = Set(di, bilinear ? 1 : 0), fracMask = Set(di, bilinear ? 255 : 0);
    for (int k = 0; k < count; k += N) {
        const auto p = WrappedPositions(LoadU(df, t + k), scale, bias, mask, step, fracMask);
        StoreU(p.x0, di, out.i0 + k);
        StoreU(p.x1, di, out.i1 + k);
        StoreU(p.fx, di, out.frac + k);
    }
}

// Register K of the pixels from i, filtered directly; the positions hold
// entries up to limit (the span in whole groups of four), and the lanes past
// it take the group's first pixel.
template <class L, int K>
KERNEL_STEP auto FilterRegister(const SamplerSetup& s, const TexelPositions& xs, const TexelPositions& ys,
                                bool rowShared, int i, int limit) {
    const typename L::Du16 d;
    const typename L::Du32 du;
    const typename L::Di32 di;
    const typename L::Df32 df;
    const size_t w = static_cast<size_t>(s.width);
    auto pixel = [&](int k) KERNEL_LAMBDA { return i + k < limit ? i + k : i; };
    auto texel = [&](int k, bool bottom, int side) KERNEL_LAMBDA {
        const int p = pixel(k), y = rowShared ? 0 : p;
        const int32_t row = bottom ? ys.i1[y] : ys.i0[y];
        return s.texels[static_cast<size_t>(row) * w + (side ? xs.i1[p] : xs.i0[p])];
    };
    const auto wx = PerPixel<K>(du, [&](int k) KERNEL_LAMBDA {
        const uint32_t f = static_cast<uint32_t>(xs.frac[pixel(k)]);
        return (f << 16) | (256 - f);
    });
    const auto fy = PerPixel<K>(df, [&](int k) KERNEL_LAMBDA {
        return static_cast<float>(ys.frac[rowShared ? 0 : pixel(k)]);
    });
    auto across = [&](bool bottom) KERNEL_LAMBDA {
        const auto pairs = TexelPairs<K>(d, [&](int k, int side) KERNEL_LAMBDA { return texel(k, bottom, side); });
        return ConvertTo(df, WidenMulPairwiseAdd(di, pairs, BitCast(d, wx)));
    };
    const auto top = across(false), bottom = across(true);
    const auto sum = Add(Add(Mul(top, Sub(Set(df, 256.0f), fy)), Mul(bottom, fy)), Set(df, 32768.0f));
    return ShiftRight<16>(ConvertTo(di, sum));
}

template <class L>
void SampleBilinearKernel(const SamplerSetup& s, const TexelPositions& xs, const TexelPositions& ys, bool rowShared,
                          int count, uint32_t* out, const ColumnRange* range) {
    const typename L::Du32 du;
    constexpr int N = Lanes(du);
    if (samplesAcrossColumns(s, rowShared, count, range)) {
        const size_t w = static_cast<size_t>(s.width);
        const uint32_t* row0 = s.texels + ys.i0[0] * w;
        const uint32_t* row1 = s.texels + ys.i1[0] * w;
        BlendColumns<L>(row0, row1, ys.frac[0], range->lo, range->hi, s.columns16);
        if (range->alsoFirst) BlendColumns<L>(row0, row1, ys.frac[0], 0, 0, s.columns16);
        int i = 0;
        for (; i + N <= count; i += N) StoreU(AcrossColumns<L, true>(s.columns16, xs.i0 + i, xs.i1 + i, xs.frac + i), du, out + i);
        if (i == count) return;
        // The last pixels: the lanes past the span read the range's first column.
        int32_t x0[N], x1[N], fx[N];
        for (int k = 0; k < N; ++k) {
            const bool in = i + k < count;
            x0[k] = in ? xs.i0[i + k] : range->lo;
            x1[k] = in ? xs.i1[i + k] : range->lo;
            fx[k] = in ? xs.frac[i + k] : 0;
        }
        StoreU(AcrossColumns<L, true>(s.columns16, x0, x1, fx), du, out + i);
        return;
    }
    const int limit = (count + 3) & ~3;
    for (int i = 0; i < count; i += N)
        StoreU(PixelsFromChannels(FilterRegister<L, 0>(s, xs, ys, rowShared, i, limit),
                                  FilterRegister<L, 1>(s, xs, ys, rowShared, i, limit),
                                  FilterRegister<L, 2>(s, xs, ys, rowShared, i, limit),
                                  FilterRegister<L, 3>(s, xs, ys, rowShared, i, limit)),
               du, out + i);
}

} // namespace d3d8::kernels
