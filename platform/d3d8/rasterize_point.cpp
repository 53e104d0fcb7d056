// Point sprites: a screen-aligned square of side size pixels centred on the
// projected vertex, at the vertex's depth, in the vertex's colour throughout.
// Its pixels follow the triangles' rules: pixel centres at integer coordinates,
// corners snapped to 1/256 pixel, the left and top edges inside, the right and
// bottom edges outside. With sprites enabled the texture runs from (0, 0) at the
// top-left corner to (1, 1) at the bottom-right one:
//   u = (x − left) × (1 / size), v = (y − top) × (1 / size) at each pixel centre;
// otherwise the vertex's own texture coordinates cover the whole square.
// A square that crosses the viewport's edges is cut to the pixels inside; the
// coordinates of those pixels are the ones they have in the whole square.
//
// In named steps: the shape its size gives (shared by the points of a draw
// while the size repeats), the pixels the square covers, the sprite coordinates of its
// columns and rows, and the rows, each cut to the pixels whose texels can show.
#include <algorithm>
#include <bit>
#include <cmath>

#include "platform/d3d8/pipeline.h"

namespace d3d8 {

namespace {

int64_t ceilDiv256(int64_t a) { return -((-a) >> 8); }

// The pixels a square covers, cut to the viewport: columns col0..col1, rows row0..row1.
struct Cover {
    int64_t col0, col1, row0, row1;
    float left, top; // the whole square's corner, where the sprite coordinates start
};

bool coverOf(const PixelPipeline& pipe, float x, float y, float half, Cover* c) {
    const float left = x - half, right = x + half, top = y - half, bottom = y + half;
    constexpr float limit = 1.0e8f;
    if (!(std::fabs(left) < limit && std::fabs(right) < limit && std::fabs(top) < limit && std::fabs(bottom) < limit))
        return false;
    c->col0 = std::max<int64_t>(ceilDiv256(std::lrint(left * SubpixelScale)), 0);
    c->col1 = std::min<int64_t>(ceilDiv256(std::lrint(right * SubpixelScale)) - 1, pipe.width - 1);
    c->row0 = std::max<int64_t>(ceilDiv256(std::lrint(top * SubpixelScale)), 0);
    c->row1 = std::min<int64_t>(ceilDiv256(std::lrint(bottom * SubpixelScale)) - 1, pipe.height - 1);
    c->left = left;
    c->top = top;
    return c->col0 <= c->col1 && c->row0 <= c->row1;
}

// What depends on the size alone, for the points of a draw that share it: half
// the side, its inverse, the level (or two) the size picks (a sprite shows the
// whole texture on size × size pixels; a plain point shows one texel on all of
// them), and whether the rows go through the fused row.
const PointShape& shapeOf(const PointDraw& draw, float size) {
    PointShape& shape = *draw.shape;
    const uint32_t bits = std::bit_cast<uint32_t>(size);
    if (shape.made && shape.sizeBits == bits) return shape;
    const PixelPipeline& pipe = *draw.pipe;
    shape.made = true;
    shape.sizeBits = bits;
    shape.half = size * 0.5f;
    shape.inverse = 1.0f / size;
    shape.pick = LevelPick{};
    if (pipe.textured) {
        const float texels = static_cast<float>(pipe.sampler.width) * static_cast<float>(pipe.sampler.height);
        shape.pick = pickLevels(pipe, draw.sprite ? texels / (size * size) : 0.0f);
    }
    // The fused rows keep a pixel whose texels are all transparent by
    // themselves (alpha 0 blends to the pixel as it was), so they take every
    // row whole but those that show nothing; the stages skip the pixels of a
    // row that read only transparent texels.
    shape.fusedRows = pipe.spriteRow && pipe.textured && shape.pick.first.bilinear && shape.pick.weight == 0;
    return shape;
}

// Sprite coordinates: the texel positions of the covered columns and rows, at
// the level (or two) of the shape.
void spriteCoordinates(const PointDraw& draw, const PointShape& shape, const Cover& c, int n, int rows, float u,
                       float v) {
    const PixelPipeline& pipe = *draw.pipe;
    Scratch& sc = *draw.scratch;
    const LevelPick& pick = shape.pick;
    float* us = sc.u.data();
    float* vs = sc.v.data();
    // Sixteen columns more than the sprite has, for the last vector group of a row.
    const int columns = n + 16;
    if (draw.sprite) {
        const float inverse = shape.inverse;
        // Pixel positions counted in floats, four apart in four lanes: integers
        // below 2^24, each exact, as converting col0 + i would give them.
        auto along = [inverse](float first, float corner, int count, float* out) {
            float p[4] = {first, first + 1.0f, first + 2.0f, first + 3.0f};
            for (int i = 0; i < count; i += 4)
                for (int k = 0; k < 4; ++k) {
                    out[i + k] = (p[k] - corner) * inverse;
                    p[k] += 4.0f;
                }
        };
        along(static_cast<float>(c.col0), c.left, columns, us);
        along(static_cast<float>(c.row0), c.top, rows, vs);
    } else {
        std::fill_n(us, columns, u);
        std::fill_n(vs, rows, v);
    }
    const PositionsFn positions = pipe.sampleStage.positions;
    const SamplerSetup& a = pick.first;
    positions(us, columns, a.width, a.wrapU, a.bilinear, sc.xs());
    positions(vs, rows, a.height, a.wrapV, a.bilinear, sc.ys());
    if (pick.weight) {
        const SamplerSetup& b = pick.second;
        positions(us, columns, b.width, b.wrapU, b.bilinear, sc.xsB());
        positions(vs, rows, b.height, b.wrapV, b.bilinear, sc.ysB());
    }
}

struct Span {
    int first, last; // columns of the square, from its first covered one
};

// The texel columns a..b that sprite row j's two texel rows show (a > b:
// none), where texels of alpha 0 leave the pixel as it is; false when they do
// not, and every pixel counts.
bool shownColumns(const PixelPipeline& pipe, const Scratch& sc, const LevelPick& pick, int j, int32_t* a,
                  int32_t* b) {
    if (!pipe.transparentTexelsKeep || pick.weight != 0) return false;
    const SamplerSetup& s = pick.first;
    const int32_t y0 = sc.y0[j], y1 = sc.y1[j];
    *a = std::min(s.visibleFirst[y0], s.visibleFirst[y1]);
    *b = std::max(s.visibleLast[y0], s.visibleLast[y1]);
    return true;
}

// Whether sprite row j reads no texel that shows.
bool rowShowsNothing(const PixelPipeline& pipe, const Scratch& sc, const LevelPick& pick, int j) {
    int32_t a, b;
    return shownColumns(pipe, sc, pick, j, &a, &b) && a > b;
}

// The visible span of sprite row j: only the pixels whose texels are not all
// transparent, where those change nothing. Empty (first > last) when none.
Span visibleSpan(const PixelPipeline& pipe, const Scratch& sc, const LevelPick& pick, int j, int n) {
    Span span{0, n - 1};
    int32_t a, b;
    if (!shownColumns(pipe, sc, pick, j, &a, &b)) return span;
    auto reads = [&](int i) { return (sc.x0[i] >= a && sc.x0[i] <= b) || (sc.x1[i] >= a && sc.x1[i] <= b); };
    while (span.first <= span.last && !reads(span.first)) ++span.first;
    while (span.last >= span.first && !reads(span.last)) --span.last;
    return span;
}

// The texel columns the sprite's pixels read, for the fused rows.
struct ColumnSpan {
    int32_t lo = 0, hi = -1;
};

ColumnSpan columnSpanOf(const Scratch& sc, int n) {
    ColumnSpan c{INT32_MAX, INT32_MIN};
    for (int i = 0; i < n; ++i) {
        c.lo = std::min({c.lo, sc.x0[i], sc.x1[i]});
        c.hi = std::max({c.hi, sc.x0[i], sc.x1[i]});
    }
    return c;
}

// One row of the square: through the fused row when fused, else through the
// stages: depth, texels, combine, write.
void shadeRow(const PointDraw& draw, const LevelPick& pick, size_t py, size_t px, int j, Span span, uint16_t depth,
              const uint32_t* flat, bool fused, ColumnSpan columns) {
    const PixelPipeline& pipe = *draw.pipe;
    Scratch& sc = *draw.scratch;
    const int first = span.first, count = span.last - span.first + 1;
    // The row's pixels are read (blended, or kept where a texel or the depth
    // test leaves them): what it owes is written first.
    pipe.target->BeforeWrite(static_cast<UINT>(py), static_cast<int>(px), static_cast<int>(px) + count, false);
    // The square is at one depth: a row that owes a clear decides it whole.
    bool testDepth = pipe.depthSetup.test;
    if (testDepth) {
        switch (pipe.depthBuffer->MeetFlat(pipe.depthSetup, static_cast<UINT>(py), static_cast<int>(px), count, depth)) {
        case DepthBuffer::Meeting::None: return;
        case DepthBuffer::Meeting::All: testDepth = false; break;
        case DepthBuffer::Meeting::Tested: break;
        }
    }
    if (fused) {
        const SamplerSetup& s = pick.first;
        const size_t w = static_cast<size_t>(s.width);
        const SpriteRow row{
            .color = pipe.color + py * pipe.colorPitch + px,
            .depth = testDepth ? pipe.depth + py * pipe.width + px : nullptr,
            .z = depth,
            .count = count,
            .row0 = s.texels + sc.y0[j] * w,
            .row1 = s.texels + sc.y1[j] * w,
            .fy = sc.yFrac[j],
            .x0 = &sc.x0[first],
            .x1 = &sc.x1[first],
            .fx = &sc.xFrac[first],
            .diffuse = *flat,
            .columns = sc.columns16.data(),
            .lo = columns.lo,
            .hi = columns.hi,
            .room = pipe.width - static_cast<int>(px),
        };
        pipe.spriteRow(pipe.spriteSetup, row);
        return;
    }
    const uint8_t* mask = nullptr;
    if (testDepth) {
        uint16_t* depthRow = pipe.depth + py * pipe.width + px;
        const int passed = pipe.depthStage.testFlat(pipe.depthSetup, depthRow, depth, count,
                                                    pipe.width - static_cast<int>(px), sc.mask.data());
        if (passed == 0) return;
        if (passed < count) mask = sc.mask.data();
    }
    uint32_t* texel = nullptr;
    if (pipe.textured) {
        texel = sc.texel.data();
        const TexelPositions xs{&sc.x0[first], &sc.x1[first], &sc.xFrac[first]};
        const TexelPositions y{&sc.y0[j], &sc.y1[j], &sc.yFrac[j]};
        pipe.sampleStage.sample(pick.first, xs, y, true, count, texel);
        if (pick.weight) {
            const TexelPositions xsB{&sc.x0b[first], &sc.x1b[first], &sc.xFracB[first]};
            const TexelPositions yB{&sc.y0b[j], &sc.y1b[j], &sc.yFracB[j]};
            pipe.sampleStage.sample(pick.second, xsB, yB, true, count, sc.texel2.data());
            mixLevels(texel, sc.texel2.data(), pick.weight, count);
        }
    }
    const uint32_t* color = pipe.combineStage.combine(pipe.combine, texel, flat, true, count, sc.color.data());
    pipe.write(pipe.blend, pipe.color + py * pipe.colorPitch + px, color, mask, count,
               static_cast<int>(pipe.colorPitch - px));
}

} // namespace

void rasterizePoint(const PointDraw& draw, float x, float y, float z, float size, D3DCOLOR diffuse, float u, float v) {
    const PixelPipeline& pipe = *draw.pipe;
    const PointShape& shape = shapeOf(draw, size);
    Cover cover;
    if (!coverOf(pipe, x, y, shape.half, &cover)) return;
    const int n = static_cast<int>(cover.col1 - cover.col0 + 1);
    const int rows = static_cast<int>(cover.row1 - cover.row0 + 1);
    const LevelPick& pick = shape.pick;
    if (pipe.textured) spriteCoordinates(draw, shape, cover, n, rows, u, v);
    const uint16_t depth = depthValue(z);
    const uint32_t flat = diffuse;
    // Decided once for the sprite: its shape has the fused row (above), and
    // the texel columns it reads lie close enough together to be blended once
    // for each row (every row takes the same columns, all n pixels).
    bool fusedRows = shape.fusedRows;
    ColumnSpan columns;
    if (fusedRows) {
        columns = columnSpanOf(*draw.scratch, n);
        fusedRows = columnsWorthBlending(n, columns.lo, columns.hi, SpriteBlendedColumnsPerPixel);
    }
    for (int j = 0; j < rows; ++j) {
        Span span{0, n - 1};
        if (fusedRows) {
            if (rowShowsNothing(pipe, *draw.scratch, pick, j)) continue;
        } else if (pipe.textured) {
            span = visibleSpan(pipe, *draw.scratch, pick, j, n);
            if (span.first > span.last) continue;
        }
        shadeRow(draw, pick, static_cast<size_t>(cover.row0 + j), static_cast<size_t>(cover.col0 + span.first), j,
                 span, depth, &flat, fusedRows, columns);
    }
}

} // namespace d3d8
