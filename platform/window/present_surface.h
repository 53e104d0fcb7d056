// The surface path: the device's picture converted (and, on a window of another
// size, scaled with bars) by our own kernels straight into SDL's window
// surface, which SDL then puts on the screen (on X11 through MIT-SHM where the
// server offers it). SDL's framebuffer acceleration is off, so the window
// surface is never a texture of a GL renderer: no GL stack is loaded at all.
// Only where SDL has no framebuffer of its own for the window system (its
// Wayland driver) is it left on, as the one way to a window surface there.
//
// Also here: what the window system says about a GPU, for the path's choice.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/window/present_kernels.h"
#include "platform/window/present_path.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Surface;

// Turns SDL's framebuffer acceleration off where SDL has a framebuffer of its
// own; before the window's first surface.
void KeepWindowSurfaceUnaccelerated();

// Whether the window's display can reach a GPU at all (see GpuFacts::reachable).
bool DisplayReachesGpu(SDL_Window* window);
// The GL_RENDERER string of a GL renderer, "" for any other.
std::string GlRendererName(SDL_Renderer* renderer);

class SurfacePresenter {
public:
    // The kernels follow the device's pixel path (LUMIVANE_PIXEL_PATH).
    SurfacePresenter(SDL_Window* window, present::Kernels kernels);

    // The whole window black.
    void Clear();
    // Writes the picture into the window surface, scaled to keep its shape
    // where the window is of another size; Show puts it on the screen. Both
    // throw PlatformError when SDL refuses.
    void Draw(const uint16_t* pixels, int width, int height, int pitch);
    void Show();
    // Where the last picture went on the window.
    present::Placement Placed() const { return placed_; }

private:
    SDL_Surface* surface();

    SDL_Window* window_;
    present::Kernels kernels_;
    // The converted picture, where it is scaled or the window's format is not
    // one of 8-bit channels in 32-bit pixels.
    std::vector<uint32_t> converted_;
    std::vector<uint32_t> scaled_;
    present::ScaleScratch scratch_;
    std::vector<present::Tap> xTaps_;
    std::vector<present::Tap> yTaps_;
    present::Placement placed_{};
    // The surface and picture the bars were drawn for.
    SDL_Surface* barsFor_ = nullptr;
    int barsWidth_ = 0;
    int barsHeight_ = 0;
    int pictureWidth_ = 0;
    int pictureHeight_ = 0;
};
