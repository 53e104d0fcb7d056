// The picture kernels over the NEON lane set (arm64); NEON is part of every
// arm64 processor, so nothing here needs a target of its own.
#include "platform/simd/lanes_neon.h"
#include "platform/picture/simd/kernel_table.h"

namespace picture {

const Kernels neonKernels = kernels::KernelTable<simd::neon::Registers>();

} // namespace picture
