// The SSE2 path: the kernels instantiated over the SSE2 lane set. SSE2 is
// part of every x86-64 processor, so nothing here needs a target of its own;
// the interpolation is the plain one.
#include "platform/d3d8/simd/pixel_lanes_sse2.h"
#include "platform/d3d8/simd/kernel_table.h"
#include "platform/d3d8/triangle_setup.h"

namespace d3d8 {

const PixelKernels sse2Kernels = kernels::KernelTable<simd::sse2::Registers>(interpolateSpanPlain);

} // namespace d3d8
