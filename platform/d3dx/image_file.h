// Reading an image file (BMP or TGA, decoded by stb_image) into A8R8G8B8
// pixels for the texture loader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

struct SourceImage {
    UINT width = 0;
    UINT height = 0;
    bool hasAlpha = false;        // the file stores an alpha channel
    std::vector<uint32_t> pixels; // A8R8G8B8 words, row by row from the top, left to right
};

// The largest file the loader reads; a valid image within the size limits is
// far smaller.
constexpr uint64_t MaxImageFileBytes = 512ull * 1024 * 1024;

// Reads and decodes the file. Failures throw PlatformError with the number
// D3DXERR_FILENOTFOUND (missing, a directory, unreadable), D3DXERR_INVALIDDATA
// (empty, truncated, unknown format, absurd size, corrupt) or E_OUTOFMEMORY,
// and the description "cannot load <path>: <reason>".
SourceImage readImageFile(const std::string& path);

// The same for a file already in memory; name stands for the path in messages.
SourceImage decodeImage(const std::string& name, const uint8_t* bytes, size_t size);
