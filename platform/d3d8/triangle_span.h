// The triangle span: one span of a textured, Gouraud-coloured triangle that
// samples one texel row pair (a row at one height), through every stage after
// the depth test at once: texel positions, bilinear texels from blended
// columns, the interpolated colour, the combine and the unblended R5G6B5
// write, for the draws whose state it covers. (A flat colour leaves nothing
// to fuse: the stages take it as one word.)
// The depth test has run before it and hands it the mask. It gives the bytes
// the stages one after the other give; the stages are the plain path, and
// draws or spans it does not cover go through them.
#pragma once

#include <cstdint>

#include "platform/d3d8/blend.h"
#include "platform/d3d8/texture_combine.h"
#include "platform/d3d8/texture_sample.h"

namespace d3d8 {

// What the spans of one draw share.
struct TriangleSpanSetup {
    Source rgb; // where the colour comes from (never Other); the alpha is not written
};

// An attribute along the span: (row + dx × (fx0 + i)), times w when perspective-correct.
struct SpanPlane {
    float row, dx;
};

struct TriangleSpan {
    uint16_t* color;
    const uint8_t* mask; // nonzero where the depth test passed; null: all passed
    int count;
    int room; // how many pixels the row holds from color on, at least count
    // The texel row pair and the columns the span reads.
    const uint32_t* row0;
    const uint32_t* row1;
    int32_t fy;
    ColumnRange range;
    int16_t* columns; // scratch of 4 words a texel column of the level, and 16 more
    // The texel columns per pixel: given (a separable triangle's), or found
    // into them from u across a wrapping level of width texels, a power of two.
    bool fromU;
    int32_t* x0;
    int32_t* x1;
    int32_t* fx;
    uint32_t* texels; // scratch of count + 16 words
    SpanPlane u;
    int32_t width;
    float fx0; // the first pixel's x from the triangle's anchor
    bool perspective;
    float w; // 1 / q of every pixel of the row, when perspective-correct
    SpanPlane r, g, b; // the colour's channels (the alpha is not written)
};

using TriangleSpanFn = void (*)(const TriangleSpanSetup& setup, const TriangleSpan& span);

// The setup of a draw's spans; false when the span cannot take the draw: it
// needs a texture, no blending, and the colour from the texel, the diffuse
// colour or their product.
bool triangleSpanSetupFor(const BlendSetup& blend, const CombineSetup& combine, bool textured,
                          TriangleSpanSetup* out);
} // namespace d3d8
