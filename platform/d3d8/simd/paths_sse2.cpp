// The SSE2 path: the kernels instantiated over the SSE2 lane set. SSE2 is
// part of every x86-64 processor, so nothing here needs a target of its own.
#include "platform/d3d8/pixel_kernels.h"
#include "platform/d3d8/simd/lanes_sse2.h"
#include "platform/d3d8/simd/combine.h"
#include "platform/d3d8/simd/depth.h"
#include "platform/d3d8/simd/sample.h"
#include "platform/d3d8/simd/sprite_row.h"
#include "platform/d3d8/simd/triangle_span.h"
#include "platform/d3d8/simd/write.h"
#include "platform/d3d8/triangle_setup.h"

namespace d3d8 {

const PixelKernels sse2Kernels{
    .depthValues = simd::DepthValues<simd::Sse2>,
    .depthTestLessEqual = simd::DepthTestLessEqual<simd::Sse2>,
    .depthTestFlatLessEqual = simd::DepthTestFlatLessEqual<simd::Sse2>,
    .texelPositions = simd::TexelPositionsKernel<simd::Sse2>,
    .sampleBilinear = simd::SampleBilinearKernel<simd::Sse2>,
    .diffuseWords = simd::DiffuseWords<simd::Sse2>,
    .combineOneSourceEach = simd::CombineSources<simd::Sse2>,
    .writePacked = simd::WritePacked<simd::Sse2>,
    .writeBlended = simd::WriteBlended<simd::Sse2>,
    .spriteRow = simd::SpriteRowKernel<simd::Sse2>,
    .triangleSpan = simd::TriangleSpanKernel<simd::Sse2>,
    .interpolate = interpolateSpanPlain,
};

} // namespace d3d8
