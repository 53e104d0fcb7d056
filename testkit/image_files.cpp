/*
 * Builds BMP and TGA files as byte strings in memory, and moves byte strings to and from disk.
 * Each maker works out its palette and sizes, then appends header, colour table and rows to one
 * string, so the order of the put calls is the file's layout. Paletted pixels are written as
 * positions in the list that paletteOf returns, so the colour table and the pixels must use the
 * same list. No state is kept between calls.
 */
#include "testkit/image_files.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace {

void put8(std::string& out, uint32_t v) { out.push_back(static_cast<char>(v & 0xFF)); }
// Low byte first, as both formats store numbers: 0x1234 becomes 34 12. put8 drops the higher bits,
// so nothing is masked here.
void put16(std::string& out, uint32_t v) {
    put8(out, v);
    put8(out, v >> 8);
}
void put32(std::string& out, uint32_t v) {
    put16(out, v);
    put16(out, v >> 16);
}

uint32_t red(uint32_t argb) { return argb >> 16 & 0xFF; }
uint32_t green(uint32_t argb) { return argb >> 8 & 0xFF; }
uint32_t blue(uint32_t argb) { return argb & 0xFF; }
uint32_t alpha(uint32_t argb) { return argb >> 24; }

// 8-bit channels cut to 5 bits each: x-r5-g5-b5.
uint32_t to555(uint32_t argb) { return (red(argb) >> 3) << 10 | (green(argb) >> 3) << 5 | blue(argb) >> 3; }
// Green keeps six bits: 0xFFFF8040 gives 31, 32 and 8, packed as 0xFC08.
uint32_t to565(uint32_t argb) { return (red(argb) >> 3) << 11 | (green(argb) >> 2) << 5 | blue(argb) >> 3; }

// Whole words are compared, so two colours that differ only in alpha take two entries.
std::vector<uint32_t> paletteOf(const TestPicture& picture) {
    std::vector<uint32_t> palette;
    for (uint32_t p : picture.pixels)
        if (std::find(palette.begin(), palette.end(), p) == palette.end()) palette.push_back(p);
    return palette;
}

// A colour missing from the palette would give palette.size(), one past the last entry, so pass
// the palette made from the same picture.
uint32_t indexOf(const std::vector<uint32_t>& palette, uint32_t p) {
    return static_cast<uint32_t>(std::find(palette.begin(), palette.end(), p) - palette.begin());
}

uint32_t pixelAt(const TestPicture& picture, uint32_t x, uint32_t y) { return picture.pixels[y * picture.width + x]; }

} // namespace

std::string MakeBmp(const TestPicture& picture, const BmpLayout& layout) {
    const int bits = layout.bitsPerPixel;
    const bool core = layout.infoSize == 12;
    const std::vector<uint32_t> palette = bits <= 8 ? paletteOf(picture) : std::vector<uint32_t>{};
    // Indices must fit in the pixel: 4 bits allow 16 colours, and a seventeenth throws.
    if (bits <= 8 && palette.size() > (1u << bits)) throw std::invalid_argument("too many colours for the palette");
    const bool masks = layout.bitFields;
    // After a 40-byte header the three masks follow as 12 extra bytes. The longer headers hold
    // them as fields, already counted in infoSize.
    const uint32_t maskBytes = masks && layout.infoSize == 40 ? 12 : 0;
    const uint32_t paletteBytes = static_cast<uint32_t>(palette.size()) * (core ? 3 : 4);
    // Where the pixels begin: 54 for a plain 24-bit file, 66 for a 4-bit one with three colours
    // (three entries of 4 bytes).
    const uint32_t offset = 14 + layout.infoSize + maskBytes + paletteBytes;
    // Rows are padded to whole 4-byte units: 3 pixels at 24 bits are 72 bits, which round up to 12
    // bytes.
    const uint32_t stride = (picture.width * bits + 31) / 32 * 4;

    std::string out;
    out += "BM";
    put32(out, offset + stride * picture.height);
    put32(out, 0);
    put32(out, offset);
    put32(out, layout.infoSize);
    if (core) {
        put16(out, picture.width);
        put16(out, picture.height);
        put16(out, 1);
        put16(out, bits);
    } else {
        const int32_t height = layout.topDown ? -static_cast<int32_t>(picture.height) : picture.height;
        put32(out, picture.width);
        put32(out, static_cast<uint32_t>(height));
        put16(out, 1);
        put16(out, bits);
        put32(out, masks ? 3 : 0);
        put32(out, stride * picture.height);
        put32(out, 2835); // 72 dpi
        put32(out, 2835);
        put32(out, static_cast<uint32_t>(palette.size()));
        put32(out, 0);
        const uint32_t r = bits == 16 ? 0xF800 : 0xFF0000, g = bits == 16 ? 0x07E0 : 0xFF00, b = bits == 16 ? 0x1F : 0xFF;
        const uint32_t a = bits == 16 ? 0 : 0xFF000000u;
        if (layout.infoSize >= 108) {
            put32(out, masks ? r : 0);
            put32(out, masks ? g : 0);
            put32(out, masks ? b : 0);
            put32(out, masks ? a : 0);
            put32(out, 0x73524742); // 'sRGB'
            // The 40 bytes so far, four masks and the colour space word make 60; twelve zero words
            // reach 108, and four more reach 124.
            for (int i = 0; i < 12; ++i) put32(out, 0);
            if (layout.infoSize == 124)
                for (int i = 0; i < 4; ++i) put32(out, 0);
        } else if (masks) {
            put32(out, r);
            put32(out, g);
            put32(out, b);
        }
    }
    for (uint32_t p : palette) {
        put8(out, blue(p));
        put8(out, green(p));
        put8(out, red(p));
        if (!core) put8(out, 0);
    }
    for (uint32_t row = 0; row < picture.height; ++row) {
        const uint32_t y = layout.topDown ? row : picture.height - 1 - row;
        std::string line;
        uint32_t acc = 0;
        int accBits = 0;
        for (uint32_t x = 0; x < picture.width; ++x) {
            const uint32_t p = pixelAt(picture, x, y);
            switch (bits) {
            case 1:
            case 4:
            case 8:
                // The leftmost pixel ends up in the highest bits: 4-bit indices 1 and 2 make 0x12.
                // At 8 bits each pixel fills a byte at once.
                acc = acc << bits | indexOf(palette, p);
                accBits += bits;
                if (accBits == 8) {
                    put8(line, acc);
                    acc = 0;
                    accBits = 0;
                }
                break;
            case 16:
                put16(line, masks ? to565(p) : to555(p));
                break;
            case 24:
                put8(line, blue(p));
                put8(line, green(p));
                put8(line, red(p));
                break;
            default:
                put8(line, blue(p));
                put8(line, green(p));
                put8(line, red(p));
                put8(line, alpha(p));
            }
        }
        // A last byte that is only partly filled is shifted up so its pixels stay leftmost: 1-bit
        // pixels 1, 0, 1 give 5, stored as 0xA0.
        if (accBits != 0) put8(line, acc << (8 - accBits));
        line.resize(stride, '\0');
        out += line;
    }
    return out;
}

std::string MakeTga(const TestPicture& picture, const TgaLayout& layout) {
    const std::vector<uint32_t> palette = layout.colourMapped ? paletteOf(picture) : std::vector<uint32_t>{};
    // The run-length types are the plain ones plus 8, so 1, 2, 3 become 9, 10, 11. A colour map
    // takes precedence over grey.
    const int type = (layout.colourMapped ? 1 : layout.grey ? 3 : 2) + (layout.runLength ? 8 : 0);
    const int bits = layout.bitsPerPixel;
    std::string out;
    // The length field is one byte, so the id may have at most 255 bytes.
    put8(out, static_cast<uint32_t>(layout.id.size()));
    put8(out, layout.colourMapped ? 1 : 0);
    put8(out, type);
    put16(out, 0);
    put16(out, static_cast<uint32_t>(palette.size()));
    put8(out, layout.colourMapped ? layout.mapEntryBits : 0);
    put16(out, 0);
    put16(out, 0);
    put16(out, picture.width);
    put16(out, picture.height);
    put8(out, bits);
    put8(out, (bits == 32 ? 8 : 0) | (layout.rightToLeft ? 0x10 : 0) | (layout.topDown ? 0x20 : 0));
    out += layout.id;

    // Serves both map entries and pixels; isIndex tells them apart, because a 16-bit value can be
    // either an index or a 5-5-5 colour.
    const auto encode = [&](std::string& to, uint32_t p, int size, bool isIndex) {
        if (isIndex) {
            const uint32_t index = indexOf(palette, p);
            size == 8 ? put8(to, index) : put16(to, index);
        } else if (size == 8) {
            put8(to, red(p)); // grey: the red channel stands for all three
        } else if (size == 15 || size == 16) {
            put16(to, to555(p));
        } else {
            put8(to, blue(p));
            put8(to, green(p));
            put8(to, red(p));
            if (size == 32) put8(to, alpha(p));
        }
    };
    // Map entries are colours even in a colour-mapped file, hence false; with true each entry
    // would hold its own position.
    for (uint32_t p : palette) encode(out, p, layout.mapEntryBits, false);

    for (uint32_t row = 0; row < picture.height; ++row) {
        const uint32_t y = layout.topDown ? row : picture.height - 1 - row;
        std::vector<uint32_t> line;
        for (uint32_t column = 0; column < picture.width; ++column)
            line.push_back(pixelAt(picture, layout.rightToLeft ? picture.width - 1 - column : column, y));
        if (!layout.runLength) {
            for (uint32_t p : line) encode(out, p, bits, layout.colourMapped);
            continue;
        }
        // Runs of two or more equal pixels become run packets, the rest raw
        // packets; no packet crosses a row.
        for (size_t i = 0; i < line.size();) {
            size_t run = 1;
            while (i + run < line.size() && run < 128 && line[i + run] == line[i]) ++run;
            if (run >= 2) {
                // The top bit marks a run and the low seven hold its length less one, so 128
                // pixels, the longest run, give 0xFF.
                put8(out, 0x80 | static_cast<uint32_t>(run - 1));
                encode(out, line[i], bits, layout.colourMapped);
                i += run;
                continue;
            }
            size_t raw = 1;
            // Stops before a pixel that equals its successor, leaving that pair to start a run. A
            // B B C becomes a raw packet of A, a run of two B and a raw packet of C.
            while (i + raw < line.size() && raw < 128 && !(i + raw + 1 < line.size() && line[i + raw] == line[i + raw + 1]))
                ++raw;
            put8(out, static_cast<uint32_t>(raw - 1));
            for (size_t k = 0; k < raw; ++k) encode(out, line[i + k], bits, layout.colourMapped);
            i += raw;
        }
    }
    return out;
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream failed and the write does nothing, so this one check covers
    // both.
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    // Binary mode keeps every byte as stored, and an empty file gives an empty string rather than
    // an error.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
