// Libraries kept loaded, and the runtime's defaults, for LeakSanitizer.
#include "platform/window/leak_check.h"

#if defined(__SANITIZE_ADDRESS__)

#include <dlfcn.h>
#include <link.h>

// The instrumented programs' own defaults; ASAN_OPTIONS still overrides each.
// The runtime's __tls_get_addr interceptor (GCC 12's libasan) takes a dynamic
// TLS block whose start lies 16 bytes past a page boundary for the header
// glibc before 2.25 put there, and reads the words in front of it as a range
// to scan. A malloc'd block lands there by chance, and the leak check at exit
// then dies on a wild range ("Tracer caught signal 11"): more often the more
// libraries with thread-local data stay loaded, as the GL driver now does.
// Without the interceptor those blocks are plain heap blocks that the
// thread's own TLS points to, and none of them is reported.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }

namespace {

int keep(dl_phdr_info* info, size_t, void*) {
    // Not the program itself (no name) nor the kernel's vDSO (never opened):
    // for those RTLD_NOLOAD finds nothing and changes nothing.
    if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0')
        dlopen(info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
    return 0;
}

} // namespace

void KeepLoadedLibrariesForLeakCheck() { dl_iterate_phdr(keep, nullptr); }

#else

void KeepLoadedLibrariesForLeakCheck() {}

#endif
