// The picture kernels over the AVX2 lane set. What they build on is included
// first, compiled as the rest of the program is; everything between
// avx2_begin.h and avx2_end.h, the lane set and the kernels, is compiled for
// AVX2, and is reached only through the table KernelsFor hands out where the
// processor has AVX2.
#include <immintrin.h>

#include <cstring>
#include <vector>

#include "platform/picture/picture_kernels.h"
#include "platform/rgb565.h"

#include "platform/simd/avx2_begin.h"

#include "platform/simd/lanes_avx2.h"
#include "platform/picture/simd/kernel_table.h"

namespace picture {

const Kernels avx2Kernels = kernels::KernelTable<simd::avx2::Registers>();

} // namespace picture

#include "platform/simd/avx2_end.h"
