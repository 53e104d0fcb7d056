// Builds without x86-64 vector kernels: KernelsFor never names these, so they
// are the plain kernels under the vector names.
#include "platform/window/present_kernels.h"

namespace present {

// Both conversions pass their arguments on unchanged, so the source pitch still counts pixels and
// the target pitch bytes, as in the vector builds.
void ConvertSse2(const uint16_t* source, int width, int height, int sourcePitchPixels, uint8_t* target,
                 int targetPitchBytes, Layout32 layout) {
    ConvertPlain(source, width, height, sourcePitchPixels, target, targetPitchBytes, layout);
}
void ConvertAvx2(const uint16_t* source, int width, int height, int sourcePitchPixels, uint8_t* target,
                 int targetPitchBytes, Layout32 layout) {
    ConvertPlain(source, width, height, sourcePitchPixels, target, targetPitchBytes, layout);
}
// Goes straight to ScalePlain, not through ScaleByRows, so no row is filtered across first and the
// result rests on the plain kernel alone.
void ScaleSse2(const uint8_t* source, int sourceWidth, int sourcePitchBytes, uint8_t* target, int targetPitchBytes,
               const std::vector<Tap>& xTaps, const std::vector<Tap>& yTaps, ScaleScratch& scratch) {
    ScalePlain(source, sourceWidth, sourcePitchBytes, target, targetPitchBytes, xTaps, yTaps, scratch);
}

void ScaleAvx2(const uint8_t* source, int sourceWidth, int sourcePitchBytes, uint8_t* target, int targetPitchBytes,
               const std::vector<Tap>& xTaps, const std::vector<Tap>& yTaps, ScaleScratch& scratch) {
    ScalePlain(source, sourceWidth, sourcePitchBytes, target, targetPitchBytes, xTaps, yTaps, scratch);
}
// Writes nothing: out keeps whatever it held, so its words must not be blended. Neither scale here
// calls it, and the empty body only gives the declared name a definition.
void FilterAcrossSse2(const uint8_t*, const std::vector<Tap>&, uint16_t*) {}

} // namespace present
