// The sprite rows, plain: each pixel through the plain stages' own rules, one
// after the other; and the choice of the row per draw and path.
#include "platform/d3d8/sprite_row.h"

#include "platform/d3d8/texture_sample.h"

namespace d3d8 {

bool spriteRowSetupFor(const DepthSetup& depth, const BlendSetup& blend, const CombineSetup& combine, bool textured,
                       SpriteRowSetup* out) {
    // Blending must be settled here because the setup carries no blend state, and the row applies
    // fixed factors.
    if (!textured || !blendsOverDestination(blend)) return false;
    const Source rgb = colorSource(combine), alpha = alphaSource(combine);
    // On any refusal *out is left unwritten, so use it only after true.
    if (rgb == Source::Other || alpha == Source::Other) return false;
    *out = SpriteRowSetup{depth, combine, rgb, alpha};
    return true;
}

void spriteRowPlain(const SpriteRowSetup& s, const SpriteRows& sprite) {
    for (int j = 0; j < sprite.rows; ++j) {
        if (sprite.meetings[j] == DepthBuffer::Meeting::None) continue;
        // The pitch counts 16-bit pixels, not bytes: with a pitch of 640, row 2 starts 1280
        // entries on.
        uint16_t* color = sprite.color + static_cast<size_t>(j) * sprite.colorPitch;
        // Null switches off both the test and the depth write below, so an All row leaves depth
        // untouched here.
        uint16_t* depth =
            sprite.meetings[j] == DepthBuffer::Meeting::Tested ? sprite.depth + static_cast<size_t>(j) * sprite.depthPitch : nullptr;
        const uint32_t* row0 = sprite.texels + static_cast<size_t>(sprite.y0[j]) * static_cast<size_t>(sprite.width);
        const uint32_t* row1 = sprite.texels + static_cast<size_t>(sprite.y1[j]) * static_cast<size_t>(sprite.width);
        const uint32_t fy = static_cast<uint32_t>(sprite.fy[j]);
        for (int i = 0; i < sprite.count; ++i) {
            if (depth) {
                if (!depthPasses(s.depth.func, sprite.z, depth[i])) continue;
                // Depth is stored before the texel is sampled, so a passing pixel with alpha 0
                // still updates it.
                if (s.depth.write) depth[i] = sprite.z;
            }
            const int32_t x0 = sprite.x0[i], x1 = sprite.x1[i];
            const uint32_t texel =
                bilinearTexel(row0[x0], row0[x1], row1[x0], row1[x1], static_cast<uint32_t>(sprite.fx[i]), fy);
            const uint32_t c = combinePixel(s.combine, texel, sprite.diffuse);
            // These constants match the draw's state only because spriteRowSetupFor turned away
            // draws that blend otherwise.
            color[i] = blendPixel(c, color[i], D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
        }
    }
}

} // namespace d3d8
