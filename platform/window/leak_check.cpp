// What an instrumented build (AddressSanitizer, whose LeakSanitizer checks the
// heap at exit) needs so that a leak report, run directly with no
// LSAN_OPTIONS, names a leak of ours alone. Nothing here is built otherwise.
//
//   - The suppressions are the program's own (__lsan_default_suppressions):
//     the libraries we do not control that keep blocks to the end, each by
//     its file name, never a function or file of ours. libdbus keeps a block
//     SDL's video start-up leaves it (the session bus: screen saver, input
//     methods); SDL's Wayland driver leaves the window's decoration
//     (libdecor's frame, its title and application id), two blocks of its
//     own and the libwayland-client proxies that hang from them after
//     SDL_Quit. The instrumented programs (and tests) that link the window
//     get them and print_suppressions=0; LSAN_OPTIONS still adds to them.
//   - No library is ever unloaded (dlclose does nothing): SDL loads OpenGL
//     and the GL driver for a renderer (on Wayland libdecor's plug-in too)
//     and unloads them when the window goes, or when EGL fails to start on
//     a compositor that has just died; the blocks they still held would be
//     reported at exit as leaks from an unknown module, which no suppression
//     can name. Kept mapped, their globals are seen and what they point to is
//     reachable.
//
// Every executable that links the window links this file
// (--undefined=__lsan_default_suppressions, platform/CMakeLists.txt).

#if defined(__SANITIZE_ADDRESS__)

extern "C" {

const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n"
           "leak:libSDL2-2.0.so\n"
           "leak:libdecor-0.so\n"
           "leak:libwayland-client.so\n";
}

// Which suppressions matched is not for the user: a run without a leak of
// ours ends without a word.
const char* __lsan_default_options() { return "print_suppressions=0"; }

// The instrumented programs' own defaults; ASAN_OPTIONS still overrides each.
// The runtime's __tls_get_addr interceptor (GCC 12's libasan) takes a dynamic
// TLS block whose start lies 16 bytes past a page boundary for the header
// glibc before 2.25 put there, and reads the words in front of it as a range
// to scan. A malloc'd block lands there by chance, and the leak check at exit
// then dies on a wild range ("Tracer caught signal 11"): more often the more
// libraries with thread-local data stay loaded, as the GL driver does.
// Without the interceptor those blocks are plain heap blocks that the
// thread's own TLS points to, and none of them is reported.
const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }

// Every library stays loaded for the life of the process, whoever asks to
// unload it (SDL, the GL loader, libdecor): this definition comes before the
// C library's for every library of the process.
int dlclose(void*) { return 0; }

} // extern "C"

#endif
