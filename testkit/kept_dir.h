// Where a failed check keeps a file for a look (a screenshot, a frame that
// differs): a new directory under the build tree's Testing/kept/, named after
// the running test and made with mkdtemp, as the same test may run twice at
// once. It stays after the test; the failure message names it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "testkit/scratch_dir.h"

// Throws std::runtime_error, saying why, when it cannot be made.
inline std::filesystem::path KeptDirectory() {
    const std::filesystem::path kept = std::filesystem::path(LUMIVANE_BINARY_DIR) / "Testing" / "kept";
    std::error_code error;
    std::filesystem::create_directories(kept, error);
    std::string name = "test";
    if (const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info()) {
        name = std::string(test->test_suite_name()) + "." + test->name();
        for (char& c : name)
            if (c == '/') c = '_';
    }
    return MakeUniqueDirectory(kept, name);
}
