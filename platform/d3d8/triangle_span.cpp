// The triangle span's set-up per draw. Its plain path is the stages
// themselves, one after the other: the reference the vector span is held to.
#include "platform/d3d8/triangle_span.h"

namespace d3d8 {

bool triangleSpanSetupFor(const BlendSetup& blend, const CombineSetup& combine, bool textured,
                          TriangleSpanSetup* out) {
    if (!textured || !writesUnblended(blend)) return false;
    const Source rgb = colorSource(combine);
    if (rgb == Source::Other) return false;
    *out = TriangleSpanSetup{rgb};
    return true;
}

} // namespace d3d8
