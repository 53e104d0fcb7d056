// The AVX2 path: the kernels instantiated over the AVX2 lane set. The
// headers the kernels build on come first, compiled as the rest of the
// program is; everything between avx2_begin.h and avx2_end.h, the lane set
// and the kernels, is compiled for AVX2, and is reached only through the
// table that pixel_pipeline.cpp hands out where the processor has AVX2.
#include <immintrin.h>

#include <algorithm>

#include "platform/d3d8/pixel_kernels.h"
#include "platform/d3d8/triangle_setup.h"
#include "platform/rgb565.h"

#include "platform/simd/avx2_begin.h"

#include "platform/d3d8/simd/pixel_lanes_avx2.h"
#include "platform/d3d8/simd/kernel_table.h"

namespace d3d8 {

namespace {

// The triangle's interpolation: the plain path's element-by-element
// operations, which the compiler makes eight floats at a time here.
void interpolateSpanAvx2(const TriangleSetup& t, Scratch& sc, float fy, float fx0, int n, bool textured) {
    interpolateSpanBody(t, sc, fy, fx0, n, textured);
}

} // namespace

const PixelKernels avx2Kernels = kernels::KernelTable<simd::avx2::Registers>(interpolateSpanAvx2);

} // namespace d3d8

#include "platform/simd/avx2_end.h"
