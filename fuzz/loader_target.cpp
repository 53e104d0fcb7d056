/*
 * Turns each fuzzer input into a file on disk, lets the harness load it, and aborts the process
 * when the outcome breaks a check. The start-up hook builds the target; each later call rewrites
 * the same scratch file and then runs LoadInput. CheckRefusal judges a load that threw,
 * CheckTexture one that returned, and both report through Fail.
 */
#include "fuzz/loader_target.h"
#include "testkit/windowed_device.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <unistd.h>

namespace {

std::string makeTemporaryDirectory() {
    // mkdtemp replaces the six X characters in place, so the string returned is the name of the
    // directory it made.
    std::string pattern = (std::filesystem::temp_directory_path() / "lumivane-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) Fail("cannot make a temporary directory: " + std::string(std::strerror(errno)));
    return pattern;
}

// The device the program would make, only smaller: windowed, one 64 x 64
// R5G6B5 back buffer, no depth buffer (the loader never touches it).
std::shared_ptr<IDirect3DDevice8> makeDevice(HeadlessWindow& window) {
    return MakeWindowedDevice(window, 64, 64);
}

} // namespace

// Members are built in declaration order: the path needs the directory, and the device needs the
// window, which must therefore stay declared before it.
LoaderTarget::LoaderTarget(const std::string& fileName)
    : directory_(makeTemporaryDirectory()), path_(directory_ + "/" + fileName), device_(makeDevice(window_)) {}

LoaderTarget::~LoaderTarget() {
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
}

void LoaderTarget::WriteInput(const uint8_t* data, size_t size) const {
    // Without the truncation, a 10-byte input after a 50-byte one would keep 40 stale bytes at its
    // end.
    const int file = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (file < 0) Fail("cannot open " + path_ + ": " + std::strerror(errno));
    size_t done = 0;
    // write may take only part of the data: if 4096 of 10000 bytes go out, the next turn starts at
    // offset 4096 with 5904 left. An empty input skips the loop and leaves an empty file.
    while (done < size) {
        const ssize_t wrote = ::write(file, data + done, size - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) Fail("cannot write " + path_ + ": " + std::strerror(errno));
        done += static_cast<size_t>(wrote);
    }
    ::close(file);
}

void CheckRefusal(const PlatformError& error, const std::string& path) {
    const std::string description = error.Description();
    if (description.find('\n') != std::string::npos || description.find(path) == std::string::npos)
        Fail("refusal without a one-line description naming the file: \"" + description + "\"");
}

void CheckTexture(IDirect3DTexture8& texture, const char* what, UINT width, UINT height, UINT levels,
                  D3DFORMAT format) {
    if (texture.GetLevelCount() != levels)
        Fail(std::string(what) + ": " + std::to_string(texture.GetLevelCount()) + " levels, expected " +
             std::to_string(levels));
    D3DSURFACE_DESC desc{};
    texture.GetLevelDesc(0, &desc);
    if (desc.Width != width || desc.Height != height || desc.Format != format)
        Fail(std::string(what) + ": level 0 is " + std::to_string(desc.Width) + " x " + std::to_string(desc.Height) +
             " in format " + std::to_string(desc.Format) + ", expected " + std::to_string(width) + " x " +
             std::to_string(height) + " in format " + std::to_string(format));
}

void Fail(const std::string& message) {
    std::fprintf(stderr, "lumivane fuzz: %s\n", message.c_str());
    std::abort();
}

namespace {

// libFuzzer calls two free functions, so the device and the scratch file made
// in LLVMFuzzerInitialize reach LLVMFuzzerTestOneInput through this one
// function-local object: made once per process, destroyed at exit.
LoaderTarget& target() {
    static LoaderTarget made(HarnessFileName);
    return made;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Building the target here keeps a set-up failure from being blamed on an input.
    target();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    LoaderTarget& t = target();
    t.WriteInput(data, size);
    LoadInput(t);
    return 0;
}
