// A probe preloaded into the whole program by bench/whole_program: it notes
// the moment each present returns (SDL's renderer's and window surface's,
// whole or in rectangles, and on Wayland each commit of a surface whose buffer
// was just damaged, which is how our own buffers are shown), and writes them,
// one nanosecond count of
// CLOCK_REALTIME a line, to $LUMIVANE_PROBE_OUT when the program ends. It
// changes nothing the program does, so the same probe measures any build.
//
// Where the compositor offers wp_presentation, the probe also asks for the
// presentation feedback of each such commit (the request goes just before the
// commit it is for) and notes the moment the compositor says the picture
// reached the screen, converted to CLOCK_REALTIME, one a line, in
// $LUMIVANE_PROBE_OUT.presented. Only the probe asks for feedback: the
// program itself never does, so it costs nothing outside a measurement. The
// probe's objects live on an event queue of its own; the program's reads of
// the socket bring their events, which the probe dispatches at each commit.
#include <dlfcn.h>
#include <wayland-client.h>

#include "presentation-time-client-protocol.h"

#include <string>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstdarg>
#include <cstring>
#include <ctime>

namespace {

constexpr size_t Capacity = 1 << 17;
int64_t moments[Capacity];
size_t count = 0;

void note() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    if (count < Capacity) moments[count++] = int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

int64_t presented[Capacity];
size_t presentedCount = 0;

int64_t nanoseconds(const timespec& time) { return int64_t{time.tv_sec} * 1'000'000'000 + time.tv_nsec; }

template <typename Function>
Function next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

void write(const std::string& path, const int64_t* values, size_t n) {
    FILE* out = std::fopen(path.c_str(), "w");
    if (out == nullptr) return;
    for (size_t i = 0; i < n; ++i) std::fprintf(out, "%lld\n", static_cast<long long>(values[i]));
    std::fclose(out);
}

struct Writer {
    ~Writer() {
        const char* path = std::getenv("LUMIVANE_PROBE_OUT");
        if (path == nullptr) return;
        write(path, moments, count);
        write(std::string(path) + ".presented", presented, presentedCount);
    }
} writer;

// ---- the compositor's presentation feedback ------------------------------------------------

struct Feedback {
    wl_display* display = nullptr;
    wl_event_queue* queue = nullptr;
    wp_presentation* presentation = nullptr;
    clockid_t clock = CLOCK_MONOTONIC; // the presentation clock, as the compositor names it
} feedback;

void onPresented(void*, struct wp_presentation_feedback* done, uint32_t secondsHigh, uint32_t secondsLow,
                 uint32_t nanosecondsPart, uint32_t, uint32_t, uint32_t, uint32_t) {
    const int64_t at = ((int64_t{secondsHigh} << 32) | secondsLow) * 1'000'000'000 + nanosecondsPart;
    // From the presentation clock to CLOCK_REALTIME, the clock of the other notes.
    timespec clock{};
    timespec real{};
    clock_gettime(feedback.clock, &clock);
    clock_gettime(CLOCK_REALTIME, &real);
    if (presentedCount < Capacity) presented[presentedCount++] = at + (nanoseconds(real) - nanoseconds(clock));
    wp_presentation_feedback_destroy(done);
}
void onDiscarded(void*, struct wp_presentation_feedback* done) { wp_presentation_feedback_destroy(done); }
void onSyncOutput(void*, struct wp_presentation_feedback*, wl_output*) {}
const wp_presentation_feedback_listener FeedbackListener{&onSyncOutput, &onPresented, &onDiscarded};

void onClock(void*, wp_presentation*, uint32_t clock) { feedback.clock = static_cast<clockid_t>(clock); }
const wp_presentation_listener PresentationListener{&onClock};

void onGlobal(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
    if (std::strcmp(interface, wp_presentation_interface.name) != 0 || feedback.presentation != nullptr) return;
    feedback.presentation =
        static_cast<wp_presentation*>(wl_registry_bind(registry, name, &wp_presentation_interface, 1));
    wp_presentation_add_listener(feedback.presentation, &PresentationListener, nullptr);
}
void onGlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener RegistryListener{&onGlobal, &onGlobalRemove};

// The compositor's globals, on the probe's own queue, once the program's
// first queue of its own is made on the connection (the presenter's first step).
void lookForPresentation(wl_display* display) {
    if (feedback.display != nullptr || display == nullptr) return;
    feedback.display = display;
    feedback.queue = wl_display_create_queue(display);
    auto* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), feedback.queue);
    wl_registry* registry = wl_display_get_registry(wrapper);
    wl_proxy_wrapper_destroy(wrapper);
    wl_registry_add_listener(registry, &RegistryListener, nullptr);
    // The globals, then the presentation clock.
    wl_display_roundtrip_queue(display, feedback.queue);
    if (feedback.presentation != nullptr) wl_display_roundtrip_queue(display, feedback.queue);
}

void askForFeedback(wl_proxy* surface) {
    if (feedback.presentation == nullptr) return;
    wl_display_dispatch_queue_pending(feedback.display, feedback.queue);
    struct wp_presentation_feedback* asked =
        wp_presentation_feedback(feedback.presentation, reinterpret_cast<wl_surface*>(surface));
    wp_presentation_feedback_add_listener(asked, &FeedbackListener, nullptr);
}

} // namespace

extern "C" {

wl_event_queue* wl_display_create_queue(wl_display* display) {
    static const auto real = next<wl_event_queue* (*)(wl_display*)>("wl_display_create_queue");
    wl_event_queue* queue = real(display);
    lookForPresentation(display);
    return queue;
}

void SDL_RenderPresent(void* renderer) {
    static const auto real = next<void (*)(void*)>("SDL_RenderPresent");
    real(renderer);
    note();
}

int SDL_UpdateWindowSurface(void* window) {
    static const auto real = next<int (*)(void*)>("SDL_UpdateWindowSurface");
    const int result = real(window);
    note();
    return result;
}

// A present of some rectangles of the window surface (the one SDL_UpdateWindowSurface
// calls inside SDL is not seen here: a present is noted once).
int SDL_UpdateWindowSurfaceRects(void* window, const void* rects, int count) {
    static const auto real = next<int (*)(void*, const void*, int)>("SDL_UpdateWindowSurfaceRects");
    const int result = real(window, rects, count);
    note();
    return result;
}

// Every request of the program's own calls to libwayland-client goes through
// here (the generated inline functions call it); the arguments are passed on
// as the library itself reads them from the list, by the message's signature.
wl_proxy* wl_proxy_marshal_flags(wl_proxy* proxy, uint32_t opcode, const wl_interface* interface, uint32_t version,
                                 uint32_t flags, ...) {
    using Marshal = wl_proxy* (*)(wl_proxy*, uint32_t, const wl_interface*, uint32_t, uint32_t, wl_argument*);
    static const auto real = next<Marshal>("wl_proxy_marshal_array_flags");
    // wl_surface's requests: damage_buffer is 9, commit 6.
    constexpr uint32_t DamageBuffer = 9;
    constexpr uint32_t Commit = 6;
    constexpr int MostArguments = 20; // libwayland-client's own limit for one message
    static wl_proxy* damaged = nullptr;
    const bool surface = std::strcmp(wl_proxy_get_class(proxy), "wl_surface") == 0;
    const wl_message& message = (*reinterpret_cast<const wl_interface* const*>(proxy))->methods[opcode];
    wl_argument arguments[MostArguments]{};
    va_list list;
    va_start(list, flags);
    int count = 0;
    for (const char* type = message.signature; *type != '\0' && count < MostArguments; ++type) {
        switch (*type) {
        case 'i': arguments[count++].i = va_arg(list, int32_t); break;
        case 'u': arguments[count++].u = va_arg(list, uint32_t); break;
        case 'f': arguments[count++].f = va_arg(list, wl_fixed_t); break;
        case 's': arguments[count++].s = va_arg(list, const char*); break;
        case 'o': arguments[count++].o = va_arg(list, wl_object*); break;
        case 'n': arguments[count++].o = va_arg(list, wl_object*); break;
        case 'a': arguments[count++].a = va_arg(list, wl_array*); break;
        case 'h': arguments[count++].h = va_arg(list, int32_t); break;
        default: break; // a version number or '?'
        }
    }
    va_end(list);
    const bool shown = surface && opcode == Commit && proxy == damaged;
    if (shown) askForFeedback(proxy);
    wl_proxy* made = real(proxy, opcode, interface, version, flags, arguments);
    if (surface && opcode == DamageBuffer) damaged = proxy;
    if (shown) {
        damaged = nullptr;
        note();
    }
    return made;
}

} // extern "C"
