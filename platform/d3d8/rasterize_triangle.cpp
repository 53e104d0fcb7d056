// Triangle set-up and rasterization.
//
// Pixel centres lie at integer coordinates: pixel (x, y) is covered when the
// point (x, y) is inside the triangle. Positions are snapped to 1/256 pixel and
// the coverage is decided with exact integer edge functions. A point on an edge
// belongs to the triangle only when the edge is a top edge (horizontal, the
// triangle below it) or a left edge, so two triangles sharing an edge cover each
// pixel on it exactly once.
//
// Winding on the screen (y down): a positive signed area is clockwise, which the
// default culling (D3DCULL_CCW) keeps.
//
// Attributes are interpolated from their plane at each pixel centre:
//   a = (a0 + dady × (y − y0)) + dadx × (x − x0),
// perspective-correct: a × q and q are interpolated and a = (a × q) / q, except
// when q is the same at all three corners, where a itself is affine. A colour
// (or its alpha alone) that is the same at the three corners is that colour
// throughout. Colour channels are rounded to bytes.
//
// The texture level and filter are chosen once per triangle, from its area in
// texels against its area in pixels.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/d3d8/device_state.h"

namespace d3d8 {

namespace {

struct Plane {
    float a0 = 0.0f, dx = 0.0f, dy = 0.0f;
};

struct Edge {
    int64_t dx, dy, xa, ya, bias;
};

struct Setup {
    float ox, oy; // pixel position of corner 0, where every plane is anchored
    Plane z, q, u, v, r, g, b, a;
    bool perspective;
    bool separable; // u depends on x alone and v on y alone: texel columns are found once
    int xFirst;     // the first column of the triangle, where separable positions start
    bool flatColor;
    uint32_t flat;
    bool flatAlpha; // the same alpha at the three corners: alpha, not interpolated
    float alpha;
    SamplerSetup sampler; // the level this triangle samples
    SamplerSetup second;  // and the next one, weighted by weight (0: none)
    int32_t weight;
    Edge edges[3];
};

int64_t floorDiv(int64_t a, int64_t b) { // b > 0
    const int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}
int64_t ceilDiv(int64_t a, int64_t b) { return -floorDiv(-a, b); } // b > 0

uint32_t colorWord(float r, float g, float b, float a) {
    return (colorByte(a) << 24) | (colorByte(r) << 16) | (colorByte(g) << 8) | colorByte(b);
}

// out[i] = row + d × (fx0 + i), for one plane along a span.
[[gnu::always_inline]] inline void planeRow(float row, float d, float fx0, int n, float* out) {
    for (int i = 0; i < n; ++i) out[i] = row + d * (fx0 + static_cast<float>(i));
}

[[gnu::always_inline]] inline void perspectiveRow(float row, float d, float fx0, const float* w, int n, float* out) {
    for (int i = 0; i < n; ++i) out[i] = (row + d * (fx0 + static_cast<float>(i))) * w[i];
}

Plane planeOf(float a0, float a1, float a2, float e1x, float e1y, float e2x, float e2y, float inverseArea) {
    const float d1 = a1 - a0, d2 = a2 - a0;
    Plane p;
    p.a0 = a0;
    p.dx = (d1 * e2y - d2 * e1y) * inverseArea;
    p.dy = (d2 * e1x - d1 * e2x) * inverseArea;
    return p;
}

// The attributes along a span: u and v when textured (not for separable spans,
// which find their texel columns once), the colour channels unless flat.
[[gnu::always_inline]] inline void interpolateBody(const Setup& t, Scratch& sc, float fy, float fx0, int n,
                                                   bool textured) {
    auto row = [fy](const Plane& p) { return p.a0 + p.dy * fy; };
    float* u = sc.u.data();
    float* v = sc.v.data();
    if (t.perspective) {
        float* w = sc.q.data();
        const float qRow = row(t.q);
        for (int i = 0; i < n; ++i) w[i] = 1.0f / (qRow + t.q.dx * (fx0 + static_cast<float>(i)));
        if (textured) {
            perspectiveRow(row(t.u), t.u.dx, fx0, w, n, u);
            perspectiveRow(row(t.v), t.v.dx, fx0, w, n, v);
        }
        if (!t.flatColor) {
            perspectiveRow(row(t.r), t.r.dx, fx0, w, n, sc.r.data());
            perspectiveRow(row(t.g), t.g.dx, fx0, w, n, sc.g.data());
            perspectiveRow(row(t.b), t.b.dx, fx0, w, n, sc.b.data());
            if (!t.flatAlpha) perspectiveRow(row(t.a), t.a.dx, fx0, w, n, sc.a.data());
        }
        return;
    }
    if (textured && t.separable) {
        v[0] = row(t.v);
    } else if (textured) {
        planeRow(row(t.u), t.u.dx, fx0, n, u);
        planeRow(row(t.v), t.v.dx, fx0, n, v);
    }
    if (!t.flatColor) {
        planeRow(row(t.r), t.r.dx, fx0, n, sc.r.data());
        planeRow(row(t.g), t.g.dx, fx0, n, sc.g.data());
        planeRow(row(t.b), t.b.dx, fx0, n, sc.b.data());
        if (!t.flatAlpha) planeRow(row(t.a), t.a.dx, fx0, n, sc.a.data());
    }
}

void interpolateNarrow(const Setup& t, Scratch& sc, float fy, float fx0, int n, bool textured) {
    interpolateBody(t, sc, fy, fx0, n, textured);
}

#if D3D8_AVX2
// The same element by element, eight floats at a time where the processor has AVX2.
__attribute__((target("avx2"))) void interpolateWide(const Setup& t, Scratch& sc, float fy, float fx0, int n,
                                                     bool textured) {
    interpolateBody(t, sc, fy, fx0, n, textured);
}
#endif

void shadeSpan(const Setup& t, const PixelPipeline& pipe, Scratch& sc, int py, int x0, int n) {
    const float fy = static_cast<float>(py) - t.oy;
    const float fx0 = static_cast<float>(x0) - t.ox;
    const uint8_t* mask = nullptr;
    if (pipe.depthSetup.test) {
        uint16_t* depthRow = pipe.depth + static_cast<size_t>(py) * pipe.width + x0;
        const float zRow = t.z.a0 + t.z.dy * fy;
        int passed;
        if (t.z.dx == 0.0f) { // the same depth along the row, as for the sky
            passed = depthSpanFlat(pipe.depthSetup, depthRow, depthValue(zRow), n, pipe.width - x0, sc.mask.data());
        } else {
            depthValues(zRow, t.z.dx, fx0, n, sc.z.data(), pipe.wide);
            passed = depthSpan(pipe.depthSetup, depthRow, sc.z.data(), n, pipe.width - x0, sc.mask.data());
        }
        if (passed == 0) return;
        if (passed < n) mask = sc.mask.data();
    }

    const bool textured = pipe.textured;
    float* u = sc.u.data();
    float* v = sc.v.data();
    uint32_t* diffuse = sc.diffuse.data();
#if D3D8_AVX2
    if (pipe.wide)
        interpolateWide(t, sc, fy, fx0, n, textured);
    else
#endif
        interpolateNarrow(t, sc, fy, fx0, n, textured);
    if (t.flatColor)
        diffuse[0] = t.flat;
    else
        colorWords(sc.r.data(), sc.g.data(), sc.b.data(), t.flatAlpha ? nullptr : sc.a.data(), t.alpha, n, diffuse,
                   pipe.wide);

    uint32_t* texel = nullptr;
    if (textured && t.separable) {
        const SamplerSetup& s = t.sampler;
        const int k = x0 - t.xFirst;
        const TexelPositions xs{sc.x0.data() + k, sc.x1.data() + k, sc.xFrac.data() + k};
        texelPositions(v, 1, s.height, s.wrapV, s.bilinear, sc.ys(), s.wide);
        texel = sc.texel.data();
        const ColumnRange range = columnRangeOf(sc.u[k], sc.u[k + n - 1], s.width);
        sampleSpan(s, xs, sc.ys(), true, n, texel, &range);
    } else if (textured) {
        // When v, and q with it, do not change along rows (a level ground seen
        // without roll), every pixel of the span has the same v: one height
        // serves it, and u grows steadily across it.
        const bool oneHeight = t.v.dx == 0.0f && (!t.perspective || t.q.dx == 0.0f);
        auto sample = [&](const SamplerSetup& s, uint32_t* out) {
            texelPositions(u, n, s.width, s.wrapU, s.bilinear, sc.xs(), s.wide);
            texelPositions(v, oneHeight ? 1 : n, s.height, s.wrapV, s.bilinear, sc.ys(), s.wide);
            const ColumnRange range = columnRangeOf(u[0], u[n - 1], s.width);
            sampleSpan(s, sc.xs(), sc.ys(), oneHeight, n, out, oneHeight ? &range : nullptr);
        };
        texel = sc.texel.data();
        sample(t.sampler, texel);
        if (t.weight) {
            sample(t.second, sc.texel2.data());
            mixLevels(texel, sc.texel2.data(), t.weight, n);
        }
    }
    const uint32_t* color = combineSpan(pipe.combine, texel, diffuse, t.flatColor, n, sc.color.data());
    writeSpan(pipe.blend, pipe.color + static_cast<size_t>(py) * pipe.colorPitch + x0, color, mask, n,
              static_cast<int>(pipe.colorPitch) - x0);
}

struct Snapped {
    int64_t x, y;
};

// Rasterizes a triangle of positive area (clockwise on the screen).
void rasterizeOriented(const TriangleDraw& draw, const Snapped s[3], const ProjectedVertex* p[3], int64_t area2) {
    const PixelPipeline& pipe = *draw.pipe;
    Setup t{};
    for (int i = 0; i < 3; ++i) {
        const Snapped& a = s[i];
        const Snapped& b = s[(i + 1) % 3];
        Edge& e = t.edges[i];
        e.dx = b.x - a.x;
        e.dy = b.y - a.y;
        e.xa = a.x;
        e.ya = a.y;
        const bool topLeft = (e.dy == 0 && e.dx > 0) || e.dy < 0;
        e.bias = topLeft ? 0 : -1;
    }

    // Rows whose centres lie within the triangle's height, inside the viewport.
    const int64_t minY = std::min({s[0].y, s[1].y, s[2].y}), maxY = std::max({s[0].y, s[1].y, s[2].y});
    const int64_t rowFirst = std::max<int64_t>(ceilDiv(minY, 256), 0);
    const int64_t rowLast = std::min<int64_t>(floorDiv(maxY, 256), pipe.height - 1);
    if (rowFirst > rowLast) return;

    // Planes, from the snapped positions.
    t.ox = static_cast<float>(s[0].x) / SubpixelScale;
    t.oy = static_cast<float>(s[0].y) / SubpixelScale;
    const float e1x = static_cast<float>(s[1].x - s[0].x) / SubpixelScale;
    const float e1y = static_cast<float>(s[1].y - s[0].y) / SubpixelScale;
    const float e2x = static_cast<float>(s[2].x - s[0].x) / SubpixelScale;
    const float e2y = static_cast<float>(s[2].y - s[0].y) / SubpixelScale;
    const float area = static_cast<float>(area2) / (SubpixelScale * SubpixelScale);
    const float inv = 1.0f / area;
    auto plane = [&](float a0, float a1, float a2) { return planeOf(a0, a1, a2, e1x, e1y, e2x, e2y, inv); };
    const ProjectedVertex &v0 = *p[0], &v1 = *p[1], &v2 = *p[2];
    t.z = plane(v0.z, v1.z, v2.z);
    t.perspective = !(v0.q == v1.q && v1.q == v2.q);
    t.flatColor = v0.r == v1.r && v1.r == v2.r && v0.g == v1.g && v1.g == v2.g && v0.b == v1.b && v1.b == v2.b &&
                  v0.a == v1.a && v1.a == v2.a;
    if (t.flatColor) t.flat = colorWord(v0.r, v0.g, v0.b, v0.a);
    t.flatAlpha = v0.a == v1.a && v1.a == v2.a;
    t.alpha = v0.a;
    if (t.perspective) {
        t.q = plane(v0.q, v1.q, v2.q);
        t.u = plane(v0.u * v0.q, v1.u * v1.q, v2.u * v2.q);
        t.v = plane(v0.v * v0.q, v1.v * v1.q, v2.v * v2.q);
        if (!t.flatColor) {
            t.r = plane(v0.r * v0.q, v1.r * v1.q, v2.r * v2.q);
            t.g = plane(v0.g * v0.q, v1.g * v1.q, v2.g * v2.q);
            t.b = plane(v0.b * v0.q, v1.b * v1.q, v2.b * v2.q);
            if (!t.flatAlpha) t.a = plane(v0.a * v0.q, v1.a * v1.q, v2.a * v2.q);
        }
    } else {
        t.u = plane(v0.u, v1.u, v2.u);
        t.v = plane(v0.v, v1.v, v2.v);
        if (!t.flatColor) {
            t.r = plane(v0.r, v1.r, v2.r);
            t.g = plane(v0.g, v1.g, v2.g);
            t.b = plane(v0.b, v1.b, v2.b);
            if (!t.flatAlpha) t.a = plane(v0.a, v1.a, v2.a);
        }
    }

    // Magnified or minified, and which mip level: texels against pixels over the whole triangle.
    if (pipe.textured) {
        const float texelArea = std::fabs((v1.u - v0.u) * (v2.v - v0.v) - (v2.u - v0.u) * (v1.v - v0.v)) *
                                static_cast<float>(pipe.sampler.width) * static_cast<float>(pipe.sampler.height);
        const LevelPick pick = pickLevels(pipe, texelArea / area);
        t.sampler = pick.first;
        t.second = pick.second;
        t.weight = pick.weight;
    }

    Scratch& sc = *draw.scratch;
    t.separable = pipe.textured && !t.perspective && t.u.dy == 0.0f && t.v.dx == 0.0f && t.weight == 0;
    if (t.separable) {
        // The texel columns of every pixel column the triangle may cover, once.
        const int64_t minX = std::min({s[0].x, s[1].x, s[2].x}), maxX = std::max({s[0].x, s[1].x, s[2].x});
        const int first = static_cast<int>(std::max<int64_t>(ceilDiv(minX, 256), 0));
        const int last = static_cast<int>(std::min<int64_t>(floorDiv(maxX, 256), pipe.width - 1));
        if (first > last) return;
        t.xFirst = first;
        const float fx0 = static_cast<float>(first) - t.ox;
        const int columns = last - first + 1 + 3; // three more, for a span's last group of four
        planeRow(t.u.a0, t.u.dx, fx0, columns, sc.u.data());
        texelPositions(sc.u.data(), columns, t.sampler.width, t.sampler.wrapU, t.sampler.bilinear, sc.xs(),
                       t.sampler.wide);
    }
    for (int64_t py = rowFirst; py <= rowLast; ++py) {
        const int64_t Y = py * 256;
        int64_t lo = 0, hi = pipe.width - 1;
        bool empty = false;
        for (const Edge& e : t.edges) {
            // Inside where dx × (Y − ya) − dy × (X − xa) + bias >= 0, X = 256 × px.
            const int64_t k = e.dx * (Y - e.ya) + e.dy * e.xa + e.bias;
            if (e.dy < 0)
                lo = std::max(lo, ceilDiv(-k, -e.dy * 256));
            else if (e.dy > 0)
                hi = std::min(hi, floorDiv(k, e.dy * 256));
            else if (k < 0)
                empty = true;
        }
        if (empty || lo > hi) continue;
        shadeSpan(t, pipe, sc, static_cast<int>(py), static_cast<int>(lo), static_cast<int>(hi - lo + 1));
    }
}

bool snap(const ProjectedVertex& v, Snapped* out) {
    const float x = v.x * SubpixelScale, y = v.y * SubpixelScale;
    // The guard band keeps positions far below this; anything else is dropped.
    constexpr float limit = 1.0e8f;
    if (!(std::fabs(x) < limit && std::fabs(y) < limit)) return false;
    out->x = std::lrint(x);
    out->y = std::lrint(y);
    return true;
}

int64_t signedArea2(const Snapped& a, const Snapped& b, const Snapped& c) {
    return (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
}

} // namespace

void rasterizePolygon(const TriangleDraw& draw, const ProjectedVertex* v, int count) {
    Snapped s[MaxClipVertices];
    for (int i = 0; i < count; ++i)
        if (!snap(v[i], &s[i])) return;
    // The polygon is culled as a whole by its winding; a fan piece that snapping
    // turned degenerate or backwards is dropped.
    int64_t total = 0;
    for (int i = 1; i + 1 < count; ++i) total += signedArea2(s[0], s[i], s[i + 1]);
    if (total == 0) return;
    if (draw.cullMode == D3DCULL_CCW && total < 0) return;
    if (draw.cullMode == D3DCULL_CW && total > 0) return;
    for (int i = 1; i + 1 < count; ++i) {
        const int64_t a = signedArea2(s[0], s[i], s[i + 1]);
        if (a == 0 || (a > 0) != (total > 0)) continue;
        if (a > 0) {
            const Snapped ss[3] = {s[0], s[i], s[i + 1]};
            const ProjectedVertex* pp[3] = {&v[0], &v[i], &v[i + 1]};
            rasterizeOriented(draw, ss, pp, a);
        } else {
            const Snapped ss[3] = {s[0], s[i + 1], s[i]};
            const ProjectedVertex* pp[3] = {&v[0], &v[i + 1], &v[i]};
            rasterizeOriented(draw, ss, pp, -a);
        }
    }
}

} // namespace d3d8
