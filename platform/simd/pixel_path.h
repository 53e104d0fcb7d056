// The pixel paths: the instruction sets the program's kernels are written
// for. Each kernel family (the device's pixel stages, the picture kernels) is
// written plainly, as its rules read, built everywhere and the reference, and
// once more over the lane sets (lane_set.h), instantiated for SSE2 and AVX2
// on x86-64 and for NEON on arm64; every path gives the plain one's bytes. A
// device picks its path once, when it is made, and its window presents
// through the same path.
#pragma once

#include <string>
#include <vector>

namespace simd {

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

} // namespace simd

// In a family's choice of its table by path, the cases of the vector paths
// this build has, each returning the family's table of that name (sse2Kernels,
// avx2Kernels, neonKernels); the build defines LUMIVANE_X86_PIXEL_PATHS or
// LUMIVANE_ARM64_PIXEL_PATHS for the files that choose.
#if defined(LUMIVANE_X86_PIXEL_PATHS)
#define LUMIVANE_VECTOR_PATH_TABLES                    \
    case ::simd::PixelPath::Sse2: return sse2Kernels; \
    case ::simd::PixelPath::Avx2: return avx2Kernels;
#elif defined(LUMIVANE_ARM64_PIXEL_PATHS)
#define LUMIVANE_VECTOR_PATH_TABLES case ::simd::PixelPath::Neon: return neonKernels;
#else
#define LUMIVANE_VECTOR_PATH_TABLES
#endif
