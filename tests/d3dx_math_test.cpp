// The camera's matrices against values worked out by hand, and the ground
// square's corners as that camera shows them.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "platform/d3dx/d3dx8.h"

namespace {

// Distance in units in the last place between two floats of the same sign.
int64_t UlpsApart(float a, float b) {
    int32_t ia = 0, ib = 0;
    std::memcpy(&ia, &a, 4);
    std::memcpy(&ib, &b, 4);
    return std::llabs(int64_t{ia} - int64_t{ib});
}

// Within a few ulps of the expected value; a value that is 0 in exact
// arithmetic may come out as a rounding residue, so it gets an absolute bound.
void ExpectMatrix(const D3DMATRIX& actual, const double (&expected)[4][4]) {
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column) {
            const float want = static_cast<float>(expected[row][column]);
            const float got = actual.m[row][column];
            if (want == 0.0f)
                EXPECT_NEAR(got, 0.0f, 1e-6f) << "m[" << row << "][" << column << "]";
            else
                EXPECT_LE(UlpsApart(got, want), 4) << "m[" << row << "][" << column << "] is " << got << ", not "
                                                   << want;
        }
}

const D3DVECTOR Eye{0.0f, 2.0f, 15.0f}, At{0.0f, 0.0f, 0.0f}, Up{0.0f, 1.0f, 0.0f};

D3DMATRIX View() {
    D3DMATRIX view;
    D3DXMatrixLookAtLH(&view, &Eye, &At, &Up);
    return view;
}

D3DMATRIX Projection() {
    D3DMATRIX projection;
    const float fov = 3.1415927f / 4.0f;
    D3DXMatrixPerspectiveFovLH(&projection, fov, 1.0f, 0.1f, 500.0f);
    return projection;
}

TEST(Matrices, IdentityAndMultiply) {
    D3DMATRIX identity;
    D3DXMatrixIdentity(&identity);
    ExpectMatrix(identity, {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}});
    const D3DMATRIX view = View();
    D3DMATRIX product;
    D3DXMatrixMultiply(&product, &view, &identity);
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column) EXPECT_EQ(product.m[row][column], view.m[row][column]);
    // Row vectors: translating by (1, 2, 3) then scaling by 2 moves the origin to (2, 4, 6).
    D3DMATRIX translate = identity, scale = identity;
    translate.m[3][0] = 1.0f;
    translate.m[3][1] = 2.0f;
    translate.m[3][2] = 3.0f;
    scale.m[0][0] = scale.m[1][1] = scale.m[2][2] = 2.0f;
    D3DXMatrixMultiply(&product, &translate, &scale);
    ExpectMatrix(product, {{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}, {2, 4, 6, 1}});
}

TEST(Matrices, LookAtFromTheEyeOfTheScene) {
    // z = (at − eye) / |at − eye| = (0, −2, −15) / √229; x = up × z normalised = (−1, 0, 0);
    // y = z × x = (0, 15, −2) / √229; the last row is −(x·eye, y·eye, z·eye) = (0, 0, √229).
    const double root = std::sqrt(229.0); // 15.132745950421556
    const double a = 2.0 / root, b = 15.0 / root;
    ExpectMatrix(View(), {{-1, 0, 0, 0}, {0, b, -a, 0}, {0, -a, -b, 0}, {0, 0, root, 1}});
}

TEST(Matrices, PerspectiveOfTheScene) {
    // cot(π / 8) = 1 + √2; depth: far / (far − near) = 500 / 499.9, and −near × that.
    const double scale = 1.0 + std::sqrt(2.0), depth = 500.0 / 499.9;
    ExpectMatrix(Projection(), {{scale, 0, 0, 0}, {0, scale, 0, 0}, {0, 0, depth, 1}, {0, 0, -0.1 * depth, 0}});
}

struct ScreenPoint {
    float x;
    float y; // growing downwards
};

// Where a world point lands on a 640 x 480 screen under view × projection.
ScreenPoint OnScreen(const D3DMATRIX& m, float x, float y, float z) {
    const float cx = x * m.m[0][0] + y * m.m[1][0] + z * m.m[2][0] + m.m[3][0];
    const float cy = x * m.m[0][1] + y * m.m[1][1] + z * m.m[2][1] + m.m[3][1];
    const float cw = x * m.m[0][3] + y * m.m[1][3] + z * m.m[2][3] + m.m[3][3];
    EXPECT_GT(cw, 0.0f) << "the point is behind the eye";
    return {(cx / cw + 1.0f) * 320.0f, (1.0f - cy / cw) * 240.0f};
}

// Positive when a → b → c runs clockwise on a screen whose y grows downwards.
float Clockwise(ScreenPoint a, ScreenPoint b, ScreenPoint c) {
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

TEST(Matrices, GroundCornersFaceTheCamera) {
    const D3DMATRIX view = View(), projection = Projection();
    D3DMATRIX viewProjection;
    D3DXMatrixMultiply(&viewProjection, &view, &projection);
    const ScreenPoint corner[4] = {OnScreen(viewProjection, -11.0f, -1.0f, 11.0f),
                                   OnScreen(viewProjection, 11.0f, -1.0f, 11.0f),
                                   OnScreen(viewProjection, -11.0f, -1.0f, -11.0f),
                                   OnScreen(viewProjection, 11.0f, -1.0f, -11.0f)};
    EXPECT_GT(corner[0].x, corner[1].x) << "corner 0 is at the right, 1 at the left";
    EXPECT_GT(corner[0].y, corner[2].y) << "corner 2 is above 0";
    EXPECT_GT(corner[1].y, corner[3].y) << "corner 3 is above 1";
    EXPECT_GT(corner[2].x, corner[3].x) << "corner 2 is at the right, 3 at the left";
    // The strip's triangles (0, 1, 2) and (1, 3, 2) must be clockwise to survive
    // counter-clockwise culling; the sky's first triangle shows the convention.
    EXPECT_GT(Clockwise(corner[0], corner[1], corner[2]), 0.0f);
    EXPECT_GT(Clockwise(corner[1], corner[3], corner[2]), 0.0f);
    EXPECT_GT(Clockwise({0, 0}, {640, 0}, {0, 288}), 0.0f);
}

} // namespace
