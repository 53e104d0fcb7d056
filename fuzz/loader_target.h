// What both image harnesses share: one small windowed device presenting into a
// headless window, the helper object, one scratch file in a private temporary
// directory that each input overwrites before it is loaded, and libFuzzer's
// two entry points (loader_target.cpp), which make the target once and hand
// each input to the harness's LoadInput.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/window/headless_window.h"
#include "platform/d3dx/d3dx8.h"

class LoaderTarget {
public:
    // fileName is the scratch file's name inside the temporary directory; its
    // extension is what a real image of that kind would carry.
    explicit LoaderTarget(const std::string& fileName);
    ~LoaderTarget();
    LoaderTarget(const LoaderTarget&) = delete;
    LoaderTarget& operator=(const LoaderTarget&) = delete;

    // Replaces the scratch file's contents with the input.
    void WriteInput(const uint8_t* data, size_t size) const;

    const std::string& Path() const { return path_; }
    const std::shared_ptr<IDirect3DDevice8>& Device() const { return device_; }
    D3DX8& Helper() { return helper_; }

private:
    std::string directory_;
    std::string path_;
    HeadlessWindow window_;
    std::shared_ptr<IDirect3DDevice8> device_;
    D3DX8 helper_;
};

// What each harness supplies: its scratch file's name (a real image's name,
// extension included) and how it loads the input written there.
extern const char* const HarnessFileName;
void LoadInput(LoaderTarget& target);

// A refusal must be the platform's error with a one-line description that
// names the file; anything else is a bug the fuzzer reports (this aborts).
void CheckRefusal(const PlatformError& error, const std::string& path);

// A texture that loaded must be what was asked: the size, the level count and
// the format. Aborts with a message when it is not.
void CheckTexture(IDirect3DTexture8& texture, const char* what, UINT width, UINT height, UINT levels,
                  D3DFORMAT format);

// Prints the message on standard error and aborts, so that libFuzzer keeps the
// input that led here.
[[noreturn]] void Fail(const std::string& message);
