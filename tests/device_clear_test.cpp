// The whole colour clear is owed rather than written until something reads
// or partly covers its rows: every way of reading the back buffer must see
// the pixels as if it had been written at once.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "testkit/device_fixture.h"

namespace {

// Draws over freshly cleared targets and checks that a clear not yet written to memory can never
// be told from one that was. The first test pairs each scene with each way of reading the picture
// and compares two 8-texel rows with colours worked out by hand. The second runs one long sequence
// of draws on two devices, one cleared whole and one cleared in two parts, and compares colour and
// depth at every texel. Devices are not reused between cases, so render states left set by a scene
// do not reach the next one.
constexpr uint16_t R = Rgb565(31, 0, 0), G = Rgb565(0, 63, 0), B = Rgb565(0, 0, 31), Y = Rgb565(31, 63, 0);
constexpr int W = 8, H = 2;

// The quad spans the full height, so both rows get the same result and a scene can describe just
// one. It overwrites what is below only while blending is off.
void Opaque(TestDevice& t, float x0, float x1, D3DCOLOR color, float z = 0.5f) {
    t.Draw(D3DPT_TRIANGLESTRIP, 2, Quad(x0, 0, x1, H, z, color));
}

// Green added to what lies under it, ONE + ONE.
void Added(TestDevice& t, float x0, float x1) {
    // With both factors ONE the channels are summed: red (31, 0, 0) plus green (0, 63, 0) gives Y,
    // a value that can only come out if the owed red was there to be read.
    t.device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    t.device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    t.device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    Opaque(t, x0, x1, 0xFF00FF00);
    // The factors stay set, but without this switch a later Opaque would add as well.
    t.device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
}

struct Scene {
    const char* name;
    std::function<void(TestDevice&)> draw; // after a clear to red at depth 1
    std::vector<uint16_t> row;             // what each of the two rows holds
};

// The scenes differ in which part of a row still owes the clear when the next draw arrives: all of
// it, one end, both ends or nothing.
const Scene Scenes[] = {
    {"the clear alone", [](TestDevice&) {}, {R, R, R, R, R, R, R, R}},
    {"an opaque quad over the left half", [](TestDevice& t) { Opaque(t, 0, 4, 0xFF00FF00); }, {G, G, G, G, R, R, R, R}},
    {"an opaque quad over the right half", [](TestDevice& t) { Opaque(t, 4, 8, 0xFF00FF00); }, {R, R, R, R, G, G, G, G}},
    {"a quad inside the row, then one over its left end",
     [](TestDevice& t) {
         // After this quad the clear is owed on both sides, at 0 to 2 and 5 to 8. The next one
         // covers the left piece and overlaps texel 2, which it wins with depth 0.25 against 0.5.
         Opaque(t, 2, 5, 0xFF00FF00);
         Opaque(t, 0, 3, 0xFF0000FF, 0.25f);
     },
     {B, B, B, G, G, R, R, R}},
    {"two quads that cover the whole row", [](TestDevice& t) {
         // The two quads meet at 5 and leave no texel of the row to the clear.
         Opaque(t, 0, 5, 0xFF00FF00);
         Opaque(t, 5, 8, 0xFF0000FF);
     },
     {G, G, G, G, G, B, B, B}},
    {"a quad partly behind a nearer one keeps the clear only where it fails",
     [](TestDevice& t) {
         // The second quad fails at texels 2 and 3, where 0.25 is nearer, and passes at 4 to 6.
         // Texel 7 is touched by neither and must still turn red.
         Opaque(t, 0, 4, 0xFF00FF00, 0.25f);
         Opaque(t, 2, 7, 0xFF0000FF, 0.5f);
     },
     {G, G, G, G, B, B, B, R}},
    {"a quad that fails the depth test where the clear is still owed",
     [](TestDevice& t) {
         // Only depth is changed here, so the colour of these three texels is still owed when the
         // quad fails on them. The quad spans the whole row, yet its extent alone does not tell
         // which texels it wrote.
         const D3DRECT rect{0, 0, 3, H};
         t.device->Clear(1, &rect, D3DCLEAR_ZBUFFER, 0, 0.25f, 0);
         Opaque(t, 0, 8, 0xFF0000FF, 0.5f);
     },
     {R, R, R, B, B, B, B, B}},
    {"a quad over the right end, then one right of what is owed",
     [](TestDevice& t) {
         // This leaves 0 to 4 owed. The second quad starts at 6, beyond that range, and must not
         // disturb it.
         Opaque(t, 4, 8, 0xFF00FF00);
         Opaque(t, 6, 8, 0xFF0000FF, 0.25f);
     },
     {R, R, R, R, G, G, B, B}},
    {"a quad behind everything leaves the clear",
     [](TestDevice& t) {
         // The quad lies at the cleared depth, and 1.0 < 1.0 is false, so every texel fails
         // although the quad covers the whole row.
         t.device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
         Opaque(t, 0, 8, 0xFF00FF00, 1.0f);
     },
     {R, R, R, R, R, R, R, R}},
    {"a blended quad reads the clear", [](TestDevice& t) { Added(t, 0, 4); }, {Y, Y, Y, Y, R, R, R, R}},
    {"a blended quad after an opaque one", [](TestDevice& t) {
         // Texel 2 is blue already and becomes (0, 63, 31), while 3 to 5 are still owed and become
         // red plus green.
         Opaque(t, 0, 3, 0xFF0000FF);
         Added(t, 2, 6);
     },
     {B, B, Rgb565(0, 63, 31), Y, Y, Y, R, R}},
    {"a second clear owes its own colour",
     [](TestDevice& t) {
         // The second clear has to replace both the green written here and the red still owed at
         // the right.
         Opaque(t, 0, 4, 0xFF00FF00);
         t.Clear(0xFF0000FF);
         Opaque(t, 6, 8, 0xFF00FF00);
     },
     {B, B, B, B, B, B, G, G}},
    {"a rectangle cleared over the owed clear",
     [](TestDevice& t) {
         // The rectangle lies inside the row, so red must remain on both sides of it.
         const D3DRECT rect{2, 0, 6, H};
         t.device->Clear(1, &rect, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
     },
     {R, R, B, B, B, B, R, R}},
    {"a depth-only clear leaves the owed colour",
     [](TestDevice& t) {
         // Without D3DCLEAR_TARGET the blue passed here has no effect, and the owed colour stays
         // red.
         t.device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0xFF0000FF, 1.0f, 0);
         Opaque(t, 0, 2, 0xFF00FF00);
     },
     {G, G, R, R, R, R, R, R}},
    {"a sprite added over the clear",
     [](TestDevice& t) {
         t.device->SetRenderState(D3DRS_POINTSPRITEENABLE, 1);
         // Render states are DWORDs, so the float is passed as its bit pattern. A sprite of size 4
         // centred on (4, 1) covers x from 2 to 6 and reaches past both rows.
         t.device->SetRenderState(D3DRS_POINTSIZE, FloatBits(4.0f));
         t.device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
         t.device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
         t.device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
         t.Draw(D3DPT_POINTLIST, 1, std::vector<ScreenVertex>{{4.0f, 1.0f, 0.5f, 1.0f, 0xFF00FF00, 0, 0, 0}});
     },
     {R, R, Y, Y, Y, Y, R, R}},
};

// Each way the pixels can be read, on a device of its own.
struct Reader {
    const char* name;
    std::function<std::vector<uint16_t>(TestDevice&)> read;
};

// All readers return the rows from top to bottom as one list of W × H texels, so a single expected
// picture serves them all.
const Reader Readers[] = {
    {"the back buffer's bits",
     [](TestDevice& t) {
         std::vector<uint16_t> out;
         for (int y = 0; y < H; ++y)
             for (int x = 0; x < W; ++x) out.push_back(t.Pixel(x, y));
         return out;
     }},
    {"the back buffer locked",
     [](TestDevice& t) {
         auto bb = t.device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO);
         D3DLOCKED_RECT lr{};
         bb->LockRect(&lr, nullptr, 0);
         std::vector<uint16_t> out;
         for (int y = 0; y < H; ++y)
             for (int x = 0; x < W; ++x) {
                 uint16_t p;
                 // The pitch separates the rows and each texel takes two bytes. memcpy reads them
                 // without a pointer cast to uint16_t.
                 std::memcpy(&p, static_cast<const uint8_t*>(lr.pBits) + y * lr.Pitch + x * 2, 2);
                 out.push_back(p);
             }
         bb->UnlockRect();
         return out;
     }},
    {"the presented picture",
     [](TestDevice& t) {
         // The front buffer is looked at only after Present, so this covers the path on which the
         // picture is copied out without being locked.
         t.device->Present(nullptr, nullptr, nullptr, nullptr);
         return t.device->FrontBuffer();
     }},
};

TEST(DeviceClear, EveryReaderSeesTheClearWhereNoDrawCoveredIt) {
    for (const Reader& reader : Readers)
        for (const Scene& scene : Scenes) {
            SCOPED_TRACE(std::string(reader.name) + ": " + scene.name);
            // A new device for every pair, since scenes leave render states changed and a reader
            // may alter what is still owed.
            TestDevice t(W, H, true);
            t.Clear(0xFFFF0000, 1.0f);
            scene.draw(t);
            std::vector<uint16_t> expected;
            for (int y = 0; y < H; ++y) expected.insert(expected.end(), scene.row.begin(), scene.row.end());
            EXPECT_EQ(reader.read(t), expected);
        }
}

} // namespace

// The whole depth clear is owed likewise, row by row. The same draws over a
// buffer cleared whole (owed) and over one cleared in two halves a row
// (written) give the same colours and depths: flat spans over whole rows and
// parts of rows, at, above and below the cleared depth, with every comparison
// and with writes on and off; sloped spans; sprites, through the stages and
// through the fused rows.
TEST(DeviceClear, AnOwedDepthClearGivesWhatAWrittenOneGives) {
    constexpr UINT Side = 24;
    for (const float cleared : {1.0f, 0.5f, 0.0f}) {
        SCOPED_TRACE(cleared);
        TestDevice owed(Side, Side, true), written(Side, Side, true);
        // A count of 0 with no rectangles clears the whole target.
        owed.device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, cleared, 0);
        // The two rectangles meet at column 11 and together cover everything, but neither holds a
        // complete row.
        const D3DRECT halves[2] = {{0, 0, 11, static_cast<LONG>(Side)}, {11, 0, static_cast<LONG>(Side), static_cast<LONG>(Side)}};
        written.device->Clear(2, halves, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, cleared, 0);
        for (TestDevice* t : {&owed, &written}) {
            IDirect3DDevice8& d = *t->device;
            d.SetTexture(0, nullptr);
            // No texture is bound, and the second argument of stage 0 is by default the diffuse
            // colour, so the draws take the vertex colours.
            d.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
            d.SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
            // The eight comparisons run from 1 to 8, each on its own band of three rows, which
            // fills the 24 rows exactly.
            for (DWORD func = D3DCMP_NEVER; func <= D3DCMP_ALWAYS; ++func) {
                d.SetRenderState(D3DRS_ZFUNC, func);
                // Odd values write depth (NEVER, EQUAL, GREATER, GREATEREQUAL), even ones only
                // test it.
                d.SetRenderState(D3DRS_ZWRITEENABLE, func & 1);
                const float y = static_cast<float>(func - 1) * 3.0f;
                // Comparisons 3 and 6 draw at exactly the cleared depth, 1, 4 and 7 at 0.25, and
                // 2, 5 and 8 at 0.75.
                const float z = func % 3 == 0 ? cleared : func % 3 == 1 ? 0.25f : 0.75f;
                // For 8 the product carries into the alpha byte, which the OR has already set to
                // FF.
                const D3DCOLOR color = 0xFF000000u | (func * 0x00201008u);
                t->Draw(D3DPT_TRIANGLESTRIP, 2, Quad(0, y, Side, y + 2, z, color));           // whole rows
                // The band's first row sees only the full quad, the second both, and the third
                // only this part. The OR makes the inverted colour opaque again.
                t->Draw(D3DPT_TRIANGLESTRIP, 2, Quad(5, y + 1, 17, y + 3, 0.4f, ~color | 0xFF000000u)); // parts
            }
            d.SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
            d.SetRenderState(D3DRS_ZWRITEENABLE, 1);
            // Corners outside the target make the triangle's spans clip at the edges while depth
            // varies along each row.
            const std::vector<ScreenVertex> slope{{-2, 20, 0.1f, 1, 0xFFFF00FF, 0, 0, 0},
                                                  {26, 19, 0.9f, 1, 0xFF00FFFF, 0, 0, 0},
                                                  {3, 26, 0.6f, 1, 0xFFFFFF00, 0, 0, 0}};
            t->Draw(D3DPT_TRIANGLELIST, 1, slope);
            d.SetRenderState(D3DRS_POINTSIZE, FloatBits(5.0f));
            const std::vector<ScreenVertex> points{{4, 21, 0.3f, 1, 0xFF80FF40, 0, 0, 0},
                                                   {20, 22, 0.95f, 1, 0xFF4080FF, 0, 0, 0}};
            t->Draw(D3DPT_POINTLIST, 2, points);
            // Sprites through the fused rows (textured, bilinear, blended by
            // source alpha, no depth write), each over rows that owe the
            // clear, rows that owe another depth and rows that owe none.
            std::vector<D3DCOLOR> texels;
            // Every third texel has alpha 40 and the others C0. The largest colour product, for
            // 63, still fits in 24 bits and leaves alpha alone.
            for (UINT i = 0; i < 64; ++i) texels.push_back((i % 3 ? 0xC0000000u : 0x40000000u) | (i * 0x00030507u));
            d.SetTexture(0, t->Texture(8, 8, D3DFMT_A8R8G8B8, texels));
            d.SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
            d.SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
            d.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
            d.SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
            d.SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
            d.SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
            d.SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
            d.SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
            d.SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
            d.SetRenderState(D3DRS_ZWRITEENABLE, 0);
            d.SetRenderState(D3DRS_POINTSPRITEENABLE, 1);
            d.SetRenderState(D3DRS_POINTSIZE, FloatBits(11.0f));
            // The third sprite lies at the cleared depth itself, so the LESSEQUAL test meets
            // equality where the depth is still the cleared one.
            const std::vector<ScreenVertex> sprites{{6, 6, 0.3f, 1, 0xFFFFFFFF, 0, 0, 0},
                                                    {17, 11, 0.5f, 1, 0xFFFFC080, 0, 0, 0},
                                                    {9, 17, cleared, 1, 0xFF80C0FF, 0, 0, 0}};
            t->Draw(D3DPT_POINTLIST, 3, sprites);
        }
        for (UINT y = 0; y < Side; ++y)
            for (UINT x = 0; x < Side; ++x) {
                // ASSERT ends the test at the first difference, whose coordinates are printed.
                ASSERT_EQ(owed.Pixel(static_cast<int>(x), static_cast<int>(y)),
                          written.Pixel(static_cast<int>(x), static_cast<int>(y)))
                    << x << "," << y;
                ASSERT_EQ(owed.Depth(static_cast<int>(x), static_cast<int>(y)),
                          written.Depth(static_cast<int>(x), static_cast<int>(y)))
                    << x << "," << y;
            }
    }
}
