// A private copy of the demo's three images in a directory of the test's own
// (testkit/scratch_dir.h), so a test can remove, empty or replace one of them.
#pragma once

#include <filesystem>
#include <string>

#include "testkit/scratch_dir.h"

class AssetDir {
public:
    // Copies particle.bmp, ground.tga and sky.tga from the build's bin
    // directory into a fresh temporary directory, or into a directory of that
    // name inside it (any bytes but '/' and NUL).
    explicit AssetDir(const std::string& name = "");
    AssetDir(const AssetDir&) = delete;
    AssetDir& operator=(const AssetDir&) = delete;

    std::string Path() const { return dir_.string(); }
    std::filesystem::path File(const std::string& name) const { return dir_ / name; }
    void Remove(const std::string& name);
    void Write(const std::string& name, const std::string& bytes);
    void Truncate(const std::string& name, size_t keepBytes);
    void MakeDirectory(const std::string& name);

private:
    ScratchDir root_;
    std::filesystem::path dir_;
};
