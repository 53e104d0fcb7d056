// A program of the build copied where a test wants it.
#include "testkit/program_copy.h"

#include <filesystem>

namespace e2e {

bool CopyProgram(const std::string& name, const std::string& intoDirectory, std::string& copied) {
    namespace fs = std::filesystem;
    const fs::path from = fs::path(LUMIVANE_BIN_DIR) / name;
    const fs::path to = fs::path(intoDirectory) / name;
    std::error_code error;
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
    if (error) return false;
    copied = to.string();
    return true;
}

} // namespace e2e
