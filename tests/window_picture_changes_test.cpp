// What of a picture the window finds changed since the last one: exactly the
// pixels that differ, on every edge and corner, gathered into few boxes.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "platform/window/present/picture_changes.h"

namespace picture {
// Found by the comparisons below through the rectangles' own namespace.
bool operator==(const Placement& a, const Placement& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the rectangle's
// namespace; without it a failed comparison would not print a box as position and size.
void PrintTo(const Placement& r, std::ostream* out) {
    *out << "(" << r.x << ", " << r.y << ") " << r.width << " x " << r.height;
}
} // namespace picture

namespace {

using present::Changed;
using present::PictureChanges;
using present::Rect;

// The pitch exceeds the width by 8 pixels, so indexing a row by W instead of Pitch reads the wrong
// pixels.
constexpr int W = 40, H = 30, Pitch = 48;

std::vector<uint16_t> Base() {
    std::vector<uint16_t> pixels(Pitch * H);
    // The factor is odd, so all 1440 values stay distinct after the cut to 16 bits, and a pixel
    // compared with one from another place shows up as a change.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint16_t>(i * 40503u);
    return pixels;
}

// Passes a pointer into the vector, which must stay alive and unresized while the picture is in
// use.
present::Picture Of(const std::vector<uint16_t>& pixels) { return {pixels.data(), W, H, Pitch}; }

std::vector<Rect> Boxes(const Changed& changed) { return {changed.rects.begin(), changed.rects.end()}; }


TEST(WindowPictureChanges, TheFirstPictureAndAnyOfAnotherSizeAreWholeAndAForgottenOneToo) {
    PictureChanges changes;
    const std::vector<uint16_t> base = Base();
    EXPECT_TRUE(changes.Of(Of(base)).whole);
    const Changed same = changes.Of(Of(base));
    EXPECT_FALSE(same.whole);
    EXPECT_TRUE(same.rects.empty()) << "nothing changed";
    // Same buffer and pitch, one column narrower: the size alone makes it whole, and going back to
    // W on the next call is a change of size again.
    EXPECT_TRUE(changes.Of({base.data(), W - 1, H, Pitch}).whole);
    EXPECT_TRUE(changes.Of(Of(base)).whole);
    changes.Forget();
    EXPECT_TRUE(changes.Of(Of(base)).whole);
    EXPECT_FALSE(changes.Of(Of(base)).whole);
}

// The boxes are compared as a list, so their order counts: the upper box comes first.
struct Edit {
    const char* name;
    std::vector<Rect> changed;  // pixels rewritten
    std::vector<Rect> expected; // the boxes found
};

// In the joined case, columns 2 to 5 and 30 to 34 span 2 to 34, width 33, and rows 3 to 4 and 8 to
// 9 span 3 to 9, height 7.
const Edit Edits[] = {
    {"the top-left pixel", {{0, 0, 1, 1}}, {{0, 0, 1, 1}}},
    {"the top-right pixel", {{W - 1, 0, 1, 1}}, {{W - 1, 0, 1, 1}}},
    {"the bottom-left pixel", {{0, H - 1, 1, 1}}, {{0, H - 1, 1, 1}}},
    {"the bottom-right pixel", {{W - 1, H - 1, 1, 1}}, {{W - 1, H - 1, 1, 1}}},
    {"the whole top row", {{0, 0, W, 1}}, {{0, 0, W, 1}}},
    {"the whole bottom row", {{0, H - 1, W, 1}}, {{0, H - 1, W, 1}}},
    {"the whole left column", {{0, 0, 1, H}}, {{0, 0, 1, H}}},
    {"the whole right column", {{W - 1, 0, 1, H}}, {{W - 1, 0, 1, H}}},
    {"a box inside", {{10, 12, 5, 3}}, {{10, 12, 5, 3}}},
    {"two boxes on rows close together: one box", {{2, 3, 4, 2}, {30, 8, 5, 2}}, {{2, 3, 33, 7}}},
    {"two boxes far apart: two", {{2, 0, 4, 2}, {30, 25, 5, 5}}, {{2, 0, 4, 2}, {30, 25, 5, 5}}},
};

TEST(WindowPictureChanges, TheBoxesHoldExactlyThePixelsThatDiffer) {
    for (const Edit& edit : Edits) {
        SCOPED_TRACE(edit.name);
        PictureChanges changes;
        std::vector<uint16_t> pixels = Base();
        changes.Of(Of(pixels));
        // Flipping one bit guarantees a different value, but boxes of one edit must not overlap,
        // or the second flip would restore the pixel.
        for (const Rect& r : edit.changed)
            for (int y = r.y; y < r.y + r.height; ++y)
                for (int x = r.x; x < r.x + r.width; ++x) pixels[y * Pitch + x] ^= 0x0800;
        pixels[5 * Pitch + W] ^= 0xFFFF; // beyond the width, in the pitch: never part of the picture
        // The buffer was edited in place, so the differences can be found only against a copy that
        // changes kept itself.
        const Changed changed = changes.Of(Of(pixels));
        EXPECT_FALSE(changed.whole);
        EXPECT_EQ(Boxes(changed), edit.expected);
        // The picture is now the last one: given again, nothing changed.
        EXPECT_TRUE(changes.Of(Of(pixels)).rects.empty());
    }
}

TEST(WindowPictureChanges, APictureChangedEverywhereIsWhole) {
    PictureChanges changes;
    std::vector<uint16_t> pixels = Base();
    changes.Of(Of(pixels));
    for (uint16_t& p : pixels) p = static_cast<uint16_t>(~p);
    EXPECT_TRUE(changes.Of(Of(pixels)).whole);
    // A change in every few rows, from the first column to the last, spans it too.
    for (int y = 0; y < H; y += PictureChanges::RowsApart) pixels[y * Pitch + (y % 2 ? 0 : W - 1)] ^= 1;
    // The loop may stop short of the last row. This pixel extends the change to the bottom and to
    // column 0, while row 0 has already touched column W - 1.
    pixels[(H - 1) * Pitch] ^= 1;
    EXPECT_TRUE(changes.Of(Of(pixels)).whole);
}

TEST(WindowPictureChanges, ManyBoxesBecomeAFewThatCoverThemAll) {
    PictureChanges changes;
    constexpr int Tall = 400;
    std::vector<uint16_t> pixels(static_cast<size_t>(W) * Tall, 0);
    changes.Of({pixels.data(), W, Tall, W});
    std::vector<int> rows;
    // Steps are at least RowsApart + 1, just beyond the spacing that the previous test expects to
    // be joined.
    for (int y = 0; y < Tall; y += PictureChanges::RowsApart + 1 + y % 7) {
        rows.push_back(y);
        pixels[static_cast<size_t>(y) * W + y % W] = 1;
    }
    // With no more rows than MaxBoxes, nothing would force boxes to be merged.
    ASSERT_GT(rows.size(), PictureChanges::MaxBoxes);
    const Changed changed = changes.Of({pixels.data(), W, Tall, W});
    ASSERT_FALSE(changed.whole);
    EXPECT_EQ(changed.rects.size(), PictureChanges::MaxBoxes);
    for (const int y : rows) {
        int covering = 0;
        for (const Rect& r : changed.rects)
            covering += y >= r.y && y < r.y + r.height && y % W >= r.x && y % W < r.x + r.width;
        // Zero would mean a lost change, two would mean overlapping boxes.
        EXPECT_EQ(covering, 1) << "row " << y;
    }
}

} // namespace
