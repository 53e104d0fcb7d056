// Small BMP and TGA files made by hand for the loader's tests, in each layout
// the loader reads: the bytes are written field by field here, so a test knows
// exactly what the file holds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A picture as A8R8G8B8 words, row by row from the top, left to right.
struct TestPicture {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint32_t> pixels;
};

struct BmpLayout {
    int bitsPerPixel = 24;   // 1, 4, 8 (paletted), 16 (5-5-5 or bit fields), 24, 32
    bool topDown = false;    // negative height: rows stored from the top
    uint32_t infoSize = 40;  // 12 (OS/2 1.x), 40, 108 (V4) or 124 (V5)
    bool bitFields = false;  // 16 bits: 5-6-5 masks; 32 bits: 8-8-8 with alpha in V4/V5
};

struct TgaLayout {
    int bitsPerPixel = 24;      // 24, 32, 16 (5-5-5) for true colour; 8 or 16 for indices; 8 for grey
    bool topDown = false;       // descriptor bit 5
    bool rightToLeft = false;   // descriptor bit 4
    bool runLength = false;     // image types 9, 10, 11
    bool colourMapped = false;  // image types 1 and 9
    bool grey = false;          // image types 3 and 11
    int mapEntryBits = 24;      // colour map entries of a colour-mapped file
    std::string id{};           // the optional identification field
};

// The file's bytes. Paletted and colour-mapped layouts list each distinct
// colour once, in order of first appearance (a BMP palette has at most
// 2^bits entries).
std::string MakeBmp(const TestPicture& picture, const BmpLayout& layout = {});
std::string MakeTga(const TestPicture& picture, const TgaLayout& layout = {});

void WriteBytes(const std::string& path, const std::string& bytes);
std::string ReadBytes(const std::string& path);
