// Texture stage 0, plain: each pixel's colour and alpha by its operations, as
// the rules read.
#include "platform/d3d8/texture_combine.h"


namespace d3d8 {

namespace {

constexpr uint32_t White = 0xFFFFFFFFu;

// The top byte of the result stays 0, so that combinePixel can OR the alpha in. Per channel, 128 ×
// 255 gives 128 and 128 × 128 gives 64.
uint32_t modulateRgb(uint32_t a, uint32_t b) {
    return (modulateByte((a >> 16) & 0xFF, (b >> 16) & 0xFF) << 16) |
           (modulateByte((a >> 8) & 0xFF, (b >> 8) & 0xFF) << 8) | modulateByte(a & 0xFF, b & 0xFF);
}

uint32_t pick(DWORD argument, uint32_t texel, uint32_t diffuse) {
    return argument == D3DTA_TEXTURE ? texel : diffuse; // D3DTA_DIFFUSE and, at stage 0, D3DTA_CURRENT
}

} // namespace

uint32_t combinePixel(const CombineSetup& s, uint32_t texel, uint32_t diffuse) {
    // A disabled colour operation ends the stage: the diffuse word passes whole, alpha included,
    // and alphaOp is not looked at. alphaSource has to repeat this rule.
    if (s.colorOp == D3DTOP_DISABLE) return diffuse;
    uint32_t rgb;
    switch (s.colorOp) {
    case D3DTOP_SELECTARG1: rgb = pick(s.colorArg1, texel, diffuse) & 0x00FFFFFFu; break;
    case D3DTOP_SELECTARG2: rgb = pick(s.colorArg2, texel, diffuse) & 0x00FFFFFFu; break;
    // Any operation not named above is computed as a modulate, here and for the alpha below.
    default: rgb = modulateRgb(pick(s.colorArg1, texel, diffuse), pick(s.colorArg2, texel, diffuse)); break;
    }
    uint32_t alpha;
    switch (s.alphaOp) {
    case D3DTOP_DISABLE: alpha = diffuse >> 24; break;
    case D3DTOP_SELECTARG1: alpha = pick(s.alphaArg1, texel, diffuse) >> 24; break;
    case D3DTOP_SELECTARG2: alpha = pick(s.alphaArg2, texel, diffuse) >> 24; break;
    default: alpha = modulateByte(pick(s.alphaArg1, texel, diffuse) >> 24, pick(s.alphaArg2, texel, diffuse) >> 24);
    }
    return (alpha << 24) | rgb;
}

Source colorSource(const CombineSetup& s) {
    if (s.colorOp == D3DTOP_DISABLE) return Source::Diffuse;
    if (s.colorOp == D3DTOP_SELECTARG1) return s.colorArg1 == D3DTA_TEXTURE ? Source::Texel : Source::Diffuse;
    if (s.colorOp == D3DTOP_SELECTARG2) return s.colorArg2 == D3DTA_TEXTURE ? Source::Texel : Source::Diffuse;
    // Product means exactly one side is the texture. Texture × texture and diffuse × diffuse
    // become Other, which only combinePixel computes correctly: the vector paths form no product
    // but texel × diffuse.
    return (s.colorArg1 == D3DTA_TEXTURE) != (s.colorArg2 == D3DTA_TEXTURE) ? Source::Product : Source::Other;
}

Source alphaSource(const CombineSetup& s) {
    if (s.colorOp == D3DTOP_DISABLE || s.alphaOp == D3DTOP_DISABLE) return Source::Diffuse;
    if (s.alphaOp == D3DTOP_SELECTARG1) return s.alphaArg1 == D3DTA_TEXTURE ? Source::Texel : Source::Diffuse;
    if (s.alphaOp == D3DTOP_SELECTARG2) return s.alphaArg2 == D3DTA_TEXTURE ? Source::Texel : Source::Diffuse;
    return (s.alphaArg1 == D3DTA_TEXTURE) != (s.alphaArg2 == D3DTA_TEXTURE) ? Source::Product : Source::Other;
}

bool alphaFollowsTexture(const CombineSetup& s) {
    const Source a = alphaSource(s);
    // A product qualifies because modulateByte(0, x) is (0 + 128) >> 8 = 0 for any x. Other
    // answers false, even for texture × texture, so a false does not prove that transparent texels
    // can show.
    return a == Source::Texel || a == Source::Product;
}

void diffuseWordsPlain(const float* r, const float* g, const float* b, const float* a, float alpha, int count,
                       uint32_t* out) {
    // The constant alpha is converted once, ahead of the loop. diffuseWordsSse2 ends by passing
    // its last 0 to 3 pixels here, so a count of 0 must do nothing.
    const uint32_t flatAlpha = colorByte(alpha) << 24;
    for (int i = 0; i < count; ++i)
        out[i] = (a ? colorByte(a[i]) << 24 : flatAlpha) | (colorByte(r[i]) << 16) | (colorByte(g[i]) << 8) |
                 colorByte(b[i]);
}

const uint32_t* combinePlain(const CombineSetup& s, const uint32_t* texel, const uint32_t* diffuse, bool diffuseFlat,
                             int count, uint32_t* out) {
    // A flat diffuse has only its first word read, so the array need not hold count entries. This
    // path always fills out and returns it, whereas the vector paths may return texel with out
    // untouched; callers should read through the returned pointer.
    for (int i = 0; i < count; ++i)
        out[i] = combinePixel(s, texel ? texel[i] : White, diffuseFlat ? diffuse[0] : diffuse[i]);
    return out;
}

} // namespace d3d8
