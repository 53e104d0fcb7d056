// The picture kernels over the SSE2 lane set; SSE2 is part of every x86-64
// processor, so nothing here needs a target of its own.
#include "platform/simd/lanes_sse2.h"
#include "platform/picture/simd/kernel_table.h"

namespace picture {

const Kernels sse2Kernels = kernels::KernelTable<simd::sse2::Registers>();

} // namespace picture
