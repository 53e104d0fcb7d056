// Which instruction sets this build has kernels for and this processor runs,
// and the choice by name.
#include "platform/simd/pixel_path.h"

#include <cstdlib>

#include "platform/platform.h"

namespace simd {

namespace {

constexpr PixelPath AllPaths[] = {PixelPath::Plain, PixelPath::Sse2, PixelPath::Avx2, PixelPath::Neon};

// SSE2 and AVX2 exist in x86-64 builds (LUMIVANE_X86_PIXEL_PATHS), NEON in
// arm64 ones (LUMIVANE_ARM64_PIXEL_PATHS), each set by the build; SSE2 is part
// of every x86-64 processor and NEON of every arm64 one, AVX2 is asked.
bool runs(PixelPath path) {
    switch (path) {
    case PixelPath::Plain: return true;
#if defined(LUMIVANE_X86_PIXEL_PATHS)
    case PixelPath::Sse2: return true;
    case PixelPath::Avx2: return __builtin_cpu_supports("avx2");
#elif defined(LUMIVANE_ARM64_PIXEL_PATHS)
    case PixelPath::Neon: return true;
#endif
    default: return false;
    }
}

std::string choices(const std::vector<PixelPath>& runnable) {
    std::string text;
    for (PixelPath path : runnable) {
        if (!text.empty()) text += '|';
        text += pixelPathName(path);
    }
    return text;
}

} // namespace

const char* pixelPathName(PixelPath path) {
    switch (path) {
    case PixelPath::Plain: return "plain";
    case PixelPath::Sse2: return "sse2";
    case PixelPath::Avx2: return "avx2";
    case PixelPath::Neon: return "neon";
    }
    return "unknown";
}

std::vector<PixelPath> runnablePixelPaths() {
    std::vector<PixelPath> paths;
    for (PixelPath path : AllPaths)
        if (runs(path)) paths.push_back(path);
    return paths;
}

PixelPath pixelPathNamed(const std::string& name, const std::string& source) {
    return pixelPathNamed(name, source, runnablePixelPaths());
}

PixelPath pixelPathNamed(const std::string& name, const std::string& source, const std::vector<PixelPath>& runnable) {
    if (name.empty()) return runnable.back();
    // The name as it can stand in one line of text.
    std::string shown = name.substr(0, 40);
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    const std::string choose = "; choose " + choices(runnable) + " (unset: the fastest)";
    for (PixelPath path : AllPaths) {
        if (name != pixelPathName(path)) continue;
        for (PixelPath r : runnable)
            if (r == path) return path;
        throw PlatformError(D3DERR_NOTAVAILABLE,
                            source + "=" + shown + ": this processor cannot run that pixel path" + choose);
    }
    throw PlatformError(D3DERR_NOTAVAILABLE, source + "=" + shown + " is not a pixel path" + choose);
}

std::string pixelPathFromEnvironmentName() {
    const char* name = std::getenv("LUMIVANE_PIXEL_PATH");
    return name ? name : "";
}

} // namespace simd
