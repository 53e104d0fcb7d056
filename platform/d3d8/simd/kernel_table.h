// A vector path's table of kernels (pixel_kernels.h): every kernel
// instantiated over the lane set of registers R. Included by the one file of
// each lane set.
#pragma once

#include "platform/d3d8/pixel_kernels.h"
#include "platform/d3d8/simd/combine.h"
#include "platform/d3d8/simd/depth.h"
#include "platform/simd/lane_set.h"
#include "platform/d3d8/simd/sample.h"
#include "platform/d3d8/simd/sprite_row.h"
#include "platform/d3d8/simd/triangle_span.h"
#include "platform/d3d8/simd/write.h"

namespace d3d8::kernels {

template <class R>
constexpr PixelKernels KernelTable(InterpolateFn interpolate) {
    using L = ::simd::LaneSet<R>;
    return {
        .depthValues = DepthValues<L>,
        .depthTestLessEqual = DepthTestLessEqual<L>,
        .depthTestFlatLessEqual = DepthTestFlatLessEqual<L>,
        .texelPositions = TexelPositionsKernel<L>,
        .sampleBilinear = SampleBilinearKernel<L>,
        .diffuseWords = DiffuseWords<L>,
        .combineOneSourceEach = CombineSources<L>,
        .writePacked = WriteRow<L, true>,
        .writeBlended = WriteRow<L, false>,
        .spriteRow = SpriteRowKernel<L>,
        .triangleSpan = TriangleSpanKernel<L>,
        .interpolate = interpolate,
    };
}

} // namespace d3d8::kernels
