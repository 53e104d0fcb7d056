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
#include "platform/d3d8/simd/sprite_row.h"

namespace d3d8 {

const PixelKernels avx2Kernels{
    .depthValues = depthValuesAvx2,
    .depthTestLessEqual = depthTestLessEqualAvx2,
    .depthTestFlatLessEqual = depthTestFlatLessEqualAvx2,
    .texelPositions = texelPositionsAvx2,
    .sampleBilinear = sampleBilinearAvx2,
    .diffuseWords = diffuseWordsAvx2,
    .combineOneSourceEach = combineSourcesAvx2,
    .writePacked = writePackedAvx2,
    .writeBlended = writeBlendedAvx2,
    .spriteRow = simd::SpriteRowKernel<simd::Avx2>,
    .triangleSpan = triangleSpanAvx2,
    .interpolate = interpolateSpanAvx2,
};

} // namespace d3d8
