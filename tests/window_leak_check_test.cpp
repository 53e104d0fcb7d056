// The instrumented build's own leak check, as it holds with nothing from the
// environment: no library is unloaded while the process lives (a GL driver
// that SDL loads and unloads again would leave blocks of an unknown module),
// and a sanitizer's report is heard while standard error is quiet.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <csignal>

#include "platform/process/quiet_standard_error.h"

namespace {

TEST(LeakCheck, NoLibraryIsUnloaded) {
#if !defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "only the sanitizer build keeps every library";
#endif
    // A library of every Debian system that nothing here has loaded yet.
    const char* name = nullptr;
    for (const char* candidate : {"libbz2.so.1.0", "libgmp.so.10", "libacl.so.1", "libattr.so.1", "libuuid.so.1"}) {
        if (dlopen(candidate, RTLD_NOW | RTLD_NOLOAD) != nullptr) continue;
        name = candidate;
        break;
    }
    if (name == nullptr) GTEST_SKIP() << "every candidate library is loaded already";
    void* library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    EXPECT_EQ(dlclose(library), 0);
    EXPECT_NE(dlopen(name, RTLD_NOW | RTLD_NOLOAD), nullptr) << name << " was unloaded";
}

TEST(LeakCheckDeathTest, ASanitizerReportIsHeardWhileStandardErrorIsQuiet) {
#if !defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "only the sanitizer build reports";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            QuietStandardError quiet;
            std::raise(SIGSEGV);
        },
        "AddressSanitizer: SEGV");
}

} // namespace
