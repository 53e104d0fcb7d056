// Reading an image file (BMP or TGA, decoded by stb_image) into A8R8G8B8
// pixels for the texture loader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

// A block of pixel words from malloc (the decoder's own), freed with it.
class PixelWords {
public:
    PixelWords() = default;
    PixelWords(uint32_t* words, size_t count) : words_(words), count_(count) {}
    size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    uint32_t* data() { return words_.get(); }
    const uint32_t* data() const { return words_.get(); }
    uint32_t* begin() { return words_.get(); }
    uint32_t* end() { return words_.get() + count_; }
    const uint32_t* begin() const { return words_.get(); }
    const uint32_t* end() const { return words_.get() + count_; }
    uint32_t& operator[](size_t i) { return words_[i]; }
    const uint32_t& operator[](size_t i) const { return words_[i]; }
    // Frees the block at once.
    void clear() {
        words_.reset();
        count_ = 0;
    }

private:
    struct Free {
        void operator()(uint32_t* words) const { std::free(words); }
    };
    std::unique_ptr<uint32_t[], Free> words_;
    size_t count_ = 0;
};

struct SourceImage {
    UINT width = 0;
    UINT height = 0;
    bool hasAlpha = false; // the file stores an alpha channel
    PixelWords pixels;     // A8R8G8B8 words, row by row from the top, left to right
};

// The most the loader reads of a file (what its header says the picture
// needs); a valid image within the size limits needs far less.
constexpr uint64_t MaxImageFileBytes = 512ull * 1024 * 1024;

// Reads and decodes the file. Failures throw PlatformError with the number
// D3DXERR_FILENOTFOUND (missing, a directory, unreadable), D3DXERR_INVALIDDATA
// (empty, truncated, unknown format, absurd size, corrupt) or E_OUTOFMEMORY,
// and the description "cannot load <path>: <reason>".
SourceImage readImageFile(const std::string& path);

// The same for a file already in memory; name stands for the path in messages.
SourceImage decodeImage(const std::string& name, const uint8_t* bytes, size_t size);
