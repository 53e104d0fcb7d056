// The same draws give the same bits: on every run, and whether the device uses
// its 256-bit vector paths or not.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/d3dx/d3dx8.h"
#include "testkit/device_fixture.h"

namespace {

// An odd-sized target and a bit of everything: a perspective, Gouraud, bilinear,
// wrapping ground; a clamped screen quad; blended bilinear sprites cut by the edges.
void DrawScene(TestDevice& t) {
    IDirect3DDevice8& d = *t.device;
    std::vector<D3DCOLOR> texels(64 * 64);
    // The product wraps at 32 bits and its upper 24 bits become the colour, which gives a noisy
    // texture that is the same on every run.
    for (uint32_t i = 0; i < texels.size(); ++i) texels[i] = 0xFF000000u | (i * 2654435761u >> 8);
    auto ground = t.Texture(64, 64, D3DFMT_X8R8G8B8, texels);
    // A disc of opaque texels. Those outside differ only in alpha, so bilinear filtering does not
    // darken the rim.
    std::vector<D3DCOLOR> ball(16 * 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            ball[y * 16 + x] = ((x - 8) * (x - 8) + (y - 8) * (y - 8) < 40 ? 0xFF000000u : 0u) | 0x00F8F8F8u;
    auto sprite = t.Texture(16, 16, D3DFMT_A1R5G5B5, ball);

    D3DMATRIX world, view, projection;
    D3DXMatrixIdentity(&world);
    const D3DVECTOR eye{0.5f, 2, 9}, at{0, 0, 0}, up{0, 1, 0};
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXMatrixPerspectiveFovLH(&projection, 0.9f, 1.3f, 0.1f, 100.0f);
    d.SetTransform(D3DTS_WORLD, &world);
    d.SetTransform(D3DTS_VIEW, &view);
    d.SetTransform(D3DTS_PROJECTION, &projection);
    d.SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    d.SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    d.SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    t.Clear(0xFF203040);

    d.SetTexture(0, ground);
    t.Draw(D3DPT_TRIANGLESTRIP, 2,
           std::vector<SceneVertex>{{-6, -1, 6, 0xFFFF8080, -0.3f, 0},
                                    {6, -1, 6, 0xFF80FF80, 2.2f, 0},
                                    {-6, -1, -6, 0xFF8080FF, -0.3f, 3.1f},
                                    {6, -1, -6, 0xFFFF80FF, 2.2f, 3.1f}});
    // Set only after the ground is drawn, which needs wrapping for coordinates up to 3.1. The
    // quad's run from -0.2 to 1.3, so clamping is used at both ends.
    d.SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
    d.SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
    t.Draw(D3DPT_TRIANGLESTRIP, 2, Quad(3.3f, 2.7f, 40.2f, 19.9f, 0.99f, 0xC0FFFFFF, -0.2f, 0.1f, 1.3f, 0.8f));

    d.SetTexture(0, sprite);
    d.SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    d.SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d.SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // Sprites are tested against depth but do not hide one another, so overlaps depend on blending
    // in the order drawn.
    d.SetRenderState(D3DRS_ZWRITEENABLE, 0);
    d.SetRenderState(D3DRS_POINTSPRITEENABLE, 1);
    d.SetRenderState(D3DRS_POINTSCALEENABLE, 1);
    d.SetRenderState(D3DRS_POINTSIZE, FloatBits(0.17f));
    std::vector<SceneVertex> points;
    for (int i = 0; i < 120; ++i) {
        const float a = 0.37f * static_cast<float>(i);
        // The points climb in a widening spiral. Alpha falls from 255 to 17 at the last one and
        // does not go below zero.
        points.push_back(SceneVertex{std::cos(a) * 0.03f * i, -0.9f + 0.03f * i, std::sin(a) * 0.03f * i,
                                     (static_cast<DWORD>(255 - i * 2) << 24) | 0x0080C0FFu, 0, 0});
    }
    t.Draw(D3DPT_POINTLIST, static_cast<UINT>(points.size()), points);
}

std::vector<uint16_t> Picture(TestDevice& t) {
    std::vector<uint16_t> pixels;
    for (int y = 0; y < static_cast<int>(t.h); ++y)
        for (int x = 0; x < static_cast<int>(t.w); ++x) pixels.push_back(t.Pixel(x, y));
    return pixels;
}

TEST(DeviceDeterminism, SameDrawsSameBitsWithAndWithoutWideVectors) {
    D3DADAPTER_DESCRIPTION narrow;
    narrow.WideVectors = false;
    // 61 is not a multiple of the 16 texels that fit in 256 bits, so full rows leave a remainder.
    // The third device repeats the first one's settings to compare two runs.
    TestDevice wide(61, 37, true), plain(61, 37, true, narrow), again(61, 37, true);
    DrawScene(wide);
    DrawScene(plain);
    DrawScene(again);
    const std::vector<uint16_t> picture = Picture(wide);
    EXPECT_EQ(picture, Picture(plain));
    EXPECT_EQ(picture, Picture(again));
    EXPECT_EQ(wide.device->DepthBuffer(), plain.device->DepthBuffer());
    // The scene is not trivially empty: ground, quad and sprites all drew something.
    int changed = 0;
    // The clear colour 0x203040 becomes (4, 12, 8) in 5, 6 and 5 bits, so other values come from a
    // draw. More than half of the 2257 texels must differ.
    for (uint16_t p : picture) changed += p != Rgb565(4, 12, 8);
    EXPECT_GT(changed, 61 * 37 / 2);
}

} // namespace
