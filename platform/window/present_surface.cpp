// The surface path, and what the window system says about a GPU.
#include "platform/window/present_surface.h"

#include <SDL.h>

#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/window/sdl_window.h"

#include <SDL_syswm.h> // last: it brings the X headers' macros

void KeepWindowSurfaceUnaccelerated() {
    // SDL's Wayland driver has no framebuffer of its own: there the texture
    // is the only window surface SDL has (SDL decides once, at the first).
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver != nullptr && std::strcmp(driver, "wayland") == 0) return;
    // Over a variable the user set too: an accelerated window surface is a
    // texture of a GL renderer, the very stack this path exists to avoid.
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_OVERRIDE);
}

namespace {

// Whether an X server offers direct rendering, asked on SDL's own connection
// with libX11 as SDL has it loaded (no link dependency of ours).
bool offersDirectRendering(Display* display) {
    void* library = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (library == nullptr) return true; // cannot tell: let the renderer decide
    using Query = Bool (*)(Display*, const char*, int*, int*, int*);
    const auto query = reinterpret_cast<Query>(dlsym(library, "XQueryExtension"));
    bool offered = query == nullptr;
    int opcode = 0;
    int event = 0;
    int error = 0;
    for (const char* name : {"DRI3", "DRI2"})
        if (query != nullptr && query(display, name, &opcode, &event, &error)) offered = true;
    dlclose(library);
    return offered;
}

bool hasRenderNode() {
    std::error_code failure;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", failure)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("renderD", 0) == 0 && access(entry.path().c_str(), R_OK | W_OK) == 0) return true;
    }
    return false;
}

} // namespace

bool DisplayReachesGpu(SDL_Window* window) {
    SDL_SysWMinfo system{};
    SDL_VERSION(&system.version);
    if (SDL_GetWindowWMInfo(window, &system) == SDL_TRUE && system.subsystem == SDL_SYSWM_X11)
        return offersDirectRendering(system.info.x11.display);
    return hasRenderNode();
}

std::string GlRendererName(SDL_Renderer* renderer) {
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

// ---- the presenter ----------------------------------------------------------------------

SurfacePresenter::SurfacePresenter(SDL_Window* window, present::Kernels kernels)
    : window_(window), kernels_(kernels) {}

SDL_Surface* SurfacePresenter::surface() {
    // SDL makes a new surface when the window's size changes; asking each
    // time costs nothing while the old one is valid.
    SDL_Surface* s = SDL_GetWindowSurface(window_);
    if (s == nullptr)
        throw PlatformError(D3DERR_DRIVERINTERNALERROR, "PresentPicture: no window surface: " + SdlReason());
    return s;
}

void SurfacePresenter::Clear() {
    SDL_Surface* s = surface();
    SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 0, 0, 0));
    barsFor_ = s;
    barsWidth_ = s->w;
    barsHeight_ = s->h;
    pictureWidth_ = 0;
    pictureHeight_ = 0;
    Show();
}

void SurfacePresenter::Draw(const uint16_t* pixels, int width, int height, int pitch) {
    SDL_Surface* s = surface();
    const SDL_PixelFormat* format = s->format;
    // 8-bit channels in 32-bit pixels, whatever their order, are written
    // directly; any other format gets ARGB words that SDL converts.
    const bool direct = format->BytesPerPixel == 4 && format->Rloss == 0 && format->Gloss == 0 && format->Bloss == 0;
    const present::Layout32 layout = direct ? present::Layout32{format->Rshift, format->Gshift, format->Bshift,
                                                                format->Amask}
                                            : present::Layout32{16, 8, 0, 0xFF000000u};
    const bool scaled = s->w != width || s->h != height;
    const present::Placement place =
        scaled ? present::Letterbox(width, height, s->w, s->h) : present::Placement{0, 0, width, height};
    if (SDL_MUSTLOCK(s) && SDL_LockSurface(s) != 0)
        throw PlatformError(D3DERR_DRIVERINTERNALERROR, "PresentPicture: cannot lock the window surface: " + SdlReason());
    // Bars: black once for each surface and picture size.
    if (s != barsFor_ || s->w != barsWidth_ || s->h != barsHeight_ || width != pictureWidth_ ||
        height != pictureHeight_) {
        SDL_FillRect(s, nullptr, SDL_MapRGB(format, 0, 0, 0));
        barsFor_ = s;
        barsWidth_ = s->w;
        barsHeight_ = s->h;
        pictureWidth_ = width;
        pictureHeight_ = height;
        xTaps_ = present::LinearTaps(width, place.width);
        yTaps_ = present::LinearTaps(height, place.height);
    }
    placed_ = place;
    uint8_t* at = static_cast<uint8_t*>(s->pixels) + static_cast<size_t>(place.y) * s->pitch + place.x * format->BytesPerPixel;
    if (place.width > 0 && place.height > 0) {
        uint8_t* target = at;
        int targetPitch = s->pitch;
        if (!direct) {
            scaled_.resize(static_cast<size_t>(place.width) * place.height);
            target = reinterpret_cast<uint8_t*>(scaled_.data());
            targetPitch = place.width * 4;
        }
        if (!scaled) {
            kernels_.convert(pixels, width, height, pitch, target, targetPitch, layout);
        } else {
            converted_.resize(static_cast<size_t>(width) * height);
            auto* picture = reinterpret_cast<uint8_t*>(converted_.data());
            kernels_.convert(pixels, width, height, pitch, picture, width * 4, layout);
            kernels_.scale(picture, width, width * 4, target, targetPitch, xTaps_, yTaps_, scratch_);
        }
        if (!direct) {
            SDL_ConvertPixels(place.width, place.height, SDL_PIXELFORMAT_ARGB8888, scaled_.data(), place.width * 4,
                              format->format, at, s->pitch);
        }
    }
    if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
}

void SurfacePresenter::Show() {
    if (SDL_UpdateWindowSurface(window_) != 0)
        throw PlatformError(D3DERR_DRIVERINTERNALERROR, "PresentPicture: cannot show the picture: " + SdlReason());
}
