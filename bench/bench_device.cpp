// The software device on the demo's frame: clear, the sky band, the ground
// square, 750 particle sprites; and the floor a frame cannot go below (filling
// the two 16-bit buffers and copying the picture out).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "platform/d3d8/d3d8.h"
#include "platform/d3dx/d3dx8.h"
#include "platform/window/headless_window.h"
#include "testkit/windowed_device.h"
#include "values/Values.h"

namespace {

constexpr UINT Width = 640, Height = 480;
// SetRenderState takes a DWORD even for float states, so the float's bit pattern is passed, not
// its rounded value: 1.0f becomes 0x3F800000.
DWORD bits(float f) {
    DWORD d;
    std::memcpy(&d, &f, 4);
    return d;
}

// A small deterministic generator for the test pictures and the particles.
struct Lcg {
    uint32_t state;
    // Unsigned arithmetic wraps modulo 2^32 by definition, so the same seed gives the same
    // sequence on each run.
    uint32_t next() { return state = state * 1664525u + 1013904223u; }
    // Keeps the upper 24 bits, which a float holds exactly, and divides by 2^24. The result is at
    // least 0 and stays below 1.
    float unit() { return static_cast<float>(next() >> 8) / 16777216.0f; }
};

// The side doubles as the seed, so a given side and format give the same picture in every
// benchmark. There is a single mip level, and the lock covers all of it.
std::shared_ptr<IDirect3DTexture8> makeTexture(IDirect3DDevice8& device, UINT side, D3DFORMAT format) {
    auto texture = device.CreateTexture(side, side, 1, 0, format, D3DPOOL_MANAGED);
    D3DLOCKED_RECT lr{};
    texture->LockRect(0, &lr, nullptr, 0);
    Lcg random{side};
    for (UINT y = 0; y < side; ++y) {
        // Rows are found through the pitch, which may be larger than the side times the pixel
        // size.
        auto* row = static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch;
        for (UINT x = 0; x < side; ++x) {
            const uint32_t noise = random.next() >> 24;
            if (format == D3DFMT_X8R8G8B8) {
                const uint32_t c = 0xFF000000u | ((x * 255 / side) << 16) | ((y * 255 / side) << 8) | noise;
                std::memcpy(row + x * 4, &c, 4);
            } else if (format == D3DFMT_R5G6B5) {
                // Red ramps with x and blue with y, five bits each, while the noise loses two bits
                // to fit green's six. At side 512 the ramps end at 511 * 31 / 512 = 30.
                const uint16_t c =
                    static_cast<uint16_t>(((x * 31 / side) << 11) | ((noise >> 2) << 5) | (y * 31 / side));
                std::memcpy(row + x * 2, &c, 2);
            } else { // A1R5G5B5: an opaque disc on a transparent background
                const float dx = static_cast<float>(x) + 0.5f - side * 0.5f,
                            dy = static_cast<float>(y) + 0.5f - side * 0.5f;
                // Measured from pixel centres. At side 32 the limit is 204.8, a radius of about
                // 14.3 pixels.
                const bool inside = dx * dx + dy * dy < side * side * 0.2f;
                // Only the alpha bit differs: 0xFF94 inside the disc, 0x7F94 outside. Linear
                // filtering across the rim therefore blends alpha without bringing in another
                // colour.
                const uint16_t c = static_cast<uint16_t>((inside ? 0x8000 : 0) | (31 << 10) | (28 << 5) | 20);
                std::memcpy(row + x * 2, &c, 2);
            }
        }
    }
    texture->UnlockRect(0);
    return texture;
}

// The benchmarks of the drawing itself draw the same state again and again,
// which the device would remember and not draw: they turn its memory off.
D3DADAPTER_DESCRIPTION Drawing() {
    D3DADAPTER_DESCRIPTION adapter;
    adapter.RemembersFrames = false;
    return adapter;
}

// The demo's device and state, its three textures and its vertex arrays.
struct Frame {
    // Declared before the device so that it is constructed first and destroyed last; the
    // constructor body needs it to make the device.
    HeadlessWindow window;
    std::shared_ptr<IDirect3DDevice8> device;
    std::shared_ptr<IDirect3DTexture8> sky, ground, particle;
    ScreenVertex skyVertices[4];
    SceneVertex groundVertices[4];
    std::vector<SceneVertex> particles;

    explicit Frame(D3DADAPTER_DESCRIPTION adapter = Drawing()) {
        device = MakeWindowedDevice(window, Width, Height, true, std::move(adapter));
        IDirect3DDevice8& d = *device;
        d.SetVertexShader(SceneVertexFormat);
        d.SetRenderState(D3DRS_LIGHTING, 0);
        d.SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
        d.SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
        d.SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
        D3DMATRIX world, view, projection;
        D3DXMatrixIdentity(&world);
        const D3DVECTOR eye{0, 2, 15}, at{0, 0, 0}, up{0, 1, 0};
        D3DXMatrixLookAtLH(&view, &eye, &at, &up);
        D3DXMatrixPerspectiveFovLH(&projection, 3.1415927f / 4.0f, 1.0f, 0.1f, 500.0f);
        d.SetTransform(D3DTS_WORLD, &world);
        d.SetTransform(D3DTS_VIEW, &view);
        d.SetTransform(D3DTS_PROJECTION, &projection);
        d.SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        d.SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        d.SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        d.SetRenderState(D3DRS_POINTSPRITEENABLE, 1);
        d.SetRenderState(D3DRS_POINTSCALEENABLE, 1);
        d.SetRenderState(D3DRS_POINTSIZE, bits(0.03f));

        sky = makeTexture(d, 512, D3DFMT_R5G6B5);
        ground = makeTexture(d, 256, D3DFMT_X8R8G8B8);
        particle = makeTexture(d, 32, D3DFMT_A1R5G5B5);
        const ScreenVertex skyQuad[4] = {{0, 0, 1, 1, 0xFFFFFFFF, 0, 0, 0},
                                   {640, 0, 1, 1, 0xFFFFFFFF, 0, 1, 0},
                                   {0, 288, 1, 1, 0xFFFFFFFF, 0, 0, 1},
                                   {640, 288, 1, 1, 0xFFFFFFFF, 0, 1, 1}};
        std::memcpy(skyVertices, skyQuad, sizeof skyQuad);
        const SceneVertex groundQuad[4] = {{-11, -1, 11, 0xFFFF8080, 0, 0},
                                     {11, -1, 11, 0xFF80FF80, 1, 0},
                                     {-11, -1, -11, 0xFF8080FF, 0, 1},
                                     {11, -1, -11, 0xFFFF80FF, 1, 1}};
        std::memcpy(groundVertices, groundQuad, sizeof groundQuad);

        // A fountain: particles leave (0, -0.5, 0) upwards and fall back, at
        // random ages, fading as they age.
        Lcg random{750};
        for (int i = 0; i < 750; ++i) {
            const float age = random.unit() * 10.0f;
            const float vx = (random.unit() - 0.5f) * 1.2f, vz = (random.unit() - 0.5f) * 1.2f;
            const float vy = 2.5f + random.unit() * 1.5f;
            const float y = -0.5f + vy * age * 0.5f - 0.5f * 0.981f * age * age * 0.25f;
            const auto alpha = static_cast<DWORD>(255.0f * (1.0f - age / 12.0f));
            particles.push_back(SceneVertex{vx * age, y, vz * age, (alpha << 24) | 0x0080C0FFu, 0, 0});
        }
    }

    void clear() { device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x00000000, 1.0f, 0); }
    void drawSky() {
        device->SetVertexShader(ScreenVertexFormat);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
        device->SetTexture(0, sky);
        device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, skyVertices, sizeof(ScreenVertex));
    }
    void drawGround() {
        device->SetVertexShader(SceneVertexFormat);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
        device->SetTexture(0, ground);
        device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, groundVertices, sizeof(SceneVertex));
    }
    // The first n particles of the fountain (all 750 unless told).
    void drawParticles(UINT n = 750) {
        device->SetVertexShader(SceneVertexFormat);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
        device->SetRenderState(D3DRS_ZWRITEENABLE, 0);
        device->SetTexture(0, particle);
        device->DrawPrimitiveUP(D3DPT_POINTLIST, n, particles.data(), sizeof(SceneVertex));
        device->SetRenderState(D3DRS_ZWRITEENABLE, 1);
    }
    // One scene of the frame's three draws, in the order the demo draws them.
    void drawScene() {
        device->BeginScene();
        drawSky();
        drawGround();
        drawParticles();
        device->EndScene();
    }
};

void BM_Clear(benchmark::State& state) {
    Frame f;
    for (auto _ : state) {
        f.clear();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Clear)->Unit(benchmark::kMicrosecond);

// Repeating the quad without clearing still fills every pixel, since equal depth passes the
// default test. The clear stays outside the timing.
void BM_DrawSky(benchmark::State& state) {
    Frame f;
    f.clear();
    f.device->BeginScene();
    for (auto _ : state) {
        f.drawSky();
        benchmark::ClobberMemory();
    }
    f.device->EndScene();
}
BENCHMARK(BM_DrawSky)->Unit(benchmark::kMicrosecond);

void BM_DrawGround(benchmark::State& state) {
    Frame f;
    f.clear();
    f.device->BeginScene();
    for (auto _ : state) {
        f.drawGround();
        benchmark::ClobberMemory();
    }
    f.device->EndScene();
}
BENCHMARK(BM_DrawGround)->Unit(benchmark::kMicrosecond);

void BM_DrawParticles(benchmark::State& state) {
    Frame f;
    f.clear();
    f.device->BeginScene();
    f.drawSky();
    f.drawGround(); // the depth the sprites are tested against
    // Depth is not written, so each pass tests the same pixels against the same ground, though the
    // colours keep blending onto the previous pass's result.
    for (auto _ : state) {
        f.drawParticles();
        benchmark::ClobberMemory();
    }
    f.device->EndScene();
}
BENCHMARK(BM_DrawParticles)->Unit(benchmark::kMicrosecond);

// The first n particles of the fountain, to read how the sprites' cost scales:
// the time per sprite, and per pixel over the pixels one draw changes.
void BM_DrawParticlesPerSprite(benchmark::State& state) {
    const auto n = static_cast<UINT>(state.range(0));
    Frame f;
    f.clear();
    f.device->BeginScene();
    f.drawSky();
    f.drawGround();
    auto* bits = reinterpret_cast<const uint16_t*>(f.device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO)->Bits());
    const std::vector<uint16_t> before(bits, bits + Width * Height);
    f.drawParticles(n);
    double changed = 0;
    for (UINT i = 0; i < Width * Height; ++i) changed += bits[i] != before[i];
    for (auto _ : state) {
        f.drawParticles(n);
        benchmark::ClobberMemory();
    }
    f.device->EndScene();
    using benchmark::Counter;
    state.counters["per_sprite"] = Counter(n, Counter::kIsIterationInvariantRate | Counter::kInvert);
    if (changed > 0)
        state.counters["per_pixel"] = Counter(changed, Counter::kIsIterationInvariantRate | Counter::kInvert);
    state.counters["pixels"] = changed;
}
BENCHMARK(BM_DrawParticlesPerSprite)->Arg(1)->Arg(10)->Arg(100)->Arg(750)->Unit(benchmark::kMicrosecond);

// All four of a frame, in the order the demo draws them.
void BM_FrameDraws(benchmark::State& state) {
    Frame f;
    for (auto _ : state) {
        f.clear();
        f.drawScene();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FrameDraws)->Unit(benchmark::kMicrosecond);

// A frame of a program whose camera moves: the view turns a little every
// frame, so the sky (pre-transformed) stays and is taken from memory when it
// remembers (remember:1), and the ground and the particles are drawn after
// their keys are made and found new.
void BM_FrameDrawsMovingCamera(benchmark::State& state) {
    D3DADAPTER_DESCRIPTION adapter = Drawing();
    adapter.RemembersFrames = state.range(0) != 0;
    Frame f(adapter);
    float angle = 0;
    for (auto _ : state) {
        angle += 0.001f;
        D3DMATRIX view;
        const D3DVECTOR eye{15 * std::sin(angle), 2, 15 * std::cos(angle)}, at{0, 0, 0}, up{0, 1, 0};
        D3DXMatrixLookAtLH(&view, &eye, &at, &up);
        f.device->SetTransform(D3DTS_VIEW, &view);
        f.clear();
        f.drawScene();
        f.device->Present(nullptr, nullptr, nullptr, nullptr);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FrameDrawsMovingCamera)->ArgName("remember")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Frames that differ from their first operation (the clear's colour
// alternates): nothing is taken, and what remembering costs is its keys
// alone, one a clear and a draw, made, compared and kept (remember:1 less remember:0).
void BM_FrameDrawsNothingRemembered(benchmark::State& state) {
    D3DADAPTER_DESCRIPTION adapter = Drawing();
    adapter.RemembersFrames = state.range(0) != 0;
    Frame f(adapter);
    D3DCOLOR color = 0;
    for (auto _ : state) {
        color ^= 1;
        f.device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, color, 1.0f, 0);
        f.drawScene();
        f.device->Present(nullptr, nullptr, nullptr, nullptr);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FrameDrawsNothingRemembered)->ArgName("remember")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_FrameFloor(benchmark::State& state) {
    std::vector<uint16_t> color(Width * Height), depth(Width * Height), picture(Width * Height);
    for (auto _ : state) {
        std::memset(color.data(), 0, color.size() * 2);
        // Bytes of 0xFF make every 16-bit depth 0xFFFF, the farthest value. Each of the three
        // buffers is 640 * 480 * 2 = 614400 bytes.
        std::memset(depth.data(), 0xFF, depth.size() * 2);
        std::memcpy(picture.data(), color.data(), color.size() * 2);
        benchmark::DoNotOptimize(picture.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FrameFloor)->Unit(benchmark::kMicrosecond);

} // namespace
