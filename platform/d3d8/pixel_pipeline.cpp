// The pixel pipeline of a draw, in one place: the state's set-up of each
// stage, and each stage's implementation for the draw, chosen once from the
// device's pixel path's table (pixel_kernels.h), fetched once; and the levels
// a primitive samples of the draw's texture. The stage files hold the stages
// themselves and know nothing of the tables or the pipeline.
#include <algorithm>
#include <cmath>
#include <string>

#include "platform/d3d8/pipeline.h"
#include "platform/d3d8/pixel_kernels.h"
#include "platform/d3d8/triangle_setup.h"

namespace d3d8 {

const PixelKernels& pixelKernels(simd::PixelPath path) {
    static const PixelKernels plain{
        .depthValues = depthValuesPlain,
        .depthTestLessEqual = depthTestPlain,
        .depthTestFlatLessEqual = depthTestFlatPlain,
        .texelPositions = texelPositionsPlain,
        .sampleBilinear = sampleBilinearPlain,
        .diffuseWords = diffuseWordsPlain,
        .combineOneSourceEach = combinePlain,
        .writePacked = writePackedPlain,
        .writeBlended = writeBlendedPlain,
        .spriteRow = spriteRowPlain,
        .triangleSpan = nullptr,
        .interpolate = interpolateSpanPlain,
    };
    switch (path) {
        LUMIVANE_VECTOR_PATH_TABLES
    default: return plain;
    }
}

namespace {

bool usesTexture(DWORD op, DWORD arg1, DWORD arg2) {
    switch (op) {
    case D3DTOP_SELECTARG1: return arg1 == D3DTA_TEXTURE;
    case D3DTOP_SELECTARG2: return arg2 == D3DTA_TEXTURE;
    case D3DTOP_MODULATE: return arg1 == D3DTA_TEXTURE || arg2 == D3DTA_TEXTURE;
    default: return false;
    }
}

template <typename T> void ensureSize(std::vector<T>& v, size_t n) {
    if (v.size() < n) v.resize(n); // grows to the largest texture seen, then stays
}

// The stages a draw's state and the path's table give: the table's kernel
// where it covers the state, else the plain one (the LESSEQUAL test, colour
// and alpha each from one source, packed or blended writes).
DepthStage selectDepthStage(const PixelKernels& k, const DepthSetup& setup) {
    const bool lessEqual = setup.func == D3DCMP_LESSEQUAL;
    return {k.depthValues, lessEqual ? k.depthTestLessEqual : depthTestPlain,
            lessEqual ? k.depthTestFlatLessEqual : depthTestFlatPlain};
}

SampleStage selectSampleStage(const PixelKernels& k) { return {k.texelPositions, sampleNearestPlain, k.sampleBilinear}; }

CombineStage selectCombineStage(const PixelKernels& k, const CombineSetup& setup) {
    const bool oneSourceEach = colorSource(setup) != Source::Other && alphaSource(setup) != Source::Other;
    return {k.diffuseWords, oneSourceEach ? k.combineOneSourceEach : combinePlain};
}

WriteFn selectWriteStage(const PixelKernels& k, const BlendSetup& setup) {
    return writesUnblended(setup) ? k.writePacked : k.writeBlended;
}

// The levels stage 0 samples: level 0 only while no mip filter is set; else
// the whole chain, decoded.
void bindTexture(DeviceState& s, const StageStates& st, const std::shared_ptr<IDirect3DTexture8>& texture,
                 const char* operation, PixelPipeline& p) {
    p.mipFilter = st.mipFilter;
    p.levelCount = st.mipFilter == D3DTEXF_NONE
                       ? 1
                       : static_cast<int>(std::min<UINT>(texture->GetLevelCount(), p.levels.size()));
    for (int l = 0; l < p.levelCount; ++l) {
        if (texture->Level(l).IsLocked())
            invalidCall(std::string(operation) + ": level " + std::to_string(l) +
                        " of the texture on stage 0 is locked");
        const DecodedLevel& level = decodedLevel(s.textureCache, texture, l);
        SamplerSetup& sampler = p.levels[l];
        sampler.texels = level.texels.data();
        sampler.width = static_cast<int32_t>(level.width);
        sampler.height = static_cast<int32_t>(level.height);
        sampler.magLinear = st.magFilter == D3DTEXF_LINEAR;
        sampler.minLinear = st.minFilter == D3DTEXF_LINEAR;
        sampler.bilinear = sampler.magLinear;
        sampler.wrapU = st.addressU == D3DTADDRESS_WRAP;
        sampler.wrapV = st.addressV == D3DTADDRESS_WRAP;
        sampler.visibleFirst = level.visibleFirst.data();
        sampler.visibleLast = level.visibleLast.data();
    }
    ensureSize(s.scratch.columns16, static_cast<size_t>(p.levels[0].width) * 4 + 16);
    for (int l = 0; l < p.levelCount; ++l) {
        p.levels[l].columns16 = s.scratch.columns16.data();
    }
    p.textured = true;
    p.sampler = p.levels[0];
    p.transparentTexelsKeep = blendsOverDestination(p.blend) && !p.depthSetup.write && alphaFollowsTexture(p.combine);
}

} // namespace

PixelPipeline pixelPipelineFor(DeviceState& s, const char* operation) {
    PixelPipeline p;
    p.target = s.backBuffer.get();
    p.color = p.target->UnsettledPixels();
    p.colorPitch = s.backBuffer->Pitch() / 2;
    p.width = static_cast<int>(s.width);
    p.height = static_cast<int>(s.height);
    const RenderStates& r = s.render;
    if (r.zEnable == D3DZB_TRUE && !s.depth.Empty()) {
        p.depth = s.depth.UnsettledData();
        p.depthBuffer = &s.depth;
        p.depthSetup = DepthSetup{true, r.zWriteEnable != 0, r.zFunc};
    }
    p.blend = BlendSetup{r.alphaBlendEnable != 0, r.srcBlend, r.destBlend};
    const StageStates& st = s.stages[0];
    p.combine = CombineSetup{st.colorOp, st.colorArg1, st.colorArg2, st.alphaOp, st.alphaArg1, st.alphaArg2};
    const bool readsTexture = st.colorOp != D3DTOP_DISABLE && (usesTexture(st.colorOp, st.colorArg1, st.colorArg2) ||
                                                               usesTexture(st.alphaOp, st.alphaArg1, st.alphaArg2));
    if (readsTexture && s.textures[0]) bindTexture(s, st, s.textures[0], operation, p);

    // One implementation per stage for the whole draw, from the path's table
    // fetched once.
    const PixelKernels& k = pixelKernels(s.path);
    p.interpolate = k.interpolate;
    p.depthStage = selectDepthStage(k, p.depthSetup);
    p.sampleStage = selectSampleStage(k);
    p.combineStage = selectCombineStage(k, p.combine);
    p.write = selectWriteStage(k, p.blend);
    p.writesPacked = writesUnblended(p.blend);
    if (spriteRowSetupFor(p.depthSetup, p.blend, p.combine, p.textured, &p.spriteSetup)) p.spriteRow = k.spriteRow;
    if (triangleSpanSetupFor(p.blend, p.combine, p.textured, &p.triangleSetup)) p.triangleSpan = k.triangleSpan;
    return p;
}

// Magnified (at most one texel a pixel): level 0 and the mag filter. Minified:
// the min filter, and with a mip filter the level whose texels come nearest one a
// pixel, each level holding a quarter of the texels of the one before:
//   point:  level k with 2^(2k − 1) <= ratio < 2^(2k + 1)  (k = round(log4 ratio))
//   linear: level k with 4^k <= ratio < 4^(k + 1) and the next, weighted by
//           round((ratio / 4^k − 1) × 256 / 3)
// All of it exact: exponents and scaling by powers of two.
LevelPick pickLevels(const PixelPipeline& pipe, float ratio) {
    LevelPick pick;
    const bool magnified = !(ratio > 1.0f); // NaN reads as magnified
    const bool bilinear = magnified ? pipe.sampler.magLinear : pipe.sampler.minLinear;
    pick.first = pipe.levels[0];
    pick.first.bilinear = bilinear;
    if (magnified || pipe.mipFilter == D3DTEXF_NONE || pipe.levelCount == 1) return pick;
    const int last = pipe.levelCount - 1;
    const int e = std::isfinite(ratio) ? std::ilogb(ratio) : 2 * last; // 2^e <= ratio < 2^(e + 1)
    if (pipe.mipFilter == D3DTEXF_POINT) {
        pick.first = pipe.levels[std::min((e + 1) / 2, last)];
        pick.first.bilinear = bilinear;
        return pick;
    }
    const int k = e / 2;
    if (k >= last) {
        pick.first = pipe.levels[last];
        pick.first.bilinear = bilinear;
        return pick;
    }
    const float within = std::ldexp(ratio, -2 * k); // 1 <= within < 4
    const int32_t weight = static_cast<int32_t>(std::lrint((within - 1.0f) * (256.0f / 3.0f)));
    pick.first = pipe.levels[weight >= 256 ? k + 1 : k];
    pick.first.bilinear = bilinear;
    if (weight > 0 && weight < 256) {
        pick.second = pipe.levels[k + 1];
        pick.second.bilinear = bilinear;
        pick.weight = weight;
    }
    return pick;
}

} // namespace d3d8
