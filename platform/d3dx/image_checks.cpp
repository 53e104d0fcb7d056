// Header checks for BMP and TGA files. Each refusal below names the stb_image
// 2.27 weakness it guards against, or the plain corruption it reports early
// and clearly. All offsets are computed in 64 bits from sizes that are at most
// 32 bits, so nothing here overflows, and every read is bounds-checked.
#include "platform/d3dx/image_checks.h"

#include <algorithm>
#include <bit>
#include <string>

namespace {

[[noreturn]] void refuse(const std::string& reason) { throw PlatformError(D3DXERR_INVALIDDATA, reason); }
[[noreturn]] void truncated() { refuse("truncated image data"); }

// The file's bytes with little-endian reads that refuse to go past the end.
struct FileBytes {
    const uint8_t* data;
    size_t size;

    bool has(uint64_t offset, uint64_t count) const { return offset <= size && count <= size - offset; }
    void require(uint64_t offset, uint64_t count) const {
        if (!has(offset, count)) truncated();
    }
    uint32_t u8(uint64_t at) const {
        require(at, 1);
        return data[at];
    }
    uint32_t u16(uint64_t at) const {
        require(at, 2);
        return uint32_t{data[at]} | uint32_t{data[at + 1]} << 8;
    }
    uint32_t u32(uint64_t at) const {
        require(at, 4);
        return u16(at) | u16(at + 2) << 16;
    }
    int32_t i32(uint64_t at) const { return static_cast<int32_t>(u32(at)); }
};

// ---- BMP -------------------------------------------------------------------------

constexpr uint32_t BmpFileHeaderSize = 14;
constexpr uint32_t BmpRgb = 0;
constexpr uint32_t BmpRle8 = 1;
constexpr uint32_t BmpRle4 = 2;
constexpr uint32_t BmpBitFields = 3;

struct BmpHeader {
    uint32_t infoSize = 0; // 12 (OS/2 1.x), 40, 56, 108 (V4) or 124 (V5)
    int64_t width = 0;
    int64_t height = 0; // negative: rows stored top down
    uint32_t planes = 0;
    uint32_t bitsPerPixel = 0;
    uint32_t compression = BmpRgb;
    uint32_t dataOffset = 0;
};

BmpHeader readBmpHeader(const FileBytes& file) {
    BmpHeader h;
    h.dataOffset = file.u32(10);
    h.infoSize = file.u32(14);
    // stb knows exactly these five layouts and would misread any other.
    if (h.infoSize != 12 && h.infoSize != 40 && h.infoSize != 56 && h.infoSize != 108 && h.infoSize != 124)
        refuse("unsupported BMP: information header of " + std::to_string(h.infoSize) + " bytes");
    file.require(BmpFileHeaderSize, h.infoSize);
    if (h.infoSize == 12) {
        h.width = file.u16(18);
        h.height = file.u16(20);
        h.planes = file.u16(22);
        h.bitsPerPixel = file.u16(24);
    } else {
        h.width = file.i32(18);
        h.height = file.i32(22);
        h.planes = file.u16(26);
        h.bitsPerPixel = file.u16(28);
        h.compression = file.u32(30);
    }
    return h;
}

// A channel mask stb can scale: one run of at most 8 bits. stb refuses wider
// runs itself, but would quietly produce noise for a broken-up mask.
bool isUsableMask(uint32_t mask) {
    if (mask == 0) return true;
    const uint32_t run = mask >> std::countr_zero(mask);
    return (run & (run + 1)) == 0 && std::popcount(mask) <= 8;
}

void checkBitFields(const FileBytes& file, const BmpHeader& h) {
    // Masks follow a 40-byte header, or sit inside a V4/V5 header; the 40-byte
    // header has no alpha mask.
    const uint32_t red = file.u32(54), green = file.u32(58), blue = file.u32(62);
    const uint32_t alpha = h.infoSize == 40 ? 0 : file.u32(66);
    const uint32_t masks[] = {red, green, blue, alpha};
    const uint32_t pixelBits = h.bitsPerPixel == 16 ? 0xFFFFu : 0xFFFFFFFFu;
    if (red == 0 || green == 0 || blue == 0) refuse("corrupt BMP: a colour bit mask is empty");
    uint32_t seen = 0;
    for (uint32_t mask : masks) {
        if (!isUsableMask(mask) || (mask & ~pixelBits) != 0 || (mask & seen) != 0)
            refuse("unsupported BMP: bit masks " + std::to_string(red) + ", " + std::to_string(green) + ", " +
                   std::to_string(blue) + ", " + std::to_string(alpha));
        seen |= mask;
    }
}

// Every colour index must name a palette entry the file gives: stb keeps its
// palette in an uninitialised 256-entry array and would read leftovers.
void checkBmpIndices(const FileBytes& file, const BmpHeader& h, uint64_t stride, uint32_t entries) {
    const uint32_t bits = h.bitsPerPixel;
    if (entries >= (1u << bits)) return;
    const uint64_t width = static_cast<uint64_t>(h.width);
    const uint64_t rows = static_cast<uint64_t>(h.height < 0 ? -h.height : h.height);
    for (uint64_t row = 0; row < rows; ++row) {
        const uint8_t* line = file.data + h.dataOffset + row * stride;
        for (uint64_t x = 0; x < width; ++x) {
            const uint64_t bit = x * bits;
            const uint32_t index = (line[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
            if (index >= entries)
                refuse("corrupt BMP: colour index " + std::to_string(index) + " outside the palette of " +
                       std::to_string(entries) + " entries");
        }
    }
}

void checkBmpLayout(const FileBytes& file) {
    const BmpHeader h = readBmpHeader(file);
    const uint32_t bits = h.bitsPerPixel;
    if (h.planes != 1) refuse("corrupt BMP: " + std::to_string(h.planes) + " colour planes");
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        refuse("unsupported BMP: " + std::to_string(bits) + " bits per pixel");
    if (h.compression == BmpRle8 || h.compression == BmpRle4) refuse("unsupported BMP: run-length compression");
    if (h.compression != BmpRgb && h.compression != BmpBitFields)
        refuse("unsupported BMP: compression " + std::to_string(h.compression));
    if (h.compression == BmpBitFields && bits != 16 && bits != 32)
        refuse("corrupt BMP: bit masks with " + std::to_string(bits) + " bits per pixel");
    if (h.infoSize == 12 && bits < 24)
        // stb 2.27 counts an OS/2 1.x palette four entries short and would
        // read those entries from memory it never filled.
        refuse("unsupported BMP: paletted OS/2 1.x bitmap");
    if (h.infoSize == 56 && h.compression == BmpBitFields)
        // stb reads the masks of this header from past its end.
        refuse("unsupported BMP: bit masks in a 56-byte header");

    const uint64_t headersEnd =
        uint64_t{BmpFileHeaderSize} + h.infoSize + (h.infoSize == 40 && h.compression == BmpBitFields ? 12 : 0);
    file.require(0, headersEnd);
    if (h.compression == BmpBitFields) checkBitFields(file, h);

    const uint64_t offset = h.dataOffset;
    if (offset < headersEnd)
        refuse("corrupt BMP: pixel data offset " + std::to_string(offset) + " inside the headers");
    uint32_t entries = 0;
    if (bits <= 8) {
        // stb takes the palette to be everything between the headers and the
        // pixels, four bytes an entry, and has room for 256.
        const uint64_t count = (offset - headersEnd) / 4;
        if (count == 0 || count > 256) refuse("corrupt BMP: palette of " + std::to_string(count) + " entries");
        entries = static_cast<uint32_t>(count);
    } else if (offset != headersEnd) {
        // stb insists that the pixels follow the headers directly.
        refuse("unsupported BMP: " + std::to_string(offset - headersEnd) +
               " bytes between the headers and the pixel data");
    }

    // Rows are padded to four bytes; stb skips the last row's padding, so a
    // file may end right after the last pixel.
    const uint64_t rows = static_cast<uint64_t>(h.height < 0 ? -h.height : h.height);
    const uint64_t rowBits = static_cast<uint64_t>(h.width) * bits;
    const uint64_t stride = (rowBits + 31) / 32 * 4;
    file.require(offset, stride * (rows - 1) + (rowBits + 7) / 8);
    if (bits <= 8) checkBmpIndices(file, h, stride, entries);
}

// ---- TGA -------------------------------------------------------------------------

constexpr uint64_t TgaHeaderSize = 18;

bool isTgaImageType(uint32_t type) { return type == 1 || type == 2 || type == 3 || type == 9 || type == 10 || type == 11; }

uint32_t readTgaPixel(const FileBytes& file, uint64_t at, uint32_t bytes) {
    return bytes == 1 ? file.u8(at) : file.u16(at);
}

void checkTgaIndex(uint32_t index, uint32_t entries) {
    // stb would quietly show entry 0 instead.
    if (index >= entries)
        refuse("corrupt TGA: colour index " + std::to_string(index) + " outside the colour map of " +
               std::to_string(entries) + " entries");
}

void checkTgaLayout(const FileBytes& file) {
    const uint32_t idLength = file.u8(0), mapType = file.u8(1), type = file.u8(2);
    const uint32_t mapFirst = file.u16(3), mapLength = file.u16(5), mapBits = file.u8(7);
    const uint64_t width = file.u16(12), height = file.u16(14);
    const uint32_t depth = file.u8(16), descriptor = file.u8(17);
    const bool mapped = type == 1 || type == 9;
    const bool grey = type == 3 || type == 11;
    const bool runLength = type >= 9;

    // stb only knows a colour map together with colour-mapped pixels.
    if (mapped && mapType != 1) refuse("corrupt TGA: colour-mapped image without a colour map");
    if (!mapped && mapType == 1) refuse("unsupported TGA: colour map in a true-colour or grey image");
    // stb ignores the interleave bits and would scramble the rows.
    if ((descriptor & 0xC0) != 0) refuse("unsupported TGA: interleaved rows");
    if (mapped) {
        if (depth != 8 && depth != 16) refuse("unsupported TGA: " + std::to_string(depth) + "-bit colour indices");
        if (mapBits != 8 && mapBits != 15 && mapBits != 16 && mapBits != 24 && mapBits != 32)
            refuse("unsupported TGA: " + std::to_string(mapBits) + "-bit colour map entries");
        if (mapLength == 0) refuse("corrupt TGA: empty colour map");
        // stb takes the first entry's index for a byte count to skip.
        if (mapFirst != 0) refuse("unsupported TGA: colour map starting at entry " + std::to_string(mapFirst));
    } else if (grey) {
        if (depth != 8 && depth != 16) refuse("unsupported TGA: " + std::to_string(depth) + "-bit grey pixels");
    } else if (depth != 15 && depth != 16 && depth != 24 && depth != 32) {
        refuse("unsupported TGA: " + std::to_string(depth) + "-bit pixels");
    }

    const uint64_t mapBytes = mapped ? uint64_t{mapLength} * ((mapBits + 7) / 8) : 0;
    const uint64_t dataStart = TgaHeaderSize + idLength + mapBytes;
    file.require(0, dataStart);
    const uint32_t pixelBytes = (depth + 7) / 8;
    const uint64_t pixels = width * height;

    // stb zero-fills whatever is missing; we walk the data as stb will read it.
    if (!runLength) {
        file.require(dataStart, pixels * pixelBytes);
        if (mapped)
            for (uint64_t i = 0; i < pixels; ++i)
                checkTgaIndex(readTgaPixel(file, dataStart + i * pixelBytes, pixelBytes), mapLength);
        return;
    }
    uint64_t at = dataStart, remaining = pixels;
    while (remaining > 0) {
        const uint32_t packet = file.u8(at++);
        const uint64_t count = std::min<uint64_t>((packet & 0x7F) + 1, remaining);
        const uint64_t stored = (packet & 0x80) ? 1 : count; // a run stores its pixel once
        file.require(at, stored * pixelBytes);
        if (mapped)
            for (uint64_t i = 0; i < stored; ++i)
                checkTgaIndex(readTgaPixel(file, at + i * pixelBytes, pixelBytes), mapLength);
        at += stored * pixelBytes;
        remaining -= count;
    }
}

} // namespace

ImageHeader readImageHeader(const uint8_t* bytes, size_t size) {
    const FileBytes file{bytes, size};
    ImageHeader header;
    if (size >= 2 && bytes[0] == 'B' && bytes[1] == 'M') {
        const BmpHeader bmp = readBmpHeader(file);
        if (bmp.width < 0) refuse("corrupt BMP: width " + std::to_string(bmp.width));
        header.kind = ImageKind::Bmp;
        header.width = bmp.width;
        header.height = bmp.height < 0 ? -bmp.height : bmp.height;
        return header;
    }
    // A TGA has no signature; its colour-map and image-type bytes are the best
    // sign there is, and they rule out every other common format's first bytes.
    if (size < 3 || bytes[1] > 1 || !isTgaImageType(bytes[2])) refuse("unknown or unsupported image format");
    header.kind = ImageKind::Tga;
    header.width = file.u16(12);
    header.height = file.u16(14);
    header.rightToLeft = (file.u8(17) & 0x10) != 0;
    return header;
}

void checkImageSize(int64_t width, int64_t height) {
    const std::string size = std::to_string(width) + " x " + std::to_string(height);
    if (width <= 0 || height <= 0) refuse("image is " + size);
    if (static_cast<uint64_t>(width) > MaxImageSide || static_cast<uint64_t>(height) > MaxImageSide ||
        static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > MaxImagePixels)
        refuse("image of " + size + " pixels is too large (at most " + std::to_string(MaxImageSide) +
               " a side and " + std::to_string(MaxImagePixels / (1024 * 1024)) + " megapixels)");
}

uint64_t imageBytesNeeded(const uint8_t* bytes, size_t size) {
    try {
        const ImageHeader header = readImageHeader(bytes, size);
        checkImageSize(header.width, header.height);
        const FileBytes file{bytes, size};
        const uint64_t width = static_cast<uint64_t>(header.width);
        const uint64_t height = static_cast<uint64_t>(header.height);
        if (header.kind == ImageKind::Bmp) {
            const BmpHeader h = readBmpHeader(file);
            const uint64_t stride = (width * h.bitsPerPixel + 31) / 32 * 4;
            return std::max<uint64_t>(size, uint64_t{h.dataOffset} + stride * height);
        }
        const uint32_t idLength = file.u8(0), mapType = file.u8(1), mapLength = file.u16(5), mapBits = file.u8(7);
        const uint32_t type = file.u8(2), depth = file.u8(16);
        const uint64_t mapBytes = mapType == 1 ? uint64_t{mapLength} * ((mapBits + 7) / 8) : 0;
        const uint64_t pixelBytes = (depth + 7) / 8;
        const uint64_t perPixel = type >= 9 ? pixelBytes + 1 : pixelBytes;
        return std::max<uint64_t>(size, TgaHeaderSize + idLength + mapBytes + width * height * perPixel);
    } catch (const PlatformError&) {
        return size;
    }
}

void checkImageLayout(const ImageHeader& header, const uint8_t* bytes, size_t size) {
    checkImageSize(header.width, header.height);
    const FileBytes file{bytes, size};
    if (header.kind == ImageKind::Bmp)
        checkBmpLayout(file);
    else
        checkTgaLayout(file);
}
