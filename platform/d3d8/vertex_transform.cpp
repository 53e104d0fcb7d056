// Vertex fetch by the flexible vertex format, world × view × projection, and
// the mapping from clip space to the viewport (the whole back buffer, depth 0..1).
#include <cstring>

#include "platform/d3d8/vertices.h"

namespace d3d8 {

namespace {

float readFloat(const uint8_t* p) {
    float f;
    std::memcpy(&f, p, sizeof f);
    return f;
}

DWORD readWord(const uint8_t* p) {
    DWORD w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

} // namespace

bool vertexLayoutOf(DWORD fvf, VertexLayout* layout) {
    // Position, diffuse, one pair of texture coordinates.
    if (fvf == (D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1)) {
        *layout = VertexLayout{fvf, 24, false, 12, 16};
        return true;
    }
    // Screen position with rhw, diffuse, specular (not used), texture coordinates.
    if (fvf == (D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1)) {
        *layout = VertexLayout{fvf, 32, true, 16, 24};
        return true;
    }
    return false;
}

InputVertex fetchVertex(const VertexLayout& layout, const uint8_t* bytes) {
    InputVertex v{};
    v.x = readFloat(bytes);
    v.y = readFloat(bytes + 4);
    v.z = readFloat(bytes + 8);
    v.rhw = layout.pretransformed ? readFloat(bytes + 12) : 1.0f;
    v.diffuse = readWord(bytes + layout.diffuseOffset);
    v.u = readFloat(bytes + layout.texOffset);
    v.v = readFloat(bytes + layout.texOffset + 4);
    return v;
}

// Row vectors: (a × b)[i][j] = sum over k of a[i][k] × b[k][j], summed in order of k.
D3DMATRIX multiply(const D3DMATRIX& a, const D3DMATRIX& b) {
    D3DMATRIX r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
    return r;
}

ClipVertex toClipSpace(const InputVertex& in, const D3DMATRIX& m) {
    ClipVertex c{};
    c.x = in.x * m.m[0][0] + in.y * m.m[1][0] + in.z * m.m[2][0] + m.m[3][0];
    c.y = in.x * m.m[0][1] + in.y * m.m[1][1] + in.z * m.m[2][1] + m.m[3][1];
    c.z = in.x * m.m[0][2] + in.y * m.m[1][2] + in.z * m.m[2][2] + m.m[3][2];
    c.w = in.x * m.m[0][3] + in.y * m.m[1][3] + in.z * m.m[2][3] + m.m[3][3];
    c.r = static_cast<float>((in.diffuse >> 16) & 0xFF);
    c.g = static_cast<float>((in.diffuse >> 8) & 0xFF);
    c.b = static_cast<float>(in.diffuse & 0xFF);
    c.a = static_cast<float>(in.diffuse >> 24);
    c.u = in.u;
    c.v = in.v;
    return c;
}

// x right and y down across the viewport: X = (1 + x/w) × width/2, Y = (1 − y/w) × height/2.
ProjectedVertex toScreen(const ClipVertex& c, float width, float height) {
    const float q = 1.0f / c.w;
    ProjectedVertex p{};
    p.x = (1.0f + c.x * q) * (width * 0.5f);
    p.y = (1.0f - c.y * q) * (height * 0.5f);
    p.z = c.z * q;
    p.q = q;
    p.r = c.r;
    p.g = c.g;
    p.b = c.b;
    p.a = c.a;
    p.u = c.u;
    p.v = c.v;
    return p;
}

ProjectedVertex pretransformedToScreen(const InputVertex& in) {
    ProjectedVertex p{};
    p.x = in.x;
    p.y = in.y;
    p.z = in.z;
    p.q = in.rhw;
    p.r = static_cast<float>((in.diffuse >> 16) & 0xFF);
    p.g = static_cast<float>((in.diffuse >> 8) & 0xFF);
    p.b = static_cast<float>(in.diffuse & 0xFF);
    p.a = static_cast<float>(in.diffuse >> 24);
    p.u = in.u;
    p.v = in.v;
    return p;
}

} // namespace d3d8
