// The AVX2 path: the kernels instantiated over the AVX2 lane set. The
// headers the kernels build on come first, compiled as the rest of the
// program is; everything after the one target line below, the lane set and
// the kernels, is compiled for AVX2, and is reached only through the path
// that pixel_path.cpp hands out where the processor has AVX2.
#include <algorithm>

#include "platform/d3d8/sprite_row.h"
#include "platform/d3d8/texture_sample.h"

#pragma GCC target("avx2")

#include "platform/d3d8/simd/lanes_avx2.h"
#include "platform/d3d8/simd/sprite_row.h"

namespace d3d8 {

bool spriteRowAvx2(const SpriteRowSetup& s, const SpriteRow& row) { return simd::SpriteRowKernel<simd::Avx2>(s, row); }

} // namespace d3d8
