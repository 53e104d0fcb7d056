// The kernels of a pixel path, one table a path: what the choice of a
// draw's stages (pixel_pipeline.cpp) takes them from. The plain table is the
// stages' own rules (pixel_pipeline.cpp); a vector path's table is filled
// once, in the one file that instantiates its kernels (simd/paths_<isa>.cpp).
// A path this build does not have has no table.
#pragma once

#include "platform/d3d8/blend.h"
#include "platform/d3d8/depth.h"
#include "platform/d3d8/scratch.h"
#include "platform/d3d8/sprite_row.h"
#include "platform/d3d8/texture_combine.h"
#include "platform/d3d8/texture_sample.h"
#include "platform/d3d8/triangle_span.h"
#include "platform/simd/pixel_path.h"

namespace d3d8 {

struct PixelKernels {
    DepthValuesFn depthValues;
    DepthTestFn depthTestLessEqual;         // the LESSEQUAL test; the other comparisons take the plain one
    DepthTestFlatFn depthTestFlatLessEqual; // the same, one depth for the span
    PositionsFn texelPositions;
    SampleFn sampleBilinear;                // nearest sampling is plain on every path
    DiffuseWordsFn diffuseWords;
    CombineFn combineOneSourceEach;         // colour and alpha each from one source; else plain
    WriteFn writePacked;
    WriteFn writeBlended;
    SpriteRowFn spriteRow;
    TriangleSpanFn triangleSpan;            // null: triangles go through the stages
    InterpolateFn interpolate;
};

// The table of a path this build has.
const PixelKernels& pixelKernels(simd::PixelPath path);

// The vector paths' tables, each defined where its kernels are instantiated.
extern const PixelKernels sse2Kernels;
extern const PixelKernels avx2Kernels;
extern const PixelKernels neonKernels;

} // namespace d3d8
