// Point sprites: a screen-aligned square of side size pixels centred on the
// projected vertex, at the vertex's depth, in the vertex's colour throughout.
// Its pixels follow the triangles' rules: pixel centres at integer coordinates,
// corners snapped to 1/256 pixel, the left and top edges inside, the right and
// bottom edges outside. With sprites enabled the texture runs from (0, 0) at the
// top-left corner to (1, 1) at the bottom-right one:
//   u = (x − left) × (1 / size), v = (y − top) × (1 / size) at each pixel centre;
// otherwise the vertex's own texture coordinates cover the whole square.
#include <algorithm>
#include <cmath>

#include "platform/d3d8/device_state.h"

namespace d3d8 {

namespace {

int64_t ceilDiv256(int64_t a) { return -((-a) >> 8); }

} // namespace

void rasterizePoint(const PointDraw& draw, float x, float y, float z, float size, D3DCOLOR diffuse, float u, float v) {
    const PixelPipeline& pipe = *draw.pipe;
    const float half = size * 0.5f;
    const float left = x - half, right = x + half, top = y - half, bottom = y + half;
    constexpr float limit = 1.0e8f;
    if (!(std::fabs(left) < limit && std::fabs(right) < limit && std::fabs(top) < limit && std::fabs(bottom) < limit))
        return;
    const int64_t col0 = std::max<int64_t>(ceilDiv256(std::lrint(left * SubpixelScale)), 0);
    const int64_t col1 = std::min<int64_t>(ceilDiv256(std::lrint(right * SubpixelScale)) - 1, pipe.width - 1);
    const int64_t row0 = std::max<int64_t>(ceilDiv256(std::lrint(top * SubpixelScale)), 0);
    const int64_t row1 = std::min<int64_t>(ceilDiv256(std::lrint(bottom * SubpixelScale)) - 1, pipe.height - 1);
    if (col0 > col1 || row0 > row1) return;
    const int n = static_cast<int>(col1 - col0 + 1);
    const int rows = static_cast<int>(row1 - row0 + 1);

    Scratch& sc = *draw.scratch;
    LevelPick pick;
    if (pipe.textured) {
        // A sprite shows the whole texture on size × size pixels; a plain point
        // shows one texel on all of them.
        const float texels = static_cast<float>(pipe.sampler.width) * static_cast<float>(pipe.sampler.height);
        pick = pickLevels(pipe, draw.sprite ? texels / (size * size) : 0.0f);
        float* us = sc.u.data();
        float* vs = sc.v.data();
        // Three columns more than the sprite has, for the last group of four of a row.
        const int columns = n + 3;
        if (draw.sprite) {
            const float inverse = 1.0f / size;
            for (int i = 0; i < columns; ++i) us[i] = (static_cast<float>(col0 + i) - left) * inverse;
            for (int j = 0; j < rows; ++j) vs[j] = (static_cast<float>(row0 + j) - top) * inverse;
        } else {
            std::fill_n(us, columns, u);
            std::fill_n(vs, rows, v);
        }
        const SamplerSetup& a = pick.first;
        texelPositions(us, columns, a.width, a.wrapU, a.bilinear, sc.xs(), a.wide);
        texelPositions(vs, rows, a.height, a.wrapV, a.bilinear, sc.ys(), a.wide);
        if (pick.weight) {
            const SamplerSetup& b = pick.second;
            texelPositions(us, columns, b.width, b.wrapU, b.bilinear, sc.xsB(), b.wide);
            texelPositions(vs, rows, b.height, b.wrapV, b.bilinear, sc.ysB(), b.wide);
        }
    }
    const SamplerSetup& sampler = pick.first;

    const uint16_t depth = depthValue(z);
    const uint32_t flat = diffuse;
    for (int j = 0; j < rows; ++j) {
        const size_t py = static_cast<size_t>(row0 + j);
        // Only the pixels whose texels are not all transparent, where those change nothing.
        int first = 0, last = n - 1;
        if (pipe.transparentTexelsKeep && pick.weight == 0) {
            const int32_t y0 = sc.y0[j], y1 = sc.y1[j];
            const int32_t a = std::min(sampler.visibleFirst[y0], sampler.visibleFirst[y1]);
            const int32_t b = std::max(sampler.visibleLast[y0], sampler.visibleLast[y1]);
            auto reads = [&](int i) { return (sc.x0[i] >= a && sc.x0[i] <= b) || (sc.x1[i] >= a && sc.x1[i] <= b); };
            while (first <= last && !reads(first)) ++first;
            while (last >= first && !reads(last)) --last;
            if (first > last) continue;
        }
        const int count = last - first + 1;
        const size_t px = static_cast<size_t>(col0 + first);
        const uint8_t* mask = nullptr;
        if (pipe.depthSetup.test) {
            uint16_t* depthRow = pipe.depth + py * pipe.width + px;
            const int passed = depthSpanFlat(pipe.depthSetup, depthRow, depth, count, pipe.width - static_cast<int>(px),
                                             sc.mask.data());
            if (passed == 0) continue;
            if (passed < count) mask = sc.mask.data();
        }
        uint32_t* texel = nullptr;
        if (pipe.textured) {
            texel = sc.texel.data();
            const TexelPositions xs{&sc.x0[first], &sc.x1[first], &sc.xFrac[first]};
            const TexelPositions ys{&sc.y0[j], &sc.y1[j], &sc.yFrac[j]};
            sampleSpan(sampler, xs, ys, true, count, texel);
            if (pick.weight) {
                const TexelPositions xsB{&sc.x0b[first], &sc.x1b[first], &sc.xFracB[first]};
                const TexelPositions yB{&sc.y0b[j], &sc.y1b[j], &sc.yFracB[j]};
                sampleSpan(pick.second, xsB, yB, true, count, sc.texel2.data());
                mixLevels(texel, sc.texel2.data(), pick.weight, count);
            }
        }
        const uint32_t* color = combineSpan(pipe.combine, texel, &flat, true, count, sc.color.data());
        writeSpan(pipe.blend, pipe.color + py * pipe.colorPitch + px, color, mask, count,
                  static_cast<int>(pipe.colorPitch - px));
    }
}

} // namespace d3d8
