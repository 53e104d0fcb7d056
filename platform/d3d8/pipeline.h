// The device's pipeline, its table of contents. A draw flows one way through
// the files of this folder:
//
//   direct3d.cpp           the adapter: formats, caps, device creation
//   device.cpp             the device object and the checks every call passes
//   state.cpp              render and texture-stage states, from one table
//   draw.cpp               primitive assembly: lists, strips, fans and points;
//                          the pixel pipeline of a draw, its stages chosen once
//   vertex_transform.cpp   vertex fetch by FVF, world × view × projection, screen mapping
//   clip.cpp               clipping against the near, far and guard-band planes
//   rasterize_triangle.cpp triangle set-up, culling, fill rule, spans, interpolation
//   rasterize_point.cpp    point sprites, cut to the viewport
//   depth.cpp              the depth stage: D16 values, test and write
//   texture_sample.cpp     the sample stage: decoded levels, positions, nearest and bilinear
//   texture_combine.cpp    the combine stage: diffuse words, texture stage 0
//   blend.cpp              the write stage: blending and R5G6B5 output
//   sprite_row.cpp         the stages fused for the rows of one sprite, where the state allows
//   triangle_span.cpp      the stages after the depth test fused for one triangle span, likewise
//   clear_present.cpp      Clear and Present
//   back_buffer.cpp        the back buffer, a whole colour clear owed per row
//   depth_buffer.cpp       the depth buffer, a whole depth clear owed per row
//
// Every stage works on one span (a run of pixels of one row) at a time, over
// the device's scratch. A stage file holds the plain path, the reference,
// and the stage's selector; the vector paths' kernels are in simd/, one
// template each over a lane set, and each path's table of them is handed out
// by pixelKernels (pixel_kernels.h), which the selectors ask. At the start of a draw,
// pixelPipelineFor picks one implementation per stage from the render state
// and the device's path, so nothing asks for the state or the processor per pixel.
#pragma once

#include <array>
#include <cstdint>

#include "platform/d3d8/blend.h"
#include "platform/d3d8/depth.h"
#include "platform/d3d8/device_state.h"
#include "platform/d3d8/sprite_row.h"
#include "platform/d3d8/texture_combine.h"
#include "platform/d3d8/texture_sample.h"
#include "platform/d3d8/triangle_span.h"
#include "platform/d3d8/vertices.h"

namespace d3d8 {

// Sub-pixel precision of screen positions: 1/256 of a pixel.
constexpr float SubpixelScale = 256.0f;

// What every pixel of one draw shares: the buffers, the per-pixel stages'
// set-up, and the implementation of each stage chosen for the draw.
struct PixelPipeline {
    uint16_t* color = nullptr; // back buffer, pitch in pixels
    UINT colorPitch = 0;
    // The back buffer: a draw tells it of each row before touching it
    // (BackBuffer::BeforeWrite), so that what the row owes is settled or dropped.
    BackBuffer* target = nullptr;
    bool writesPacked = false; // the write stage puts each pixel it keeps without reading the old one
    uint16_t* depth = nullptr; // null without a depth buffer (or with its test off)
    // Its rows: one that still owes a clear is told before a draw touches it (depth_buffer.h).
    DepthBuffer* depthBuffer = nullptr;
    int width = 0;
    int height = 0;
    DepthSetup depthSetup;
    BlendSetup blend;
    CombineSetup combine;
    SamplerSetup sampler; // level 0
    // The levels a primitive may pick from: level 0 alone unless a mip filter is set.
    std::array<SamplerSetup, 16> levels;
    int levelCount = 1;
    DWORD mipFilter = D3DTEXF_NONE;
    bool textured = false; // stage 0 reads a texture
    // Texels of alpha 0 leave the pixel as it is (source-alpha blending, no depth
    // write, alpha from the texture), so sprite pixels that read only such texels are skipped.
    bool transparentTexelsKeep = false;

    // The stages, in the order a span passes them.
    InterpolateFn interpolate = nullptr;
    DepthStage depthStage{};
    SampleStage sampleStage{};
    CombineStage combineStage{};
    WriteFn write = nullptr;
    // A sprite's rows all stages at once, one call a sprite, where the draw's state allows (null: through the stages).
    SpriteRowFn spriteRow = nullptr;
    SpriteRowSetup spriteSetup{};
    // Triangle spans at one height all stages at once, likewise (null: through the stages).
    TriangleSpanFn triangleSpan = nullptr;
    TriangleSpanSetup triangleSetup{};
};

PixelPipeline pixelPipelineFor(DeviceState& state, const char* operation);

// The level (or two levels and the weight of the second, 1..255) a primitive
// samples, from how many level-0 texels fall on one of its pixels (an area
// ratio), and whether it samples them bilinearly (magnified: the mag filter).
struct LevelPick {
    SamplerSetup first;
    SamplerSetup second;
    int32_t weight = 0;
};
LevelPick pickLevels(const PixelPipeline& pipe, float texelsPerPixel);

// ---- the draws ---------------------------------------------------------------------
struct TriangleDraw {
    const PixelPipeline* pipe;
    Scratch* scratch;
    DWORD cullMode;
};
// Rasterizes a convex polygon as a fan, culled as one by its winding.
void rasterizePolygon(const TriangleDraw& draw, const ProjectedVertex* v, int count);

// What the points of one size share in a draw (rasterize_point.cpp): made for
// the first point of a size, kept while the next points have the same one.
struct PointShape {
    bool made = false;
    uint32_t sizeBits = 0; // the size it was made for, bit for bit
    float half = 0.0f, inverse = 0.0f;
    LevelPick pick;
    bool fusedRows = false;
};
struct PointDraw {
    const PixelPipeline* pipe;
    Scratch* scratch;
    bool sprite; // texture coordinates (0, 0) to (1, 1) across the square
    PointShape* shape; // one a draw, its points in turn
};
// Draws a square of side size pixels centred on (x, y) at depth z with a flat
// colour, cut to the viewport.
void rasterizePoint(const PointDraw& draw, float x, float y, float z, float size, D3DCOLOR diffuse, float u, float v);

void drawTriangles(DeviceState& state, D3DPRIMITIVETYPE type, UINT primitiveCount, const uint8_t* data, UINT stride,
                   const VertexLayout& layout);
void drawPoints(DeviceState& state, UINT count, const uint8_t* data, UINT stride, const VertexLayout& layout);

void clearTarget(DeviceState& state, DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z);
void present(DeviceState& state, HWND target);
} // namespace d3d8
