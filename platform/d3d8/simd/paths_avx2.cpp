// The AVX2 path: the kernels instantiated over the AVX2 lane set. The
// headers the kernels build on come first, compiled as the rest of the
// program is; everything after the one target line below, the lane set and
// the kernels, is compiled for AVX2, and is reached only through the path
// that pixel_path.cpp hands out where the processor has AVX2.
#include <algorithm>

#include "platform/d3d8/pixel_kernels.h"
#include "platform/d3d8/triangle_setup.h"

#pragma GCC target("avx2")

#include "platform/d3d8/simd/lanes_avx2.h"
#include "platform/d3d8/simd/combine.h"
#include "platform/d3d8/simd/depth.h"
#include "platform/d3d8/simd/sample.h"
#include "platform/d3d8/simd/sprite_row.h"
#include "platform/d3d8/simd/triangle_span.h"
#include "platform/d3d8/simd/write.h"

namespace d3d8 {

namespace {

// The triangle's interpolation: the plain path's element-by-element
// operations, which the compiler makes eight floats at a time here.
void interpolateSpanAvx2(const TriangleSetup& t, Scratch& sc, float fy, float fx0, int n, bool textured) {
    interpolateSpanBody(t, sc, fy, fx0, n, textured);
}

} // namespace

const PixelKernels avx2Kernels{
    .depthValues = simd::DepthValues<simd::Avx2>,
    .depthTestLessEqual = simd::DepthTestLessEqual<simd::Avx2>,
    .depthTestFlatLessEqual = simd::DepthTestFlatLessEqual<simd::Avx2>,
    .texelPositions = simd::TexelPositionsKernel<simd::Avx2>,
    .sampleBilinear = simd::SampleBilinearKernel<simd::Avx2>,
    .diffuseWords = simd::DiffuseWords<simd::Avx2>,
    .combineOneSourceEach = simd::CombineSources<simd::Avx2>,
    .writePacked = simd::WritePacked<simd::Avx2>,
    .writeBlended = simd::WriteBlended<simd::Avx2>,
    .spriteRow = simd::SpriteRowKernel<simd::Avx2>,
    .triangleSpan = simd::TriangleSpanKernel<simd::Avx2>,
    .interpolate = interpolateSpanAvx2,
};

} // namespace d3d8
