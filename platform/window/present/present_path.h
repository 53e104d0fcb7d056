// The ways a picture reaches the screen, chosen once when the window is
// made:
//   - the renderer path: SDL's accelerated renderer, where a GPU draws;
//   - the surface path: our own conversion (and scale) into SDL's window
//     surface, with SDL's framebuffer acceleration off, so no GL stack is
//     loaded (surface_presenter.h);
//   - on Wayland, the surface path in our own wl_shm buffers on SDL's
//     wl_surface, paced by the compositor (wayland_presenter.h): SDL's Wayland
//     driver has no framebuffer, and its window surface would be a GL texture.
// The choice is pure, made from what the display says (GpuFacts), so that its
// table is tested without a display; MakePresenter (presenter.h) asks the
// display and makes the present chosen.
// LUMIVANE_PRESENT=auto|renderer|surface; auto (the default, also when unset
// or empty) takes the renderer only when its GL renderer is real hardware.
// A software GL (llvmpipe, softpipe, swrast and their kin) counts as no GPU,
// and so does an SDL that offers no accelerated renderer: there the renderer
// path costs more than the device's whole frame.
#pragma once

#include <string>

enum class PresentAsked { Auto, Renderer, Surface };
enum class PresentPath { Renderer, Surface, Wayland };

// The value of LUMIVANE_PRESENT ("" when unset) as a choice. Anything else
// throws PlatformError (D3DERR_NOTAVAILABLE) with one line naming the choices.
PresentAsked PresentAskedNamed(const std::string& value);
std::string PresentAskedFromEnvironment();
const char* PresentPathName(PresentPath path);

// What the system told us about drawing with a GPU.
struct GpuFacts {
    // The display can reach a GPU at all: on X11 the server offers direct
    // rendering (DRI3 or DRI2); elsewhere a render node is there. Without it
    // only a software GL could run, and no renderer is made to find that out.
    bool reachable = false;
    // SDL made an accelerated renderer (only asked when reachable).
    bool accelerated = false;
    // Its GL_RENDERER string; empty when the renderer is not GL or gave none.
    std::string glRenderer;
    // The window surface can be made: SDL knows the window's pixel format.
    // It does not on a screen of 30-bit colour, say, where only a renderer
    // draws; auto then makes one and takes it, software GL or not.
    bool surfaceDraws = true;
    // The window is on Wayland and the compositor offers what our own buffers
    // need (wl_shm, wl_subcompositor): the surface path takes them.
    bool waylandBuffers = false;
};

// Whether a GL_RENDERER string names a software rasterizer.
bool IsSoftwareGl(const std::string& glRenderer);

// Whether auto needs the renderer made to decide (a reachable GPU, or no
// window surface).
bool AutoNeedsRenderer(PresentAsked asked, const GpuFacts& facts);
PresentPath ChoosePresentPath(PresentAsked asked, const GpuFacts& facts);
