// A probe preloaded into the whole program by bench/whole_program: it notes
// the moment each SDL present returns (the renderer's and the window
// surface's, whole or in rectangles), and writes them, one nanosecond count of CLOCK_REALTIME a line,
// to $LUMIVANE_PROBE_OUT when the program ends. It changes nothing the
// program does, so the same probe measures any build.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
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

// A present of some rectangles of the window surface (the one SDL_UpdateWindowSurface
// calls inside SDL is not seen here: a present is noted once).
int SDL_UpdateWindowSurfaceRects(void* window, const void* rects, int count) {
    static const auto real = next<int (*)(void*, const void*, int)>("SDL_UpdateWindowSurfaceRects");
    const int result = real(window, rects, count);
    note();
    return result;
}

} // extern "C"
