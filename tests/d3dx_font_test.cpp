// Fonts: the face found for "Verdana", text drawn into the back buffer in its
// rectangle and nowhere else, glyphs rasterized once, device states untouched.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/window/headless_window.h"
#include "platform/d3dx/d3dx8.h"
#include "testkit/image_files.h"
#include "testkit/scoped_environment.h"
#include "testkit/scratch_dir.h"
#include "testkit/windowed_device.h"

namespace {

namespace fs = std::filesystem;

// Draws short strings through a D3DX font into a 640 x 480 windowed device and judges the result
// from the back buffer's 16-bit pixels. The fixture gives each test a fresh window, device and
// font. A pixel test fills the buffer with a known value, draws, copies the buffer out and
// examines the copy. A draw blends over what is already there, so the fill has to come before it
// and the copy before the next fill. Other tests check returned heights, the glyph count, device
// states and the PlatformError thrown by a refused call; the last two point FONTCONFIG_FILE at a
// configuration of their own.
constexpr D3DCOLOR TextColour = 0xFFFFCC00;
// 0xFFCC00 stored in R5G6B5: 31, round(204 × 63 / 255) = 50, 0.
constexpr uint16_t TextPixel = 31 << 11 | 50 << 5;
// Also the layout of the copies that BackBuffer() returns: pixel (x, y) is element y × Width + x,
// so (3, 2) is element 1283.
constexpr UINT Width = 640, Height = 480;

// Members are constructed in declaration order before the constructor's body runs, so d3dx_ and
// verdana_ are ready when the body makes the device and then the font. Destruction runs backwards:
// the font is released before the device, and the device before the window it was made for. Keep
// that order when adding members.
class FontDraw : public ::testing::Test {
protected:
    FontDraw() {
        device_ = MakeWindowedDevice(window_, Width, Height);
        font_ = d3dx_.D3DXCreateFont(device_, verdana_.hFont());
    }

    // Returns a copy with the rows packed tightly, so it stays valid after the unlock and across
    // later draws, and two copies can be compared with ==.
    std::vector<uint16_t> BackBuffer() {
        const auto surface = device_->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO);
        D3DLOCKED_RECT locked{};
        surface->LockRect(&locked, nullptr, 0);
        std::vector<uint16_t> pixels(size_t{Width} * Height);
        // Rows are copied one at a time because the surface's Pitch is in bytes and may be larger
        // than the 1280 bytes that 640 pixels take.
        for (UINT y = 0; y < Height; ++y)
            std::memcpy(&pixels[size_t{y} * Width], static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch,
                        Width * 2);
        surface->UnlockRect();
        return pixels;
    }

    void FillBackBuffer(uint16_t value) {
        const auto surface = device_->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO);
        D3DLOCKED_RECT locked{};
        surface->LockRect(&locked, nullptr, 0);
        for (UINT y = 0; y < Height; ++y) {
            // Pitch counts bytes, so the row's address is worked out on a byte pointer and only
            // then turned into a pointer to 16-bit pixels.
            auto* row = reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch);
            std::fill(row, row + Width, value);
        }
        surface->UnlockRect();
    }

    HeadlessWindow window_;
    std::shared_ptr<IDirect3DDevice8> device_;
    D3DX8 d3dx_;
    StdFont verdana_{"Verdana", 12.0f};
    std::shared_ptr<ID3DXFont> font_;
};

// The right and bottom edges are outside: for {0, 0, 75, 20}, x = 74 is in and x = 75 is not. The
// coordinates are cast to signed LONG because comparing a negative edge with a UINT would turn
// -200 into 4294967096.
bool Inside(const RECT& r, UINT x, UINT y) {
    return LONG(x) >= r.left && LONG(x) < r.right && LONG(y) >= r.top && LONG(y) < r.bottom;
}

// A point is 1/72 inch, so 12 points are 12 × 96 / 72 = 16 pixels. The other tests' row numbers
// and line heights rest on this family and this size.
TEST_F(FontDraw, VerdanaIsSubstitutedAt16Pixels) {
    // Verdana is not part of Debian; fontconfig's substitute for it there.
    EXPECT_EQ(font_->ResolvedFamily(), "DejaVu Sans");
    EXPECT_EQ(font_->PixelHeight(), 16); // 12 points at 96 dpi
}

TEST_F(FontDraw, TextStaysInsideItsRectangleInItsColour) {
    struct Case {
        const char* text;
        RECT rect;
        bool overflows; // the text is wider than the rectangle
    };
    // The same long text is drawn at the origin and at (100, 50), so a clip that forgets the
    // rectangle's own offset shows. Of the last rectangle only 40 x 10 pixels lie on the 640 x 480
    // surface.
    const Case cases[] = {
        {"0fps", {0, 0, 75, 20}, false},
        {"-25536fps", {0, 0, 75, 20}, true},
        {"-25536fps", {100, 50, 175, 70}, true},
        {"60fps", {600, 470, 675, 490}, false}, // partly off the surface
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        FillBackBuffer(0);
        font_->DrawText(c.text, c.rect, DT_TOP | DT_LEFT, TextColour);
        const std::vector<uint16_t> pixels = BackBuffer();
        int full = 0, lit = 0, outside = 0, offHue = 0;
        for (UINT y = 0; y < Height; ++y)
            for (UINT x = 0; x < Width; ++x) {
                const uint16_t p = pixels[size_t{y} * Width + x];
                if (p == 0) continue;
                if (!Inside(c.rect, x, y)) {
                    ++outside;
                    continue;
                }
                // From here on the pixel is inside and not black. lit counts such pixels, full
                // those with exactly the text's colour, which takes full coverage, and offHue
                // those whose channels are not in the text colour's proportion.
                ++lit;
                full += p == TextPixel;
                // Over black, coverage w gives red round(31 w) and green round(50.4 w), blue 0.
                const int red = p >> 11, green = p >> 5 & 0x3F, blue = p & 0x1F;
                // The tolerance covers both roundings: half a step of red is worth 0.81 of green,
                // and green's own rounding adds 0.5, 1.31 in all. At half coverage red is 16 and
                // green 25, against 16 × 50.4 / 31 = 26.0, a difference of 1.0.
                if (blue != 0 || std::abs(green - red * 50.4 / 31.0) > 1.5) ++offHue;
            }
        EXPECT_EQ(outside, 0) << "pixels changed outside the rectangle";
        // Without a least number of lit pixels, a draw that did nothing would pass the checks for
        // stray and off-hue pixels.
        EXPECT_GT(lit, 20);
        EXPECT_GT(full, 0) << "no pixel has the text's colour itself";
        EXPECT_EQ(offHue, 0) << "pixels of another hue";

        // Without clipping the same text reaches past the rectangle's right edge.
        FillBackBuffer(0);
        font_->DrawText(c.text, c.rect, DT_NOCLIP, TextColour);
        const std::vector<uint16_t> unclipped = BackBuffer();
        bool beyond = false;
        for (UINT y = 0; y < Height; ++y)
            for (UINT x = 0; x < Width; ++x) beyond |= unclipped[size_t{y} * Width + x] != 0 && !Inside(c.rect, x, y);
        // This also proves that the clipped draw above had something to cut off: the long text
        // does leave its rectangle once clipping is off, while the short ones fit anyway.
        EXPECT_EQ(beyond, c.overflows);
    }
}

// With DT_NOCLIP the rectangle no longer holds the text in, so the surface's own bounds must. The
// rectangles lie beyond the top left, the right and the bottom; in the last, adding the text's
// width to left would overflow 32 bits. The height is still returned though no pixel lands, and
// the fill is not black so that black writes show too.
TEST_F(FontDraw, TextFarOffTheSurfaceChangesNothing) {
    FillBackBuffer(0x1234);
    for (const RECT& rect : {RECT{-200, -200, -125, -180}, RECT{700, 10, 775, 30}, RECT{10, 500, 85, 520},
                             RECT{INT32_MAX - 10, INT32_MAX - 10, INT32_MAX, INT32_MAX}})
        EXPECT_EQ(font_->DrawText("-25536fps", rect, DT_NOCLIP, TextColour), 19);
    EXPECT_EQ(BackBuffer(), std::vector<uint16_t>(size_t{Width} * Height, 0x1234));
}

// The result counts lines, not pixels drawn: a line break makes it 2 × 19 = 38, and an empty text
// has no line at all. Format 0 is the same as DT_TOP | DT_LEFT, since both constants are 0.
TEST_F(FontDraw, ReturnsTheHeightOfTheText) {
    // DejaVu Sans: ascent 1901 and descent 483 of 2048 units; at 16 pixels
    // round(14.85) + round(3.77) = 15 + 4 = 19 pixels a line.
    const RECT rect{0, 0, 75, 60};
    EXPECT_EQ(font_->DrawText("60fps", rect, 0, TextColour), 19);
    EXPECT_EQ(font_->DrawText("60\nfps", rect, 0, TextColour), 38);
    EXPECT_EQ(font_->DrawText("", rect, 0, TextColour), 0);
}

TEST_F(FontDraw, TheBaselineLiesTheAscentBelowTheTop) {
    // "0" sits on the baseline, 15 rows below the top: its lowest row is row 14
    // (allowing one row of anti-aliased overshoot), and it starts below the top.
    FillBackBuffer(0);
    font_->DrawText("0", {10, 30, 85, 50}, 0, TextColour);
    const std::vector<uint16_t> pixels = BackBuffer();
    int top = -1, bottom = -1;
    for (UINT y = 0; y < Height; ++y)
        for (UINT x = 0; x < Width; ++x)
            if (pixels[size_t{y} * Width + x] != 0) {
                // Rows are visited from the top down, so the first lit pixel fixes top and the
                // last one leaves its row in bottom. If nothing is drawn both stay -1 and the
                // checks fail.
                if (top < 0) top = int(y);
                bottom = int(y);
            }
    EXPECT_GE(bottom, 30 + 14);
    EXPECT_LE(bottom, 30 + 15);
    EXPECT_GT(top, 30);
}

// Compares the same glyph drawn twice over black, pixel by pixel. Where the opaque draw gives red
// 31 and green 50, alpha 128 should give about 15.6 and 25.1. Pixels the opaque draw left black
// are skipped, and checked makes sure that at least one pixel had full coverage.
TEST_F(FontDraw, ColourAlphaScalesTheCoverage) {
    FillBackBuffer(0);
    font_->DrawText("0", {0, 0, 75, 20}, 0, TextColour);
    const std::vector<uint16_t> opaque = BackBuffer();
    FillBackBuffer(0);
    font_->DrawText("0", {0, 0, 75, 20}, 0, 0x80FFCC00);
    const std::vector<uint16_t> half = BackBuffer();
    // Alpha 128 halves every blend weight (× 128 / 255): each channel comes out
    // at about half of its opaque value, within the two roundings.
    int checked = 0;
    for (size_t i = 0; i < opaque.size(); ++i) {
        if (opaque[i] == 0) continue;
        const double scale = 128.0 / 255.0;
        EXPECT_LE(std::abs((half[i] >> 11) - (opaque[i] >> 11) * scale), 1.0) << "red of pixel " << i;
        EXPECT_LE(std::abs((half[i] >> 5 & 0x3F) - (opaque[i] >> 5 & 0x3F) * scale), 1.0) << "green of pixel " << i;
        checked += opaque[i] == TextPixel;
    }
    EXPECT_GT(checked, 0);
    // Alpha 0 must leave the destination alone. Over black that could not be told from drawing
    // black, hence the other fill.
    FillBackBuffer(0x1234);
    font_->DrawText("0", {0, 0, 75, 20}, 0, 0x00FFCC00);
    EXPECT_EQ(BackBuffer(), std::vector<uint16_t>(size_t{Width} * Height, 0x1234));
}

// Counts distinct characters, not draws: "60fps" has five, repeating it or drawing its subset
// "0fps" adds none, and the second '5' of "-25536fps" is not counted again, so 5 + 4 = 9.
TEST_F(FontDraw, GlyphsAreRasterizedOnce) {
    const RECT rect{0, 0, 75, 20};
    font_->DrawText("60fps", rect, 0, TextColour);
    EXPECT_EQ(font_->RasterizedGlyphCount(), 5u);
    for (int frame = 0; frame < 10; ++frame) font_->DrawText("60fps", rect, 0, TextColour);
    font_->DrawText("0fps", rect, 0, TextColour);
    EXPECT_EQ(font_->RasterizedGlyphCount(), 5u);
    font_->DrawText("-25536fps", rect, 0, TextColour); // adds '-', '2', '5' and '3'
    EXPECT_EQ(font_->RasterizedGlyphCount(), 9u);
}

// The three render states are set to values other than Direct3D 8's defaults, so a draw that put
// defaults back instead of the caller's values would fail as well. The last check sees that the
// draw did not leave the back buffer locked.
TEST_F(FontDraw, DeviceStatesAreLeftAsTheyWere) {
    const auto texture = device_->CreateTexture(4, 4, 1, 0, D3DFMT_R5G6B5, D3DPOOL_MANAGED);
    device_->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ZERO);
    device_->SetRenderState(D3DRS_ZWRITEENABLE, 0);
    device_->SetTexture(0, texture);
    device_->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    font_->DrawText("60fps", {0, 0, 75, 20}, 0, TextColour);
    EXPECT_EQ(device_->GetRenderState(D3DRS_ALPHABLENDENABLE), 1u);
    EXPECT_EQ(device_->GetRenderState(D3DRS_SRCBLEND), DWORD{D3DBLEND_ZERO});
    EXPECT_EQ(device_->GetRenderState(D3DRS_ZWRITEENABLE), 0u);
    EXPECT_EQ(device_->GetTexture(0), texture);
    EXPECT_EQ(device_->GetVertexShader(), D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    EXPECT_FALSE(device_->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO)->IsLocked());
}

// Each case must throw with the exact number and text. NaN has a case of its own because it
// compares false with both limits, so a test written as "at or below 0, or above 1000" would let
// it through.
TEST_F(FontDraw, BadFontsAndFormatsAreRefused) {
    struct Case {
        const char* name;
        std::optional<StdFont> font; // none: a null handle
        std::string message;
    };
    const Case cases[] = {
        {"null handle", std::nullopt, "D3DXCreateFont: the font handle is null"},
        {"0 points", StdFont("Verdana", 0.0f),
         "D3DXCreateFont: a size of 0.000000 points is out of range (above 0, at most 1000)"},
        {"negative", StdFont("Verdana", -12.0f),
         "D3DXCreateFont: a size of -12.000000 points is out of range (above 0, at most 1000)"},
        {"not a number", StdFont("Verdana", std::nanf("")),
         "D3DXCreateFont: a size of nan points is out of range (above 0, at most 1000)"},
        {"huge", StdFont("Verdana", 5000.0f),
         "D3DXCreateFont: a size of 5000.000000 points is out of range (above 0, at most 1000)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            d3dx_.D3DXCreateFont(device_, c.font ? c.font->hFont() : nullptr);
            ADD_FAILURE() << "created";
        } catch (const PlatformError& error) {
            EXPECT_EQ(error.Number(), D3DERR_INVALIDCALL);
            EXPECT_EQ(error.Description(), c.message);
        }
    }
    try {
        font_->DrawText("60fps", {0, 0, 75, 20}, 1 /* centred */, TextColour);
        ADD_FAILURE() << "drawn";
    } catch (const PlatformError& error) {
        EXPECT_EQ(error.Number(), D3DERR_INVALIDCALL);
        EXPECT_EQ(error.Description(), "DrawText: format 1 is not supported (only DT_TOP | DT_LEFT and DT_NOCLIP)");
    }
}

TEST_F(FontDraw, NoFontAtAllIsAClearError) {
    // A fontconfig configuration that names no font directory at all.
    const ScratchDir scratch("lumivane-no-fonts");
    const fs::path config = scratch.File("fonts.conf");
    WriteBytes(config.string(), "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n");
    const char* before = std::getenv("FONTCONFIG_FILE");
    // The value is copied because setenv may invalidate the pointer getenv returned. The
    // constructor has already made a Verdana font in this process, so the error expected here also
    // needs the new configuration to be read rather than an earlier answer reused.
    const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
    setenv("FONTCONFIG_FILE", config.c_str(), 1);
    try {
        d3dx_.D3DXCreateFont(device_, verdana_.hFont());
        ADD_FAILURE() << "created";
    } catch (const PlatformError& error) {
        EXPECT_EQ(error.Description(), "D3DXCreateFont: no font found for \"Verdana\"");
    }
    if (saved)
        setenv("FONTCONFIG_FILE", saved->c_str(), 1);
    else
        unsetenv("FONTCONFIG_FILE");
}

// A configuration that includes what never ends is tried in a child first:
// the calling process gets the failure, neither stuck nor grown.
TEST_F(FontDraw, AConfigurationThatNeverEndsIsRefusedInProcess) {
    // Reading /dev/zero never reaches an end, and opening a FIFO for reading blocks while nobody
    // writes to it: one include produces endless data, the other none.
    const ScratchDir scratch("lumivane-font-test");
    const fs::path& dir = scratch.Path();
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    for (const std::string& included : {std::string("/dev/zero"), (dir / "fifo").string()}) {
        SCOPED_TRACE(included);
        const fs::path config = dir / "fonts.conf";
        WriteBytes(config.string(), "<?xml version=\"1.0\"?>\n<fontconfig><dir>/usr/share/fonts</dir><include>" +
                                        included + "</include></fontconfig>\n");
        ScopedEnvironment environment;
        environment.Set("FONTCONFIG_FILE", config.string());
        try {
            d3dx_.D3DXCreateFont(device_, verdana_.hFont());
            ADD_FAILURE() << "created";
        } catch (const PlatformError& error) {
            EXPECT_EQ(error.Number(), E_FAIL);
            // Out of time, or for /dev/zero out of the trial's memory where the
            // allocator ends a process that runs out (the sanitizers' does).
            const std::string& why = error.Description();
            // rfind(text, 0) == 0 tests for a prefix, so whatever detail follows in the message is
            // left open. A FIFO delivers no bytes that could fill memory, so for it only the time
            // limit is accepted.
            EXPECT_TRUE(why.rfind("D3DXCreateFont: fontconfig did not load its configuration within 5 s", 0) == 0 ||
                        (included == "/dev/zero" &&
                         why.rfind("D3DXCreateFont: fontconfig failed loading its configuration", 0) == 0))
                << why;
        }
    }
}

} // namespace
