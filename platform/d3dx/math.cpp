// Matrix and colour math of the helper library. Everything is single
// precision with one rounding per operation, in the order written here.
#include <algorithm>
#include <cmath>

#include "platform/d3dx/d3dx8.h"

namespace {

D3DVECTOR subtract(const D3DVECTOR& a, const D3DVECTOR& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

D3DVECTOR cross(const D3DVECTOR& a, const D3DVECTOR& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float dot(const D3DVECTOR& a, const D3DVECTOR& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// A zero vector stays zero rather than turning into NaNs.
D3DVECTOR normalize(const D3DVECTOR& v) {
    const float length = std::sqrt(dot(v, v));
    if (length == 0.0f) return v;
    return {v.x / length, v.y / length, v.z / length};
}

} // namespace

D3DMATRIX* D3DXMatrixIdentity(D3DMATRIX* out) {
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column) out->m[row][column] = row == column ? 1.0f : 0.0f;
    return out;
}

D3DMATRIX* D3DXMatrixMultiply(D3DMATRIX* out, const D3DMATRIX* a, const D3DMATRIX* b) {
    D3DMATRIX product;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            product.m[row][column] = a->m[row][0] * b->m[0][column] + a->m[row][1] * b->m[1][column] +
                                     a->m[row][2] * b->m[2][column] + a->m[row][3] * b->m[3][column];
    *out = product;
    return out;
}

// Left-handed: the eye looks down +z of its own space, x to the right, y up.
D3DMATRIX* D3DXMatrixLookAtLH(D3DMATRIX* out, const D3DVECTOR* eye, const D3DVECTOR* at, const D3DVECTOR* up) {
    const D3DVECTOR zAxis = normalize(subtract(*at, *eye));
    const D3DVECTOR xAxis = normalize(cross(*up, zAxis));
    const D3DVECTOR yAxis = cross(zAxis, xAxis);
    *out = D3DMATRIX{{{xAxis.x, yAxis.x, zAxis.x, 0.0f},
                      {xAxis.y, yAxis.y, zAxis.y, 0.0f},
                      {xAxis.z, yAxis.z, zAxis.z, 0.0f},
                      {-dot(xAxis, *eye), -dot(yAxis, *eye), -dot(zAxis, *eye), 1.0f}}};
    return out;
}

// Left-handed perspective: depth 0 at the near plane, 1 at the far plane.
D3DMATRIX* D3DXMatrixPerspectiveFovLH(D3DMATRIX* out, float fovY, float aspect, float zNear, float zFar) {
    const float yScale = 1.0f / std::tan(fovY / 2.0f);
    const float xScale = yScale / aspect;
    const float depthScale = zFar / (zFar - zNear);
    *out = D3DMATRIX{{{xScale, 0.0f, 0.0f, 0.0f},
                      {0.0f, yScale, 0.0f, 0.0f},
                      {0.0f, 0.0f, depthScale, 1.0f},
                      {0.0f, 0.0f, -zNear * zFar / (zFar - zNear), 0.0f}}};
    return out;
}

D3DCOLORVALUE* D3DXColorLerp(D3DCOLORVALUE* out, const D3DCOLORVALUE* c1, const D3DCOLORVALUE* c2, float s) {
    const D3DCOLORVALUE a = *c1, b = *c2;
    out->r = a.r + s * (b.r - a.r);
    out->g = a.g + s * (b.g - a.g);
    out->b = a.b + s * (b.b - a.b);
    out->a = a.a + s * (b.a - a.a);
    return out;
}

D3DCOLOR D3DColorARGB(int32_t a, int32_t r, int32_t g, int32_t b) {
    const auto byte = [](int32_t v) { return static_cast<D3DCOLOR>(std::clamp(v, 0, 255)); };
    return byte(a) << 24 | byte(r) << 16 | byte(g) << 8 | byte(b);
}
