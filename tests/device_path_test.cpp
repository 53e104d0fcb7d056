// Every pixel path gives the plain path's bytes: a table of scenes, each drawn
// on every path this processor runs and compared, back buffer and depth
// buffer, with the plain path's; and the whole frame of the fountain after ten
// simulated seconds, drawn by the snapshot tool under each LUMIVANE_PIXEL_PATH.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/simd/pixel_path.h"
#include "platform/d3dx/d3dx8.h"
#include "testkit/device_fixture.h"
#include "testkit/emulator.h"
#include "testkit/image_files.h"
#include "testkit/process.h"

namespace {

// 61 is seven groups of eight and 5 over, or fifteen groups of four and 1 over, so a span that
// crosses the whole picture leaves a tail for the narrower code.
constexpr UINT Width = 61, Height = 37; // odd, so that spans end inside groups of four and eight

// A small deterministic generator for texels and vertices.
struct Lcg {
    // Unsigned arithmetic wraps at 32 bits, so a seed gives one sequence on every machine.
    // Multiplier and increment are both odd, so the lowest bit merely alternates; Unit and the
    // opaque Noise shift the low eight bits away.
    uint32_t state;
    uint32_t Next() { return state = state * 1664525u + 1013904223u; }
    // The 24 bits that remain fit a float exactly: the largest, 16777215 / 16777216, is still
    // below 1, so the result lies in [0, 1).
    float Unit() { return static_cast<float>(Next() >> 8) / 16777216.0f; }
};

std::vector<D3DCOLOR> Noise(UINT w, UINT h, uint32_t seed, bool alphaToo) {
    Lcg random{seed};
    std::vector<D3DCOLOR> texels(static_cast<size_t>(w) * h);
    // Without alphaToo the shift empties the top byte before the OR fills it, so alpha is exactly
    // 255 and 24 random bits are left for the colour.
    for (D3DCOLOR& t : texels) t = alphaToo ? random.Next() : 0xFF000000u | (random.Next() >> 8);
    return texels;
}

// A disc of opaque texels on transparent ones, as the particle image is.
std::vector<D3DCOLOR> Ball(UINT side) {
    // Transparent texels keep the disc's colour, so a bilinear mix across the rim changes alpha
    // and not colour. 0xF8 has its top five bits set, so the colour is still full white in a
    // five-bit channel.
    std::vector<D3DCOLOR> texels(static_cast<size_t>(side) * side);
    // The product comes before the division, or the integer fraction 5 / 8 would be 0. For side
    // 16, c is 8 and r2 is 40: a texel 6 to the right of the centre (36) is opaque, one 6 right
    // and 2 down (40) is not.
    const int c = static_cast<int>(side) / 2, r2 = c * c * 5 / 8;
    for (int y = 0; y < static_cast<int>(side); ++y)
        for (int x = 0; x < static_cast<int>(side); ++x)
            texels[y * side + x] = ((x - c) * (x - c) + (y - c) * (y - c) < r2 ? 0xFF000000u : 0u) | 0x00F8F8F8u;
    return texels;
}

// A full 64 × 64 chain of seven levels, each its own noise.
std::shared_ptr<IDirect3DTexture8> MipChain(IDirect3DDevice8& d, uint32_t seed, bool alphaToo) {
    // The level count 0 asks for the whole chain, 64 down to 1. The loop below relies on it: side
    // halves once for each level and is 1 at the last.
    auto texture = d.CreateTexture(64, 64, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    for (UINT level = 0, side = 64; level < texture->GetLevelCount(); ++level, side /= 2) {
        // The seed moves on with the level, so a path that picks or mixes the wrong levels shows
        // other texels instead of a merely blurrier copy of the same ones.
        const std::vector<D3DCOLOR> noise = Noise(side, side, seed + level, alphaToo);
        D3DLOCKED_RECT lr{};
        texture->LockRect(level, &lr, nullptr, 0);
        // Pitch counts bytes and may be more than side * 4, so rows are copied one at a time; the
        // noise itself is packed without gaps.
        for (UINT y = 0; y < side; ++y)
            std::memcpy(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch, &noise[y * side], side * 4);
        texture->UnlockRect(level);
    }
    return texture;
}

// From a little to the side, or (eyeX 0) straight along the ground, which
// keeps each row of it at one depth.
void LookAtTheGround(IDirect3DDevice8& d, float eyeX = 0.5f) {
    // Must run before SceneVertex draws, which go through these three transforms; ScreenVertex
    // draws are already in pixels. The eye is 3 above the plane y = -1 of Ground and looks towards
    // negative z, so a ground's positive z edge is the near one.
    D3DMATRIX world, view, projection;
    D3DXMatrixIdentity(&world);
    const D3DVECTOR eye{eyeX, 2, 9}, at{0, 0, 0}, up{0, 1, 0};
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXMatrixPerspectiveFovLH(&projection, 0.9f, 1.3f, 0.1f, 100.0f);
    d.SetTransform(D3DTS_WORLD, &world);
    d.SetTransform(D3DTS_VIEW, &view);
    d.SetTransform(D3DTS_PROJECTION, &projection);
}

// Corners in strip order: the two at +z, then the two at -z. u starts at -0.3, so wrapping has to
// deal with negative coordinates too; with repeat 2.2 the texture runs 2.5 times across. The four
// colours differ so that Gouraud interpolation shows.
std::vector<SceneVertex> Ground(float extent, float repeat) {
    return {{-extent, -1, extent, 0xFFFF8080, -0.3f, 0},
            {extent, -1, extent, 0xFF80FF80, repeat, 0},
            {-extent, -1, -extent, 0xFF8080FF, -0.3f, repeat},
            {extent, -1, -extent, 0xFFFF80FF, repeat, repeat}};
}

// Points spread around the y axis within the given radius, at heights from -0.9 to 2.1, just above
// the plane of Ground. The same count, seed and spread give the same points, which lets two
// devices draw one fountain.
std::vector<SceneVertex> Fountain(int count, uint32_t seed, float spread) {
    Lcg random{seed};
    std::vector<SceneVertex> points;
    for (int i = 0; i < count; ++i) {
        const float a = 6.2831853f * random.Unit(), r = spread * random.Unit();
        // Braces evaluate their elements from left to right, so the height takes its random number
        // before the alpha does. As arguments of an ordinary call the two could swap, and the
        // points would depend on the compiler.
        points.push_back(SceneVertex{std::cos(a) * r, -0.9f + 3.0f * random.Unit(), std::sin(a) * r,
                                     (static_cast<DWORD>(random.Next() >> 24) << 24) | 0x0080C0FFu, 0, 0});
    }
    return points;
}

// Sprites test depth but leave it unwritten, so they do not hide one another and the order of
// blending shows in the result. Scenes that want depth writes must turn them on after this call.
void SpriteState(IDirect3DDevice8& d, float size) {
    d.SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    d.SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d.SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    d.SetRenderState(D3DRS_ZWRITEENABLE, 0);
    d.SetRenderState(D3DRS_POINTSPRITEENABLE, 1);
    d.SetRenderState(D3DRS_POINTSCALEENABLE, 1);
    // Render states are DWORDs, so the size travels as the bits of its float. It counts pixels for
    // ScreenVertex points, while the scale enabled above applies to transformed SceneVertex
    // points.
    d.SetRenderState(D3DRS_POINTSIZE, FloatBits(size));
}

struct Scene {
    const char* name;
    // Runs once on each of two freshly cleared devices, so it must do the same both times:
    // generators are made inside it from fixed seeds. States it sets stay for its later draws but
    // do not reach the next scene.
    std::function<void(TestDevice&)> draw;
};

const Scene Scenes[] = {
    {"a perspective, Gouraud, bilinear, wrapping ground",
     [](TestDevice& t) {
         IDirect3DDevice8& d = *t.device;
         LookAtTheGround(d);
         d.SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
         d.SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
         d.SetTexture(0, t.Texture(64, 64, D3DFMT_X8R8G8B8, Noise(64, 64, 1, false)));
         t.Draw(D3DPT_TRIANGLESTRIP, 2, Ground(6, 2.2f));
     }},
    {"a ground under a linear mip chain, minified far away",
     [](TestDevice& t) {
         IDirect3DDevice8& d = *t.device;
         LookAtTheGround(d);
         d.SetTexture(0, MipChain(d, 20, false));
         d.SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
         d.SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
         d.SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_LINEAR);
         // With extent 40 the near edge lies at z = 40, behind the eye at z = 9, so the ground has
         // to be clipped before the perspective division. The 30 repeats make the far rows step
         // over many texels a pixel.
         t.Draw(D3DPT_TRIANGLESTRIP, 2, Ground(40, 30.0f));
         d.SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_POINT);
         // This smaller ground lies in the same plane as the first, so their depths nearly tie and
         // the last bits decide which pixel wins. A path that rounds depth differently shows here
         // in the picture as well.
         t.Draw(D3DPT_TRIANGLESTRIP, 2, Ground(4, 3.0f));
     }},
    {"screen quads: separable bilinear, clamped, nearest, a texture that is no power of two",
     [](TestDevice& t) {
         IDirect3DDevice8& d = *t.device;
         d.SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
         d.SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
         d.SetTexture(0, t.Texture(32, 16, D3DFMT_R5G6B5, Noise(32, 16, 3, false)));
         // The quad runs past both sides of the 61 pixels, so its first visible texel comes from
         // stepping u in from -3.3. The three upright quads come nearer in turn, 0.9, 0.5 and 0.3,
         // so each passes the depth test over the last.
         t.Draw(D3DPT_TRIANGLESTRIP, 2, Quad(-3.3f, 1.7f, 64.2f, 19.9f, 0.9f, 0xFFFFFFFF, -0.2f, 0.1f, 2.3f, 0.8f));
         d.SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
         d.SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
         d.SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
         t.Draw(D3DPT_TRIANGLESTRIP, 2, Quad(3.3f, 2.7f, 40.2f, 19.9f, 0.5f, 0xC0FF80FF, -0.2f, 0.1f, 1.3f, 0.8f));
         d.SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
         d.SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
         // Only u wraps again. v stays clamped, so the next quad's v from -0.6 to 1.7 repeats the
         // edge rows outside 0 to 1. Its 24 texels of width cannot be wrapped with a bit mask.
         d.SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
         d.SetTexture(0, t.Texture(24, 10, D3DFMT_A8R8G8B8, Noise(24, 10, 4, true)));
         t.Draw(D3DPT_TRIANGLESTRIP, 2, Quad(10.5f, 15.25f, 58.75f, 36.5f, 0.3f, 0xFF40FF40, 0.3f, -0.6f, 3.1f, 1.7f));
         d.SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
         // A rotated quad: neither u along rows nor v down columns alone.
         const std::vector<ScreenVertex> turned{{30, -4, 0.2f, 1, 0xFF8080FF, 0, 0, 0},
                                                {66, 18, 0.4f, 1, 0xFFFF8080, 0, 1.7f, 0},
                                                {8, 28, 0.6f, 1, 0x80FFFFFF, 0, 0, 1.7f},
                                                {44, 50, 0.8f, 1, 0xFF80FF80, 0, 1.7f, 1.7f}};
         // Its depth runs from 0.2 at the top corner to 0.8 at the bottom one, so it shows over
         // the quads at 0.9 and 0.5 near the top and disappears behind the one at 0.3 further
         // down.
         t.Draw(D3DPT_TRIANGLESTRIP, 2, turned);
     }},
    {"every depth comparison, with and without depth writes",
     [](TestDevice& t) {
         IDirect3DDevice8& d = *t.device;
         d.SetTexture(0, nullptr);
         // With no texture bound, both operations take argument two, which at stage 0 is by
         // default the diffuse colour.
         d.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
         d.SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
         // Lays a depth of exactly 0.5 everywhere, the value that the later shapes are less than,
         // equal to or greater than.
         t.Draw(D3DPT_TRIANGLESTRIP, 2, Quad(0, 0, 61, 37, 0.5f, 0xFF204060));
         for (DWORD func = D3DCMP_NEVER; func <= D3DCMP_ALWAYS; ++func) {
             d.SetRenderState(D3DRS_ZFUNC, func);
             // The comparisons number from 1 (never) to 8 (always), so the odd ones write depth,
             // never, equal, greater and greater-equal, and the even ones do not.
             d.SetRenderState(D3DRS_ZWRITEENABLE, func & 1);
             const float x = static_cast<float>(func) * 6.3f - 4.1f;
             // Depth slopes from 0.2 to 0.9 and so crosses the 0.5 behind it within the triangle.
             // The function's number goes into green: 8 * 0x1F00 is 0xF800, still inside that
             // byte. Triangles are 9.7 wide at steps of 6.3, so neighbours overlap.
             const std::vector<ScreenVertex> slope{{x, 1, 0.2f, 1, 0xFFFF0000 | func * 0x1F00, 0, 0, 0},
                                                   {x + 9.7f, 3, 0.9f, 1, 0xFF00FF00, 0, 0, 0},
                                                   {x + 1.1f, 36, 0.5f, 1, 0xFF0000FF, 0, 0, 0}};
             t.Draw(D3DPT_TRIANGLELIST, 1, slope);
             // An exact tie with the 0.5 of the background, which separates less from less-equal
             // and greater from greater-equal.
             t.Draw(D3DPT_TRIANGLESTRIP, 2, Quad(x, 20, x + 8.5f, 30, 0.5f, 0xFFFFFF00));
         }
     }},
    {"every blend and stage operation we take",
     [](TestDevice& t) {
         IDirect3DDevice8& d = *t.device;
         d.SetTexture(0, t.Texture(16, 16, D3DFMT_A8R8G8B8, Noise(16, 16, 5, true)));
         // Blending is still off here: this coat of noise gives the destination factors varied
         // colours to work on.
         t.Draw(D3DPT_TRIANGLESTRIP, 2, Quad(0, 0, 61, 37, 0.5f, 0xFFFFFFFF, 0, 0, 3, 2));
         d.SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
         // Everything in this scene lies at depth 0.5, so the comparison is taken out of play.
         d.SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
         const DWORD blends[] = {D3DBLEND_ZERO, D3DBLEND_ONE, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA};
         const DWORD ops[] = {D3DTOP_DISABLE, D3DTOP_SELECTARG1, D3DTOP_SELECTARG2, D3DTOP_MODULATE};
         const DWORD args[] = {D3DTA_DIFFUSE, D3DTA_CURRENT, D3DTA_TEXTURE};
         int k = 0;
         // Sixteen pairs of factors, with k also choosing the stage setup. The alpha operation
         // runs k / 4 places ahead of the colour one, so the 16 quads hold 16 different pairs of
         // operations. For k = 6: source one, destination source alpha, colour from argument two,
         // alpha modulated, colour arguments diffuse and current, both alpha arguments texture.
         for (DWORD src : blends)
             for (DWORD dest : blends) {
                 d.SetRenderState(D3DRS_SRCBLEND, src);
                 d.SetRenderState(D3DRS_DESTBLEND, dest);
                 d.SetTextureStageState(0, D3DTSS_COLOROP, ops[k % 4]);
                 d.SetTextureStageState(0, D3DTSS_ALPHAOP, ops[(k / 4 + k) % 4]);
                 d.SetTextureStageState(0, D3DTSS_COLORARG1, args[k % 3]);
                 d.SetTextureStageState(0, D3DTSS_COLORARG2, args[(k + 1) % 3]);
                 d.SetTextureStageState(0, D3DTSS_ALPHAARG1, args[(k + 2) % 3]);
                 d.SetTextureStageState(0, D3DTSS_ALPHAARG2, args[k / 3 % 3]);
                 const float x = static_cast<float>(k % 4) * 15.1f - 1.3f, y = static_cast<float>(k / 4) * 9.2f - 0.7f;
                 // Alpha differs at each corner, 0x80, 0x20, 0xF0 and 0, so the alpha factors
                 // change along every span. Quads are 17.3 by 11.2 at steps of 15.1 by 9.2, so
                 // later ones also blend over earlier results.
                 const std::vector<ScreenVertex> v{{x, y, 0.5f, 1, 0x80FF8040, 0, 0, 0},
                                                   {x + 17.3f, y + 1, 0.5f, 1, 0x2040FF80, 0, 1, 0},
                                                   {x, y + 11.2f, 0.5f, 1, 0xF08040FF, 0, 0, 1},
                                                   {x + 17.3f, y + 11.2f, 0.5f, 1, 0x00FFFFFF, 0, 1, 1}};
                 t.Draw(D3DPT_TRIANGLESTRIP, 2, v);
                 ++k;
             }
     }},
    {"unblended spans at one height: every source of colour and alpha, flat, Gouraud and fading, through a depth mask",
     [](TestDevice& t) {
         IDirect3DDevice8& d = *t.device;
         // A depth slope, so that the spans after it pass in part.
         d.SetTexture(0, nullptr);
         d.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
         d.SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
         const std::vector<ScreenVertex> slope{{0, 0, 0.2f, 1, 0xFF102030, 0, 0, 0},
                                               {70, 0, 0.9999f, 1, 0xFF302010, 0, 0, 0},
                                               {0, 45, 0.7f, 1, 0xFF203010, 0, 0, 0}};
         // On the top row depth climbs from 0.2 to nearly 1 over 70 pixels and reaches 0.5 at
         // about x = 26. A quad at 0.5 is hidden to the left of that and visible to the right,
         // which gives spans with a mixed mask.
         t.Draw(D3DPT_TRIANGLELIST, 1, slope);
         d.SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
         d.SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
         d.SetTexture(0, t.Texture(32, 32, D3DFMT_A8R8G8B8, Noise(32, 32, 21, true)));
         const DWORD ops[] = {D3DTOP_SELECTARG1, D3DTOP_SELECTARG2, D3DTOP_MODULATE}; // texel, diffuse, product
         LookAtTheGround(d, 0.0f);
         // k % 3 picks the colour source and the column, k / 3 the alpha source and the row, so
         // all nine pairs occur. For k = 5 colour is the product, alpha is the diffuse one, and
         // the shape starts at x 40.5, y 12.2.
         for (int k = 0; k < 9; ++k) {
             d.SetTextureStageState(0, D3DTSS_COLOROP, ops[k % 3]);
             d.SetTextureStageState(0, D3DTSS_ALPHAOP, ops[k / 3]);
             // A perspective ground whose colours and alpha change across it, under a
             // band of separable screen quads: flat, Gouraud, fading out.
             std::vector<SceneVertex> ground = Ground(5, 1.7f + 0.3f * static_cast<float>(k));
             // The two right corners drop to alpha 0x20 and 0x90 while the left ones stay at 0xFF,
             // so alpha fades across each row.
             ground[1].diffuse = 0x20FFC040u;
             ground[3].diffuse = 0x9040C0FFu;
             // The fading ground is drawn once, first, with texel colour and alpha. The last round
             // lays a smaller one with its own opaque corners over the quads, with both operations
             // modulating.
             if (k == 0 || k == 8) t.Draw(D3DPT_TRIANGLESTRIP, 2, k == 0 ? ground : Ground(2.5f, 0.9f));
             const float x = static_cast<float>(k % 3) * 21.3f - 2.1f, y = static_cast<float>(k / 3) * 12.6f - 0.4f;
             // The product carries from one channel into the next and at k = 8 even past red: 9 *
             // 0x204060 is 0x1224360. The OR keeps alpha at 0xFF whatever the carry, so these
             // corners stay opaque.
             const DWORD corner = 0xFF000000u | (0x00204060u * static_cast<DWORD>(k + 1));
             // A quad's spans end where the other half of it begins; a lone
             // triangle's end where nothing else is drawn.
             if (k % 2)
                 t.Draw(D3DPT_TRIANGLESTRIP, 2, Quad(x, y, x + 23.7f, y + 13.1f, 0.5f, corner, 0.1f, 0.2f, 1.9f, 1.4f));
             else
                 t.Draw(k % 4 ? D3DPT_TRIANGLELIST : D3DPT_TRIANGLESTRIP, k % 4 ? 1 : 2,
                        std::vector<ScreenVertex>{{x, y, 0.75f, 1, corner, 0, 0.1f, 0.2f},
                                                  {x + 23.7f, y, 0.75f, 1, 0x80FFFFFFu, 0, 1.9f, 0.2f},
                                                  {x, y + 13.1f, 0.75f, 1, 0x10FF8000u, 0, 0.1f, 1.4f},
                                                  {x + 23.7f, y + 13.1f, 0.75f, 1, 0xF00080FFu, 0, 1.9f, 1.4f}});
         }
     }},
    {"blended sprites over a ground, cut by the viewport's edges",
     [](TestDevice& t) {
         IDirect3DDevice8& d = *t.device;
         LookAtTheGround(d);
         d.SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
         d.SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
         d.SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
         d.SetTexture(0, t.Texture(64, 64, D3DFMT_X8R8G8B8, Noise(64, 64, 6, false)));
         t.Draw(D3DPT_TRIANGLESTRIP, 2, Ground(6, 2.2f));
         // The ball replaces the ground's texture while the alpha operation stays at modulate, so
         // a sprite's alpha is the texel's 0 or 1 times that of its vertex.
         d.SetTexture(0, t.Texture(16, 16, D3DFMT_A1R5G5B5, Ball(16)));
         SpriteState(d, 0.17f);
         t.Draw(D3DPT_POINTLIST, 300, Fountain(300, 7, 4.0f));
     }},
    {"pre-transformed sprites over every edge, nearest and untextured",
     [](TestDevice& t) {
         IDirect3DDevice8& d = *t.device;
         d.SetTexture(0, t.Texture(32, 32, D3DFMT_A1R5G5B5, Ball(32)));
         // Centres fall between -10 and 71 across and -10 and 47 down, against a picture of 61 by
         // 37. Half a sprite is 6.85 pixels, so some are cut by an edge and others lie wholly
         // outside.
         SpriteState(d, 13.7f);
         Lcg random{8};
         std::vector<ScreenVertex> points;
         for (int i = 0; i < 120; ++i)
             points.push_back(ScreenVertex{random.Unit() * 81.0f - 10.0f, random.Unit() * 57.0f - 10.0f,
                                           random.Unit(), 1, random.Next() | 0x10000000u, 0, 0, 0});
         t.Draw(D3DPT_POINTLIST, 120, points);
         d.SetTexture(0, nullptr);
         d.SetRenderState(D3DRS_POINTSPRITEENABLE, 0);
         d.SetRenderState(D3DRS_POINTSIZE, FloatBits(3.3f));
         // The first sixty points again, now as plain untextured squares of 3.3 pixels. Blending
         // stays on, so they mix with the sprites below them by the vertex alpha, which the OR
         // above keeps at 16 or more.
         t.Draw(D3DPT_POINTLIST, 60, std::vector<ScreenVertex>(points.begin(), points.begin() + 60));
     }},
    {"fused sprite rows: every depth comparison, writes on and off, no depth test, alpha 0 and 255",
     [](TestDevice& t) {
         IDirect3DDevice8& d = *t.device;
         // A depth slope to test against, and a background of noise to blend over.
         d.SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
         d.SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
         d.SetTexture(0, t.Texture(32, 32, D3DFMT_X8R8G8B8, Noise(32, 32, 11, false)));
         const std::vector<ScreenVertex> slope{{0, 0, 0.1f, 1, 0xFFFFFFFF, 0, 0, 0},
                                               {61, 0, 0.5f, 1, 0xFFFFFFFF, 0, 1, 0},
                                               {0, 37, 0.6f, 1, 0xFFFFFFFF, 0, 0, 1},
                                               {61, 37, 0.9f, 1, 0xFFFFFFFF, 0, 1, 1}};
         t.Draw(D3DPT_TRIANGLESTRIP, 2, slope);
         d.SetTexture(0, t.Texture(32, 32, D3DFMT_A8R8G8B8, Noise(32, 32, 12, true)));
         // The size given here is a mere start; the loop below sets the size and the depth states
         // again for its draws, so this call has to come before it.
         SpriteState(d, 1.0f);
         d.SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
         Lcg random{13};
         // Sizes below a vector, odd ones, one of exactly sixteen, and ones longer than sixteen.
         const float sizes[] = {1.5f, 3.3f, 7.9f, 8.0f, 12.7f, 16.0f, 17.5f, 23.2f, 40.6f};
         const DWORD alphas[] = {0x00000000u, 0xFF000000u, 0x80000000u, 0x01000000u};
         // One round more than there are comparisons: 9 stands for no depth test. As 9 is no valid
         // comparison, that round sets less-equal in its place.
         for (DWORD func = D3DCMP_NEVER; func <= D3DCMP_ALWAYS + 1; ++func) {
             const bool noTest = func == D3DCMP_ALWAYS + 1;
             d.SetRenderState(D3DRS_ZENABLE, noTest ? D3DZB_FALSE : D3DZB_TRUE);
             d.SetRenderState(D3DRS_ZFUNC, noTest ? D3DCMP_LESSEQUAL : func);
             // Odd rounds write depth. Round 9 asks for it too, but Direct3D writes no depth while
             // the test is off, and the comparison of depth buffers catches a path that does.
             d.SetRenderState(D3DRS_ZWRITEENABLE, func & 1);
             for (int k = 0; k < 6; ++k) {
                 // Each round takes six neighbouring sizes and starts one further on, so in nine
                 // rounds each size meets six different settings. Round 8 with k = 5 takes entry
                 // 13 % 9 = 4, 12.7 pixels.
                 d.SetRenderState(D3DRS_POINTSIZE, FloatBits(sizes[(func + k) % 9]));
                 std::vector<ScreenVertex> points;
                 // The alphas rotate with k, so a draw mixes three of the four: for k = 2 they are
                 // 0x80, 0x01 and 0. That puts fully transparent, nearly transparent and half
                 // opaque sprites into one call.
                 for (int i = 0; i < 3; ++i)
                     points.push_back(ScreenVertex{random.Unit() * 81.0f - 10.0f, random.Unit() * 57.0f - 10.0f,
                                                   random.Unit(), 1,
                                                   alphas[(i + k) % 4] | (random.Next() & 0x00FFFFFFu), 0, 0, 0});
                 t.Draw(D3DPT_POINTLIST, 3, points);
             }
         }
     }},
    {"fused sprite rows: combine operations, clamped and not power-of-two textures, mip levels, a large texture",
     [](TestDevice& t) {
         IDirect3DDevice8& d = *t.device;
         d.SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
         d.SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
         SpriteState(d, 1.0f);
         // The sprites' random depths would otherwise hide part of them; here the combining and
         // the sampling are what is compared.
         d.SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
         Lcg random{14};
         // The generator is shared by reference and runs on from call to call, so each call places
         // new points. Adding or moving a call changes the picture of all those after it, alike on
         // both devices.
         auto points = [&](int count, float size) {
             d.SetRenderState(D3DRS_POINTSIZE, FloatBits(size));
             std::vector<ScreenVertex> v;
             for (int i = 0; i < count; ++i)
                 v.push_back(ScreenVertex{random.Unit() * 71.0f - 5.0f, random.Unit() * 47.0f - 5.0f, random.Unit(), 1,
                                          random.Next() | 0x20000000u, 0, 0, 0});
             t.Draw(D3DPT_POINTLIST, count, v);
         };
         d.SetTexture(0, t.Texture(24, 10, D3DFMT_A8R8G8B8, Noise(24, 10, 15, true)));
         struct Ops {
             DWORD colorOp, colorArg1, colorArg2, alphaOp, alphaArg1, alphaArg2;
         } ops[] = {
             {D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE},
             {D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE},
             {D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE},
             {D3DTOP_MODULATE, D3DTA_CURRENT, D3DTA_TEXTURE, D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_DIFFUSE},
             {D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_TEXTURE, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE},
         };
         // All six states are set in each round, because a stage keeps whatever the round before
         // left. The fourth row turns the alpha operation off, which passes the diffuse alpha on,
         // and the fifth multiplies the texel by itself.
         for (const Ops& o : ops) {
             d.SetTextureStageState(0, D3DTSS_COLOROP, o.colorOp);
             d.SetTextureStageState(0, D3DTSS_COLORARG1, o.colorArg1);
             d.SetTextureStageState(0, D3DTSS_COLORARG2, o.colorArg2);
             d.SetTextureStageState(0, D3DTSS_ALPHAOP, o.alphaOp);
             d.SetTextureStageState(0, D3DTSS_ALPHAARG1, o.alphaArg1);
             d.SetTextureStageState(0, D3DTSS_ALPHAARG2, o.alphaArg2);
             points(8, 9.3f);
         }
         // The last row of the table leaves the texture as both colour arguments. The plain
         // product goes back in, so that the draws below vary only in addressing, texture and
         // filter.
         d.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
         d.SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
         d.SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
         d.SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
         d.SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
         d.SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
         d.SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
         d.SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
         // Sprite coordinates span just 0 to 1, so clamping tells at the rim, where a bilinear
         // sample reaches half a texel outside: it repeats the edge texel where wrapping would
         // bring in the opposite side.
         points(10, 13.1f);
         d.SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
         d.SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
         // A large texture on small sprites: columns far apart, left to the stages.
         d.SetTexture(0, t.Texture(256, 256, D3DFMT_A8R8G8B8, Noise(256, 256, 16, true)));
         // At 5.7 pixels a step is about 45 texels, at 30.2 still more than 8, so neighbouring
         // pixels share no texels.
         points(10, 5.7f);
         points(4, 30.2f);
         // A mip chain: one level (point) for the fused row, two (linear) for the stages; then nearest.
         d.SetTexture(0, MipChain(d, 30, true));
         d.SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_POINT);
         // At 3.1 pixels the 64 texels shrink by about 20.6, between level 4 (16) and level 5
         // (32); at 11.4 by about 5.6, between levels 2 and 3. The 70 pixel sprites magnify and
         // use level 0.
         points(6, 3.1f);
         points(6, 11.4f);
         points(3, 70.0f);
         d.SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_LINEAR);
         // The shrink of about 10.3 falls between level 3 (8) and level 4 (16), so both are
         // sampled and mixed.
         points(6, 6.2f);
         d.SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
         d.SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
         // The mip filter is still linear: texels are now nearest within a level, while two levels
         // go on being mixed.
         points(6, 9.0f);
     }},
};

// The parameter is the name of a path. Adapter carries it to the device through the adapter
// description, so one process can hold devices on different paths side by side.
class PixelPaths : public ::testing::TestWithParam<std::string> {
protected:
    static D3DADAPTER_DESCRIPTION Adapter(const std::string& path) {
        D3DADAPTER_DESCRIPTION adapter;
        adapter.PixelPath = path;
        return adapter;
    }
};

// The back buffer row by row, and how many of its pixels are no longer the clear's colour.
std::vector<uint16_t> Picture(TestDevice& t, int* changed) {
    std::vector<uint16_t> picture;
    for (int y = 0; y < static_cast<int>(Height); ++y)
        for (int x = 0; x < static_cast<int>(Width); ++x) {
            // Rgb565(4, 12, 8) is the clear colour 0x203040 in 16 bits: 0x20 / 8, 0x30 / 4 and
            // 0x40 / 8. Whoever changes the Clear in the tests must change it here too. The count
            // is added to *changed, so callers start it at 0.
            picture.push_back(t.Pixel(x, y));
            *changed += t.Pixel(x, y) != Rgb565(4, 12, 8);
        }
    return picture;
}

std::vector<std::string> RunnablePaths() {
    std::vector<std::string> names;
    for (simd::PixelPath path : simd::runnablePixelPaths()) names.push_back(simd::pixelPathName(path));
    return names;
}

TEST_P(PixelPaths, EverySceneGivesThePlainPathsBytes) {
    for (const Scene& scene : Scenes) {
        SCOPED_TRACE(scene.name);
        // New devices for each scene, so no render state, texture or depth leaks from the one
        // before.
        TestDevice plain(Width, Height, true, Adapter("plain")), path(Width, Height, true, Adapter(GetParam()));
        for (TestDevice* t : {&plain, &path}) {
            t->Clear(0xFF203040);
            scene.draw(*t);
        }
        int changed = 0, unused = 0;
        const std::vector<uint16_t> plainPicture = Picture(plain, &changed), pathPicture = Picture(path, &unused);
        EXPECT_EQ(pathPicture, plainPicture);
        // Compared apart from the picture, since a wrong depth need not show in any colour when
        // nothing is drawn over it.
        EXPECT_EQ(path.device->DepthBuffer(), plain.device->DepthBuffer());
        // The scene is not trivially empty.
        EXPECT_GT(changed, static_cast<int>(Width * Height) / 4);
    }
}

// Points of many sizes in one draw, a size now repeating and now changing, give
// the bytes of the same points drawn one a draw: what the points of one size
// share is made again for each size, under each way of picking levels.
TEST_P(PixelPaths, PointsOfManySizesInOneDrawAreThePointsDrawnOneADraw) {
    struct Row {
        const char* name;
        DWORD filter, mipFilter;
        bool mipChain;
    } rows[] = {
        {"one level, bilinear", D3DTEXF_LINEAR, D3DTEXF_NONE, false},
        {"a mip chain, the nearest level", D3DTEXF_LINEAR, D3DTEXF_POINT, true},
        {"a mip chain, two levels mixed", D3DTEXF_LINEAR, D3DTEXF_LINEAR, true},
        {"a mip chain, nearest texels", D3DTEXF_POINT, D3DTEXF_LINEAR, true},
    };
    // Each point of the fountain, then again a little farther along x (another
    // size), then again where it was (its size again).
    std::vector<SceneVertex> points;
    for (const SceneVertex& p : Fountain(40, 9, 4.0f)) {
        SceneVertex farther = p;
        farther.x += 0.7f;
        farther.z -= 1.3f;
        // Gives 120 points in the size order A, B, A. Coming back to A catches values kept from B
        // as well as ones not renewed for B.
        points.insert(points.end(), {p, farther, p});
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Both devices run the path under test; the comparison is between ways of drawing, not
        // with the plain path.
        TestDevice one(Width, Height, true, Adapter(GetParam())), each(Width, Height, true, Adapter(GetParam()));
        for (TestDevice* t : {&one, &each}) {
            IDirect3DDevice8& d = *t->device;
            t->Clear(0xFF203040);
            LookAtTheGround(d);
            d.SetTextureStageState(0, D3DTSS_MAGFILTER, row.filter);
            d.SetTextureStageState(0, D3DTSS_MINFILTER, row.filter);
            d.SetTextureStageState(0, D3DTSS_MIPFILTER, row.mipFilter);
            d.SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
            d.SetTexture(0, row.mipChain ? MipChain(d, 40, true) : t->Texture(16, 16, D3DFMT_A1R5G5B5, Ball(16)));
            SpriteState(d, 2.5f);
            // Sizes by the distance: the height × 2.5 / distance, about 7 to 18 pixels.
            d.SetRenderState(D3DRS_POINTSCALE_A, FloatBits(0.0f));
            // Direct3D divides by the root of A + B·d + C·d². With A at 0, C at 1 and B left at
            // its default of 0 that root is the distance d itself: 37 * 2.5 / 10 gives 9.25 pixels
            // at distance 10.
            d.SetRenderState(D3DRS_POINTSCALE_C, FloatBits(1.0f));
        }
        one.Draw(D3DPT_POINTLIST, static_cast<UINT>(points.size()), points);
        // The points keep their order, as blending depends on it. Depth is not compared below,
        // since SpriteState has turned its writes off.
        for (const SceneVertex& p : points) each.Draw(D3DPT_POINTLIST, 1, std::vector<SceneVertex>{p});
        int changed = 0, unused = 0;
        const std::vector<uint16_t> onePicture = Picture(one, &changed), eachPicture = Picture(each, &unused);
        EXPECT_EQ(onePicture, eachPicture);
        EXPECT_GT(changed, static_cast<int>(Width * Height) / 4);
    }
}

TEST_P(PixelPaths, TheFountainsFrameAfterTenSecondsIsThePlainPathsFrame) {
    namespace fs = std::filesystem;
    const fs::path directory = fs::path(::testing::TempDir());
    auto snapshot = [&](const std::string& path) {
        // Each path runs in a test process of its own, at the same time as the
        // others, and each makes its own plain frame: the file names differ by
        // process, or one would read the file while another removes it.
        const std::string out =
            (directory / ("lumivane-path-" + path + "-" + std::to_string(getpid()) + ".png")).string();
        // 625 frames for ten seconds makes 16 ms a frame. The path is chosen by the environment of
        // the child process alone, so this process keeps its own.
        const e2e::Outcome outcome =
            e2e::Run(ProgramCommand(std::string(LUMIVANE_BIN_DIR) + "/lumivane-snapshot", {"--frames", "625", "--out", out}),
                     e2e::Environment().Set("LUMIVANE_PIXEL_PATH", path), ProgramLimit());
        // An EXPECT, because an ASSERT returns without a value and cannot stand in a lambda that
        // returns the bytes.
        EXPECT_TRUE(outcome.exited && outcome.status == 0) << e2e::describe(outcome);
        const std::string bytes = ReadBytes(out);
        fs::remove(out);
        return bytes;
    };
    static const std::string plain = snapshot("plain"); // once for all the paths
    // Stops here when the reference run gave nothing, as two empty results would otherwise compare
    // equal.
    ASSERT_FALSE(plain.empty());
    if (GetParam() == "plain") return;
    // Compared inside EXPECT_TRUE, so that a failure prints this one sentence and not the bytes of
    // two images.
    EXPECT_TRUE(plain == snapshot(GetParam())) << "the frame differs from the plain path's";
}

// The path's name becomes part of the test's name, where the framework accepts only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Runnable, PixelPaths, ::testing::ValuesIn(RunnablePaths()),
                         [](const ::testing::TestParamInfo<std::string>& path) { return path.param; });

// The choice by name against a processor that runs the plain and SSE2 paths only.
TEST(PixelPathChoice, ANameChoosesItsPathAndAnythingElseIsRefusedWithOneLineNamingTheChoices) {
    using simd::PixelPath;
    // A fixed list in place of the processor's own, so the rows expect the same answers on every
    // machine.
    const std::vector<PixelPath> runnable{PixelPath::Plain, PixelPath::Sse2};
    struct Row {
        const char* name;
        std::string asked;
        PixelPath path;       // when chosen
        // Empty marks a row whose name must be accepted. In the refused rows the path is a filler
        // that is not read.
        std::string refusal;  // else the whole line
    } rows[] = {
        {"unset: the fastest it runs", "", PixelPath::Sse2, ""},
        {"plain", "plain", PixelPath::Plain, ""},
        {"sse2", "sse2", PixelPath::Sse2, ""},
        {"a path this processor cannot run", "avx2", PixelPath::Plain,
         "X=avx2: this processor cannot run that pixel path; choose plain|sse2 (unset: the fastest)"},
        {"a name of no path", "AVX2", PixelPath::Plain,
         "X=AVX2 is not a pixel path; choose plain|sse2 (unset: the fastest)"},
        {"a name with a line break, shown on one line", "sse2\nplain", PixelPath::Plain,
         "X=sse2?plain is not a pixel path; choose plain|sse2 (unset: the fastest)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.refusal.empty()) {
            EXPECT_EQ(simd::pixelPathNamed(row.asked, "X", runnable), row.path);
            continue;
        }
        try {
            simd::pixelPathNamed(row.asked, "X", runnable);
            // Reached only when nothing was thrown. It records the failure without throwing, so
            // the remaining rows still run.
            ADD_FAILURE() << "chosen";
        } catch (const PlatformError& error) {
            EXPECT_EQ(error.Number(), D3DERR_NOTAVAILABLE);
            EXPECT_EQ(std::string(error.what()), row.refusal);
        }
    }
}

TEST(PixelPathChoice, AnUnknownNameOrOneThisProcessorCannotRunFailsTheDeviceWithOneLineNamingTheChoices) {
    struct Row {
        const char* name;
        std::string asked;
        // Empty means that only the error number and the absence of a line break are checked.
        std::string message;
    } rows[] = {
        {"no such path", "mmx",
         "CreateDevice: the adapter's PixelPath=mmx is not a pixel path; choose " +
             [] {
                 // The refusal lists what this machine can run, so the expected text is joined
                 // from the same list, with a bar before each name but the first.
                 std::string text;
                 for (const std::string& n : RunnablePaths()) text += (text.empty() ? "" : "|") + n;
                 return text;
             }() +
             " (unset: the fastest)"},
        {"a control character in the name", "sse\n2", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        D3DADAPTER_DESCRIPTION adapter;
        adapter.PixelPath = row.asked;
        try {
            // The name is judged while the device is being made, so the constructor itself must
            // throw; nothing is drawn.
            TestDevice t(16, 16, true, adapter);
            ADD_FAILURE() << "the device was made";
        } catch (const PlatformError& error) {
            EXPECT_EQ(error.Number(), D3DERR_NOTAVAILABLE);
            const std::string what = error.what();
            EXPECT_EQ(what.find('\n'), std::string::npos) << what;
            if (!row.message.empty()) {
                EXPECT_EQ(what, row.message);
            }
        }
    }
}

} // namespace
