// The SSE2 path: the kernels instantiated over the SSE2 lane set. SSE2 is
// part of every x86-64 processor, so nothing here needs a target of its own.
#include "platform/d3d8/pixel_kernels.h"
#include "platform/d3d8/simd/lanes_sse2.h"
#include "platform/d3d8/simd/sprite_row.h"
#include "platform/d3d8/triangle_setup.h"

namespace d3d8 {

const PixelKernels sse2Kernels{
    .depthValues = depthValuesSse2,
    .depthTestLessEqual = depthTestLessEqualSse2,
    .depthTestFlatLessEqual = depthTestFlatLessEqualSse2,
    .texelPositions = texelPositionsSse2,
    .sampleBilinear = sampleBilinearSse2,
    .diffuseWords = diffuseWordsSse2,
    .combineOneSourceEach = combineSourcesSse2,
    .writePacked = writePackedSse2,
    .writeBlended = writeBlendedSse2,
    .spriteRow = simd::SpriteRowKernel<simd::Sse2>,
    .triangleSpan = triangleSpanSse2,
    .interpolate = interpolateSpanPlain,
};

} // namespace d3d8
