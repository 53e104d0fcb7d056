// The NEON path (arm64): the kernels instantiated over the NEON lane set.
// NEON is part of every arm64 processor, so nothing here needs a target of
// its own; the interpolation is the plain one.
#include "platform/d3d8/simd/pixel_lanes_neon.h"
#include "platform/d3d8/simd/kernel_table.h"
#include "platform/d3d8/triangle_setup.h"

namespace d3d8 {

const PixelKernels neonKernels = kernels::KernelTable<simd::neon::Registers>(interpolateSpanPlain);

} // namespace d3d8
