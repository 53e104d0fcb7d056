// A probe preloaded into the whole program by bench/whole_program: it notes
// the moment each present returns (SDL's renderer's and window surface's, and
// on Wayland each commit of a surface whose buffer was just damaged, which is
// how our own buffers are shown), and writes them, one nanosecond count of
// CLOCK_REALTIME a line, to $LUMIVANE_PROBE_OUT when the program ends. It
// changes nothing the program does, so the same probe measures any build.
#include <dlfcn.h>
#include <wayland-client.h>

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

template <typename Function>
Function next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

struct Writer {
    ~Writer() {
        const char* path = std::getenv("LUMIVANE_PROBE_OUT");
        if (path == nullptr) return;
        FILE* out = std::fopen(path, "w");
        if (out == nullptr) return;
        for (size_t i = 0; i < count; ++i) std::fprintf(out, "%lld\n", static_cast<long long>(moments[i]));
        std::fclose(out);
    }
} writer;

} // namespace

extern "C" {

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
    wl_proxy* made = real(proxy, opcode, interface, version, flags, arguments);
    if (surface && opcode == DamageBuffer) damaged = proxy;
    if (surface && opcode == Commit && proxy == damaged) {
        damaged = nullptr;
        note();
    }
    return made;
}

} // extern "C"
