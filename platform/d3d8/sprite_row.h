// The sprite rows: the rows of a point sprite through every pixel stage at once
// (flat depth test, bilinear texels of one texel row pair a row, the combine with
// the sprite's flat colour, source-alpha blending and the R5G6B5 write), for
// the draws whose state it covers. It gives the bytes the stages one after
// the other give; draws it does not cover go through the stages.
#pragma once

#include <cstdint>

#include "platform/d3d8/blend.h"
#include "platform/d3d8/depth.h"
#include "platform/d3d8/depth_buffer.h"
#include "platform/d3d8/texture_combine.h"

namespace d3d8 {

// What the rows of one draw share.
struct SpriteRowSetup {
    DepthSetup depth; // depth.test false: no depth buffer or no test
    CombineSetup combine;
    Source rgb, alpha; // where the colour and the alpha come from (never Other)
};

// One sprite: rows rows of count pixels, the first from color (and depth),
// each next one a pitch further on. Row j reads texel rows y0[j], y1[j] of
// the level with the weight fy[j] of y1[j]; pixel i of every row the texel
// columns x0[i], x1[i] with the weight fx[i] of x1[i]. The three column
// arrays hold texel columns (0 to width − 1) up to the next multiple of
// sixteen past count, for a vector row's last group.
struct SpriteRows {
    uint16_t* color;
    size_t colorPitch;
    uint16_t* depth; // read only on the rows tested
    size_t depthPitch;
    uint16_t z;
    int count, rows;
    // Per row, decided for all of them before any is drawn: None, not drawn
    // (no pixel passes the depth test); All, every pixel without a depth test
    // (none, or the row's depth decides it whole); Tested, each pixel tested.
    const DepthBuffer::Meeting* meetings;
    const uint32_t* texels; // the level's, width a row
    int32_t width;
    const int32_t* y0;
    const int32_t* y1;
    const int32_t* fy;
    const int32_t* x0;
    const int32_t* x1;
    const int32_t* fx;
    uint32_t diffuse;
    int32_t lo, hi; // texel columns holding those x0 and x1 hold, for the pixels of a row
    // Every pixel's x1 is the column after its x0, or x0 the last column
    // and x1 the first (wraps, and then lo is 0): the first column is put
    // again after the last, so that each pixel reads two adjacent ones.
    bool adjacent, wraps;
    int16_t* columns;  // scratch of 4 entries a texel column of the level, and 4 more
    uint16_t* weights; // scratch of 8 entries a pixel, for count up to the next multiple of sixteen
    const int16_t** at; // scratch of an entry a pixel, likewise
    int room;          // how many pixels a row holds from color (and depth) on, at least count
};

// Draws the sprite. A sprite's rows are given to it only where their texel
// columns lie close enough together to be blended once per row
// (columnsWorthBlending with SpriteBlendedColumnsPerPixel, decided per sprite).
using SpriteRowFn = void (*)(const SpriteRowSetup& setup, const SpriteRows& sprite);

// The setup of a draw's rows; false when the row cannot take the draw: it
// needs a texture, source-alpha blending over the destination, and the
// colour and the alpha each from the texel, the diffuse colour or their product.
bool spriteRowSetupFor(const DepthSetup& depth, const BlendSetup& blend, const CombineSetup& combine, bool textured,
                       SpriteRowSetup* out);

void spriteRowPlain(const SpriteRowSetup& setup, const SpriteRows& sprite);

// The blend's quotient without a division, as the vector rows take it:
// floor((sum × levels + 32512) / 65025) for 0 <= sum <= 65025, each exact for
// every sum of that range (tested for all of them), in 16-bit words. For 63
// levels a multiply-high. For 31, (sum × 63987 + C) >> 27 with C = 1023 × 2^16 +
// 63488 (exact over the range for C from 67105356 to 67107264), taken in the
// product's two words: its high word, plus 1023, plus the carry out of its low
// word, which is 1 where the low word is at least 2048, shifted right by 11.
constexpr uint32_t blendQuotient63(uint32_t sum) { return (((sum * 65019u) >> 16) + 512) >> 10; }
constexpr uint32_t blendQuotient31(uint32_t sum) {
    const uint32_t product = sum * 63987u, high = product >> 16, low = product & 0xFFFF;
    return (high + 1023 + (low >= 2048 ? 1 : 0)) >> 11;
}
} // namespace d3d8
