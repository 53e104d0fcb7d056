// Texture stage 0: the colour and the alpha operation on their two arguments,
// and the diffuse argument itself, from the interpolated channels. At stage 0
// the current colour is the diffuse colour; with no texture set the texture
// argument reads as opaque white. Modulate is round(a × b / 255) per channel,
// in bytes.
#pragma once

#include <cmath>
#include <cstdint>

#include "platform/d3d8/d3d8types.h"

namespace d3d8 {

struct CombineSetup {
    DWORD colorOp;
    DWORD colorArg1;
    DWORD colorArg2;
    DWORD alphaOp;
    DWORD alphaArg1;
    DWORD alphaArg2;
};

// Whether a texel of alpha 0 always gives a pixel of alpha 0.
bool alphaFollowsTexture(const CombineSetup& setup);

// round(a × b / 255) for bytes a, b.
constexpr uint32_t modulateByte(uint32_t a, uint32_t b) {
    const uint32_t t = a * b + 128;
    return (t + (t >> 8)) >> 8;
}

// A diffuse channel 0..255 as a byte: rounded, clamped to 0..255 (NaN reads as 255).
inline uint32_t colorByte(float c) {
    const float high = c < 255.0f ? c : 255.0f;
    const float clamped = high > 0.0f ? high : 0.0f;
    return static_cast<uint32_t>(std::lrint(clamped));
}

// The colour of one pixel from its texel (opaque white for none) and diffuse words.
uint32_t combinePixel(const CombineSetup& setup, uint32_t texel, uint32_t diffuse);

// Where the colour or the alpha of an operation comes from, when it is one of
// its arguments or their product with the texture on one side.
enum class Source { Texel, Diffuse, Product, Other };
Source colorSource(const CombineSetup& setup);
Source alphaSource(const CombineSetup& setup);

// Diffuse words from channels 0..255, each a colorByte; alpha is the constant
// when a is null.
using DiffuseWordsFn = void (*)(const float* r, const float* g, const float* b, const float* a, float alpha, int count,
                                uint32_t* out);
// The colours of count pixels from the texel and diffuse words of each (the
// diffuse flat when diffuseFlat; texel null for none): in out, or the texels
// themselves where they pass unchanged.
using CombineFn = const uint32_t* (*)(const CombineSetup& setup, const uint32_t* texel, const uint32_t* diffuse,
                                      bool diffuseFlat, int count, uint32_t* out);

struct CombineStage {
    DiffuseWordsFn diffuseWords;
    CombineFn combine;
};

// The implementations: any operation (plain), and the ones whose colour and
// alpha each come from one source, in vectors.
void diffuseWordsPlain(const float* r, const float* g, const float* b, const float* a, float alpha, int count,
                       uint32_t* out);
const uint32_t* combinePlain(const CombineSetup&, const uint32_t* texel, const uint32_t* diffuse, bool diffuseFlat,
                             int count, uint32_t* out);
} // namespace d3d8
