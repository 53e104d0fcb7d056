// The sprite row, plain: each pixel through the plain stages' own rules, one
// after the other; and the choice of the row per draw and path.
#include "platform/d3d8/sprite_row.h"

#include "platform/d3d8/pixel_kernels.h"
#include "platform/d3d8/texture_sample.h"

namespace d3d8 {

bool spriteRowSetupFor(const DepthSetup& depth, const BlendSetup& blend, const CombineSetup& combine, bool textured,
                       SpriteRowSetup* out) {
    if (!textured || !blendsOverDestination(blend)) return false;
    const Source rgb = colorSource(combine), alpha = alphaSource(combine);
    if (rgb == Source::Other || alpha == Source::Other) return false;
    *out = SpriteRowSetup{depth, combine, rgb, alpha};
    return true;
}

void spriteRowPlain(const SpriteRowSetup& s, const SpriteRow& row) {
    const uint32_t fy = static_cast<uint32_t>(row.fy);
    for (int i = 0; i < row.count; ++i) {
        if (row.depth) {
            if (!depthPasses(s.depth.func, row.z, row.depth[i])) continue;
            if (s.depth.write) row.depth[i] = row.z;
        }
        const int32_t x0 = row.x0[i], x1 = row.x1[i];
        const uint32_t texel =
            bilinearTexel(row.row0[x0], row.row0[x1], row.row1[x0], row.row1[x1], static_cast<uint32_t>(row.fx[i]), fy);
        const uint32_t color = combinePixel(s.combine, texel, row.diffuse);
        row.color[i] = blendPixel(color, row.color[i], D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
    }
}

SpriteRowFn selectSpriteRow(PixelPath path) {
    return pixelKernels(path).spriteRow;
}

} // namespace d3d8
