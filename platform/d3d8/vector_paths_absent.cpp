// Builds for processors other than x86-64 have the plain path alone: the
// selectors never choose a vector path there (runnablePixelPaths lists only
// the plain one), so the vector entry points they name are the plain ones.
#include "platform/d3d8/blend.h"
#include "platform/d3d8/depth.h"
#include "platform/d3d8/sprite_row.h"
#include "platform/d3d8/texture_combine.h"
#include "platform/d3d8/texture_sample.h"
#include "platform/d3d8/triangle_setup.h"
#include "platform/d3d8/triangle_span.h"

namespace d3d8 {

// Gives the vector entry points bodies that hand their arguments unchanged to the plain functions
// and pass back what those return, so code that names them links and gets the plain results. No
// state is kept here and no order of calls is needed beyond what the plain functions ask. The two
// triangle spans are the exception: their bodies are empty. A build links either these definitions
// or the vector ones, since texelPositionsSse2 and others are defined in both and would clash.
void depthValuesSse2(float row, float dz, float fx0, int count, uint16_t* out) {
    depthValuesPlain(row, dz, fx0, count, out);
}
void depthValuesAvx2(float row, float dz, float fx0, int count, uint16_t* out) {
    depthValuesPlain(row, dz, fx0, count, out);
}
// Nothing here fixes the comparison to less-equal: the plain test has only s to tell it which one
// to make.
int depthTestLessEqualSse2(const DepthSetup& s, uint16_t* row, const uint16_t* z, int count, int room, uint8_t* mask) {
    return depthTestPlain(s, row, z, count, room, mask);
}
int depthTestLessEqualAvx2(const DepthSetup& s, uint16_t* row, const uint16_t* z, int count, int room, uint8_t* mask) {
    return depthTestPlain(s, row, z, count, room, mask);
}
// The flat tests take z by value, one depth for the whole span, where the tests above read an
// array of them.
int depthTestFlatLessEqualAvx2(const DepthSetup& s, uint16_t* row, uint16_t z, int count, int room, uint8_t* mask) {
    return depthTestFlatPlain(s, row, z, count, room, mask);
}
int depthTestFlatLessEqualSse2(const DepthSetup& s, uint16_t* row, uint16_t z, int count, int room, uint8_t* mask) {
    return depthTestFlatPlain(s, row, z, count, room, mask);
}

void writePackedSse2(const BlendSetup& s, uint16_t* row, const uint32_t* c, const uint8_t* m, int n, int room) {
    writePackedPlain(s, row, c, m, n, room);
}
void writeBlendedSse2(const BlendSetup& s, uint16_t* row, const uint32_t* c, const uint8_t* m, int n, int room) {
    writeBlendedPlain(s, row, c, m, n, room);
}
void writePackedAvx2(const BlendSetup& s, uint16_t* row, const uint32_t* c, const uint8_t* m, int n, int room) {
    writePackedPlain(s, row, c, m, n, room);
}
void writeBlendedAvx2(const BlendSetup& s, uint16_t* row, const uint32_t* c, const uint8_t* m, int n, int room) {
    writeBlendedPlain(s, row, c, m, n, room);
}

void diffuseWordsSse2(const float* r, const float* g, const float* b, const float* a, float alpha, int count,
                      uint32_t* out) {
    diffuseWordsPlain(r, g, b, a, alpha, count, out);
}
void diffuseWordsAvx2(const float* r, const float* g, const float* b, const float* a, float alpha, int count,
                      uint32_t* out) {
    diffuseWordsPlain(r, g, b, a, alpha, count, out);
}
// The caller gets the pointer combinePlain returns, which the signature allows to be other than
// out, so returning out in its place could hand over the wrong words.
const uint32_t* combineSourcesSse2(const CombineSetup& s, const uint32_t* t, const uint32_t* d, bool flat, int count,
                                   uint32_t* out) {
    return combinePlain(s, t, d, flat, count, out);
}
const uint32_t* combineSourcesAvx2(const CombineSetup& s, const uint32_t* t, const uint32_t* d, bool flat, int count,
                                   uint32_t* out) {
    return combinePlain(s, t, d, flat, count, out);
}

// The SSE2 version comes this way only without wrapping or when n is no power of two, such as 48
// (48 & 47 is 32); here 64 does too.
void texelPositionsSse2(const float* t, int count, int32_t n, bool wrap, bool bilinear, const TexelPositions& out) {
    texelPositionsPlain(t, count, n, wrap, bilinear, out);
}
void texelPositionsAvx2(const float* t, int count, int32_t n, bool wrap, bool bilinear, const TexelPositions& out) {
    texelPositionsPlain(t, count, n, wrap, bilinear, out);
}
// Positions and sampler change to plain together. The SSE2 sampler reads whole groups of four,
// entries 0 to 7 for a count of 5, so it relies on positions filled that far.
void sampleBilinearSse2(const SamplerSetup& s, const TexelPositions& xs, const TexelPositions& ys, bool rowShared,
                        int count, uint32_t* out, const ColumnRange* range) {
    sampleBilinearPlain(s, xs, ys, rowShared, count, out, range);
}
void sampleBilinearAvx2(const SamplerSetup& s, const TexelPositions& xs, const TexelPositions& ys, bool rowShared,
                        int count, uint32_t* out, const ColumnRange* range) {
    sampleBilinearPlain(s, xs, ys, rowShared, count, out, range);
}

bool spriteRowSse2(const SpriteRowSetup& s, const SpriteRow& row) { return spriteRowPlain(s, row); }
bool spriteRowAvx2(const SpriteRowSetup& s, const SpriteRow& row) { return spriteRowPlain(s, row); }

// Never selected here: selectTriangleSpan names them only for the vector paths.
void triangleSpanSse2(const TriangleSpanSetup&, const TriangleSpan&) {}
// There is no single plain function to forward to, as the plain path runs the stages one by one. A
// call would leave the row unwritten and report nothing.
void triangleSpanAvx2(const TriangleSpanSetup&, const TriangleSpan&) {}

void interpolateSpanAvx2(const TriangleSetup& t, Scratch& sc, float fy, float fx0, int n, bool textured) {
    interpolateSpanPlain(t, sc, fy, fx0, n, textured);
}

} // namespace d3d8
