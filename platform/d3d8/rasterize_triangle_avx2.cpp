// Triangle interpolation compiled for AVX2: the same element-by-element
// operations as the plain path, eight floats at a time. Called only where the
// processor has AVX2.
#include "platform/d3d8/triangle_setup.h"

namespace d3d8 {

__attribute__((target("avx2"))) void interpolateSpanAvx2(const TriangleSetup& t, Scratch& sc, float fy, float fx0,
                                                         int n, bool textured) {
    interpolateSpanBody(t, sc, fy, fx0, n, textured);
}

} // namespace d3d8
