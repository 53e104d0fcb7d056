// A vector path's kernels (picture_kernels.h), each instantiated over the lane
// set of registers R. Included by the one file of each lane set.
#pragma once

#include "platform/picture/picture_kernels.h"
#include "platform/picture/simd/convert.h"
#include "platform/picture/simd/scale.h"

namespace picture::kernels {

template <class R>
constexpr Kernels KernelTable() {
    using L = ::simd::LaneSet<R>;
    return {Convert<L>, Scale<L>};
}

} // namespace picture::kernels
