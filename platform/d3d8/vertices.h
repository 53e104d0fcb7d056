// Vertices on their way to the rasterizers: fetched by the vertex format,
// transformed to clip space, clipped, and mapped to the screen.
#pragma once

#include <cstdint>

#include "platform/d3d8/d3d8types.h"

namespace d3d8 {

// Triangles are clipped to a band of this many viewport widths (heights) around
// the viewport, so screen positions stay small enough for exact integer set-up.
constexpr float GuardBand = 4.0f;

// A vertex as the caller gave it, read by the FVF layout.
struct InputVertex {
    float x, y, z, rhw; // rhw only for pre-transformed vertices
    D3DCOLOR diffuse;
    float u, v;
};

// A vertex in clip space (x, y, z, w) with its attributes.
struct ClipVertex {
    float x, y, z, w;
    float r, g, b, a; // diffuse, 0..255
    float u, v;
};

// A vertex on the screen: position in pixels, depth 0..1 and q = 1/w are affine
// across the screen; the attributes are not (a × q is).
struct ProjectedVertex {
    float x, y, z, q;
    float r, g, b, a; // diffuse, 0..255
    float u, v;
};

struct VertexLayout {
    DWORD fvf;
    UINT size;
    bool pretransformed;
    UINT diffuseOffset;
    UINT texOffset;
};

// The layout of the vertex formats we read, or false for another format.
bool vertexLayoutOf(DWORD fvf, VertexLayout* layout);
InputVertex fetchVertex(const VertexLayout& layout, const uint8_t* bytes);
D3DMATRIX multiply(const D3DMATRIX& a, const D3DMATRIX& b);
ClipVertex toClipSpace(const InputVertex& in, const D3DMATRIX& worldViewProjection);
// Projection and viewport mapping of a clip-space vertex with w > 0.
ProjectedVertex toScreen(const ClipVertex& c, float width, float height);
// A pre-transformed vertex: already in pixels.
ProjectedVertex pretransformedToScreen(const InputVertex& in);

constexpr int MaxClipVertices = 16;
// Clips a triangle in clip space against near (z = 0), far (z = w) and the
// guard band; returns the vertex count of the convex result (0 when gone).
int clipTriangle(const ClipVertex in[3], ClipVertex out[MaxClipVertices], float guardX, float guardY);
// Clips a screen-space polygon to the guard-band rectangle (pre-transformed vertices).
int clipScreenPolygon(const ProjectedVertex* in, int count, ProjectedVertex* out, float minX, float minY, float maxX,
                      float maxY);

} // namespace d3d8
