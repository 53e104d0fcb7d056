// The helper library's costs: the three texture loads of set-up, and the
// frame-rate text of every frame.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "platform/window/headless_window.h"
#include "platform/d3dx/d3dx8.h"
#include "testkit/scratch_dir.h"
#include "testkit/windowed_device.h"

namespace {

namespace fs = std::filesystem;

std::shared_ptr<IDirect3DDevice8> MakeDevice(HeadlessWindow& window) {
    return MakeWindowedDevice(window, 640, 480);
}

// ---- stand-ins for the demo's images, for a build that has not painted them ----------

void put(std::string& out, uint32_t value, int bytes) {
    // Low byte first, as both file formats store their numbers. A colour written with three bytes
    // therefore lands as blue, green, red: 0xE0E8F0 becomes F0 E8 E0.
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(value >> (8 * i) & 0xFF));
}

// 24-bit, rows from the bottom; colour(x, y) gives 0xRRGGBB for row y from the top.
template <class Colour>
std::string Bmp24(uint32_t width, uint32_t height, Colour colour) {
    // BMP rows take a multiple of four bytes: 32 pixels need 96 and get 96, while 5 pixels need 15
    // and get 16.
    const uint32_t stride = (width * 3 + 3) / 4 * 4;
    std::string out = "BM";
    put(out, 54 + stride * height, 4);
    put(out, 0, 4);
    // Offset of the first pixel: a 14-byte file header and the 40-byte info header that starts
    // with the 40 below.
    put(out, 54, 4);
    for (uint32_t v : {40u, width, height}) put(out, v, 4);
    put(out, 1, 2);
    put(out, 24, 2);
    // Compression, image size, both resolutions and both palette counts; zero compression means
    // plain pixels.
    for (int i = 0; i < 6; ++i) put(out, 0, 4);
    for (uint32_t row = 0; row < height; ++row) {
        const size_t start = out.size();
        // A positive height means bottom row first, so file row 0 asks for the picture's row
        // height - 1.
        for (uint32_t x = 0; x < width; ++x) put(out, colour(x, height - 1 - row), 3);
        // Fills the row up to its stride with zeros; without it every later row would shift when
        // width * 3 is not a multiple of four.
        out.resize(start + stride, '\0');
    }
    return out;
}

// An 18-byte header, then the pixels with no padding between rows, unlike the BMP. Image type 2 is
// uncompressed true colour.
template <class Colour>
std::string Tga24(uint32_t width, uint32_t height, Colour colour) {
    std::string out;
    put(out, 0, 2);
    put(out, 2, 1);
    put(out, 0, 9);
    put(out, width, 2);
    put(out, height, 2);
    put(out, 24, 1);
    put(out, 0x20, 1); // rows from the top
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) put(out, colour(x, y), 3);
    return out;
}

void Write(const fs::path& path, const std::string& bytes) {
    if (FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
}

// The painted images from the build's bin directory, or stand-ins of the same
// sizes and kinds in a directory of their own.
class Images {
public:
    Images() {
        const fs::path painted = LUMIVANE_BIN_DIR;
        if (fs::exists(painted / "particle.bmp") && fs::exists(painted / "ground.tga") &&
            fs::exists(painted / "sky.tga")) {
            directory_ = painted;
            return;
        }
        scratch_.emplace("lumivane-bench-images");
        directory_ = scratch_->Path();
        // A disc of radius 14 around (16, 16). The corner (0, 0) gives 256 + 256 = 512, not below
        // 196, so it takes 0xFF00FF, the colour the particle load passes as its colour key.
        Write(directory_ / "particle.bmp", Bmp24(32, 32, [](uint32_t x, uint32_t y) {
                  const int dx = int(x) - 16, dy = int(y) - 16;
                  return dx * dx + dy * dy < 14 * 14 ? 0xE0E8F0u : 0xFF00FFu;
              }));
        Write(directory_ / "ground.tga",
              Tga24(256, 256, [](uint32_t x, uint32_t y) { return (x % 32 == 0 || y % 32 == 0) ? 0x606060u : 0xA09070u; }));
        // Green rises by one every four rows, to 0x40 + 63 = 0x7F at the bottom, and every other
        // 8-pixel stripe adds 0x10 to each channel. The largest green is 0x8F, so no channel
        // carries into the next.
        Write(directory_ / "sky.tga", Tga24(512, 256, [](uint32_t x, uint32_t y) {
                  return 0x2040C0u + (y / 4 << 8) + (x / 8 % 2 ? 0x101010u : 0u);
              }));
    }
    std::string File(const char* name) const { return (directory_ / name).string(); }

private:
    fs::path directory_;
    std::optional<ScratchDir> scratch_; // the stand-ins' own directory, removed with them
};

// The images object must outlive the loop, since its scratch directory holds the files that each
// pass loads again. The textures go out of scope within a pass, so letting go of them is timed
// too.
void BM_LoadTextures(benchmark::State& state) {
    HeadlessWindow window;
    const auto device = MakeDevice(window);
    D3DX8 d3dx;
    const Images images;
    const std::string particle = images.File("particle.bmp"), ground = images.File("ground.tga"),
                      sky = images.File("sky.tga");
    for (auto _ : state) {
        auto particleTexture = d3dx.D3DXCreateTextureFromFileEx(
            device, particle, 32, 32, D3DX_DEFAULT, 0, D3DFMT_A1R5G5B5, D3DPOOL_DEFAULT, D3DX_FILTER_LINEAR,
            D3DX_FILTER_LINEAR, 0xFFFF00FF, nullptr, nullptr);
        auto groundTexture = d3dx.D3DXCreateTextureFromFile(device, ground);
        auto skyTexture = d3dx.D3DXCreateTextureFromFileEx(device, sky, 512, 512, D3DX_DEFAULT, 0, D3DFMT_R5G6B5,
                                                           D3DPOOL_DEFAULT, D3DX_FILTER_LINEAR, D3DX_FILTER_LINEAR,
                                                           0xFF000000, nullptr, nullptr);
        benchmark::DoNotOptimize(particleTexture);
        benchmark::DoNotOptimize(groundTexture);
        benchmark::DoNotOptimize(skyTexture);
    }
}
BENCHMARK(BM_LoadTextures)->Unit(benchmark::kMillisecond);

void BM_DrawText(benchmark::State& state) {
    HeadlessWindow window;
    const auto device = MakeDevice(window);
    D3DX8 d3dx;
    const StdFont verdana("Verdana", 12.0f);
    const auto font = d3dx.D3DXCreateFont(device, verdana.hFont());
    const RECT rect{0, 0, 75, 20};
    font->DrawText("60fps", rect, 0, 0xFFFFCC00); // glyphs cached before timing
    // The text is the same as in the warming draw, so no pass brings in a new character.
    for (auto _ : state) benchmark::DoNotOptimize(font->DrawText("60fps", rect, 0, 0xFFFFCC00));
}
BENCHMARK(BM_DrawText)->Unit(benchmark::kMicrosecond);

} // namespace
