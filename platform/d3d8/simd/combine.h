// Texture stage 0 over the lane set L: the diffuse words and the one-source
// operations Lanes(d32) pixels at a time, the same bytes as the plain path.
#pragma once

#include "platform/d3d8/simd/pixel_rules.h"
#include "platform/d3d8/texture_combine.h"

namespace d3d8::kernels {

template <class L>
void DiffuseWords(const float* r, const float* g, const float* b, const float* a, float alpha, int count,
                  uint32_t* out) {
    const typename L::Df32 df;
    const typename L::Du32 du;
    constexpr int N = Lanes(df);
    // colorByte: the min makes a NaN 255, as the plain rule does.
    auto bytes = [&](const float* c) KERNEL_LAMBDA {
        return BitCast(du, NearestInt(Max(Min(LoadU(df, c), Set(df, 255.0f)), Zero(df))));
    };
    const auto flatAlpha = Set(du, colorByte(alpha) << 24);
    int i = 0;
    for (; i + N <= count; i += N) {
        const auto ca = a ? ShiftLeft<24>(bytes(a + i)) : flatAlpha;
        const auto word = Or(Or(ca, ShiftLeft<16>(bytes(r + i))), Or(ShiftLeft<8>(bytes(g + i)), bytes(b + i)));
        StoreU(word, du, out + i);
    }
    diffuseWordsPlain(r + i, g + i, b + i, a ? a + i : nullptr, alpha, count - i, out + i);
}

// modulateByte of every byte of a and b.
template <class L, class V>
KERNEL_STEP V ModulateBytes(V a, V b) {
    return DemoteBytes(Modulate<L>(PromoteLowerBytes(a), PromoteLowerBytes(b)),
                       Modulate<L>(PromoteUpperBytes(a), PromoteUpperBytes(b)));
}

template <class L>
const uint32_t* CombineSources(const CombineSetup& s, const uint32_t* texel, const uint32_t* diffuse, bool diffuseFlat,
                               int count, uint32_t* out) {
    const typename L::Du32 du;
    constexpr int N = Lanes(du);
    const Source rgb = colorSource(s), alpha = alphaSource(s);
    // Where a source is the texture and there is none, or the diffuse colour is
    // flat white, a product is simply the other side.
    const bool whiteDiffuse = diffuseFlat && diffuse[0] == 0xFFFFFFFFu;
    // The sky's case: the texture times opaque white is the texture itself.
    if (texel && whiteDiffuse && rgb != Source::Diffuse && alpha != Source::Diffuse) return texel;
    const bool needProduct = (rgb == Source::Product || alpha == Source::Product) && texel && !whiteDiffuse;
    const auto selectRgb = Set(du, 0x00FFFFFFu), flat = Set(du, diffuse[0]), white = Set(du, 0xFFFFFFFFu);
    auto pick = [](Source source, auto t, auto d, auto product) KERNEL_LAMBDA {
        return source == Source::Texel ? t : source == Source::Diffuse ? d : product;
    };
    for (int i = 0; i < count; i += N) { // whole groups: the arrays are padded
        const auto t = texel ? LoadU(du, texel + i) : white;
        const auto d = diffuseFlat ? flat : LoadU(du, diffuse + i);
        const auto product = needProduct ? ModulateBytes<L>(t, d) : (texel ? (whiteDiffuse ? t : d) : d);
        StoreU(IfThenElse(selectRgb, pick(rgb, t, d, product), pick(alpha, t, d, product)), du, out + i);
    }
    return out;
}

} // namespace d3d8::kernels
