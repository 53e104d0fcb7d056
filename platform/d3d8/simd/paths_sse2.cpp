// The SSE2 path: the kernels instantiated over the SSE2 lane set. SSE2 is
// part of every x86-64 processor, so nothing here needs a target of its own.
#include "platform/d3d8/simd/lanes_sse2.h"
#include "platform/d3d8/simd/sprite_row.h"

namespace d3d8 {

bool spriteRowSse2(const SpriteRowSetup& s, const SpriteRow& row) { return simd::SpriteRowKernel<simd::Sse2>(s, row); }

} // namespace d3d8
