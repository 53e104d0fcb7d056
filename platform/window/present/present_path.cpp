// The choice between the renderer path and the surface path.
#include "platform/window/present/present_path.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "platform/platform.h"

PresentAsked PresentAskedNamed(const std::string& value) {
    if (value.empty() || value == "auto") return PresentAsked::Auto;
    if (value == "renderer") return PresentAsked::Renderer;
    if (value == "surface") return PresentAsked::Surface;
    // The value as it can stand in one line of text.
    std::string shown = value.substr(0, 40);
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    throw PlatformError(D3DERR_NOTAVAILABLE, "LUMIVANE_PRESENT=" + shown +
                                                 " is not a way to present; choose auto|renderer|surface (unset: auto)");
}

std::string PresentAskedFromEnvironment() {
    const char* value = std::getenv("LUMIVANE_PRESENT");
    return value != nullptr ? value : "";
}

const char* PresentPathName(PresentPath path) {
    switch (path) {
    case PresentPath::Renderer: return "renderer";
    case PresentPath::Surface: return "surface";
    case PresentPath::Wayland: return "wayland";
    }
    return "surface";
}

bool IsSoftwareGl(const std::string& glRenderer) {
    std::string lower = glRenderer;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Mesa's three (and zink or virgl over them name them too), Mesa's old
    // name for swrast, and the software devices of ANGLE and of Windows.
    for (const char* software : {"llvmpipe", "softpipe", "swrast", "software rasterizer", "lavapipe", "swiftshader",
                                 "basic render"}) {
        if (lower.find(software) != std::string::npos) return true;
    }
    return false;
}

bool AutoNeedsRenderer(PresentAsked asked, const GpuFacts& facts) {
    return asked == PresentAsked::Auto && (facts.reachable || !facts.surfaceDraws);
}

namespace {

// The choice between the renderer and the surface.
PresentPath rendererOrSurface(PresentAsked asked, const GpuFacts& facts) {
    switch (asked) {
    case PresentAsked::Renderer: return PresentPath::Renderer;
    case PresentAsked::Surface: return PresentPath::Surface;
    case PresentAsked::Auto: break;
    }
    // Without a window surface, whatever renderer SDL made is the one way
    // to draw; without either, the surface path says why at its first present.
    if (!facts.surfaceDraws) return facts.accelerated ? PresentPath::Renderer : PresentPath::Surface;
    if (!facts.reachable || !facts.accelerated) return PresentPath::Surface;
    // An accelerated renderer that is not GL, or a GL that gives no name, is
    // taken at its word; a GL that names a software rasterizer is not a GPU.
    return IsSoftwareGl(facts.glRenderer) ? PresentPath::Surface : PresentPath::Renderer;
}

} // namespace

PresentPath ChoosePresentPath(PresentAsked asked, const GpuFacts& facts) {
    // The surface path on Wayland is our own buffers where they can be had.
    const PresentPath path = rendererOrSurface(asked, facts);
    return path == PresentPath::Surface && facts.waylandBuffers ? PresentPath::Wayland : path;
}
