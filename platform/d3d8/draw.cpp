// Primitive assembly: a draw's vertices are fetched and transformed once, then
// taken three at a time (list, strip or fan) or one at a time (points), clipped
// and handed to the rasterizers with the pixel pipeline of the current state
// (pixel_pipeline.cpp).
#include <algorithm>
#include <cmath>
#include <string>

#include "platform/d3d8/pipeline.h"

namespace d3d8 {

// Carries a checked draw from raw vertex bytes to the rasterizers. drawTriangles and drawPoints
// both start with pixelPipelineFor, which freezes the device's states into one PixelPipeline, and
// then loop over their primitives, skipping those that cannot be drawn. Pretransformed vertices
// bypass the matrices; the others use the cached products that updateTransforms refreshes. Working
// arrays live in the device's Scratch and are reused from draw to draw, so two draws on one device
// must not overlap.
void Scratch::resize(UINT width) {
    // The padding leaves spare elements past the width, so a loop may run a little beyond the last
    // pixel and still stay inside the arrays.
    const size_t n = width + Padding;
    u.resize(n);
    v.resize(n);
    q.resize(n);
    r.resize(n);
    g.resize(n);
    b.resize(n);
    a.resize(n);
    z.resize(n);
    mask.resize(n);
    diffuse.resize(n);
    texel.resize(n);
    texel2.resize(n);
    color.resize(n);
    meetings.resize(n);
    weights16.resize(8 * n);
    columnAt.resize(n);
    for (auto* axis : {&x0, &x1, &xFrac, &y0, &y1, &yFrac, &x0b, &x1b, &xFracB, &y0b, &y1b, &yFracB}) axis->resize(n);
}

namespace {

// NaN fails every ordered comparison, so clipping by comparisons cannot be relied on to remove it;
// such vertices have to be found beforehand.
bool finite(const ClipVertex& c) {
    return std::isfinite(c.x) && std::isfinite(c.y) && std::isfinite(c.z) && std::isfinite(c.w) && std::isfinite(c.u) &&
           std::isfinite(c.v);
}

bool finite(const ProjectedVertex& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z) && std::isfinite(p.q) && std::isfinite(p.u) &&
           std::isfinite(p.v);
}

void updateTransforms(DeviceState& s) {
    if (!s.transformsDirty) return;
    // Vertices are row vectors, so the matrix applied first stands on the left. worldView is kept
    // beside the full product because drawPoints measures the distance from the eye with it.
    s.worldView = multiply(s.world, s.view);
    s.worldViewProjection = multiply(s.worldView, s.projection);
    s.transformsDirty = false;
}

// The corners of triangle i of a list, strip or fan. Odd triangles of a strip
// swap their first two corners, so that the whole strip keeps one winding.
void corners(D3DPRIMITIVETYPE type, UINT i, UINT c[3]) {
    switch (type) {
    case D3DPT_TRIANGLESTRIP:
        // Triangle 0 takes vertices 0, 1, 2 and triangle 1 takes 2, 1, 3; the plain order 1, 2, 3
        // would face the other way and be culled differently.
        c[0] = (i & 1) ? i + 1 : i;
        c[1] = (i & 1) ? i : i + 1;
        c[2] = i + 2;
        return;
    case D3DPT_TRIANGLEFAN:
        c[0] = 0;
        c[1] = i + 1;
        c[2] = i + 2;
        return;
    default:
        c[0] = 3 * i;
        c[1] = 3 * i + 1;
        c[2] = 3 * i + 2;
        return;
    }
}

// Growing can move the storage, so a pointer into v has to be taken after this call.
template <typename T> void ensureSize(std::vector<T>& v, size_t n) {
    if (v.size() < n) v.resize(n); // grows to the largest draw seen, then stays
}

} // namespace

void drawTriangles(DeviceState& s, D3DPRIMITIVETYPE type, UINT count, const uint8_t* data, UINT stride,
                   const VertexLayout& layout) {
    const PixelPipeline pipe = pixelPipelineFor(s, "DrawPrimitiveUP");
    const TriangleDraw draw{&pipe, &s.scratch, s.render.cullMode};
    // Two triangles fetch 6 vertices as a list and 4 as a strip or fan. Each is transformed once,
    // though several triangles may use it.
    const UINT vertexCount = type == D3DPT_TRIANGLELIST ? count * 3 : count + 2;
    const float w = static_cast<float>(s.width), h = static_cast<float>(s.height);

    if (layout.pretransformed) {
        ensureSize(s.scratch.screen, vertexCount);
        for (UINT i = 0; i < vertexCount; ++i)
            s.scratch.screen[i] = pretransformedToScreen(fetchVertex(layout, data + static_cast<size_t>(i) * stride));
        // The band reaches GuardBand times the target's size past each edge, so a triangle that
        // only slightly overhangs is passed on without being cut.
        const float minX = -GuardBand * w, maxX = (1.0f + GuardBand) * w;
        const float minY = -GuardBand * h, maxY = (1.0f + GuardBand) * h;
        for (UINT i = 0; i < count; ++i) {
            UINT c[3];
            corners(type, i, c);
            const ProjectedVertex tri[3] = {s.scratch.screen[c[0]], s.scratch.screen[c[1]], s.scratch.screen[c[2]]};
            bool usable = true;
            // One bad corner drops its triangle; the rest of the draw goes on.
            for (const ProjectedVertex& p : tri) usable = usable && finite(p) && p.q > 0.0f;
            if (!usable) continue;
            ProjectedVertex out[MaxClipVertices];
            const int n = clipScreenPolygon(tri, 3, out, minX, minY, maxX, maxY);
            if (n >= 3) rasterizePolygon(draw, out, n);
        }
        return;
    }

    updateTransforms(s);
    ensureSize(s.scratch.clip, vertexCount);
    for (UINT i = 0; i < vertexCount; ++i)
        s.scratch.clip[i] =
            toClipSpace(fetchVertex(layout, data + static_cast<size_t>(i) * stride), s.worldViewProjection);
    // The same band in clip space, where the target spans -1 to 1 and so is 2 wide. A GuardBand of
    // 1 would give 3, which the viewport maps to (3 + 1) / 2 = 2 widths, matching 1 + GuardBand
    // above.
    const float guard = 1.0f + 2.0f * GuardBand;
    for (UINT i = 0; i < count; ++i) {
        UINT c[3];
        corners(type, i, c);
        const ClipVertex tri[3] = {s.scratch.clip[c[0]], s.scratch.clip[c[1]], s.scratch.clip[c[2]]};
        if (!finite(tri[0]) || !finite(tri[1]) || !finite(tri[2])) continue;
        ClipVertex clipped[MaxClipVertices];
        const int n = clipTriangle(tri, clipped, guard, guard);
        if (n < 3) continue;
        ProjectedVertex out[MaxClipVertices];
        bool usable = true;
        // Tested again after projection, because the division by w can overflow even for finite
        // corners.
        for (int k = 0; k < n; ++k) {
            out[k] = toScreen(clipped[k], w, h);
            usable = usable && finite(out[k]) && out[k].q > 0.0f;
        }
        if (usable) rasterizePolygon(draw, out, n);
    }
}

void drawPoints(DeviceState& s, UINT count, const uint8_t* data, UINT stride, const VertexLayout& layout) {
    const PixelPipeline pipe = pixelPipelineFor(s, "DrawPrimitiveUP");
    PointShape shape;
    const PointDraw draw{&pipe, &s.scratch, s.render.pointSpriteEnable != 0, &shape};
    const RenderStates& r = s.render;
    const float pointSize = floatFromBits(r.pointSize);
    const float minSize = floatFromBits(r.pointSizeMin);
    // The adapter's limit caps the maximum the caller set.
    const float maxSize = std::min(floatFromBits(r.pointSizeMax), s.adapter.Caps.MaxPointSize);
    const float a = floatFromBits(r.pointScaleA), b = floatFromBits(r.pointScaleB), c = floatFromBits(r.pointScaleC);
    const float w = static_cast<float>(s.width), h = static_cast<float>(s.height);
    // The minimum is applied first, so the maximum wins if the two cross. A NaN size comes through
    // unchanged.
    auto clampSize = [&](float size) { return std::min(std::max(size, minSize), maxSize); };

    // A point is dropped when its vertex lies outside the depth range (before
    // the near plane or beyond the far one). Anything else is drawn: a square
    // that overlaps the viewport is clipped to it by the rasterizer, keeping
    // the texture coordinates it has whole, and one wholly outside covers no pixel.
    if (layout.pretransformed) {
        // Already in pixels: the point size is in pixels and is not scaled.
        const float size = clampSize(pointSize);
        for (UINT i = 0; i < count; ++i) {
            const InputVertex in = fetchVertex(layout, data + static_cast<size_t>(i) * stride);
            // Written as a negated range test so that a NaN depth is dropped too.
            if (!(in.z >= 0.0f && in.z <= 1.0f)) continue;
            rasterizePoint(draw, in.x, in.y, in.z, size, in.diffuse, in.u, in.v);
        }
        return;
    }

    updateTransforms(s);
    const D3DMATRIX& m = s.worldViewProjection;
    const D3DMATRIX& wv = s.worldView;
    const bool scaled = r.pointScaleEnable != 0;
    for (UINT i = 0; i < count; ++i) {
        const InputVertex in = fetchVertex(layout, data + static_cast<size_t>(i) * stride);
        const ClipVertex cv = toClipSpace(in, m);
        // The same negated form for clip space, where depth runs from 0 to w. It also ensures w is
        // above 0 before toScreen divides by it.
        if (!(cv.w > 0.0f && cv.z >= 0.0f && cv.z <= cv.w)) continue;
        float size = pointSize;
        if (scaled) {
            // height × size × sqrt(1 / (A + B × d + C × d²)), d the distance from the eye.
            const float ex = in.x * wv.m[0][0] + in.y * wv.m[1][0] + in.z * wv.m[2][0] + wv.m[3][0];
            const float ey = in.x * wv.m[0][1] + in.y * wv.m[1][1] + in.z * wv.m[2][1] + wv.m[3][1];
            const float ez = in.x * wv.m[0][2] + in.y * wv.m[1][2] + in.z * wv.m[2][2] + wv.m[3][2];
            // The eye sits at the origin of view space, so the length of the transformed position
            // is the distance: (3, 4, 0) gives 5.
            const float d = std::sqrt(ex * ex + ey * ey + ez * ez);
            // With height 480, size 0.1, A = B = 0, C = 1 and d = 4, this is 480 * 0.1 * sqrt(1 /
            // 16) = 12 pixels. A zero sum gives infinity for a positive size, which the clamp
            // brings down to the maximum; a negative sum gives NaN.
            size = h * pointSize * std::sqrt(1.0f / (a + b * d + c * (d * d)));
        }
        size = clampSize(size);
        // Drops zero and negative sizes, and NaN as well, since the comparison is negated.
        if (!(size > 0.0f)) continue;
        const ProjectedVertex p = toScreen(cv, w, h);
        rasterizePoint(draw, p.x, p.y, p.z, size, in.diffuse, in.u, in.v);
    }
}

} // namespace d3d8
