// The per-span scratch of a device: one entry per pixel of a back-buffer row
// (or column), and some padding, so that a draw allocates nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/d3d8/depth_buffer.h"
#include "platform/d3d8/texture_sample.h"
#include "platform/d3d8/vertices.h"

namespace d3d8 {

// The vector stages work a register at a time (up to sixteen pixels) and may fill a group past
// the end of a span (the extra entries are computed but never written out):
// Padding more entries than a row has make room for that.
struct Scratch {
    static constexpr size_t Padding = 32;
    std::vector<float> u, v, q, r, g, b, a;
    std::vector<uint16_t> z;
    std::vector<uint8_t> mask;
    std::vector<uint32_t> diffuse, texel, texel2, color;
    std::vector<int16_t> columns16; // grows to 4 × the widest texture sampled, and 16
    std::vector<DepthBuffer::Meeting> meetings; // a sprite's rows: how each meets the depth buffer
    std::vector<uint16_t> weights16; // a sprite's pixels: eight pair weights each
    std::vector<const int16_t*> columnAt; // and the address of each one's first blended column
    std::vector<int32_t> x0, x1, xFrac, y0, y1, yFrac;
    std::vector<int32_t> x0b, x1b, xFracB, y0b, y1b, yFracB; // a second mip level's
    TexelPositions xs() { return {x0.data(), x1.data(), xFrac.data()}; }
    TexelPositions ys() { return {y0.data(), y1.data(), yFrac.data()}; }
    TexelPositions xsB() { return {x0b.data(), x1b.data(), xFracB.data()}; }
    TexelPositions ysB() { return {y0b.data(), y1b.data(), yFracB.data()}; }
    std::vector<ClipVertex> clip;        // the vertices of one draw, transformed once
    std::vector<ProjectedVertex> screen; // the same, pre-transformed ones
    void resize(UINT width);
};

struct TriangleSetup;
// The attributes of one span of a triangle into the scratch: u and v when
// textured, the colour channels unless flat.
using InterpolateFn = void (*)(const TriangleSetup& t, Scratch& sc, float fy, float fx0, int n, bool textured);

} // namespace d3d8
