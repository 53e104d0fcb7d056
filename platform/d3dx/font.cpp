// Fonts: a logical font (face name, points) is resolved by fontconfig to its
// best installed substitute, loaded by FreeType at the point size at 96 dots
// per inch, and drawn into the device's R5G6B5 render target with grayscale
// anti-aliased glyphs that are rasterized once and kept.
//
// DrawText knows the formats DT_TOP | DT_LEFT (0) and DT_NOCLIP; any other
// flag is refused, so that a caller never gets a layout it did not ask for.
// Text is laid out as the platform's top-left draw does: the baseline of the
// first line lies the font's ascent below the rectangle's top, lines break at
// '\n', and the pen advances by each glyph's hinted advance (no kerning).
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/d3dx/d3dx8.h"
#include "platform/process/quiet_standard_error.h"

namespace {

constexpr float DotsPerInch = 96.0f;
constexpr float PointsPerInch = 72.0f;
constexpr float LargestPointSize = 1000.0f;
constexpr char32_t ReplacementCharacter = 0xFFFD;

// One rasterized glyph: coverage 0..255, rows × width, placed relative to the
// pen on the baseline.
struct Glyph {
    int left = 0;    // from the pen to the first column
    int top = 0;     // from the baseline up to the first row
    int width = 0;
    int rows = 0;
    int advance = 0; // pixels to the next pen position
    std::vector<uint8_t> coverage;
};

[[noreturn]] void fail(HRESULT number, const std::string& what) { throw PlatformError(number, what); }

// Real-to-integer conversions round to nearest, ties to even.
int roundToInt(float value) { return static_cast<int>(std::nearbyint(value)); }

} // namespace

struct FontFace {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    std::string family;
    std::string file;
    int pixelSize = 0;  // the em, in pixels
    int ascent = 0;     // baseline below the top of a line
    int lineHeight = 0; // ascent + descent
    std::unordered_map<char32_t, Glyph> glyphs;
    std::size_t rasterized = 0;

    FontFace() = default;
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;
    ~FontFace() {
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }
};

namespace {

// ---- finding and opening the face --------------------------------------------------

// ---- the configuration ------------------------------------------------------------

constexpr off_t LargestConfigurationFile = off_t{1} << 20;

// The configuration file fontconfig would read, or empty when it finds none.
std::string configurationFile(bool& named) {
    const char* chosen = std::getenv("FONTCONFIG_FILE");
    named = chosen != nullptr && *chosen != '\0';
    const std::string name = named ? chosen : "fonts.conf";
    if (name.front() == '/') return name;
    std::vector<std::string> directories;
    if (const char* path = std::getenv("FONTCONFIG_PATH")) {
        std::string list = path;
        for (size_t start = 0; start <= list.size();) {
            const size_t end = std::min(list.find(':', start), list.size());
            if (end > start) directories.push_back(list.substr(start, end - start));
            start = end + 1;
        }
    }
    directories.push_back("/etc/fonts");
    for (const std::string& directory : directories) {
        const std::string candidate = directory + "/" + name;
        if (::access(candidate.c_str(), F_OK) == 0) return candidate;
    }
    return named ? name : std::string();
}

void checkConfigurationFile() {
    bool named = false;
    const std::string file = configurationFile(named);
    if (file.empty()) return; // fontconfig's built-in defaults
    const std::string shown = named ? "FONTCONFIG_FILE=" + std::string(std::getenv("FONTCONFIG_FILE"))
                                    : "the font configuration " + file;
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0)
        fail(E_FAIL, "D3DXCreateFont: " + shown + ": " + std::strerror(errno));
    if (!S_ISREG(status.st_mode)) fail(E_FAIL, "D3DXCreateFont: " + shown + " is not a regular file");
    if (status.st_size > LargestConfigurationFile)
        fail(E_FAIL, "D3DXCreateFont: " + shown + " is larger than 1 MB, too large for a font configuration");
}

// The process's configuration, loaded again only when the variables that
// choose it have changed since (tests change them within one process), and
// given back when the process ends.
std::unique_ptr<FcConfig, decltype(&FcConfigDestroy)> loadedConfiguration(nullptr, FcConfigDestroy);
std::string loadedFor;

FcConfig& configuration() {
    std::string chosenBy;
    for (const char* name : {"FONTCONFIG_FILE", "FONTCONFIG_PATH", "FONTCONFIG_SYSROOT"}) {
        const char* value = std::getenv(name);
        chosenBy += std::string(value != nullptr ? value : "") + '\0';
    }
    if (loadedConfiguration && chosenBy == loadedFor) return *loadedConfiguration;
    loadedConfiguration.reset();
    checkConfigurationFile();
    QuietStandardError quiet; // fontconfig's own messages never reach the user
    loadedConfiguration.reset(FcInitLoadConfigAndFonts());
    if (!loadedConfiguration) fail(E_FAIL, "D3DXCreateFont: fontconfig cannot load its configuration");
    loadedFor = chosenBy;
    return *loadedConfiguration;
}

struct FontMatch {
    std::string file;
    int index = 0;
    std::string family;
};

// fontconfig's best match for the family, from the process's configuration
// (FONTCONFIG_FILE and the system's files, as fontconfig reads them), kept as
// ours so that nothing global is touched. The name is taken literally rather than parsed as
// a fontconfig pattern, so a '-' or ':' in a face name is not misread. The
// match's pixel size is not used: fontconfig assumes 75 dpi.
FontMatch matchFont(const std::string& faceName) {
    const std::string notFound = faceName.empty() ? "D3DXCreateFont: no font found (the font configuration offers "
                                                    "no scalable font)"
                                                  : "D3DXCreateFont: no font found for \"" + faceName + "\"";
    FcConfig* config = &configuration();
    QuietStandardError quiet; // fontconfig's own messages never reach the user
    std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> pattern(FcPatternCreate(), FcPatternDestroy);
    if (!pattern) throw std::bad_alloc();
    if (!faceName.empty())
        FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(faceName.c_str()));
    FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
    FcConfigSubstitute(config, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> match(FcFontMatch(config, pattern.get(), &result),
                                                                  FcPatternDestroy);
    if (!match) fail(D3DERR_NOTAVAILABLE, notFound);
    FcChar8* file = nullptr;
    if (FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch || !file || !*file)
        fail(D3DERR_NOTAVAILABLE, notFound);
    FontMatch found;
    found.file = reinterpret_cast<const char*>(file);
    int index = 0;
    if (FcPatternGetInteger(match.get(), FC_INDEX, 0, &index) == FcResultMatch) found.index = index;
    FcChar8* family = nullptr;
    if (FcPatternGetString(match.get(), FC_FAMILY, 0, &family) == FcResultMatch && family)
        found.family = reinterpret_cast<const char*>(family);
    return found;
}

// Ascent and descent as the platform takes them: the OS/2 table's Windows
// metrics where the font has them, else the horizontal header's.
void setLineMetrics(FontFace& font, float pixelsPerEm) {
    FT_Face face = font.face;
    if (!FT_IS_SCALABLE(face)) {
        font.ascent = roundToInt(static_cast<float>(face->size->metrics.ascender) / 64.0f);
        font.lineHeight = font.ascent + roundToInt(static_cast<float>(-face->size->metrics.descender) / 64.0f);
        return;
    }
    float ascender = face->ascender, descender = -static_cast<float>(face->descender);
    if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
        ascender = os2->usWinAscent;
        descender = os2->usWinDescent;
    }
    const float unitsPerEm = face->units_per_EM;
    font.ascent = roundToInt(ascender * pixelsPerEm / unitsPerEm);
    font.lineHeight = font.ascent + roundToInt(descender * pixelsPerEm / unitsPerEm);
}

std::unique_ptr<FontFace> openFontFace(const LogicalFont& logical) {
    const float points = logical.PointSize;
    if (!(points > 0.0f && points <= LargestPointSize))
        fail(D3DERR_INVALIDCALL, "D3DXCreateFont: a size of " + std::to_string(points) +
                                     " points is out of range (above 0, at most 1000)");
    const FontMatch match = matchFont(logical.FaceName);

    auto font = std::make_unique<FontFace>();
    font->file = match.file;
    font->family = match.family;
    if (FT_Init_FreeType(&font->library) != 0) fail(E_FAIL, "D3DXCreateFont: FreeType cannot start");
    if (const FT_Error error = FT_New_Face(font->library, match.file.c_str(), match.index, &font->face))
        fail(E_FAIL, "D3DXCreateFont: cannot open the font file " + match.file + " (FreeType error " +
                         std::to_string(error) + ")");
    // The em in 26.6 points at 96 dpi: 12 points give 16 pixels.
    const auto charHeight = static_cast<FT_F26Dot6>(std::nearbyint(points * 64.0f));
    if (const FT_Error error = FT_Set_Char_Size(font->face, 0, charHeight, 96, 96))
        fail(E_FAIL, "D3DXCreateFont: cannot size " + match.file + " at " + std::to_string(points) +
                         " points (FreeType error " + std::to_string(error) + ")");
    const float pixelsPerEm = points * DotsPerInch / PointsPerInch;
    font->pixelSize = roundToInt(pixelsPerEm);
    setLineMetrics(*font, pixelsPerEm);
    return font;
}

// ---- glyphs ------------------------------------------------------------------------

// Decodes one UTF-8 character at text[i] and moves i past it; a malformed
// sequence reads as one replacement character per byte.
char32_t nextCharacter(const std::string& text, size_t& i) {
    const auto byte = [&](size_t at) { return static_cast<unsigned char>(text[at]); };
    const unsigned char first = byte(i);
    if (first < 0x80) {
        ++i;
        return first;
    }
    const int length = first >= 0xC2 && first <= 0xDF ? 2 : first >= 0xE0 && first <= 0xEF ? 3
                       : first >= 0xF0 && first <= 0xF4                ? 4
                                                                       : 0;
    if (length == 0 || i + length > text.size()) {
        ++i;
        return ReplacementCharacter;
    }
    char32_t code = first & (0x7F >> length);
    for (int k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            ++i;
            return ReplacementCharacter;
        }
        code = code << 6 | (byte(i + k) & 0x3F);
    }
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    i += length;
    if (overlong || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return ReplacementCharacter;
    return code;
}

Glyph rasterize(FontFace& font, char32_t code) {
    Glyph glyph;
    FT_Face face = font.face;
    if (FT_Load_Char(face, code, FT_LOAD_DEFAULT) != 0 && FT_Load_Glyph(face, 0, FT_LOAD_DEFAULT) != 0)
        return glyph; // nothing drawable: an empty glyph that does not advance
    if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) return glyph;
    glyph.left = face->glyph->bitmap_left;
    glyph.top = face->glyph->bitmap_top;
    glyph.advance = roundToInt(static_cast<float>(face->glyph->advance.x) / 64.0f);

    // Whatever FreeType rendered (8-bit grey, or mono from a bitmap strike),
    // keep 8-bit coverage rows, top row first.
    FT_Bitmap converted;
    FT_Bitmap_Init(&converted);
    if (FT_Bitmap_Convert(font.library, &face->glyph->bitmap, &converted, 1) == 0 && converted.buffer) {
        glyph.width = static_cast<int>(converted.width);
        glyph.rows = static_cast<int>(converted.rows);
        const int levels = std::max(2, static_cast<int>(converted.num_grays));
        glyph.coverage.resize(static_cast<size_t>(glyph.width) * glyph.rows);
        for (int y = 0; y < glyph.rows; ++y) {
            const int sourceRow = converted.pitch >= 0 ? y : glyph.rows - 1 - y;
            const unsigned char* row = converted.buffer + static_cast<ptrdiff_t>(sourceRow) * std::abs(converted.pitch);
            for (int x = 0; x < glyph.width; ++x)
                glyph.coverage[static_cast<size_t>(y) * glyph.width + x] =
                    static_cast<uint8_t>(std::min(255, row[x] * 255 / (levels - 1)));
        }
    }
    FT_Bitmap_Done(font.library, &converted);
    return glyph;
}

const Glyph& glyphFor(FontFace& font, char32_t code) {
    if (auto found = font.glyphs.find(code); found != font.glyphs.end()) return found->second;
    ++font.rasterized;
    return font.glyphs.emplace(code, rasterize(font, code)).first->second;
}

// ---- drawing -----------------------------------------------------------------------

// A rectangle of pixels, right and bottom exclusive, in 64 bits so that pen
// positions far off the surface cannot overflow.
struct Area {
    int64_t left, top, right, bottom;
    bool empty() const { return left >= right || top >= bottom; }
};

Area intersect(const Area& a, const Area& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

// The text's colour in the target's 5- and 6-bit scales (not yet rounded), and
// the blend weight of each coverage level: coverage × the colour's alpha.
struct Ink {
    float red, green, blue;
    std::array<float, 256> weight;
};

Ink makeInk(D3DCOLOR color) {
    Ink ink;
    ink.red = static_cast<float>(color >> 16 & 0xFF) * 31.0f / 255.0f;
    ink.green = static_cast<float>(color >> 8 & 0xFF) * 63.0f / 255.0f;
    ink.blue = static_cast<float>(color & 0xFF) * 31.0f / 255.0f;
    const float alpha = static_cast<float>(color >> 24);
    for (int c = 0; c < 256; ++c) ink.weight[c] = static_cast<float>(c) * alpha / 65025.0f;
    return ink;
}

// dst × (1 − w) + ink × w per channel, rounded once: w = 0 leaves the pixel
// as it was and w = 1 gives the colour exactly as the loader would store it.
uint16_t blendPixel(uint16_t pixel, const Ink& ink, float w) {
    const auto mix = [w](float channel, uint32_t dst) {
        return static_cast<uint32_t>(std::nearbyint(channel * w + static_cast<float>(dst) * (1.0f - w)));
    };
    return static_cast<uint16_t>(mix(ink.red, pixel >> 11) << 11 | mix(ink.green, pixel >> 5 & 0x3F) << 5 |
                                 mix(ink.blue, pixel & 0x1F));
}

void drawGlyph(const Glyph& glyph, int64_t penX, int64_t baseline, const Area& clip, const Ink& ink, uint8_t* bits,
               int32_t pitch) {
    const int64_t left = penX + glyph.left, top = baseline - glyph.top;
    const Area area = intersect({left, top, left + glyph.width, top + glyph.rows}, clip);
    if (area.empty()) return;
    for (int64_t y = area.top; y < area.bottom; ++y) {
        auto* row = reinterpret_cast<uint16_t*>(bits + y * pitch);
        const uint8_t* coverage = glyph.coverage.data() + (y - top) * glyph.width;
        for (int64_t x = area.left; x < area.right; ++x)
            if (const uint8_t c = coverage[x - left]; c != 0) row[x] = blendPixel(row[x], ink, ink.weight[c]);
    }
}

class SurfaceLock {
public:
    explicit SurfaceLock(IDirect3DSurface8& surface) : surface_(surface) { surface_.LockRect(&locked_, nullptr, 0); }
    ~SurfaceLock() { surface_.UnlockRect(); }
    SurfaceLock(const SurfaceLock&) = delete;
    SurfaceLock& operator=(const SurfaceLock&) = delete;
    uint8_t* Bits() const { return static_cast<uint8_t*>(locked_.pBits); }
    int32_t Pitch() const { return locked_.Pitch; }

private:
    IDirect3DSurface8& surface_;
    D3DLOCKED_RECT locked_{};
};

int drawText(FontFace& font, IDirect3DSurface8& target, const std::string& text, const RECT& rect, DWORD format,
             D3DCOLOR color) {
    if ((format & ~DT_NOCLIP) != 0)
        fail(D3DERR_INVALIDCALL, "DrawText: format " + std::to_string(format) +
                                     " is not supported (only DT_TOP | DT_LEFT and DT_NOCLIP)");
    if (target.Format() != D3DFMT_R5G6B5)
        fail(D3DERR_INVALIDCALL,
             "DrawText: the render target's format " + std::to_string(target.Format()) + " is not supported");
    if (text.empty()) return 0;
    const int lines = 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));

    const Area surface{0, 0, static_cast<LONG>(target.Width()), static_cast<LONG>(target.Height())};
    const Area clip =
        (format & DT_NOCLIP) ? surface : intersect(surface, {rect.left, rect.top, rect.right, rect.bottom});
    if (clip.empty() || (color >> 24) == 0) return lines * font.lineHeight;

    const Ink ink = makeInk(color);
    SurfaceLock lock(target);
    int64_t penX = rect.left, baseline = int64_t{rect.top} + font.ascent;
    for (size_t i = 0; i < text.size();) {
        const char32_t code = nextCharacter(text, i);
        if (code == '\n') {
            penX = rect.left;
            baseline += font.lineHeight;
        } else if (code != '\r') {
            const Glyph& glyph = glyphFor(font, code);
            drawGlyph(glyph, penX, baseline, clip, ink, lock.Bits(), lock.Pitch());
            penX += glyph.advance;
        }
    }
    return lines * font.lineHeight;
}

} // namespace

// ---- the font object ---------------------------------------------------------------

ID3DXFont::ID3DXFont(std::shared_ptr<IDirect3DDevice8> device, std::unique_ptr<FontFace> face)
    : device_(std::move(device)), face_(std::move(face)) {}

ID3DXFont::~ID3DXFont() = default;

int ID3DXFont::DrawText(const std::string& text, const RECT& rect, DWORD format, D3DCOLOR color) {
    CallLog::Call call(device_ ? device_->Log() : nullptr, "DrawText", text, rect, format, color);
    if (!device_ || !face_) fail(D3DERR_INVALIDCALL, "DrawText: the font has no device or face");
    const auto target = device_->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO);
    if (!target) fail(D3DERR_INVALIDCALL, "DrawText: the device has no render target");
    return drawText(*face_, *target, text, rect, format, color);
}

std::string ID3DXFont::ResolvedFamily() const { return face_ ? face_->family : std::string(); }

int ID3DXFont::PixelHeight() const { return face_ ? face_->pixelSize : 0; }

std::size_t ID3DXFont::RasterizedGlyphCount() const { return face_ ? face_->rasterized : 0; }

std::shared_ptr<ID3DXFont> D3DX8::D3DXCreateFont(const std::shared_ptr<IDirect3DDevice8>& device, HFONT font) {
    CallLog::Call call(device ? device->Log() : nullptr, "D3DXCreateFont", static_cast<const void*>(device.get()),
                       static_cast<const void*>(font));
    if (!device) fail(D3DERR_INVALIDCALL, "D3DXCreateFont: the device is null");
    if (!font) fail(D3DERR_INVALIDCALL, "D3DXCreateFont: the font handle is null");
    try {
        // The font keeps the device itself, not the caller's reference to it:
        // releasing that reference is the caller's own step.
        std::shared_ptr<IDirect3DDevice8> kept = device->weak_from_this().lock();
        return std::make_shared<ID3DXFont>(kept ? std::move(kept) : device, openFontFace(*font));
    } catch (const std::bad_alloc&) {
        fail(E_OUTOFMEMORY, "D3DXCreateFont: out of memory");
    }
}

void PrepareFontConfiguration() {
    try {
        matchFont(""); // any scalable font at all
    } catch (const std::bad_alloc&) {
        fail(E_OUTOFMEMORY, "D3DXCreateFont: out of memory");
    }
}
