// Our own reading of BMP and TGA headers, done before stb_image sees a byte.
// stb_image 2.27 trusts its input more than a loader should: it zero-fills
// missing data, asserts on some crafted bitmaps and misreads a few legal but
// rare layouts. These checks pass only the layouts it decodes correctly, and
// make sure every byte it will read is there.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

// The largest image the loader decodes: 16384 pixels a side, 4 megapixels in
// all (2048 x 2048, the device's largest texture). Loading one into a texture
// of that size holds the decoded words (4 bytes a pixel) and, for the
// triangle and box filters, their float copy (16) and the float level (16 a
// texel): about 150 MB at the limit, which keeps the whole program within
// 300 MB and its set-up well within two seconds.
constexpr uint64_t MaxImageSide = 16384;
constexpr uint64_t MaxImagePixels = 4ull * 1024 * 1024;

enum class ImageKind { Bmp, Tga };

struct ImageHeader {
    ImageKind kind = ImageKind::Bmp;
    // As the header states them: BMP heights may be negative (rows top down),
    // TGA sizes are 16-bit. Wide enough that nothing here overflows.
    int64_t width = 0;
    int64_t height = 0;
    bool rightToLeft = false; // TGA columns stored from the right; stb ignores it
};

// The first look: which kind of file this is and the size its header states.
// Throws PlatformError(D3DXERR_INVALIDDATA, reason) for a file that is neither
// a BMP nor a TGA, or whose header is cut short. The reason has no file name.
ImageHeader readImageHeader(const uint8_t* bytes, size_t size);

// The size the header states is one the loader decodes: at least 1 x 1, at most
// MaxImageSide a side and MaxImagePixels in all. Throws PlatformError(
// D3DXERR_INVALIDDATA, "image is 0 x 4") or ("image of 40000 x 2 pixels is too
// large (...)").
void checkImageSize(int64_t width, int64_t height);

// How many bytes of the file the picture can use at most, from the header at
// the start of the file (the first `size` bytes; a BMP's two headers and a
// TGA's header need at most 138): a BMP's pixel data ends at its
// offset plus its padded rows, a TGA's at its header, identification and
// colour map plus every pixel stored (each in a packet of its own when run-
// length coded). Nothing past that is ever read. When the header does not tell
// (too short, not an image, an absurd size) the answer is `size`: the checks
// then refuse the file from what was read.
uint64_t imageBytesNeeded(const uint8_t* bytes, size_t size);

// The second look: the size passes checkImageSize, the rest of the header is
// a layout stb decodes correctly, and all the data it will read is present
// (a colour index outside the palette counts as corrupt data).
// Throws PlatformError(D3DXERR_INVALIDDATA, reason).
void checkImageLayout(const ImageHeader& header, const uint8_t* bytes, size_t size);
