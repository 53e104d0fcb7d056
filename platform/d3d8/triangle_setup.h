// The set-up of one triangle, shared by the rasterizer and its interpolation
// paths: the attribute planes, the edges, and the levels it samples.
#pragma once

#include <cstdint>

#include "platform/d3d8/pipeline.h"

namespace d3d8 {

// a = a0 + dy × (y − oy) + dx × (x − ox).
struct Plane {
    float a0 = 0.0f, dx = 0.0f, dy = 0.0f;
};

// An edge from (xa, ya) by (dx, dy), in 1/256 pixel; bias −1 leaves points on
// it outside (not a top or left edge).
struct Edge {
    int64_t dx, dy, xa, ya, bias;
};

struct TriangleSetup {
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
    bool fusedSpans; // its spans go through the fused triangle span (spansFuse)
    Edge edges[3];
};

// When v, and q with it, do not change along rows (a level ground seen
// without roll), every pixel of a span has the same v: one height serves
// it, and only v at the span's first pixel is read.
inline bool atOneHeight(const TriangleSetup& t) { return t.v.dx == 0.0f && (!t.perspective || t.q.dx == 0.0f); }

// A plane at the start of row fy: a0 + dy × fy; and along the row, at pixel i
// of a span from fx0: row + d × (fx0 + i). One rounding an operation: every
// path that takes an attribute takes it through these.
[[gnu::always_inline]] inline float planeRowStart(const Plane& p, float fy) { return p.a0 + p.dy * fy; }
[[gnu::always_inline]] inline float planeAt(float row, float d, float fx0, int i) {
    return row + d * (fx0 + static_cast<float>(i));
}

// out[i] = planeAt(row, d, fx0, i), for one plane along a span; times w[i] when perspective-correct.
[[gnu::always_inline]] inline void planeRow(float row, float d, float fx0, int n, float* out) {
    for (int i = 0; i < n; ++i) out[i] = planeAt(row, d, fx0, i);
}

[[gnu::always_inline]] inline void perspectiveRow(float row, float d, float fx0, const float* w, int n, float* out) {
    for (int i = 0; i < n; ++i) out[i] = planeAt(row, d, fx0, i) * w[i];
}

// The attributes along a span: u and v when textured (not for separable spans,
// which find their texel columns once; v is taken at the row), the colour
// channels unless flat. Element by element, so that any compiler's vectors of
// it give the same floats.
[[gnu::always_inline]] inline void interpolateSpanBody(const TriangleSetup& t, Scratch& sc, float fy, float fx0, int n,
                                                       bool textured) {
    auto row = [fy](const Plane& p) { return planeRowStart(p, fy); };
    float* u = sc.u.data();
    float* v = sc.v.data();
    if (t.perspective) {
        float* w = sc.q.data();
        const float qRow = row(t.q);
        if (t.q.dx == 0.0f && qRow != 0.0f) {
            // q is the same along the row: q.dx × (fx0 + i) is a zero (fx0 + i
            // is finite), and a nonzero qRow plus a zero is qRow, so every 1 / q
            // of the row is 1 / qRow, found once.
            const float once = 1.0f / qRow;
            for (int i = 0; i < n; ++i) w[i] = once;
        } else {
            for (int i = 0; i < n; ++i) w[i] = 1.0f / (qRow + t.q.dx * (fx0 + static_cast<float>(i)));
        }
        if (textured) {
            perspectiveRow(row(t.u), t.u.dx, fx0, w, n, u);
            perspectiveRow(row(t.v), t.v.dx, fx0, w, atOneHeight(t) ? 1 : n, v);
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
        planeRow(row(t.v), t.v.dx, fx0, atOneHeight(t) ? 1 : n, v);
    }
    if (!t.flatColor) {
        planeRow(row(t.r), t.r.dx, fx0, n, sc.r.data());
        planeRow(row(t.g), t.g.dx, fx0, n, sc.g.data());
        planeRow(row(t.b), t.b.dx, fx0, n, sc.b.data());
        if (!t.flatAlpha) planeRow(row(t.a), t.a.dx, fx0, n, sc.a.data());
    }
}

void interpolateSpanPlain(const TriangleSetup& t, Scratch& sc, float fy, float fx0, int n, bool textured);

} // namespace d3d8
