#include "platform/window/present/wayland_presenter.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <wayland-client.h>

#include "viewporter-client-protocol.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <pthread.h>
#include <vector>

#include "platform/platform.h"
#include "platform/window/present/wayland_failure.h"

namespace {

// The versions we speak: wl_compositor 4 for damage_buffer, wl_output 2 for its scale.
constexpr uint32_t CompositorVersion = 4;
constexpr uint32_t OutputVersion = 2;

present::WaylandPresenter* presenterOf(void* data) { return static_cast<present::WaylandPresenter*>(data); }

void onGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
    presenterOf(data)->OnGlobal(registry, name, interface, version);
}
void onGlobalRemove(void* data, wl_registry*, uint32_t name) { presenterOf(data)->OnGlobalRemoved(name); }
const wl_registry_listener RegistryListener{&onGlobal, &onGlobalRemove};

void onGeometry(void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*, const char*, int32_t) {}
void onMode(void*, wl_output*, uint32_t, int32_t, int32_t, int32_t) {}
void onDone(void*, wl_output*) {}
// A retired output (below) has no presenter any more.
void onScale(void* data, wl_output* output, int32_t scale) {
    if (data != nullptr) presenterOf(data)->OnOutputScale(output, scale);
}
void onName(void*, wl_output*, const char*) {}
const wl_output_listener OutputListener{&onGeometry, &onMode, &onDone, &onScale, &onName, &onName};

void onEnter(void* data, wl_surface*, wl_output* output) { presenterOf(data)->OnEnter(output, true); }
void onLeave(void* data, wl_surface*, wl_output* output) { presenterOf(data)->OnEnter(output, false); }
const wl_surface_listener SurfaceListener{&onEnter, &onLeave};

void onFrame(void* data, wl_callback*, uint32_t) { presenterOf(data)->OnFrameDone(); }
const wl_callback_listener FrameListener{&onFrame};

// Our wl_output proxies, kept until SDL's window is gone. The compositor
// names every binding of an output in the enter and leave events of every
// surface on it, SDL's too; a leave that names a proxy already destroyed
// reaches SDL's listener as a null output, which SDL 2.26 reads through.
std::vector<wl_output*> retiredOutputs;

// Its events, if any still come, go to SDL's queue and to no presenter: our
// queue goes with the presenter.
void retire(wl_output* output) {
    wl_proxy_set_user_data(reinterpret_cast<wl_proxy*>(output), nullptr);
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(output), nullptr);
    retiredOutputs.push_back(output);
}

} // namespace

namespace present {

void ReleaseOutputsAfterWindow() {
    for (wl_output* output : retiredOutputs) {
        if (wl_output_get_version(output) >= WL_OUTPUT_RELEASE_SINCE_VERSION) wl_output_release(output);
        else wl_output_destroy(output);
    }
    retiredOutputs.clear();
}

std::unique_ptr<WaylandPresenter> WaylandPresenter::Make(SDL_Window* window, Kernels kernels) {
    SDL_SysWMinfo system{};
    SDL_VERSION(&system.version);
    if (window == nullptr || SDL_GetWindowWMInfo(window, &system) != SDL_TRUE ||
        system.subsystem != SDL_SYSWM_WAYLAND || system.info.wl.display == nullptr ||
        system.info.wl.surface == nullptr)
        return nullptr;
    wayland::KeepLibraryMessages();
    std::unique_ptr<WaylandPresenter> presenter(
        new WaylandPresenter(window, system.info.wl.display, system.info.wl.surface, kernels));
    if (!presenter->bind()) return nullptr;
    return presenter;
}

WaylandPresenter::WaylandPresenter(SDL_Window* window, wl_display* display, wl_surface* parent, Kernels kernels)
    : window_(window), display_(display), parent_(parent), kernels_(kernels) {}

bool WaylandPresenter::bind() {
    queue_ = wl_display_create_queue(display_);
    if (queue_ == nullptr) return false;
    // The registry through a wrapper on our queue: its events, and those of
    // everything made from what it binds, come to us alone.
    auto* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(display_));
    if (wrapper == nullptr) return false;
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), queue_);
    registry_ = wl_display_get_registry(wrapper);
    wl_proxy_wrapper_destroy(wrapper);
    wl_registry_add_listener(registry_, &RegistryListener, this);
    // The globals; then, without a viewporter, the outputs' scales.
    if (wl_display_roundtrip_queue(display_, queue_) < 0) wayland::EndIfFailed(display_);
    if (viewporter_ == nullptr && !unboundOutputs_.empty()) {
        bindsOutputs_ = true;
        for (const uint32_t name : unboundOutputs_) bindOutput(name);
        unboundOutputs_.clear();
        if (wl_display_roundtrip_queue(display_, queue_) < 0) wayland::EndIfFailed(display_);
    }
    if (compositor_ == nullptr || subcompositor_ == nullptr || shm_ == nullptr) return false;
    picture_ = wl_compositor_create_surface(compositor_);
    wl_surface_add_listener(picture_, &SurfaceListener, this);
    // No input region: clicks on the picture go to SDL's surface below it.
    wl_region* none = wl_compositor_create_region(compositor_);
    wl_surface_set_input_region(picture_, none);
    wl_region_destroy(none);
    subsurface_ = wl_subcompositor_get_subsurface(subcompositor_, picture_, parent_);
    wl_subsurface_set_desync(subsurface_);
    if (viewporter_ != nullptr) viewport_ = wp_viewporter_get_viewport(viewporter_, picture_);
    bars_ = std::make_unique<wayland::BufferSet>(shm_);
    pictures_ = std::make_unique<wayland::BufferSet>(shm_);
    flush();
    return true;
}

WaylandPresenter::~WaylandPresenter() {
    if (frame_ != nullptr) wl_callback_destroy(frame_);
    if (viewport_ != nullptr) wp_viewport_destroy(viewport_);
    if (subsurface_ != nullptr) wl_subsurface_destroy(subsurface_);
    if (picture_ != nullptr) wl_surface_destroy(picture_);
    if (barsWidth_ > 0) {
        // SDL's surface keeps no buffer of ours.
        wl_surface_attach(parent_, nullptr, 0, 0);
        wl_surface_commit(parent_);
    }
    pictures_.reset();
    bars_.reset();
    for (const auto& [name, output] : outputs_) retire(output);
    if (viewporter_ != nullptr) wp_viewporter_destroy(viewporter_);
    if (shm_ != nullptr) wl_shm_destroy(shm_);
    if (subcompositor_ != nullptr) wl_subcompositor_destroy(subcompositor_);
    if (compositor_ != nullptr) wl_compositor_destroy(compositor_);
    if (registry_ != nullptr) wl_registry_destroy(registry_);
    wl_display_flush(display_);
    if (queue_ != nullptr) wl_event_queue_destroy(queue_);
}

void WaylandPresenter::OnGlobal(wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
    const auto take = [&](const wl_interface* kind, uint32_t most) {
        return wl_registry_bind(registry, name, kind, std::min(version, most));
    };
    if (std::strcmp(interface, wl_compositor_interface.name) == 0 && version >= CompositorVersion) {
        if (compositor_ == nullptr)
            compositor_ = static_cast<wl_compositor*>(take(&wl_compositor_interface, CompositorVersion));
    } else if (std::strcmp(interface, wl_subcompositor_interface.name) == 0) {
        if (subcompositor_ == nullptr)
            subcompositor_ = static_cast<wl_subcompositor*>(take(&wl_subcompositor_interface, 1));
    } else if (std::strcmp(interface, wl_shm_interface.name) == 0) {
        if (shm_ == nullptr) shm_ = static_cast<wl_shm*>(take(&wl_shm_interface, 1));
    } else if (std::strcmp(interface, wp_viewporter_interface.name) == 0) {
        // LUMIVANE_WAYLAND_VIEWPORTER=0 leaves it unused, as on a compositor without it.
        const char* use = std::getenv("LUMIVANE_WAYLAND_VIEWPORTER");
        if (viewporter_ == nullptr && (use == nullptr || std::strcmp(use, "0") != 0))
            viewporter_ = static_cast<wp_viewporter*>(take(&wp_viewporter_interface, 1));
    } else if (std::strcmp(interface, wl_output_interface.name) == 0 && version >= OutputVersion) {
        // Bound only where the scale is ours to apply (no viewporter): see bindOutput.
        if (bindsOutputs_) bindOutput(name);
        else unboundOutputs_.push_back(name);
    }
}

void WaylandPresenter::bindOutput(uint32_t name) {
    auto* output = static_cast<wl_output*>(wl_registry_bind(registry_, name, &wl_output_interface, OutputVersion));
    wl_output_add_listener(output, &OutputListener, this);
    outputs_[name] = output;
    scales_[output] = 1;
}

void WaylandPresenter::OnGlobalRemoved(uint32_t name) {
    const auto found = outputs_.find(name);
    if (found == outputs_.end()) return;
    entered_.erase(found->second);
    scales_.erase(found->second);
    retire(found->second);
    outputs_.erase(found);
}

void WaylandPresenter::OnOutputScale(wl_output* output, int32_t scale) { scales_[output] = std::max(scale, 1); }

void WaylandPresenter::OnEnter(wl_output* output, bool entered) {
    // Enter events name every binding of the output; only ours are known here.
    if (scales_.count(output) == 0) return;
    if (entered) entered_.insert(output);
    else entered_.erase(output);
}

void WaylandPresenter::OnFrameDone() {
    if (frame_ != nullptr) wl_callback_destroy(frame_);
    frame_ = nullptr;
}

int WaylandPresenter::outputScale() const {
    // On several outputs at once, the sharpest of them.
    int scale = 1;
    for (wl_output* output : entered_) scale = std::max(scale, scales_.at(output));
    return scale;
}

void WaylandPresenter::flush() {
    // A full socket (EAGAIN) is sent with the next flush; a broken one is
    // found by the next read.
    if (wl_display_flush(display_) < 0 && errno != EAGAIN && errno != EPIPE) wayland::EndIfFailed(display_);
}

void WaylandPresenter::coverWindow(int width, int height) {
    const bool sized = width == barsWidth_ && height == barsHeight_;
    if (sized && !screenLost_) return;
    screenLost_ = false;
    // SDL keeps its surface at buffer scale 1 (no high-DPI window is asked
    // for), so the bars are the window's size in pixels. The pool's memory
    // comes zeroed: black, and never written. The same size again (after
    // ScreenLost) is the same buffer, attached and damaged again.
    wayland::BufferSet::Buffer* black = sized ? bars_->First() : bars_->Take(width, height);
    if (black == nullptr) return;
    wl_surface_attach(parent_, black->buffer, 0, 0);
    wl_surface_damage_buffer(parent_, 0, 0, width, height);
    wl_surface_commit(parent_);
    wayland::BufferSet::Attached(*black);
    barsWidth_ = width;
    barsHeight_ = height;
    arranged_ = wayland::Arrangement{}; // the picture's place is sent again
    flush();
}

void WaylandPresenter::Clear(int, int) {
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(window_, &width, &height);
    if (pictureShown_) {
        wl_surface_attach(picture_, nullptr, 0, 0);
        wl_surface_commit(picture_);
        pictureShown_ = false;
    }
    // The picture's surface is unmapped now: the frame callback of the
    // picture last shown may never come (weston keeps it until the surface is
    // shown again), so the next picture waits for none; its own commit asks
    // for the next.
    if (frame_ != nullptr) wl_callback_destroy(frame_);
    frame_ = nullptr;
    screenLost_ = true; // the bars again, whatever SDL's surface showed
    coverWindow(width, height);
    drawn_ = nullptr;
}

template <typename Done>
bool WaylandPresenter::waitUntil(Done done, const WaitInterrupted* interrupted) {
    // SIGINT and SIGTERM are held back except inside ppoll, so a signal
    // between the look at the request and the wait still ends the wait.
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &stops, &previous);
    bool result = false;
    for (bool first = true;; first = false) {
        if (wl_display_dispatch_queue_pending(display_, queue_) < 0) wayland::EndIfFailed(display_);
        if (done()) {
            result = true;
            break;
        }
        if (interrupted == nullptr && !first) break;
        if (interrupted != nullptr) {
            // The window's look pumps SDL: what came for SDL's queue is dispatched there.
            const bool stop = (*interrupted)();
            wayland::EndIfFailed(display_);
            if (stop) break;
        }
        if (wl_display_prepare_read_queue(display_, queue_) != 0) continue; // ours came meanwhile
        flush();
        pollfd socket{wl_display_get_fd(display_), POLLIN, 0};
        const timespec now{0, 0};
        const int ready = ppoll(&socket, 1, interrupted != nullptr ? nullptr : &now, &previous);
        if (ready > 0) {
            if (wl_display_read_events(display_) < 0) {
                const int error = errno;
                wayland::EndIfFailed(display_);
                wayland::EndForLostDisplay(std::string("the connection to the Wayland compositor broke (") +
                                           std::strerror(error) + ")");
            }
        } else {
            wl_display_cancel_read(display_);
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return result;
}

void WaylandPresenter::Draw(const Picture& picture, const Changed&) {
    int windowWidth = 0;
    int windowHeight = 0;
    SDL_GetWindowSize(window_, &windowWidth, &windowHeight);
    coverWindow(windowWidth, windowHeight);
    drawn_ = nullptr;
    const wayland::Arrangement arranged = wayland::Arrange(picture.width, picture.height, windowWidth, windowHeight,
                                                           outputScale(), viewporter_ != nullptr);
    if (arranged.Empty()) return;
    // Releases that have come already free their buffers; nothing is waited for.
    wayland::BufferSet::Buffer* buffer = nullptr;
    waitUntil([&] { return (buffer = pictures_->Take(arranged.bufferWidth, arranged.bufferHeight)) != nullptr; },
              nullptr);
    if (buffer == nullptr) return; // all three held by the compositor: this picture is dropped
    constexpr Layout32 Xrgb{16, 8, 0, 0xFF000000u};
    if (!arranged.ourScale) {
        kernels_.convert(picture.pixels, picture.width, picture.height, picture.pitch, buffer->pixels,
                         pictures_->Pitch(), Xrgb);
    } else {
        if (arranged != tapsFor_) {
            xTaps_ = picture::LinearTaps(picture.width, arranged.bufferWidth);
            yTaps_ = picture::LinearTaps(picture.height, arranged.bufferHeight);
            tapsFor_ = arranged;
        }
        converted_.resize(static_cast<size_t>(picture.width) * picture.height);
        auto* converted = reinterpret_cast<uint8_t*>(converted_.data());
        kernels_.convert(picture.pixels, picture.width, picture.height, picture.pitch, converted, picture.width * 4,
                         Xrgb);
        kernels_.scale(converted, picture.width, picture.width * 4, buffer->pixels, pictures_->Pitch(), xTaps_,
                       yTaps_, scratch_);
    }
    drawn_ = buffer;
    drawnArrangement_ = arranged;
}

void WaylandPresenter::Show(bool waitForRetrace, const WaitInterrupted& interrupted) {
    if (drawn_ == nullptr) return;
    // The compositor's word that the picture before is on the screen.
    if (waitForRetrace && !waitUntil([&] { return frame_ == nullptr; }, &interrupted)) return;
    wayland::BufferSet::Buffer* buffer = drawn_;
    drawn_ = nullptr;
    const wayland::Arrangement& arranged = drawnArrangement_;
    const bool moved = arranged != arranged_;
    if (moved) {
        wl_subsurface_set_position(subsurface_, arranged.place.x, arranged.place.y);
        if (viewport_ != nullptr) {
            if (arranged.viewport) wp_viewport_set_destination(viewport_, arranged.place.width, arranged.place.height);
            else wp_viewport_set_destination(viewport_, -1, -1);
        }
        wl_surface_set_buffer_scale(picture_, arranged.bufferScale);
        wl_region* opaque = wl_compositor_create_region(compositor_);
        wl_region_add(opaque, 0, 0, arranged.place.width, arranged.place.height);
        wl_surface_set_opaque_region(picture_, opaque);
        wl_region_destroy(opaque);
        arranged_ = arranged;
    }
    if (waitForRetrace) {
        if (frame_ != nullptr) wl_callback_destroy(frame_);
        frame_ = wl_surface_frame(picture_);
        wl_callback_add_listener(frame_, &FrameListener, this);
    }
    wl_surface_attach(picture_, buffer->buffer, 0, 0);
    wl_surface_damage_buffer(picture_, 0, 0, arranged.bufferWidth, arranged.bufferHeight);
    wl_surface_commit(picture_);
    wayland::BufferSet::Attached(*buffer);
    pictureShown_ = true;
    // The subsurface's place takes effect with its parent's next state.
    if (moved) wl_surface_commit(parent_);
    flush();
}

} // namespace present
