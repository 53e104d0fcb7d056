// The present's choice on a real display: what the display says about a GPU
// (the probes), then ChoosePresentPath, then the present it names.
#include <SDL.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/window/present/presenter.h"
#include "platform/window/present/renderer_presenter.h"
#include "platform/window/present/surface_presenter.h"
#include "platform/window/present/wayland_presenter.h"
#include "platform/window/x11/x11_probe.h"

std::string SdlReason() {
    const char* reason = SDL_GetError();
    return reason != nullptr && *reason != '\0' ? reason : "SDL gives no reason";
}

namespace present {
namespace {

bool hasRenderNode() {
    std::error_code failure;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", failure)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("renderD", 0) == 0 && access(entry.path().c_str(), R_OK | W_OK) == 0) return true;
    }
    return false;
}

// Whether the window's display can reach a GPU at all (GpuFacts::reachable):
// on X11 the server's direct rendering, elsewhere a render node.
bool displayReachesGpu(XWindowRef xWindow) {
    return xWindow ? XServerOffersDirectRendering(xWindow) : hasRenderNode();
}

// The GL_RENDERER string of a GL renderer, "" for any other.
std::string glRendererName(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    if (renderer == nullptr || SDL_GetRendererInfo(renderer, &info) != 0 || info.name == nullptr) return "";
    const std::string name = info.name;
    if (name.rfind("opengl", 0) != 0) return "";
    // The renderer's context is current once it is made.
    using GetString = const unsigned char* (*)(unsigned int);
    const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    constexpr unsigned int GlRenderer = 0x1F01;
    const unsigned char* text = getString != nullptr ? getString(GlRenderer) : nullptr;
    return text != nullptr ? reinterpret_cast<const char*>(text) : "";
}

} // namespace

PresentChoice MakePresenter(SDL_Window* window, XWindowRef xWindow, PresentAsked asked, Kernels kernels) {
    PresentChoice choice;
    GpuFacts facts;
    facts.reachable = asked == PresentAsked::Renderer || (asked == PresentAsked::Auto && displayReachesGpu(xWindow));
    facts.surfaceDraws = SDL_GetWindowPixelFormat(window) != SDL_PIXELFORMAT_UNKNOWN;
    SDL_Renderer* renderer = nullptr;
    if (asked == PresentAsked::Renderer || AutoNeedsRenderer(asked, facts)) {
        // Whatever renderer the system offers first, accelerated before software.
        renderer = SDL_CreateRenderer(window, -1, 0);
        if (renderer == nullptr && asked == PresentAsked::Renderer)
            throw PlatformError(E_FAIL, "no renderer: " + SdlReason());
        SDL_RendererInfo info{};
        facts.accelerated = renderer != nullptr && SDL_GetRendererInfo(renderer, &info) == 0 &&
                            (info.flags & SDL_RENDERER_ACCELERATED) != 0;
        choice.glRenderer = glRendererName(renderer);
        facts.glRenderer = choice.glRenderer;
    }
    // On Wayland, our own buffers where the compositor offers what they need;
    // made before the choice, so that the table knows, and dropped if not taken.
    std::unique_ptr<WaylandPresenter> wayland =
        asked != PresentAsked::Renderer && !xWindow ? WaylandPresenter::Make(window, kernels) : nullptr;
    facts.waylandBuffers = wayland != nullptr;
    const PresentPath path = ChoosePresentPath(asked, facts);
    if (path == PresentPath::Wayland) {
        if (renderer != nullptr) SDL_DestroyRenderer(renderer);
        choice.presenter = std::move(wayland);
    } else if (path == PresentPath::Surface) {
        if (renderer != nullptr) SDL_DestroyRenderer(renderer);
        choice.presenter = std::make_unique<SurfacePresenter>(window, kernels);
    } else {
        // A software GL only sleeps where it says it waits for the retrace, and
        // SDL's software renderer does not wait at all: we pace those ourselves.
        const bool pacedByUs = !facts.accelerated || IsSoftwareGl(choice.glRenderer);
        choice.presenter = std::make_unique<RendererPresenter>(window, renderer, kernels, pacedByUs);
    }
    return choice;
}

} // namespace present
