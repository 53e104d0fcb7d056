// Clipping. Triangles in clip space are cut by the near plane (z = 0), the far
// plane (z = w) and a guard band far outside the viewport, so that what remains
// projects to small, finite screen positions; the viewport itself is honoured
// exactly by the rasterizer. Pre-transformed polygons are cut by the guard band
// on the screen.
//
// A new vertex is always computed from the inside end of the edge towards the
// outside end, so an edge shared by two triangles is cut at the same point in both.
#include <algorithm>

#include "platform/d3d8/vertices.h"

namespace d3d8 {

namespace {

ClipVertex lerp(const ClipVertex& a, const ClipVertex& b, float t) {
    ClipVertex r;
    r.x = a.x + t * (b.x - a.x);
    r.y = a.y + t * (b.y - a.y);
    r.z = a.z + t * (b.z - a.z);
    r.w = a.w + t * (b.w - a.w);
    r.r = a.r + t * (b.r - a.r);
    r.g = a.g + t * (b.g - a.g);
    r.b = a.b + t * (b.b - a.b);
    r.a = a.a + t * (b.a - a.a);
    r.u = a.u + t * (b.u - a.u);
    r.v = a.v + t * (b.v - a.v);
    return r;
}

// On the screen the attributes are perspective-correct: a × q is what is affine.
ProjectedVertex lerp(const ProjectedVertex& a, const ProjectedVertex& b, float t) {
    ProjectedVertex r;
    r.x = a.x + t * (b.x - a.x);
    r.y = a.y + t * (b.y - a.y);
    r.z = a.z + t * (b.z - a.z);
    r.q = a.q + t * (b.q - a.q);
    const float w = 1.0f / r.q;
    auto attribute = [&](float av, float bv) { return (av * a.q + t * (bv * b.q - av * a.q)) * w; };
    r.r = attribute(a.r, b.r);
    r.g = attribute(a.g, b.g);
    r.b = attribute(a.b, b.b);
    r.a = attribute(a.a, b.a);
    r.u = attribute(a.u, b.u);
    r.v = attribute(a.v, b.v);
    return r;
}

// One Sutherland–Hodgman pass: keeps the part where distance(v) >= 0.
template <typename Vertex, typename Distance>
int clipAgainst(const Vertex* in, int count, Vertex* out, Distance distance) {
    int n = 0;
    for (int i = 0; i < count; ++i) {
        // A convex polygon gains at most one vertex a pass; only a degenerate one
        // can zigzag across the plane, and it is dropped rather than overrun.
        if (n > MaxClipVertices - 2) return 0;
        const Vertex& a = in[i];
        const Vertex& b = in[(i + 1) % count];
        const float da = distance(a), db = distance(b);
        const bool aIn = da >= 0.0f, bIn = db >= 0.0f;
        if (aIn) out[n++] = a;
        if (aIn != bIn) {
            // From the inside end: t along inside → outside.
            if (aIn)
                out[n++] = lerp(a, b, da / (da - db));
            else
                out[n++] = lerp(b, a, db / (db - da));
        }
    }
    return n;
}

} // namespace

int clipTriangle(const ClipVertex in[3], ClipVertex out[MaxClipVertices], float guardX, float guardY) {
    auto near = [](const ClipVertex& v) { return v.z; };
    auto far = [](const ClipVertex& v) { return v.w - v.z; };
    auto left = [guardX](const ClipVertex& v) { return v.x + guardX * v.w; };
    auto right = [guardX](const ClipVertex& v) { return guardX * v.w - v.x; };
    auto bottom = [guardY](const ClipVertex& v) { return v.y + guardY * v.w; };
    auto top = [guardY](const ClipVertex& v) { return guardY * v.w - v.y; };

    // Most triangles lie wholly inside: no cut, no copy through the passes.
    bool allInside = true;
    for (int i = 0; i < 3 && allInside; ++i) {
        const ClipVertex& v = in[i];
        allInside = near(v) >= 0.0f && far(v) >= 0.0f && left(v) >= 0.0f && right(v) >= 0.0f && bottom(v) >= 0.0f &&
                    top(v) >= 0.0f;
    }
    if (allInside) {
        std::copy(in, in + 3, out);
        return 3;
    }
    ClipVertex a[MaxClipVertices], b[MaxClipVertices];
    std::copy(in, in + 3, a);
    int n = 3;
    n = clipAgainst(a, n, b, near);
    n = clipAgainst(b, n, a, far);
    n = clipAgainst(a, n, b, left);
    n = clipAgainst(b, n, a, right);
    n = clipAgainst(a, n, b, bottom);
    n = clipAgainst(b, n, out, top);
    return n < 3 ? 0 : n;
}

int clipScreenPolygon(const ProjectedVertex* in, int count, ProjectedVertex* out, float minX, float minY, float maxX,
                      float maxY) {
    bool allInside = true;
    for (int i = 0; i < count && allInside; ++i)
        allInside = in[i].x >= minX && in[i].x <= maxX && in[i].y >= minY && in[i].y <= maxY;
    if (allInside) {
        std::copy(in, in + count, out);
        return count;
    }
    ProjectedVertex a[MaxClipVertices], b[MaxClipVertices];
    std::copy(in, in + count, a);
    int n = count;
    n = clipAgainst(a, n, b, [minX](const ProjectedVertex& v) { return v.x - minX; });
    n = clipAgainst(b, n, a, [maxX](const ProjectedVertex& v) { return maxX - v.x; });
    n = clipAgainst(a, n, b, [minY](const ProjectedVertex& v) { return v.y - minY; });
    n = clipAgainst(b, n, out, [maxY](const ProjectedVertex& v) { return maxY - v.y; });
    return n < 3 ? 0 : n;
}

} // namespace d3d8
