// The picture on Wayland without a GPU, in our own wl_shm buffers.
//
// SDL's Wayland driver has no framebuffer: its window surface is a GL
// texture, which without a GPU is llvmpipe drawing every frame. So on
// Wayland no SDL renderer and no SDL window surface is made; SDL keeps its
// wl_surface (from SDL_GetWindowWMInfo) with the window's role, and we put
// our own buffers there:
//   - SDL's surface gets one black buffer of the window's size (once for each
//     size: the bars, and what takes the clicks);
//   - the picture is a subsurface of ours above it (desynchronised, so its
//     commits show without SDL's surface; no input region, so clicks reach
//     SDL's surface), placed and scaled as wayland_geometry.h says: by the
//     compositor's wp_viewporter on our own surface where it is offered, by
//     our kernels otherwise. SDL 2.26 holds a viewport on its own surface
//     only for an emulated mode or a fractionally scaled high-DPI window
//     (neither is asked for here); ours is never on its surface.
//
// Our objects live on an event queue of our own, so SDL's dispatch never
// runs our listeners and ours never runs SDL's; both read the one socket.
//
// Pacing is the compositor's (PacesItself): a picture that waits for the
// retrace is drawn into a free buffer and committed once the frame callback
// of the picture before it has come, the socket read in ppoll with SIGINT and
// SIGTERM let through, the window's `interrupted` asked each time something
// arrives. While no callback comes (the output asleep, the window not shown)
// nothing more is drawn and no CPU is taken, yet a click, a close request or
// a stop signal returns at once, with the picture not shown, for the
// program's pump to act on. A picture that does not wait
// (D3DPRESENT_INTERVAL_IMMEDIATE) is shown if a buffer is free and dropped
// otherwise, never waited for.
//
// A connection that fails at any step ends the program with one line
// (wayland_failure.h).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "platform/window/present/presenter.h"
#include "platform/window/present/wayland_buffers.h"
#include "platform/window/present/wayland_geometry.h"

struct SDL_Window;
struct wl_display;
struct wl_event_queue;
struct wl_registry;
struct wl_compositor;
struct wl_subcompositor;
struct wl_shm;
struct wl_surface;
struct wl_subsurface;
struct wl_callback;
struct wl_output;
struct wp_viewporter;
struct wp_viewport;

namespace present {

class WaylandPresenter : public Presenter {
public:
    // The presenter for SDL's window on Wayland; null where the window is not
    // on Wayland or the compositor offers no wl_shm or wl_subcompositor.
    static std::unique_ptr<WaylandPresenter> Make(SDL_Window* window, Kernels kernels);
    ~WaylandPresenter() override;
    WaylandPresenter(const WaylandPresenter&) = delete;
    WaylandPresenter& operator=(const WaylandPresenter&) = delete;

    PresentPath Path() const override { return PresentPath::Wayland; }
    // The window black, no picture on it.
    void Clear(int width, int height) override;
    // Writes the whole picture into a buffer the compositor does not hold
    // (none free: the picture is dropped, and Show shows nothing).
    void Draw(const Picture& picture, const Changed& changed) override;
    void Show(bool waitForRetrace, const WaitInterrupted& interrupted) override;
    bool PacesItself() const override { return true; }
    void ScreenLost() override { screenLost_ = true; }
    // In the window's units, which SDL's mouse positions are in too.
    Placement Placed() const override { return arranged_.place; }
    void ToWindowPixels(int&, int&) const override {}
    // Whether the compositor scales the picture (it offers wp_viewporter).
    bool CompositorScales() const { return viewporter_ != nullptr; }

    // For the listeners.
    void OnGlobal(wl_registry* registry, uint32_t name, const char* interface, uint32_t version);
    void OnGlobalRemoved(uint32_t name);
    void OnOutputScale(wl_output* output, int32_t scale);
    void OnEnter(wl_output* output, bool entered);
    void OnFrameDone();

private:
    WaylandPresenter(SDL_Window* window, wl_display* display, wl_surface* parent, Kernels kernels);
    bool bind();
    // The bars for the window's size now (and again after ScreenLost).
    void coverWindow(int width, int height);
    // Reads and dispatches our queue until done() holds (true), or until
    // interrupted() holds (false). Without interrupted, one look at what has
    // already arrived, never a wait.
    template <typename Done>
    bool waitUntil(Done done, const WaitInterrupted* interrupted);
    int outputScale() const;
    void bindOutput(uint32_t name);
    void flush();

    SDL_Window* window_;
    wl_display* display_;
    wl_surface* parent_; // SDL's
    Kernels kernels_;
    wl_event_queue* queue_ = nullptr;
    wl_registry* registry_ = nullptr;
    wl_compositor* compositor_ = nullptr;
    wl_subcompositor* subcompositor_ = nullptr;
    wl_shm* shm_ = nullptr;
    wp_viewporter* viewporter_ = nullptr;
    // The outputs, bound only without a viewporter (their scale is then ours
    // to apply); until the first roundtrip shows whether there is one, their
    // names wait.
    bool bindsOutputs_ = false;
    std::vector<uint32_t> unboundOutputs_;
    std::map<uint32_t, wl_output*> outputs_; // by global name
    std::map<wl_output*, int> scales_;
    std::set<wl_output*> entered_;
    wl_surface* picture_ = nullptr;
    wl_subsurface* subsurface_ = nullptr;
    wp_viewport* viewport_ = nullptr;
    wl_callback* frame_ = nullptr; // the callback of the picture last shown, until it is done
    std::unique_ptr<wayland::BufferSet> bars_;
    std::unique_ptr<wayland::BufferSet> pictures_;
    int barsWidth_ = 0;
    int barsHeight_ = 0;
    wayland::Arrangement arranged_; // what the picture's surface was last given
    bool pictureShown_ = false;
    bool screenLost_ = false;
    // The buffer Draw wrote and how it is to go on the window, until Show.
    wayland::BufferSet::Buffer* drawn_ = nullptr;
    wayland::Arrangement drawnArrangement_;
    // The scaled picture's taps and scratch, without the viewporter.
    std::vector<uint32_t> converted_;
    std::vector<picture::Tap> xTaps_;
    std::vector<picture::Tap> yTaps_;
    wayland::Arrangement tapsFor_;
    picture::ScaleScratch scratch_;
};

// The wl_output proxies of presenters that are gone, destroyed once SDL's
// window is: SdlWindow calls it after SDL_DestroyWindow (the .cpp says why).
void ReleaseOutputsAfterWindow();

} // namespace present
