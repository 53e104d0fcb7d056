// Paints the demo's three images into the directory named on the command line:
//   particle.bmp  32 × 32, 24-bit BMP: a light grey-white ball with a hard edge on
//                 exact magenta, which the particle load keys out to transparent;
//   ground.tga    256 × 256, 24-bit TGA: a square of stone flags in an 8 × 8 grid;
//   sky.tga       512 × 256, 24-bit TGA: a blue sky, paler towards the horizon, with
//                 soft white clouds.
// With --icon FILE.png it paints the desktop icon instead: 64 × 64 RGBA, the
// fountain over sky and ground on a rounded square.
// Everything is computed from fixed hashes, so every run writes the same bytes.
// Only +, −, ×, ÷ and square roots are used on reals (all correctly rounded), so
// the bytes do not depend on the C library's transcendental functions either.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// ---- pictures -------------------------------------------------------------------

struct Rgb {
    uint8_t r, g, b;
};

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels; // row by row, top row first

    Picture(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * static_cast<size_t>(h)) {}
    Rgb& at(int x, int y) { return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]; }
    const Rgb& at(int x, int y) const {
        return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
    }
};

// A colour with real channels on the 0..255 scale, for painting.
struct Colour {
    float r, g, b;
};

Colour mix(Colour a, Colour b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

Colour scaled(Colour c, float k) { return {c.r * k, c.g * k, c.b * k}; }

// Rounds to nearest (ties to even) and keeps the channel in lo..255.
uint8_t toByte(float v, float lo = 0.0f) {
    if (!(v >= lo)) v = lo;
    if (v > 255.0f) v = 255.0f;
    return static_cast<uint8_t>(std::lrint(v));
}

Rgb toRgb(Colour c, float lo = 0.0f) { return {toByte(c.r, lo), toByte(c.g, lo), toByte(c.b, lo)}; }

float clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

float smoothstep(float edge0, float edge1, float v) {
    const float t = clamp01((v - edge0) / (edge1 - edge0));
    return t * t * (3.0f - 2.0f * t);
}

// ---- fixed noise ------------------------------------------------------------------

// A 32-bit integer hash (a few rounds of multiply and xor-shift).
uint32_t hash(uint32_t x, uint32_t y, uint32_t seed) {
    uint32_t h = seed * 0x9E3779B9u ^ x * 0x85EBCA6Bu ^ y * 0xC2B2AE35u;
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return h;
}

// The hash as a real in [0, 1), from its top 24 bits.
float unitHash(uint32_t x, uint32_t y, uint32_t seed) {
    return static_cast<float>(hash(x, y, seed) >> 8) * (1.0f / 16777216.0f);
}

// Value noise: hashed values on the integer lattice, blended with a smooth curve.
// periodX > 0 makes it repeat across x with that many lattice cells.
float valueNoise(float x, float y, uint32_t seed, int periodX = 0) {
    const float fx = std::floor(x);
    const float fy = std::floor(y);
    int ix = static_cast<int>(fx);
    const int iy = static_cast<int>(fy);
    const float tx = x - fx;
    const float ty = y - fy;
    const float sx = tx * tx * (3.0f - 2.0f * tx);
    const float sy = ty * ty * (3.0f - 2.0f * ty);
    int ix1 = ix + 1;
    if (periodX > 0) {
        ix = ((ix % periodX) + periodX) % periodX;
        ix1 = (ix + 1) % periodX;
    }
    const auto at = [seed](int cx, int cy) {
        return unitHash(static_cast<uint32_t>(cx), static_cast<uint32_t>(cy), seed);
    };
    const float top = at(ix, iy) + (at(ix1, iy) - at(ix, iy)) * sx;
    const float bottom = at(ix, iy + 1) + (at(ix1, iy + 1) - at(ix, iy + 1)) * sx;
    return top + (bottom - top) * sy;
}

// Fractal noise: octaves of value noise at doubling frequency and halving weight,
// normalised to [0, 1).
float fractalNoise(float x, float y, uint32_t seed, int octaves, int periodX = 0) {
    float sum = 0.0f;
    float weight = 1.0f;
    float total = 0.0f;
    for (int octave = 0; octave < octaves; ++octave) {
        sum += valueNoise(x, y, seed + static_cast<uint32_t>(octave) * 101u, periodX) * weight;
        total += weight;
        weight *= 0.5f;
        x *= 2.0f;
        y *= 2.0f;
        if (periodX > 0) periodX *= 2;
    }
    return sum / total;
}

// ---- particle.bmp -------------------------------------------------------------------

constexpr Rgb Magenta{0xFF, 0x00, 0xFF};

// A lit ball: every pixel whose centre lies within the radius is ball, the rest is
// magenta. No pixel is a mixture of the two: an edge pixel blended towards magenta
// would survive the colour key and show as a pink fringe.
Picture paintParticle() {
    constexpr int size = 32;
    constexpr float centre = 16.0f;
    constexpr float radius = 14.5f;
    // Light from the upper left, towards the viewer; the vector has unit length.
    constexpr float lx = -0.408248f, ly = -0.408248f, lz = 0.816497f;

    Picture picture(size, size);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const float dx = (static_cast<float>(x) + 0.5f - centre) / radius;
            const float dy = (static_cast<float>(y) + 0.5f - centre) / radius;
            const float d2 = dx * dx + dy * dy;
            if (d2 > 1.0f) {
                picture.at(x, y) = Magenta;
                continue;
            }
            // The sphere's surface normal at this pixel (y grows downwards).
            const float nz = std::sqrt(1.0f - d2);
            const float diffuse = clamp01(dx * lx + dy * ly + nz * lz);
            // A soft highlight: the diffuse term raised to the 8th power.
            const float d4 = diffuse * diffuse * diffuse * diffuse;
            const float highlight = d4 * d4;
            const float shade = 0.74f + 0.20f * diffuse + 0.06f * highlight;
            // A faintly cool white, so the particle's own colour decides its hue.
            const Colour white{250.0f, 252.0f, 255.0f};
            picture.at(x, y) = toRgb(scaled(white, shade));
        }
    }
    return picture;
}

// ---- ground.tga -------------------------------------------------------------------------

// Flag stones in an 8 × 8 grid with darker mortar between them. Each stone has its
// own tone and a grainy surface; its edges are bevelled, lit from the upper left.
Picture paintGround() {
    constexpr int size = 256;
    constexpr int tile = 32;
    constexpr float mortarHalfWidth = 1.25f;
    constexpr float bevel = 3.0f;
    const Colour stone{184.0f, 176.0f, 162.0f};
    const Colour mortar{112.0f, 106.0f, 98.0f};

    Picture picture(size, size);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const int tx = x / tile;
            const int ty = y / tile;
            const float u = static_cast<float>(x % tile) + 0.5f; // 0.5 .. 31.5 inside the tile
            const float v = static_cast<float>(y % tile) + 0.5f;

            // Distance to the tile's edges; the mortar straddles the tile border.
            const float left = u, top = v;
            const float right = static_cast<float>(tile) - u, bottom = static_cast<float>(tile) - v;
            const float edge = std::fmin(std::fmin(left, right), std::fmin(top, bottom));

            // Grain repeats with the picture so the square has no seam of its own.
            const float fx = static_cast<float>(x) / 16.0f;
            const float fy = static_cast<float>(y) / 16.0f;
            const float grain = fractalNoise(fx, fy, 7u, 4, size / 16);
            const float speck = unitHash(static_cast<uint32_t>(x), static_cast<uint32_t>(y), 11u);

            Colour c;
            if (edge < mortarHalfWidth) {
                c = scaled(mortar, 0.9f + 0.2f * grain);
            } else {
                // Each stone a little lighter or darker, a little warmer or cooler.
                const float tone = 0.88f + 0.2f * unitHash(static_cast<uint32_t>(tx), static_cast<uint32_t>(ty), 3u);
                const float warmth = unitHash(static_cast<uint32_t>(tx), static_cast<uint32_t>(ty), 5u) - 0.5f;
                Colour base{stone.r * (1.0f + 0.06f * warmth), stone.g, stone.b * (1.0f - 0.06f * warmth)};
                base = scaled(base, tone * (0.82f + 0.3f * grain) + 0.10f * (speck - 0.5f));

                // Bevel: lighter along the top and left edges, darker along the bottom and right.
                float light = 0.0f;
                if (top < bevel) light += 0.18f * (1.0f - (top - mortarHalfWidth) / (bevel - mortarHalfWidth));
                if (left < bevel) light += 0.15f * (1.0f - (left - mortarHalfWidth) / (bevel - mortarHalfWidth));
                if (bottom < bevel) light -= 0.20f * (1.0f - (bottom - mortarHalfWidth) / (bevel - mortarHalfWidth));
                if (right < bevel) light -= 0.17f * (1.0f - (right - mortarHalfWidth) / (bevel - mortarHalfWidth));
                c = scaled(base, 1.0f + light);
            }
            picture.at(x, y) = toRgb(c);
        }
    }
    return picture;
}

// ---- sky.tga ------------------------------------------------------------------------------

// A blue gradient, deep at the top and pale at the horizon, under soft clouds
// from fractal value noise. No pixel is pure black: the sky is loaded with black as
// its colour key, so a black pixel would turn transparent.
Picture paintSky() {
    constexpr int width = 512;
    constexpr int height = 256;
    const Colour zenith{38.0f, 92.0f, 184.0f};
    const Colour horizon{176.0f, 208.0f, 238.0f};
    const Colour cloudLit{252.0f, 252.0f, 250.0f};
    const Colour cloudShade{196.0f, 204.0f, 218.0f};

    Picture picture(width, height);
    for (int y = 0; y < height; ++y) {
        const float t = static_cast<float>(y) / static_cast<float>(height - 1); // 0 top, 1 horizon
        // Pale only near the horizon: the blend grows with t cubed.
        const Colour sky = mix(zenith, horizon, t * t * t * 0.8f + t * 0.2f);
        // Clouds flatten and shrink towards the horizon, like a sky seen at a slant.
        const float vScale = 1.0f + 1.5f * t;
        for (int x = 0; x < width; ++x) {
            const float nx = static_cast<float>(x) / 96.0f;
            const float ny = static_cast<float>(y) * vScale / 40.0f;
            const float n = fractalNoise(nx, ny, 17u, 5);
            // Coverage: thin wisps above, fuller banks lower down.
            const float cover = smoothstep(0.50f - 0.06f * t, 0.72f, n);
            // Brighter on the side facing up: compare with the noise a little higher.
            const float above = fractalNoise(nx, ny - 0.12f, 17u, 5);
            const float lit = clamp01(0.6f + 4.0f * (n - above));
            const Colour cloud = mix(cloudShade, cloudLit, lit);
            picture.at(x, y) = toRgb(mix(sky, cloud, cover * 0.92f), 1.0f);
        }
    }
    return picture;
}

// ---- the icon ---------------------------------------------------------------------------

struct Rgba {
    uint8_t r, g, b, a;
};

constexpr int IconSize = 64;

// Straight-alpha "over": a colour with coverage c laid on what is there.
void layOver(Colour& under, float& underAlpha, Colour over, float c) {
    under = mix(under, over, c);
    underAlpha = underAlpha + (1.0f - underAlpha) * c;
}

// The fountain in small: a sky band, a strip of ground flags, and arcs of light
// dots rising from one point and falling back, blue when young, yellow when old,
// on a square with rounded corners that are transparent. Each pixel is the mean
// of 4 × 4 samples, so the edges are smooth.
std::vector<Rgba> paintIcon() {
    constexpr float size = static_cast<float>(IconSize);
    constexpr float corner = 11.0f;
    constexpr float horizon = 42.0f;
    const Colour zenith{30.0f, 66.0f, 150.0f};
    const Colour skyLow{150.0f, 192.0f, 236.0f};
    const Colour stone{122.0f, 112.0f, 96.0f};
    const Colour mortar{70.0f, 64.0f, 56.0f};
    const Colour young{176.0f, 216.0f, 255.0f};
    const Colour old{255.0f, 222.0f, 96.0f};

    // The dots: 9 arcs, each sampled at 7 moments of a particle's flight.
    struct Dot {
        float x, y;
        Colour colour;
    };
    std::vector<Dot> dots;
    constexpr float emitX = 32.0f, emitY = 46.0f, gravity = 2.9f;
    for (int arc = 0; arc < 9; ++arc) {
        const float vx = (static_cast<float>(arc) - 4.0f) * 1.05f;
        const float vy = -10.4f + 0.22f * ((static_cast<float>(arc) - 4.0f) * (static_cast<float>(arc) - 4.0f));
        for (int step = 1; step <= 7; ++step) {
            const float t = static_cast<float>(step) * 0.74f;
            const float age = static_cast<float>(step) / 7.0f;
            dots.push_back({emitX + vx * t, emitY + vy * t + 0.5f * gravity * t * t, mix(young, old, age * age)});
        }
    }
    constexpr float dotRadius = 1.7f;

    std::vector<Rgba> pixels(static_cast<size_t>(IconSize) * IconSize);
    for (int py = 0; py < IconSize; ++py) {
        for (int px = 0; px < IconSize; ++px) {
            Colour sum{0.0f, 0.0f, 0.0f};
            float alphaSum = 0.0f;
            for (int sy = 0; sy < 4; ++sy) {
                for (int sx = 0; sx < 4; ++sx) {
                    const float x = static_cast<float>(px) + (static_cast<float>(sx) + 0.5f) / 4.0f;
                    const float y = static_cast<float>(py) + (static_cast<float>(sy) + 0.5f) / 4.0f;
                    // Outside the rounded square nothing is painted.
                    const float cx = x < corner ? corner - x : (x > size - corner ? x - (size - corner) : 0.0f);
                    const float cy = y < corner ? corner - y : (y > size - corner ? y - (size - corner) : 0.0f);
                    if (cx * cx + cy * cy > corner * corner) continue;

                    Colour colour;
                    if (y < horizon) {
                        colour = mix(zenith, skyLow, y / horizon);
                    } else {
                        // Flags 10 px wide in rows 6 px high, each row shifted by half a flag.
                        const float row = std::floor((y - horizon) / 6.0f);
                        const float shift = std::fmod(row, 2.0f) * 5.0f;
                        const bool inMortar = std::fmod(x + shift, 10.0f) < 1.0f || std::fmod(y - horizon, 6.0f) < 1.0f;
                        colour = inMortar ? mortar : scaled(stone, 1.0f - 0.25f * ((y - horizon) / (size - horizon)));
                    }
                    float alpha = 1.0f;
                    for (const Dot& dot : dots) {
                        const float dx = x - dot.x, dy = y - dot.y;
                        if (dx * dx + dy * dy <= dotRadius * dotRadius) layOver(colour, alpha, dot.colour, 0.9f);
                    }
                    sum = {sum.r + colour.r, sum.g + colour.g, sum.b + colour.b};
                    alphaSum += alpha;
                }
            }
            Rgba& out = pixels[static_cast<size_t>(py) * IconSize + static_cast<size_t>(px)];
            // The colour is the mean over the covered samples; coverage goes to alpha.
            const float covered = alphaSum > 0.0f ? alphaSum : 1.0f;
            const Rgb rgb = toRgb({sum.r / covered, sum.g / covered, sum.b / covered});
            out = {rgb.r, rgb.g, rgb.b, toByte(alphaSum * 255.0f / 16.0f)};
        }
    }
    return pixels;
}

// An RGBA PNG, encoded in memory.
std::vector<uint8_t> encodePng(const std::vector<Rgba>& pixels, int width, int height) {
    std::vector<uint8_t> out;
    const auto append = [](void* context, void* data, int size) {
        auto& bytes = *static_cast<std::vector<uint8_t>*>(context);
        const auto* first = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), first, first + size);
    };
    if (stbi_write_png_to_func(append, &out, width, height, 4, pixels.data(), width * 4) == 0) out.clear();
    return out;
}

// ---- file encoders ----------------------------------------------------------------------------

void putU16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

void putU32(std::vector<uint8_t>& out, uint32_t v) {
    putU16(out, v & 0xFFFF);
    putU16(out, v >> 16);
}

// A 24-bit uncompressed Windows bitmap: file header, 40-byte info header, then the
// rows bottom-up as blue, green, red, each padded to a multiple of 4 bytes.
std::vector<uint8_t> encodeBmp(const Picture& picture) {
    const uint32_t rowBytes = (static_cast<uint32_t>(picture.width) * 3u + 3u) & ~3u;
    const uint32_t imageBytes = rowBytes * static_cast<uint32_t>(picture.height);
    constexpr uint32_t headerBytes = 14u + 40u;

    std::vector<uint8_t> out;
    out.reserve(headerBytes + imageBytes);
    out.push_back('B');
    out.push_back('M');
    putU32(out, headerBytes + imageBytes); // file size
    putU32(out, 0);                        // reserved
    putU32(out, headerBytes);              // offset of the pixels
    putU32(out, 40);                       // info header size
    putU32(out, static_cast<uint32_t>(picture.width));
    putU32(out, static_cast<uint32_t>(picture.height)); // positive: bottom-up
    putU16(out, 1);                                     // planes
    putU16(out, 24);                                    // bits per pixel
    putU32(out, 0);                                     // no compression
    putU32(out, imageBytes);
    putU32(out, 2835); // 72 dpi, in pixels per metre
    putU32(out, 2835);
    putU32(out, 0); // colours used
    putU32(out, 0); // important colours
    for (int y = picture.height - 1; y >= 0; --y) {
        for (int x = 0; x < picture.width; ++x) {
            const Rgb& p = picture.at(x, y);
            out.push_back(p.b);
            out.push_back(p.g);
            out.push_back(p.r);
        }
        for (uint32_t pad = static_cast<uint32_t>(picture.width) * 3u; pad < rowBytes; ++pad) out.push_back(0);
    }
    return out;
}

// A 24-bit uncompressed true-colour Targa (type 2): 18-byte header, no image ID and
// no colour map, rows top-down (descriptor bit 5) as blue, green, red.
std::vector<uint8_t> encodeTga(const Picture& picture) {
    std::vector<uint8_t> out;
    out.reserve(18u + picture.pixels.size() * 3u);
    out.push_back(0); // image ID length
    out.push_back(0); // no colour map
    out.push_back(2); // uncompressed true colour
    for (int i = 0; i < 5; ++i) out.push_back(0); // colour map: first entry, length, entry size
    putU16(out, 0);                                // x origin
    putU16(out, 0);                                // y origin
    putU16(out, static_cast<uint32_t>(picture.width));
    putU16(out, static_cast<uint32_t>(picture.height));
    out.push_back(24);   // bits per pixel
    out.push_back(0x20); // top-left origin, no alpha bits
    for (const Rgb& p : picture.pixels) {
        out.push_back(p.b);
        out.push_back(p.g);
        out.push_back(p.r);
    }
    return out;
}

// Writes the bytes; on failure returns the reason.
std::string writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return std::strerror(errno);
    const size_t written = std::fwrite(bytes.data(), 1, bytes.size(), file);
    const int writeError = written == bytes.size() ? 0 : (errno != 0 ? errno : EIO);
    const bool closed = std::fclose(file) == 0;
    if (writeError != 0) return std::strerror(writeError);
    if (!closed) return std::strerror(errno != 0 ? errno : EIO);
    return {};
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string_view(argv[1]) == "--icon" && argv[2][0] != '\0') {
        const std::vector<uint8_t> png = encodePng(paintIcon(), IconSize, IconSize);
        const std::string failure = png.empty() ? "cannot encode the icon" : writeFile(argv[2], png);
        if (!failure.empty()) {
            std::fprintf(stderr, "lumivane-paint-assets: cannot write %s: %s\n", argv[2], failure.c_str());
            return 1;
        }
        return 0;
    }
    if (argc != 2 || argv[1][0] == '\0') {
        std::fputs("usage: lumivane-paint-assets DIRECTORY | --icon FILE.png\n", stderr);
        return 2;
    }
    const std::string directory = argv[1];
    struct Output {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const Output outputs[] = {
        {"particle.bmp", encodeBmp(paintParticle())},
        {"ground.tga", encodeTga(paintGround())},
        {"sky.tga", encodeTga(paintSky())},
    };
    for (const Output& output : outputs) {
        const std::string path = directory + "/" + output.name;
        const std::string failure = writeFile(path, output.bytes);
        if (!failure.empty()) {
            std::fprintf(stderr, "lumivane-paint-assets: cannot write %s: %s\n", path.c_str(), failure.c_str());
            return 1;
        }
    }
    return 0;
}
