// The pixel paths: the same pixel stages written three ways. The plain path is
// the reference, written as the rules read, and built everywhere; the SSE2
// and AVX2 paths are built on x86-64 and the NEON path on arm64, their
// kernels written once over lane sets (simd/), and give the same bytes faster. A device picks its path once, when it is made.
#pragma once

#include <string>
#include <vector>

namespace d3d8 {

enum class PixelPath { Plain, Sse2, Avx2, Neon };

// "plain", "sse2", "avx2", "neon".
const char* pixelPathName(PixelPath path);
// The paths this build has and this processor runs, the plain one first and the fastest last.
std::vector<PixelPath> runnablePixelPaths();
// The path a name asks for ("" for the fastest this processor runs). A name
// that is no path, or one this processor cannot run, throws PlatformError
// (D3DERR_NOTAVAILABLE) with one line naming the choices; source says where
// the name came from, for that line.
PixelPath pixelPathNamed(const std::string& name, const std::string& source);
// The same against a given list of runnable paths (plain first, fastest last).
PixelPath pixelPathNamed(const std::string& name, const std::string& source, const std::vector<PixelPath>& runnable);
// The value of LUMIVANE_PIXEL_PATH, "" when it is unset.
std::string pixelPathFromEnvironmentName();

} // namespace d3d8
