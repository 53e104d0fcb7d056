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
// columns and rows, and the rows: through the fused row in one call for the
// sprite, or each through the stages, cut to the pixels whose texels can show.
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
// the level (or two) of the shape. Columns counts the sprite's columns and the
// entries after them that a vector group reads (ColumnsFor).
void spriteCoordinates(const PointDraw& draw, const PointShape& shape, const Cover& c, int columns, int rows, float u,
                       float v) {
    const PixelPipeline& pipe = *draw.pipe;
    Scratch& sc = *draw.scratch;
    const LevelPick& pick = shape.pick;
    float* us = sc.u.data();
    float* vs = sc.v.data();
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

// The texel columns the sprite's pixels read, for the fused rows, from its
// first and last columns' coordinates (positions grow with them). On a
// wrapping axis each pixel's second column is the one after its first (from
// the last, the first: SpriteRows::adjacent); a range that reaches an edge
// may fold, and then takes every column and the first again after the last.
struct ColumnSpan {
    int32_t lo = 0, hi = -1;
    bool adjacent = false, wraps = false;
};

ColumnSpan columnSpanOf(const SamplerSetup& s, const Scratch& sc, int n) {
    const ColumnRange r = columnRangeOf(sc.u[0], sc.u[static_cast<size_t>(n) - 1], s.width);
    const bool edge = r.alsoFirst || (r.lo == 0 && r.hi == s.width - 1);
    // Where it may fold, the columns are blended from the first, which follows the last again.
    return {s.wrapU && edge ? 0 : r.lo, r.hi, s.wrapU, s.wrapU && edge};
}

// The entries of the column arrays a sprite's rows read: for the stages,
// sixteen more than the sprite has, for the last vector group of a span
// that starts anywhere; for the fused rows, which start at the sprite's first
// column, up to the next multiple of sixteen.
int columnsFor(int n, bool fused) { return fused ? (n + 15) / 16 * 16 : n + 16; }

// The sprite's rows through the fused row, in one call: first how each row
// is drawn (not at all where its texels show nothing or the depth test
// rejects it whole), with what it owes of a clear written first.
void drawFusedRows(const PointDraw& draw, const LevelPick& pick, const Cover& c, int n, int rows, uint16_t depth,
                   uint32_t flat, const ColumnSpan& columns) {
    const PixelPipeline& pipe = *draw.pipe;
    Scratch& sc = *draw.scratch;
    const SamplerSetup& s = pick.first;
    const size_t x = static_cast<size_t>(c.col0);
    DepthBuffer::Meeting* meetings = sc.meetings.data();
    // Rows whose two texel rows show nothing leave their pixels as they are:
    // those at the top and the bottom are left out (the others blend to what was there).
    int first = 0, last = rows - 1;
    if (pipe.transparentTexelsKeep) { // the level pick has one level here
        auto showsNothing = [&](int j) {
            return std::max(s.visibleLast[sc.y0[j]], s.visibleLast[sc.y1[j]]) <
                   std::min(s.visibleFirst[sc.y0[j]], s.visibleFirst[sc.y1[j]]);
        };
        while (first <= last && showsNothing(first)) ++first;
        while (last >= first && showsNothing(last)) --last;
        if (first > last) return;
    }
    const int drawn = last - first + 1;
    const size_t y = static_cast<size_t>(c.row0 + first);
    // The rows' pixels are read (blended, or kept where a texel or the depth
    // test leaves them): what they owe is written first.
    if (pipe.target->OwesAnyRow())
        for (int j = 0; j < drawn; ++j)
            pipe.target->BeforeWrite(static_cast<UINT>(y) + static_cast<UINT>(j), static_cast<int>(x),
                                     static_cast<int>(x) + n, false);
    // The square is at one depth: a row that owes a clear decides it whole.
    if (pipe.depthSetup.test)
        pipe.depthBuffer->MeetFlatRows(pipe.depthSetup, static_cast<UINT>(y), drawn, static_cast<int>(x), n, depth,
                                       meetings);
    else
        std::fill_n(meetings, drawn, DepthBuffer::Meeting::All);
    const SpriteRows sprite{
        .color = pipe.color + y * pipe.colorPitch + x,
        .colorPitch = pipe.colorPitch,
        .depth = pipe.depth ? pipe.depth + y * static_cast<size_t>(pipe.width) + x : nullptr,
        .depthPitch = static_cast<size_t>(pipe.width),
        .z = depth,
        .count = n,
        .rows = drawn,
        .meetings = meetings,
        .texels = s.texels,
        .width = s.width,
        .y0 = sc.y0.data() + first,
        .y1 = sc.y1.data() + first,
        .fy = sc.yFrac.data() + first,
        .x0 = sc.x0.data(),
        .x1 = sc.x1.data(),
        .fx = sc.xFrac.data(),
        .diffuse = flat,
        .lo = columns.lo,
        .hi = columns.hi,
        .adjacent = columns.adjacent,
        .wraps = columns.wraps,
        .columns = sc.columns16.data(),
        .weights = sc.weights16.data(),
        .at = sc.columnAt.data(),
        .room = pipe.width - static_cast<int>(x),
    };
    pipe.spriteRow(pipe.spriteSetup, sprite);
}

// One row of the square through the stages: depth, texels, combine, write.
void shadeRow(const PointDraw& draw, const LevelPick& pick, size_t py, size_t px, int j, Span span, uint16_t depth,
              const uint32_t* flat) {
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
    const uint16_t depth = depthValue(z);
    const uint32_t flat = diffuse;
    // Decided once for the sprite: its shape has the fused row (above), and
    // the texel columns it reads lie close enough together to be blended once
    // for each row (every row takes the same columns, all n pixels).
    if (shape.fusedRows) {
        spriteCoordinates(draw, shape, cover, columnsFor(n, true), rows, u, v);
        const ColumnSpan columns = columnSpanOf(pick.first, *draw.scratch, n);
        if (columnsWorthBlending(n, columns.lo, columns.hi, SpriteBlendedColumnsPerPixel)) {
            drawFusedRows(draw, pick, cover, n, rows, depth, flat, columns);
            return;
        }
    }
    if (pipe.textured) spriteCoordinates(draw, shape, cover, columnsFor(n, false), rows, u, v);
    for (int j = 0; j < rows; ++j) {
        Span span{0, n - 1};
        if (pipe.textured) {
            span = visibleSpan(pipe, *draw.scratch, pick, j, n);
            if (span.first > span.last) continue;
        }
        shadeRow(draw, pick, static_cast<size_t>(cover.row0 + j), static_cast<size_t>(cover.col0 + span.first), j,
                 span, depth, &flat);
    }
}

} // namespace d3d8
