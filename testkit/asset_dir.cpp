/*
 * Fills a scratch directory with the images once, at construction; the other methods then change
 * single entries in it by name.
 */
#include "testkit/asset_dir.h"

#include <fstream>

namespace fs = std::filesystem;

AssetDir::AssetDir(const std::string& name) : root_("lumivane-assets") {
    dir_ = name.empty() ? root_.Path() : root_.Path() / name;
    fs::create_directories(dir_);
    for (const char* image : {"particle.bmp", "ground.tga", "sky.tga"})
        fs::copy_file(fs::path(LUMIVANE_BIN_DIR) / image, dir_ / image);
}

void AssetDir::Remove(const std::string& name) { fs::remove_all(dir_ / name); }

void AssetDir::Write(const std::string& name, const std::string& bytes) {
    // A directory of this name would make the open below fail; a missing entry is no error here.
    Remove(name);
    std::ofstream out(dir_ / name, std::ios::binary);
    out << bytes;
}

// The file must exist; a keepBytes beyond its size extends it with zeros.
void AssetDir::Truncate(const std::string& name, size_t keepBytes) { fs::resize_file(dir_ / name, keepBytes); }

void AssetDir::MakeDirectory(const std::string& name) {
    Remove(name);
    fs::create_directory(dir_ / name);
}
