// The surface path's kernels per pixel path: the conversion of a 640 × 480
// picture into the window's pixels, and its scale into 1920 × 1080 (1440 ×
// 1080 between bars) and back onto 640 × 480; and a whole present into a
// private Xvfb (24 bits, no GPU) on each present path, the window's size
// being the screen's.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/simd/pixel_path.h"
#include "platform/runtime/system_runtime.h"
#include "platform/picture/picture_kernels.h"
#include "testkit/frmMain_access.h"
#include "testkit/headless_program.h"
#include "testkit/scoped_environment.h"
#include "testkit/xvfb_session.h"

namespace {

constexpr int Width = 640;
constexpr int Height = 480;

std::vector<uint16_t> picture() {
    std::vector<uint16_t> pixels(Width * Height);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint16_t>(i * 40503u);
    return pixels;
}

// A pixel path by number (its place in simd::PixelPath), skipped where the
// processor cannot run it.
bool pathOf(benchmark::State& state, simd::PixelPath& path) {
    path = static_cast<simd::PixelPath>(state.range(0));
    for (const simd::PixelPath runnable : simd::runnablePixelPaths())
        if (runnable == path) {
            state.SetLabel(simd::pixelPathName(path));
            return true;
        }
    state.SkipWithError("this processor cannot run that pixel path");
    return false;
}

void BM_PresentConvert(benchmark::State& state) {
    simd::PixelPath path{};
    if (!pathOf(state, path)) return;
    const picture::Kernels kernels = picture::KernelsFor(path);
    const std::vector<uint16_t> pixels = picture();
    std::vector<uint32_t> out(Width * Height);
    for (auto _ : state) {
        kernels.convert(pixels.data(), Width, Height, Width, reinterpret_cast<uint8_t*>(out.data()), Width * 4,
                        picture::Layout32{16, 8, 0, 0});
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_PresentConvert)->ArgName("path")->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

// The conversion into a scratch and the scale from it, onto a display of range(1) rows.
void BM_PresentConvertAndScale(benchmark::State& state) {
    simd::PixelPath path{};
    if (!pathOf(state, path)) return;
    const picture::Kernels kernels = picture::KernelsFor(path);
    const int displayHeight = static_cast<int>(state.range(1));
    const int displayWidth = displayHeight == 1080 ? 1920 : displayHeight * 4 / 3;
    const picture::Placement place = picture::Letterbox(Width, Height, displayWidth, displayHeight);
    const std::vector<picture::Tap> xTaps = picture::LinearTaps(Width, place.width);
    const std::vector<picture::Tap> yTaps = picture::LinearTaps(Height, place.height);
    const std::vector<uint16_t> pixels = picture();
    std::vector<uint32_t> converted(Width * Height);
    std::vector<uint32_t> out(static_cast<size_t>(displayWidth) * displayHeight);
    picture::ScaleScratch scratch;
    for (auto _ : state) {
        kernels.convert(pixels.data(), Width, Height, Width, reinterpret_cast<uint8_t*>(converted.data()), Width * 4,
                        picture::Layout32{16, 8, 0, 0});
        kernels.scale(reinterpret_cast<const uint8_t*>(converted.data()), Width, Width * 4,
                      reinterpret_cast<uint8_t*>(out.data() + place.x), displayWidth * 4, xTaps, yTaps, scratch);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_PresentConvertAndScale)
    ->ArgNames({"path", "rows"})
    ->ArgsProduct({{0, 1, 2}, {1080}})
    ->Unit(benchmark::kMicrosecond);

// A full-screen window of the device's picture size on an Xvfb of `rows`
// rows (480: the picture's own size; 1080: 1920 × 1080, scaled), on the
// present path Open() is given. Open() skips the benchmark with the reason
// when the server or the window cannot be had.
struct FullScreenOnXvfb {
    XvfbSession server;
    ScopedEnvironment environment;
    std::optional<SystemRuntime> runtime;

    explicit FullScreenOnXvfb(int rows) : server(rows == 1080 ? "1920x1080x24" : "640x480x24") {}

    bool Open(benchmark::State& state, const char* present) {
        if (!server.Started()) {
            state.SkipWithError(server.Failure().c_str());
            return false;
        }
        environment.Set("DISPLAY", server.Display());
        environment.Set("SDL_VIDEODRIVER", "x11");
        environment.Set("LUMIVANE_PRESENT", present);
        try {
            runtime.emplace();
            runtime->ShowWindow();
            runtime->Window().EnterFullScreen(Width, Height);
        } catch (const std::exception& failure) {
            state.SkipWithError(failure.what());
            return false;
        }
        return true;
    }
};

// One present of the device's 640 × 480 picture into a full-screen window on
// an Xvfb of range(1) rows (480: the picture's own size; 1080: 1920 × 1080,
// scaled), renderer path (0) or surface path (1), with SDL's own wait for the
// server (XSync) as part of it.
void BM_PresentToXvfb(benchmark::State& state) {
    const bool surface = state.range(0) == 1;
    const int rows = static_cast<int>(state.range(1));
    FullScreenOnXvfb screen(rows);
    if (!screen.Open(state, surface ? "surface" : "renderer")) return;
    std::optional<SystemRuntime>& runtime = screen.runtime;
    state.SetLabel(surface ? "surface" : "renderer (" + runtime->Window().GlRenderer() + ")");
    // Two pictures that differ in every pixel, in turn: the surface sends
    // only what changed, and here that is everything.
    const std::vector<uint16_t> pixels = picture();
    std::vector<uint16_t> inverse(pixels);
    for (uint16_t& p : inverse) p = static_cast<uint16_t>(~p);
    for (int frame = 0; frame < 3; ++frame) {
        runtime->Window().PresentPicture(pixels.data(), Width, Height, Width, false);
        runtime->PumpMessages();
    }
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        runtime->Window().PresentPicture((flip ? inverse : pixels).data(), Width, Height, Width, false);
    }
    runtime->Window().LeaveFullScreen();
}
BENCHMARK(BM_PresentToXvfb)
    ->ArgNames({"surface", "rows"})
    ->ArgsProduct({{0, 1}, {480, 1080}})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// The demo's own change from one frame to the next: its frames 625 and 626
// (the headless program on its simulated clock) presented in turn on the
// surface path, full screen on an Xvfb of range(0) rows (1080: 1920 × 1080,
// scaled), so that each present converts, scales and sends the fountain and
// the counter alone.
void BM_PresentChanged(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    std::vector<uint16_t> frames[2];
    {
        int32_t tick = 65536;
        HeadlessProgram program;
        frmMain& form = program.Start(LUMIVANE_BIN_DIR, [&] { return tick; });
        if (!form.Initialise()) {
            state.SkipWithError(program.runtime->LastFailureDescription().c_str());
            return;
        }
        for (int frame = 0; frame < 626; ++frame) {
            tick += 16;
            frmMainAccess::RunFrame(form);
            if (frame >= 624) frames[frame - 624] = program.runtime->Window().Picture();
        }
    }
    FullScreenOnXvfb screen(rows);
    if (!screen.Open(state, "surface")) return;
    std::optional<SystemRuntime>& runtime = screen.runtime;
    for (int frame = 0; frame < 3; ++frame) {
        runtime->Window().PresentPicture(frames[frame % 2].data(), Width, Height, Width, false);
        runtime->PumpMessages();
    }
    int next = 1;
    for (auto _ : state) {
        runtime->Window().PresentPicture(frames[next].data(), Width, Height, Width, false);
        next ^= 1;
    }
    runtime->Window().LeaveFullScreen();
}
BENCHMARK(BM_PresentChanged)->ArgName("rows")->Arg(480)->Arg(1080)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
