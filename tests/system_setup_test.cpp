// Set-up: the device, the fixed state, the camera, the textures and the
// backdrop as the program asks for them, and each way set-up can fail.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "app/frmMain.h"
#include "platform/runtime/headless_runtime.h"
#include "testkit/asset_dir.h"
#include "testkit/headless_program.h"
#include "testkit/frmMain_access.h"

namespace {

using A = frmMainAccess;

// Runs frmMain's set-up without a real window or graphics card and checks the state it leaves
// behind, both when it succeeds and when a step fails. The fixture holds the inputs a test may
// alter (asset directory, clock, adapter), and Make turns them into a started program whose form
// the test then initialises. Make must come first, because it also points runtime at the program
// just started, and a test that calls it in a loop gets a fresh form and runtime pointer each
// time. The Conversions tests skip the fixture: they build a form directly on a runtime and call
// its two number-packing methods without any set-up.
struct SetUp : ::testing::Test {
    AssetDir assets;
    int32_t tick = 65536;
    // Reads tick at the moment of the call, so a test moves time by assigning tick. A test may
    // also replace the whole function, for example with one that throws.
    std::function<int32_t()> clock = [this] { return tick; };
    HeadlessProgram program;
    // Not owned: it points into program and is null until Make has run.
    HeadlessRuntime* runtime = nullptr;

    // Without dir the fixture's own assets are used. A directory passed in must outlive the call
    // to Initialise, which is what loads the files.
    frmMain& Make(D3DADAPTER_DESCRIPTION adapter = {}, const AssetDir* dir = nullptr) {
        // The lambda calls the clock member instead of copying it, so a clock replaced after Make
        // still takes effect.
        frmMain& form = program.Start((dir ? *dir : assets).Path(), [this] { return clock(); }, adapter);
        runtime = program.runtime.get();
        return form;
    }
};

// The texture must not be null, as it is dereferenced unchecked; callers first assert that it
// exists or that set-up succeeded. Level 0 is the largest image of the mip chain.
D3DSURFACE_DESC LevelDesc(const std::shared_ptr<IDirect3DTexture8>& texture, UINT level = 0) {
    D3DSURFACE_DESC desc{};
    texture->GetLevelDesc(level, &desc);
    return desc;
}

TEST_F(SetUp, BuildsTheDeviceStateCameraTexturesAndBackdrop) {
    frmMain& f = Make();
    // Moved after the program has started but before Initialise, so the last check of this test
    // can tell a tick read during set-up (70000) from one read at the start (65536).
    tick = 70000;
    ASSERT_TRUE(f.Initialise()) << runtime->LastFailureDescription();
    const auto& device = A::Device(f);
    ASSERT_TRUE(device);

    const D3DPRESENT_PARAMETERS& pp = device->PresentationParameters();
    EXPECT_EQ(pp.BackBufferWidth, 640u);
    EXPECT_EQ(pp.BackBufferHeight, 480u);
    EXPECT_EQ(pp.BackBufferFormat, D3DFMT_R5G6B5);
    EXPECT_EQ(pp.BackBufferCount, 1u);
    EXPECT_EQ(pp.SwapEffect, D3DSWAPEFFECT_FLIP);
    EXPECT_EQ(pp.Windowed, 0);
    EXPECT_EQ(pp.EnableAutoDepthStencil, 1);
    EXPECT_EQ(pp.AutoDepthStencilFormat, D3DFMT_D16);
    EXPECT_EQ(pp.FullScreen_PresentationInterval, D3DPRESENT_INTERVAL_DEFAULT);
    EXPECT_EQ(pp.hDeviceWindow, runtime->WindowHandle());
    EXPECT_TRUE(runtime->Window().IsFullScreen());

    // Every value is a DWORD, so the float states appear as bit patterns: 0x3CF5C28F is 0.03 and
    // 0x3F800000 is 1.0. With scale factors A = 1 and B = C = 0, Direct3D makes a point sprite
    // 0.03 × 480 = 14.4 pixels wide at whatever distance.
    const struct {
        D3DRENDERSTATETYPE state;
        DWORD value;
    } states[] = {
        {D3DRS_LIGHTING, 0}, {D3DRS_ZENABLE, 1}, {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
        {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA}, {D3DRS_ALPHABLENDENABLE, 1}, {D3DRS_POINTSPRITEENABLE, 1},
        {D3DRS_POINTSCALEENABLE, 1}, {D3DRS_POINTSIZE, 0x3CF5C28Fu}, {D3DRS_CULLMODE, D3DCULL_CCW},
        {D3DRS_ZFUNC, D3DCMP_LESSEQUAL}, {D3DRS_ZWRITEENABLE, 1}, {D3DRS_POINTSCALE_A, 0x3F800000u},
        {D3DRS_POINTSCALE_B, 0}, {D3DRS_POINTSCALE_C, 0},
    };
    for (const auto& s : states) EXPECT_EQ(device->GetRenderState(s.state), s.value) << "render state " << s.state;
    EXPECT_EQ(device->GetTextureStageState(0, D3DTSS_MAGFILTER), D3DTEXF_LINEAR);
    EXPECT_EQ(device->GetTextureStageState(0, D3DTSS_MINFILTER), D3DTEXF_LINEAR);
    // With no mip filter Direct3D does not choose a level by distance, although the textures
    // checked below carry full mip chains.
    EXPECT_EQ(device->GetTextureStageState(0, D3DTSS_MIPFILTER), D3DTEXF_NONE);
    EXPECT_EQ(device->GetTextureStageState(0, D3DTSS_ALPHAOP), D3DTOP_MODULATE);
    EXPECT_EQ(device->GetTextureStageState(0, D3DTSS_COLOROP), D3DTOP_MODULATE);
    // In Direct3D 8 this can be a vertex format code: 2 (position) + 64 (diffuse colour) + 256
    // (one texture coordinate pair) = 322. It has to match the field order of SceneVertex, or the
    // device would misread the vertices.
    EXPECT_EQ(device->GetVertexShader(), 322u);

    // The camera the device was given is the one frmMain keeps.
    D3DMATRIX view{}, projection{};
    device->GetTransform(D3DTS_VIEW, &view);
    device->GetTransform(D3DTS_PROJECTION, &projection);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            // Compared exactly, not within a tolerance: the device should hold the very same
            // floats, not recomputed ones.
            EXPECT_EQ(view.m[r][c], A::ViewMatrix(f).m[r][c]);
            EXPECT_EQ(projection.m[r][c], A::ProjectionMatrix(f).m[r][c]);
        }
    // Aspect 1: x and y are scaled alike, by cot(pi / 8).
    EXPECT_EQ(A::ProjectionMatrix(f).m[0][0], A::ProjectionMatrix(f).m[1][1]);
    // cot(pi / 8) is 1 + sqrt(2), which belongs to a field of view of 45 degrees. As the aspect is
    // 1 but the screen is 640 × 480, shapes come out 4/3 wider than they are tall.
    EXPECT_NEAR(A::ProjectionMatrix(f).m[1][1], 2.4142136f, 1e-6f);

    // Textures: sizes, formats and full mip chains.
    const struct {
        const char* name;
        std::shared_ptr<IDirect3DTexture8> texture;
        // A full chain halves down to 1 × 1, so a size of 2^n has n + 1 levels: 32, 16, 8, 4, 2, 1
        // makes 6.
        UINT size, levels;
        D3DFORMAT format;
    } textures[] = {
        {"particle", A::ParticleTexture(f), 32, 6, D3DFMT_A1R5G5B5},
        {"ground", A::GroundTexture(f), 256, 9, D3DFMT_X8R8G8B8},
        {"sky", A::SkyTexture(f), 512, 10, D3DFMT_R5G6B5},
    };
    for (const auto& t : textures) {
        // Asserted, not just expected, because LevelDesc would dereference a null texture.
        ASSERT_TRUE(t.texture) << t.name;
        const D3DSURFACE_DESC desc = LevelDesc(t.texture);
        EXPECT_EQ(desc.Width, t.size) << t.name;
        EXPECT_EQ(desc.Height, t.size) << t.name;
        EXPECT_EQ(desc.Format, t.format) << t.name;
        EXPECT_EQ(t.texture->GetLevelCount(), t.levels) << t.name;
    }
    EXPECT_TRUE(A::StatsFont(f));

    // The backdrop, every field.
    const SceneVertex ground[4] = {
        {-11.0f, -1.0f, 11.0f, 0xFFFF8080, 0.0f, 0.0f},
        {11.0f, -1.0f, 11.0f, 0xFF80FF80, 1.0f, 0.0f},
        {-11.0f, -1.0f, -11.0f, 0xFF8080FF, 0.0f, 1.0f},
        {11.0f, -1.0f, -11.0f, 0xFFFF80FF, 1.0f, 1.0f},
    };
    // These are already screen coordinates: rhw = 1 marks them as transformed, so the camera does
    // not move them. The band covers the top 288 of 480 rows, and z = 1 puts it at the far end of
    // the depth range.
    const ScreenVertex sky[4] = {
        {0.0f, 0.0f, 1.0f, 1.0f, 0xFFFFFFFF, 0, 0.0f, 0.0f},
        {640.0f, 0.0f, 1.0f, 1.0f, 0xFFFFFFFF, 0, 1.0f, 0.0f},
        {0.0f, 288.0f, 1.0f, 1.0f, 0xFFFFFFFF, 0, 0.0f, 1.0f},
        {640.0f, 288.0f, 1.0f, 1.0f, 0xFFFFFFFF, 0, 1.0f, 1.0f},
    };
    for (int i = 0; i < 4; ++i) {
        const SceneVertex& g = A::GroundVertices(f)[i];
        EXPECT_TRUE(g.x == ground[i].x && g.y == ground[i].y && g.z == ground[i].z && g.diffuse == ground[i].diffuse &&
                    g.tu == ground[i].tu && g.tv == ground[i].tv)
            << "ground vertex " << i;
        const ScreenVertex& s = A::SkyVertices(f)[i];
        EXPECT_TRUE(s.x == sky[i].x && s.y == sky[i].y && s.z == sky[i].z && s.rhw == sky[i].rhw &&
                    s.diffuse == sky[i].diffuse && s.specular == 0 && s.tu == sky[i].tu && s.tv == sky[i].tv)
            << "sky vertex " << i;
    }
    EXPECT_EQ(A::LastUpdateTick(f), 70000);
}

// Each load can fail; set-up stops there, keeps what it made and says why.
TEST_F(SetUp, FailsAtEachLoadKeepingWhatItMadeAndTheReason) {
    // Listed in loading order: particle, ground, sky. The two flags say which textures were made
    // before the failing load, so a sky failure leaves both and a particle failure neither.
    const struct {
        const char* name;
        std::function<void(AssetDir&)> damage;
        const char* file;
        bool particleTexture, groundTexture;
    } cases[] = {
        {"particle missing", [](AssetDir& a) { a.Remove("particle.bmp"); }, "particle.bmp", false, false},
        {"particle is a directory", [](AssetDir& a) { a.MakeDirectory("particle.bmp"); }, "particle.bmp", false, false},
        {"ground empty", [](AssetDir& a) { a.Write("ground.tga", ""); }, "ground.tga", true, false},
        {"ground not an image", [](AssetDir& a) { a.Write("ground.tga", "hello, world"); }, "ground.tga", true, false},
        {"sky truncated", [](AssetDir& a) { a.Truncate("sky.tga", 200); }, "sky.tga", true, true},
        {"sky missing", [](AssetDir& a) { a.Remove("sky.tga"); }, "sky.tga", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new directory for each case, so that the damage of one does not carry over into the
        // next.
        AssetDir damaged;
        c.damage(damaged);
        frmMain& f = Make({}, &damaged);
        EXPECT_FALSE(f.Initialise());
        EXPECT_NE(runtime->LastFailureDescription().find(c.file), std::string::npos)
            << runtime->LastFailureDescription();
        EXPECT_NE(runtime->LastFailureNumber(), 0);
        // The device, the camera, the font and the particles exist already.
        EXPECT_TRUE(A::Device(f));
        EXPECT_TRUE(A::StatsFont(f));
        // A lifetime this long shows that the particles were spawned before the first texture was
        // loaded.
        EXPECT_EQ(A::Particles(f)[0].LifeMs >= 7500, true);
        EXPECT_EQ(static_cast<bool>(A::ParticleTexture(f)), c.particleTexture);
        EXPECT_EQ(static_cast<bool>(A::GroundTexture(f)), c.groundTexture);
        // The sky is the last of the three loads, so it is missing in every case.
        EXPECT_FALSE(A::SkyTexture(f));
        // The clock reads 65536 here, so 0 means that a failed set-up never stored a tick.
        EXPECT_EQ(A::LastUpdateTick(f), 0);
    }
}

TEST_F(SetUp, AdapterWithoutDepthBufferStillAsksForDepthTesting) {
    D3DADAPTER_DESCRIPTION adapter;
    // The presentation parameters must then ask for no depth buffer, while the render state still
    // has depth testing on.
    adapter.AcceptsD16DepthBuffer = false;
    frmMain& f = Make(adapter);
    ASSERT_TRUE(f.Initialise()) << runtime->LastFailureDescription();
    const auto& device = A::Device(f);
    EXPECT_EQ(device->PresentationParameters().EnableAutoDepthStencil, 0);
    EXPECT_EQ(device->PresentationParameters().AutoDepthStencilFormat, D3DFMT_UNKNOWN);
    EXPECT_TRUE(device->DepthBuffer().empty());
    EXPECT_EQ(device->GetRenderState(D3DRS_ZENABLE), 1u);
}

TEST_F(SetUp, SkyTextureIsASquareSizedByTheWidthLimit) {
    // The step lies at 512: a limit of 511 gives 256, and 512 gives 512. A larger limit such as
    // 2048 does not enlarge the texture further.
    const struct {
        DWORD maxWidth, maxHeight;
        UINT sky;
    } cases[] = {{511, 2048, 256}, {512, 2048, 512}, {2048, 2048, 512}, {256, 2048, 256},
                 // The height limit is not consulted: below the width limit, still the width-based square.
                 {512, 256, 512}, {2048, 64, 512}, {511, 128, 256}};
    for (const auto& c : cases) {
        SCOPED_TRACE("MaxTextureWidth " + std::to_string(c.maxWidth) + ", MaxTextureHeight " +
                     std::to_string(c.maxHeight));
        D3DADAPTER_DESCRIPTION adapter;
        adapter.Caps.MaxTextureWidth = c.maxWidth;
        adapter.Caps.MaxTextureHeight = c.maxHeight;
        frmMain& f = Make(adapter);
        ASSERT_TRUE(f.Initialise()) << runtime->LastFailureDescription();
        EXPECT_EQ(LevelDesc(A::SkyTexture(f)).Width, c.sky);
        EXPECT_EQ(LevelDesc(A::SkyTexture(f)).Height, c.sky);
    }
}

TEST_F(SetUp, ParticleFailureStopsBeforeTheTexturesAndKeepsTheCause) {
    // The clock is first read while spawning the particles.
    clock = []() -> int32_t { throw PlatformError(E_FAIL, "the clock stopped"); };
    frmMain& f = Make();
    // The exception does not escape: Initialise returns false, and the runtime keeps the text and
    // number the exception carried.
    EXPECT_FALSE(f.Initialise());
    EXPECT_EQ(runtime->LastFailureDescription(), "the clock stopped");
    EXPECT_EQ(runtime->LastFailureNumber(), E_FAIL);
    EXPECT_TRUE(A::StatsFont(f));
    EXPECT_FALSE(A::ParticleTexture(f));
    // A successful set-up leaves this state and alpha blending at 1, so the zeros show that both
    // are switched on only after the particles are spawned.
    EXPECT_EQ(A::Device(f)->GetRenderState(D3DRS_POINTSPRITEENABLE), 0u);
    EXPECT_EQ(A::Device(f)->GetRenderState(D3DRS_ALPHABLENDENABLE), 0u);
    EXPECT_EQ(A::LastUpdateTick(f), 0);
}

TEST(Conversions, FtoDWPassesTheBitsThroughAHelperBuffer) {
    int32_t tick = 0;
    HeadlessRuntimeOptions options;
    options.clock = [&] { return tick; };
    HeadlessRuntime runtime(options);
    // Built without Initialise, so the form has no helper object yet.
    frmMain f(runtime);
    // Before the helper object exists there is nothing to pass the bits through.
    EXPECT_THROW(f.FtoDW(1.0f), PlatformError);
    // Shared with the helper installed on the next line, so the test can read back each buffer
    // call it makes.
    const auto log = std::make_shared<CallLog>();
    A::D3DXHelper(f) = std::make_shared<D3DX8>(log);
    // Inputs are given as bits because NaNs never compare equal as floats. 0x80000000 is negative
    // zero, which a numeric conversion would turn into 0. 0xFFBADBAD is a signalling NaN:
    // arithmetic on it would set its quiet bit and give 0xFFFADBAD.
    const struct {
        uint32_t bits;
        int32_t expected;
    } cases[] = {
        {0x3CF5C28Fu, 1022739087}, {0x3F800000u, 0x3F800000}, {0x80000000u, INT32_MIN}, {0x7FC12345u, 0x7FC12345},
        {0xFFBADBADu, static_cast<int32_t>(0xFFBADBADu)},
    };
    int made = 0;
    for (const auto& c : cases) {
        float value;
        std::memcpy(&value, &c.bits, 4);
        // Drops the calls of the previous case. The buffer numbers run on regardless, which is why
        // made is counted outside the loop.
        log->Clear();
        EXPECT_EQ(f.FtoDW(value), c.expected) << std::hex << c.bits;
        // A fresh four-byte buffer each time: the float's four bytes in at
        // offset 0, and the same four bytes out of the same buffer.
        const std::string buffer = "buffer " + std::to_string(++made);
        const std::vector<std::string> expected = {"D3DXCreateBuffer(4)", "BufferSetData(" + buffer + ", 0, 4, 1)",
                                                   "BufferGetData(" + buffer + ", 0, 4, 1)"};
        EXPECT_EQ(log->Calls(), expected) << std::hex << c.bits;
    }
    // The same value that set-up is expected to store as the point size.
    EXPECT_EQ(f.FtoDW(0.03f), 0x3CF5C28F);
}

// Needs no helper object, unlike FtoDW. Each channel is multiplied by 255, rounded to the nearest
// integer with ties to even, shifted to its place and combined by OR.
TEST(Conversions, D3DCOLORVALUEtoLONGPacksUnclampedAndUnmasked) {
    int32_t tick = 0;
    HeadlessRuntimeOptions options;
    options.clock = [&] { return tick; };
    HeadlessRuntime runtime(options);
    frmMain f(runtime);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // One half gives 127.5, which rounds to 128 = 0x80. Red 2 gives 510 = 0x1FE, and shifted up 16
    // bits its top bit lands in the alpha field. Blue -1/255 gives -1, whose bits are all ones, so
    // the other channels no longer show.
    const struct {
        const char* name;
        D3DCOLORVALUE cv; // r, g, b, a
        uint32_t expected;
    } cases[] = {
        {"white", {1, 1, 1, 1}, 0xFFFFFFFF},
        {"zero", {0, 0, 0, 0}, 0x00000000},
        {"alpha 127/255", {0, 0, 0, 127.0f / 255.0f}, 0x7F000000},
        {"alpha 128/255", {0, 0, 0, 128.0f / 255.0f}, 0x80000000},
        {"alpha one half rounds to even 128", {0, 0, 0, 0.5f}, 0x80000000},
        {"green one half", {0, 0.5f, 0, 0}, 0x00008000},
        {"orange", {1, 0.5f, 0, 1}, 0xFFFF8000},
        {"red 2 reaches the alpha field", {2.0f, 0, 0, 0}, 0x01FE0000},
        {"blue -1/255 sets every bit", {0.5f, 0.25f, -1.0f / 255.0f, 0.75f}, 0xFFFFFFFF},
        {"alpha -1/255", {0, 0, 0, -1.0f / 255.0f}, 0xFF000000},
        // Beyond what the packing defines: the scaled value saturates to 32 bits,
        // NaN counts as 0, and each shift keeps its low 32 bits.
        {"alpha 256 keeps the low bits", {0, 0, 0, 256.0f / 255.0f}, 0x80000000},
        {"NaN red is zero", {nan, 0, 0, 1}, 0xFF000000},
        {"huge blue saturates", {0, 0, 1e30f, 0}, 0x7FFFFFFF},
        {"huge negative alpha", {0, 0, 0, -1e30f}, 0x00000000},
    };
    // Compared as unsigned, so that the expected values can be written as plain hexadecimal
    // colours.
    for (const auto& c : cases)
        EXPECT_EQ(static_cast<uint32_t>(f.D3DCOLORVALUEtoLONG(c.cv)), c.expected) << c.name;
}

} // namespace
