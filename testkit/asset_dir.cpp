/*
 * Makes a fresh temporary directory with copies of three images, which callers then remove,
 * overwrite, resize or replace by directories, and deletes the whole tree on destruction.
 */
#include "testkit/asset_dir.h"

#include <fstream>
#include <stdexcept>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

AssetDir::AssetDir(const std::string& name) {
    std::string pattern = (fs::temp_directory_path() / "lumivane-assets-XXXXXX").string();
    // mkdtemp writes the final name over the X's, so it needs a writable, null-terminated buffer.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) throw std::runtime_error("cannot make a temporary directory");
    root_ = buffer.data();
    dir_ = name.empty() ? root_ : root_ / name;
    fs::create_directories(dir_);
    for (const char* image : {"particle.bmp", "ground.tga", "sky.tga"})
        fs::copy_file(fs::path(LUMIVANE_BIN_DIR) / image, dir_ / image);
}

AssetDir::~AssetDir() {
    // With an error code, remove_all does not throw filesystem errors out of the destructor.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
}

void AssetDir::Remove(const std::string& name) { fs::remove_all(dir_ / name); }

void AssetDir::Write(const std::string& name, const std::string& bytes) {
    // Also clears a directory of that name, which ofstream could not open.
    Remove(name);
    std::ofstream out(dir_ / name, std::ios::binary);
    out << bytes;
}

void AssetDir::Truncate(const std::string& name, size_t keepBytes) { fs::resize_file(dir_ / name, keepBytes); }

void AssetDir::MakeDirectory(const std::string& name) {
    Remove(name);
    fs::create_directory(dir_ / name);
}
