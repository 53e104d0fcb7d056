// The device's private state and the stages of its pipeline. A draw flows one
// way through the files of this folder:
//
//   direct3d.cpp           the adapter: formats, caps, device creation
//   device.cpp             the device object and the checks every call passes
//   state.cpp              render and texture-stage states, their defaults and checks
//   draw.cpp               primitive assembly: lists, strips, fans and points
//   vertex_transform.cpp   vertex fetch by FVF, world × view × projection, screen mapping
//   clip.cpp               clipping against the near, far and guard-band planes
//   rasterize_triangle.cpp triangle set-up, culling, fill rule, spans, interpolation
//   rasterize_point.cpp    point sprites
//   texture_sample.cpp     texel formats, decoded level cache, nearest and bilinear sampling
//   texture_combine.cpp    texture stage 0: modulate, select
//   depth_blend.cpp        D16 depth test and write, blending, R5G6B5 output
//   clear_present.cpp      Clear and Present
//
// Every stage works on one span (a run of pixels of one row) at a time, over
// scratch arrays kept here, so a draw allocates nothing.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/rgb565.h"

// The vector paths: SSE2, which every x86-64 processor has, and AVX2 where the
// processor has it (chosen when the device is made). Building with
// LUMIVANE_PLAIN_PIXELS leaves the plain C++ path alone. All of them compute
// the same integers and the same float operations, so they give the same bits.
#if defined(__SSE2__) && !defined(LUMIVANE_PLAIN_PIXELS)
#define D3D8_SSE2 1
#else
#define D3D8_SSE2 0
#endif
#if defined(__x86_64__) && !defined(LUMIVANE_PLAIN_PIXELS)
#define D3D8_AVX2 1
#else
#define D3D8_AVX2 0
#endif

namespace d3d8 {

using ::invalidCall;

constexpr DWORD StageCount = 8;
// The largest back buffer side we accept.
constexpr UINT MaxBackBufferSide = 8192;
// Sub-pixel precision of screen positions: 1/256 of a pixel.
constexpr float SubpixelScale = 256.0f;
// Triangles are clipped to a band of this many viewport widths (heights) around
// the viewport, so screen positions stay small enough for exact integer set-up.
constexpr float GuardBand = 4.0f;

// ---- state -------------------------------------------------------------------
struct RenderStates {
    DWORD zEnable;
    DWORD zWriteEnable;
    DWORD srcBlend;
    DWORD destBlend;
    DWORD cullMode;
    DWORD zFunc;
    DWORD ditherEnable;
    DWORD alphaBlendEnable;
    DWORD lighting;
    DWORD pointSize;    // float bits
    DWORD pointSizeMin; // float bits
    DWORD pointSpriteEnable;
    DWORD pointScaleEnable;
    DWORD pointScaleA;  // float bits
    DWORD pointScaleB;  // float bits
    DWORD pointScaleC;  // float bits
    DWORD pointSizeMax; // float bits
};

struct StageStates {
    DWORD colorOp;
    DWORD colorArg1;
    DWORD colorArg2;
    DWORD alphaOp;
    DWORD alphaArg1;
    DWORD alphaArg2;
    DWORD addressU;
    DWORD addressV;
    DWORD magFilter;
    DWORD minFilter;
    DWORD mipFilter;
};

RenderStates defaultRenderStates(bool hasDepthBuffer, float maxPointSize);
StageStates defaultStageStates(DWORD stage);
// The slot of a state, or null for a state number we do not know.
DWORD* renderStateSlot(RenderStates& states, D3DRENDERSTATETYPE state);
DWORD* stageStateSlot(StageStates& states, D3DTEXTURESTAGESTATETYPE type);
// Refuses a value the state does not take.
void checkRenderStateValue(D3DRENDERSTATETYPE state, DWORD value);
void checkStageStateValue(D3DTEXTURESTAGESTATETYPE type, DWORD value);

float floatFromBits(DWORD bits);

// ---- vertices ------------------------------------------------------------------
// A vertex as the caller gave it, read by the FVF layout.
struct InputVertex {
    float x, y, z, rhw; // rhw only for pre-transformed vertices
    D3DCOLOR diffuse;
    float u, v;
};

// A vertex in clip space (x, y, z, w) with its attributes.
struct ClipVertex {
    float x, y, z, w;
    float r, g, b, a; // diffuse, 0..255
    float u, v;
};

// A vertex on the screen: position in pixels, depth 0..1 and q = 1/w are affine
// across the screen; the attributes are not (a × q is).
struct ProjectedVertex {
    float x, y, z, q;
    float r, g, b, a; // diffuse, 0..255
    float u, v;
};

struct VertexLayout {
    DWORD fvf;
    UINT size;
    bool pretransformed;
    UINT diffuseOffset;
    UINT texOffset;
};

// The layout of the vertex formats we read, or false for another format.
bool vertexLayoutOf(DWORD fvf, VertexLayout* layout);
InputVertex fetchVertex(const VertexLayout& layout, const uint8_t* bytes);
D3DMATRIX multiply(const D3DMATRIX& a, const D3DMATRIX& b);
ClipVertex toClipSpace(const InputVertex& in, const D3DMATRIX& worldViewProjection);
// Projection and viewport mapping of a clip-space vertex with w > 0.
ProjectedVertex toScreen(const ClipVertex& c, float width, float height);
// A pre-transformed vertex: already in pixels.
ProjectedVertex pretransformedToScreen(const InputVertex& in);

// ---- clipping ----------------------------------------------------------------
constexpr int MaxClipVertices = 16;
// Clips a triangle in clip space against near (z = 0), far (z = w) and the
// guard band; returns the vertex count of the convex result (0 when gone).
int clipTriangle(const ClipVertex in[3], ClipVertex out[MaxClipVertices], float guardX, float guardY);
// Clips a screen-space polygon to the guard-band rectangle (pre-transformed vertices).
int clipScreenPolygon(const ProjectedVertex* in, int count, ProjectedVertex* out, float minX, float minY, float maxX,
                      float maxY);

// ---- textures ------------------------------------------------------------------
// A texture level decoded to ARGB 8888 words, for fast sampling.
struct DecodedLevel {
    const IDirect3DTexture8* texture = nullptr;
    std::shared_ptr<IDirect3DTexture8> keepAlive; // so the address cannot be reused while cached
    UINT level = 0;
    uint64_t generation = 0;
    uint64_t lastUse = 0;
    UINT width = 0;
    UINT height = 0;
    std::vector<uint32_t> texels;
    // Per texel row, the first and last column whose alpha is not 0 (first > last: none).
    std::vector<int32_t> visibleFirst, visibleLast;
};

struct TextureCache {
    std::array<DecodedLevel, 32> entries; // room for the full chains of a few textures
    uint64_t clock = 0;
};

// The decoded copy of a level, refreshed when the surface has changed since.
const DecodedLevel& decodedLevel(TextureCache& cache, const std::shared_ptr<IDirect3DTexture8>& texture, UINT level);

// Texel positions along one axis, one entry a pixel: the two texels a sample
// reads and the weight of the second, 0..255 (in 1/256; nearest reads i0 only).
struct TexelPositions {
    int32_t* i0;
    int32_t* i1;
    int32_t* frac;
};

struct SamplerSetup {
    const uint32_t* texels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    bool bilinear = false; // chosen per primitive from the two below
    bool magLinear = false;
    bool minLinear = false;
    bool wrapU = true;
    bool wrapV = true;
    float* columns = nullptr; // scratch of 4 × width floats, for rows sampled at one height
    const int32_t* visibleFirst = nullptr;
    const int32_t* visibleLast = nullptr;
    bool wide = false; // 256-bit vectors (AVX2): the same results, faster
};

// Positions of count coordinates t (0..1 across n texels), and of the entries
// up to the next multiple of four or eight (t and out are padded).
void texelPositions(const float* t, int count, int32_t n, bool wrap, bool bilinear, const TexelPositions& out,
                    bool wide = false);
// The texel columns a bilinear run from coordinate tFirst to tLast reads (with
// column 0 too when alsoFirst), for rows sampled at one height.
struct ColumnRange {
    int32_t lo, hi;
    bool alsoFirst;
};
ColumnRange columnRangeOf(float tFirst, float tLast, int32_t n);
// Samples count pixels at (xs[i], ys[i]), or (xs[i], ys[0]) when rowShared; a
// row at one height may name the columns it reads. Up to the next multiple of
// four entries are written; positions must be valid that far.
void sampleSpan(const SamplerSetup& sampler, const TexelPositions& xs, const TexelPositions& ys, bool rowShared,
                int count, uint32_t* out, const ColumnRange* range = nullptr);

// ---- texture stage 0 -------------------------------------------------------------
struct CombineSetup {
    DWORD colorOp;
    DWORD colorArg1;
    DWORD colorArg2;
    DWORD alphaOp;
    DWORD alphaArg1;
    DWORD alphaArg2;
    bool wide = false; // 256-bit vectors (AVX2): the same results, faster
};
// The colours of count pixels from the texel and diffuse words of each (diffuse
// flat when diffuseFlat): in out, or the texels themselves where they pass unchanged.
const uint32_t* combineSpan(const CombineSetup& setup, const uint32_t* texel, const uint32_t* diffuse, bool diffuseFlat,
                            int count, uint32_t* out);
// Whether a texel of alpha 0 always gives a pixel of alpha 0.
bool alphaFollowsTexture(const CombineSetup& setup);
// round(a × b / 255) for bytes a, b.
constexpr uint32_t modulateByte(uint32_t a, uint32_t b) {
    const uint32_t t = a * b + 128;
    return (t + (t >> 8)) >> 8;
}

// ---- depth and output -------------------------------------------------------------
struct DepthSetup {
    bool test = false;
    bool write = false;
    DWORD func = D3DCMP_LESSEQUAL;
};
struct BlendSetup {
    bool enable = false;
    DWORD src = D3DBLEND_ONE;
    DWORD dest = D3DBLEND_ZERO;
    bool wide = false; // 256-bit vectors (AVX2): the same results, faster
};

// D16 value of a depth: round(z × 65535) of z clamped to 0..1 (NaN reads as 0).
inline uint16_t depthValue(float z) {
    const float low = z > 0.0f ? z : 0.0f;
    const float clamped = low < 1.0f ? low : 1.0f;
    return static_cast<uint16_t>(std::lrint(clamped * 65535.0f));
}
// D16 values along a row: z = row + dz × (fx0 + i).
void depthValues(float row, float dz, float fx0, int count, uint16_t* out, bool wide = false);
// Diffuse words from channels 0..255: round of each clamped to 0..255 (NaN reads
// as 255); alpha is the constant when a is null.
void colorWords(const float* r, const float* g, const float* b, const float* a, float alpha, int count, uint32_t* out,
                bool wide = false);
inline uint32_t colorByte(float c) {
    const float high = c < 255.0f ? c : 255.0f;
    const float clamped = high > 0.0f ? high : 0.0f;
    return static_cast<uint32_t>(std::lrint(clamped));
}
// Tests (and writes) count pixels; mask[i] is nonzero where the pixel passes.
// Returns the number passed. room is how many pixels the row holds from depthRow on.
int depthSpan(const DepthSetup& setup, uint16_t* depthRow, const uint16_t* z, int count, int room, uint8_t* mask);
int depthSpanFlat(const DepthSetup& setup, uint16_t* depthRow, uint16_t z, int count, int room, uint8_t* mask);
// Writes the colours of the pixels whose mask is set (all when mask is null).
// room is how many pixels the row holds from colorRow on (at least count): a
// last group of four or eight is handled whole when it fits.
void writeSpan(const BlendSetup& setup, uint16_t* colorRow, const uint32_t* color, const uint8_t* mask, int count,
               int room);

using rgb565::from5;
using rgb565::from6;
using rgb565::to5;
using rgb565::to6;

// ---- the device ------------------------------------------------------------------
// Per-span scratch, one entry per pixel of a back-buffer row (or column), and
// Padding more: the stages work in groups of four or eight and may fill a group
// past the end of a span (the extra entries are computed but never written out).
struct Scratch {
    static constexpr size_t Padding = 16;
    std::vector<float> u, v, q, r, g, b, a;
    std::vector<uint16_t> z;
    std::vector<uint8_t> mask;
    std::vector<uint32_t> diffuse, texel, texel2, color;
    std::vector<float> columns; // grows to 4 × the widest texture sampled
    std::vector<int32_t> x0, x1, xFrac, y0, y1, yFrac;
    std::vector<int32_t> x0b, x1b, xFracB, y0b, y1b, yFracB; // a second mip level's
    TexelPositions xs() { return {x0.data(), x1.data(), xFrac.data()}; }
    TexelPositions ys() { return {y0.data(), y1.data(), yFrac.data()}; }
    TexelPositions xsB() { return {x0b.data(), x1b.data(), xFracB.data()}; }
    TexelPositions ysB() { return {y0b.data(), y1b.data(), yFracB.data()}; }
    std::vector<ClipVertex> clip;        // the vertices of one draw, transformed once
    std::vector<ProjectedVertex> screen; // the same, pre-transformed ones
    void resize(UINT width);
};

} // namespace d3d8

// Everything the device holds, behind its pimpl.
struct DeviceState {
    D3DADAPTER_DESCRIPTION adapter;
    D3DPRESENT_PARAMETERS parameters{};
    HWND window = nullptr;
    const IDirect3DDevice8* self = nullptr; // owner tag of the device's textures
    UINT width = 0;
    UINT height = 0;
    bool fullScreen = false;
    bool wide = false; // the adapter asks for wide vectors and the processor has them

    std::shared_ptr<IDirect3DSurface8> backBuffer;
    std::vector<uint16_t> depth; // empty without a depth buffer
    std::vector<uint16_t> front;

    d3d8::RenderStates render{};
    std::array<d3d8::StageStates, d3d8::StageCount> stages{};
    std::array<std::shared_ptr<IDirect3DTexture8>, d3d8::StageCount> textures{};
    DWORD fvf = 0;
    D3DMATRIX world{};
    D3DMATRIX view{};
    D3DMATRIX projection{};
    D3DMATRIX worldView{};
    D3DMATRIX worldViewProjection{};
    bool transformsDirty = true;
    bool inScene = false;

    d3d8::TextureCache textureCache;
    d3d8::Scratch scratch;
};

namespace d3d8 {

// What every pixel of one draw shares: the buffers and the per-pixel stages' set-up.
struct PixelPipeline {
    uint16_t* color = nullptr; // back buffer, pitch in pixels
    UINT colorPitch = 0;
    uint16_t* depth = nullptr; // null without a depth buffer
    int width = 0;
    int height = 0;
    DepthSetup depthSetup;
    BlendSetup blend;
    CombineSetup combine;
    SamplerSetup sampler; // level 0
    // The levels a primitive may pick from: level 0 alone unless a mip filter is set.
    std::array<SamplerSetup, 16> levels;
    int levelCount = 1;
    DWORD mipFilter = D3DTEXF_NONE;
    bool wide = false;     // 256-bit vectors (AVX2): the same results, faster
    bool textured = false; // stage 0 reads a texture
    // Texels of alpha 0 leave the pixel as it is (source-alpha blending, no depth
    // write, alpha from the texture), so sprite pixels that read only such texels are skipped.
    bool transparentTexelsKeep = false;
};

PixelPipeline pixelPipelineFor(DeviceState& state, const char* operation);

// The level (or two levels and the weight of the second, 1..255) a primitive
// samples, from how many level-0 texels fall on one of its pixels (an area
// ratio), and whether it samples them bilinearly (magnified: the mag filter).
struct LevelPick {
    SamplerSetup first;
    SamplerSetup second;
    int32_t weight = 0;
};
LevelPick pickLevels(const PixelPipeline& pipe, float texelsPerPixel);
// a[i] = (a × (256 − weight) + b × weight + 128) >> 8 per channel.
void mixLevels(uint32_t* a, const uint32_t* b, int32_t weight, int count);

// ---- the draws ---------------------------------------------------------------------
struct TriangleDraw {
    const PixelPipeline* pipe;
    Scratch* scratch;
    DWORD cullMode;
};
// Rasterizes a convex polygon as a fan, culled as one by its winding.
void rasterizePolygon(const TriangleDraw& draw, const ProjectedVertex* v, int count);

struct PointDraw {
    const PixelPipeline* pipe;
    Scratch* scratch;
    bool sprite; // texture coordinates (0, 0) to (1, 1) across the square
};
// Draws a square of side size pixels centred on (x, y) at depth z with a flat colour.
void rasterizePoint(const PointDraw& draw, float x, float y, float z, float size, D3DCOLOR diffuse, float u, float v);

void drawTriangles(DeviceState& state, D3DPRIMITIVETYPE type, UINT primitiveCount, const uint8_t* data, UINT stride,
                   const VertexLayout& layout);
void drawPoints(DeviceState& state, UINT count, const uint8_t* data, UINT stride, const VertexLayout& layout);

void clearTarget(DeviceState& state, DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z);
void present(DeviceState& state, HWND target);

} // namespace d3d8
