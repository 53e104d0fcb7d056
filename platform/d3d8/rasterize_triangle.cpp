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
//
// A triangle is rasterized in named steps: its edges, the rows it covers, its
// attribute planes, the level it samples, the texel columns of a separable
// one, and the walk over its rows, each row a span through the pixel stages.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/d3d8/pipeline.h"
#include "platform/d3d8/triangle_setup.h"

namespace d3d8 {

void interpolateSpanPlain(const TriangleSetup& t, Scratch& sc, float fy, float fx0, int n, bool textured) {
    interpolateSpanBody(t, sc, fy, fx0, n, textured);
}

namespace {

int64_t floorDiv(int64_t a, int64_t b) { // b > 0
    const int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}
int64_t ceilDiv(int64_t a, int64_t b) { return -floorDiv(-a, b); } // b > 0

uint32_t colorWord(float r, float g, float b, float a) {
    return (colorByte(a) << 24) | (colorByte(r) << 16) | (colorByte(g) << 8) | colorByte(b);
}

Plane planeOf(float a0, float a1, float a2, float e1x, float e1y, float e2x, float e2y, float inverseArea) {
    const float d1 = a1 - a0, d2 = a2 - a0;
    Plane p;
    p.a0 = a0;
    p.dx = (d1 * e2y - d2 * e1y) * inverseArea;
    p.dy = (d2 * e1x - d1 * e2x) * inverseArea;
    return p;
}

struct Snapped {
    int64_t x, y;
};

// ---- one span through the stages ---------------------------------------------------

// Tests the span's depth: false when no pixel passes; *mask is set when some fail.
bool testSpanDepth(const TriangleSetup& t, const PixelPipeline& pipe, Scratch& sc, int py, int x0, int n, float fy,
                   float fx0, const uint8_t** mask) {
    if (!pipe.depthSetup.test) return true;
    uint16_t* depthRow = pipe.depth + static_cast<size_t>(py) * pipe.width + x0;
    const float zRow = planeRowStart(t.z, fy);
    const int room = pipe.width - x0;
    DepthBuffer& rows = *pipe.depthBuffer;
    int passed;
    if (t.z.dx == 0.0f) { // the same depth along the row, as for the sky
        const uint16_t z = depthValue(zRow);
        switch (rows.MeetFlat(pipe.depthSetup, static_cast<UINT>(py), x0, n, z)) {
        case DepthBuffer::Meeting::None: return false;
        case DepthBuffer::Meeting::All: return true;
        case DepthBuffer::Meeting::Tested: break;
        }
        passed = pipe.depthStage.testFlat(pipe.depthSetup, depthRow, z, n, room, sc.mask.data());
    } else {
        rows.SettleRow(static_cast<UINT>(py));
        pipe.depthStage.values(zRow, t.z.dx, fx0, n, sc.z.data());
        passed = pipe.depthStage.test(pipe.depthSetup, depthRow, sc.z.data(), n, room, sc.mask.data());
    }
    if (passed < n) *mask = sc.mask.data();
    return passed > 0;
}

// The texels of the span into sc.texel.
void sampleSpanTexels(const TriangleSetup& t, const PixelPipeline& pipe, Scratch& sc, int x0, int n) {
    const SampleStage& stage = pipe.sampleStage;
    uint32_t* texel = sc.texel.data();
    if (t.separable) {
        // The columns were found once for the triangle; only the row's height is new.
        const SamplerSetup& s = t.sampler;
        const int k = x0 - t.xFirst;
        const TexelPositions xs{sc.x0.data() + k, sc.x1.data() + k, sc.xFrac.data() + k};
        stage.positions(sc.v.data(), 1, s.height, s.wrapV, s.bilinear, sc.ys());
        const ColumnRange range = columnRangeOf(sc.u[k], sc.u[k + n - 1], s.width);
        stage.sample(s, xs, sc.ys(), true, n, texel, &range);
        return;
    }
    // At one height (atOneHeight), u grows steadily across the span.
    const bool oneHeight = atOneHeight(t);
    const float* u = sc.u.data();
    const float* v = sc.v.data();
    auto sample = [&](const SamplerSetup& s, uint32_t* out) {
        stage.positions(u, n, s.width, s.wrapU, s.bilinear, sc.xs());
        stage.positions(v, oneHeight ? 1 : n, s.height, s.wrapV, s.bilinear, sc.ys());
        const ColumnRange range = columnRangeOf(u[0], u[n - 1], s.width);
        stage.sample(s, sc.xs(), sc.ys(), oneHeight, n, out, oneHeight ? &range : nullptr);
    };
    sample(t.sampler, texel);
    if (t.weight) {
        sample(t.second, sc.texel2.data());
        mixLevels(texel, sc.texel2.data(), t.weight, n);
    }
}

// Tells the back buffer that row py is about to be written from x0, n pixels:
// where every pixel of the span passed and none is read, a fill still owed
// there is overwritten unseen.
void settleBeforeWrite(const PixelPipeline& pipe, int py, int x0, int n, const uint8_t* mask) {
    pipe.target->BeforeWrite(static_cast<UINT>(py), x0, x0 + n, pipe.writesPacked && !mask);
}

// Whether the triangle's spans go through the fused triangle span, decided
// once for it: the draw has one, and the triangle samples one texel row pair
// at each height with a colour that varies (a flat colour leaves nothing to
// fuse: the stages take it as one word), its columns found once or along a
// wrapping level a power of two wide. A span of it may still leave itself to
// the stages (shadeSpanFused), where its own columns lie too far apart.
bool spansFuse(const TriangleSetup& t, const PixelPipeline& pipe) {
    const SamplerSetup& s = t.sampler;
    if (!pipe.triangleSpan || !pipe.textured || t.flatColor || !s.bilinear || t.weight != 0 || !atOneHeight(t) ||
        !s.columns16)
        return false;
    return t.separable || (s.wrapU && (s.width & (s.width - 1)) == 0);
}

// The span through the fused triangle span, where the triangle samples one
// texel row pair at a height and its columns can be blended once for the
// span. False, with nothing written, when it leaves the span to the stages.
// The attributes are the interpolation's own expressions, so the same floats.
bool shadeSpanFused(const TriangleSetup& t, const PixelPipeline& pipe, Scratch& sc, int py, int x0, int n, float fy,
                    float fx0, const uint8_t* mask) {
    const SamplerSetup& s = t.sampler;
    const bool fromU = !t.separable;
    auto row = [fy](const Plane& p) { return planeRowStart(p, fy); };
    float w = 1.0f;
    if (t.perspective) {
        const float qRow = row(t.q);
        if (qRow == 0.0f) return false;
        w = 1.0f / qRow;
    }
    auto at = [&](const Plane& p, float rowValue, int i) {
        const float v = planeAt(rowValue, p.dx, fx0, i);
        return t.perspective ? v * w : v;
    };
    // The columns the span reads.
    const int k = x0 - t.xFirst;
    const float uRow = row(t.u);
    const ColumnRange range = fromU ? columnRangeOf(at(t.u, uRow, 0), at(t.u, uRow, n - 1), s.width)
                                    : columnRangeOf(sc.u[k], sc.u[k + n - 1], s.width);
    if (!columnsWorthBlending(n, range.lo, range.hi)) return false;
    // The row's height, as the interpolation takes it.
    sc.v[0] = t.separable && !t.perspective ? row(t.v) : at(t.v, row(t.v), 0);
    pipe.sampleStage.positions(sc.v.data(), 1, s.height, s.wrapV, true, sc.ys());

    settleBeforeWrite(pipe, py, x0, n, mask);
    const size_t texelRow = static_cast<size_t>(s.width);
    const int columnsFrom = fromU ? 0 : k;
    const TriangleSpan span{
        .color = pipe.color + static_cast<size_t>(py) * pipe.colorPitch + x0,
        .mask = mask,
        .count = n,
        .room = static_cast<int>(pipe.colorPitch) - x0,
        .row0 = s.texels + static_cast<size_t>(sc.y0[0]) * texelRow,
        .row1 = s.texels + static_cast<size_t>(sc.y1[0]) * texelRow,
        .fy = sc.yFrac[0],
        .range = range,
        .columns = s.columns16,
        .fromU = fromU,
        .x0 = sc.x0.data() + columnsFrom,
        .x1 = sc.x1.data() + columnsFrom,
        .fx = sc.xFrac.data() + columnsFrom,
        .texels = sc.texel.data(),
        .u = {uRow, t.u.dx},
        .width = s.width,
        .fx0 = fx0,
        .perspective = t.perspective,
        .w = w,
        .r = {row(t.r), t.r.dx},
        .g = {row(t.g), t.g.dx},
        .b = {row(t.b), t.b.dx},
    };
    pipe.triangleSpan(pipe.triangleSetup, span);
    return true;
}

// One span of row py from column x0, n pixels: depth, attributes, texels,
// combine, write.
void shadeSpan(const TriangleSetup& t, const PixelPipeline& pipe, Scratch& sc, int py, int x0, int n) {
    const float fy = static_cast<float>(py) - t.oy;
    const float fx0 = static_cast<float>(x0) - t.ox;
    const uint8_t* mask = nullptr;
    if (!testSpanDepth(t, pipe, sc, py, x0, n, fy, fx0, &mask)) return;
    if (t.fusedSpans && shadeSpanFused(t, pipe, sc, py, x0, n, fy, fx0, mask)) return;

    pipe.interpolate(t, sc, fy, fx0, n, pipe.textured);
    uint32_t* diffuse = sc.diffuse.data();
    if (t.flatColor)
        diffuse[0] = t.flat;
    else
        pipe.combineStage.diffuseWords(sc.r.data(), sc.g.data(), sc.b.data(), t.flatAlpha ? nullptr : sc.a.data(),
                                       t.alpha, n, diffuse);
    const uint32_t* texel = nullptr;
    if (pipe.textured) {
        sampleSpanTexels(t, pipe, sc, x0, n);
        texel = sc.texel.data();
    }
    const uint32_t* color = pipe.combineStage.combine(pipe.combine, texel, diffuse, t.flatColor, n, sc.color.data());
    settleBeforeWrite(pipe, py, x0, n, mask);
    pipe.write(pipe.blend, pipe.color + static_cast<size_t>(py) * pipe.colorPitch + x0, color, mask, n,
               static_cast<int>(pipe.colorPitch) - x0);
}

// ---- the steps of one triangle ---------------------------------------------------------

// Edges: each with the fill rule's bias.
void setUpEdges(TriangleSetup& t, const Snapped s[3]) {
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
}

struct RowRange {
    int64_t first, last;
};

// Rows whose centres lie within the triangle's height, inside the viewport.
RowRange rowRangeOf(const Snapped s[3], int height) {
    const int64_t minY = std::min({s[0].y, s[1].y, s[2].y}), maxY = std::max({s[0].y, s[1].y, s[2].y});
    return {std::max<int64_t>(ceilDiv(minY, 256), 0), std::min<int64_t>(floorDiv(maxY, 256), height - 1)};
}

// Planes, from the snapped positions: depth, and the attributes (times q when
// perspective-correct) unless flat. Returns the triangle's area in pixels.
float setUpPlanes(TriangleSetup& t, const Snapped s[3], const ProjectedVertex* p[3], int64_t area2) {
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
    // Perspective-correct: a × q is affine across the screen; else a itself.
    const float q0 = t.perspective ? v0.q : 1.0f, q1 = t.perspective ? v1.q : 1.0f, q2 = t.perspective ? v2.q : 1.0f;
    auto attribute = [&](float a0, float a1, float a2) {
        return t.perspective ? plane(a0 * q0, a1 * q1, a2 * q2) : plane(a0, a1, a2);
    };
    if (t.perspective) t.q = plane(v0.q, v1.q, v2.q);
    t.u = attribute(v0.u, v1.u, v2.u);
    t.v = attribute(v0.v, v1.v, v2.v);
    if (!t.flatColor) {
        t.r = attribute(v0.r, v1.r, v2.r);
        t.g = attribute(v0.g, v1.g, v2.g);
        t.b = attribute(v0.b, v1.b, v2.b);
        if (!t.flatAlpha) t.a = attribute(v0.a, v1.a, v2.a);
    }
    return area;
}

// Magnified or minified, and which mip level: texels against pixels over the whole triangle.
void pickTriangleLevels(TriangleSetup& t, const PixelPipeline& pipe, const ProjectedVertex* p[3], float area) {
    const ProjectedVertex &v0 = *p[0], &v1 = *p[1], &v2 = *p[2];
    const float texelArea = std::fabs((v1.u - v0.u) * (v2.v - v0.v) - (v2.u - v0.u) * (v1.v - v0.v)) *
                            static_cast<float>(pipe.sampler.width) * static_cast<float>(pipe.sampler.height);
    const LevelPick pick = pickLevels(pipe, texelArea / area);
    t.sampler = pick.first;
    t.second = pick.second;
    t.weight = pick.weight;
}

// A separable triangle's texel columns, for every pixel column it may cover,
// once. False when it covers no column of the viewport.
bool findSeparableColumns(TriangleSetup& t, const PixelPipeline& pipe, Scratch& sc, const Snapped s[3]) {
    const int64_t minX = std::min({s[0].x, s[1].x, s[2].x}), maxX = std::max({s[0].x, s[1].x, s[2].x});
    const int first = static_cast<int>(std::max<int64_t>(ceilDiv(minX, 256), 0));
    const int last = static_cast<int>(std::min<int64_t>(floorDiv(maxX, 256), pipe.width - 1));
    if (first > last) return false;
    t.xFirst = first;
    const float fx0 = static_cast<float>(first) - t.ox;
    const int columns = last - first + 1 + 3; // three more, for a span's last group of four
    planeRow(t.u.a0, t.u.dx, fx0, columns, sc.u.data());
    pipe.sampleStage.positions(sc.u.data(), columns, t.sampler.width, t.sampler.wrapU, t.sampler.bilinear, sc.xs());
    return true;
}

// The row walk: on each row, the columns whose centres are inside all three
// edges, as one span.
void walkRows(const TriangleSetup& t, const PixelPipeline& pipe, Scratch& sc, RowRange rows) {
    for (int64_t py = rows.first; py <= rows.last; ++py) {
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

// Rasterizes a triangle of positive area (clockwise on the screen).
void rasterizeOriented(const TriangleDraw& draw, const Snapped s[3], const ProjectedVertex* p[3], int64_t area2) {
    const PixelPipeline& pipe = *draw.pipe;
    TriangleSetup t{};
    setUpEdges(t, s);
    const RowRange rows = rowRangeOf(s, pipe.height);
    if (rows.first > rows.last) return;
    const float area = setUpPlanes(t, s, p, area2);
    if (pipe.textured) pickTriangleLevels(t, pipe, p, area);
    Scratch& sc = *draw.scratch;
    t.separable = pipe.textured && !t.perspective && t.u.dy == 0.0f && t.v.dx == 0.0f && t.weight == 0;
    if (t.separable && !findSeparableColumns(t, pipe, sc, s)) return;
    t.fusedSpans = spansFuse(t, pipe);
    walkRows(t, pipe, sc, rows);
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
