/*
 * Compares each picture row by row with a kept copy of the one before, updating that copy in the
 * same pass. Changed rows grow boxes from top to bottom, and neighbouring boxes are then merged
 * until MaxBoxes is met. A call thus uses up the difference: if the present then fails, Forget has
 * to precede the next call, or the unsent pixels count as shown.
 */
#include "platform/window/present/picture_changes.h"

#include <algorithm>
#include <cstring>

namespace present {

namespace {

// The first and one past the last pixel where a and b differ (they do
// somewhere): found a block of pixels at a time (memcmp's own vector loop),
// then the pixel in the block.
void differing(const uint16_t* a, const uint16_t* b, int width, int& x0, int& x1) {
    // The rows must differ, as the single-pixel loops stop only at a difference. With width 100
    // and only pixel 40 changed, x0 goes 0, 32, 40 and x1 goes 100, 68, 41.
    constexpr int Block = 32;
    x0 = 0;
    while (x0 + Block <= width && std::memcmp(a + x0, b + x0, Block * 2) == 0) x0 += Block;
    while (a[x0] == b[x0]) ++x0;
    x1 = width;
    while (x1 - Block >= x0 && std::memcmp(a + x1 - Block, b + x1 - Block, Block * 2) == 0) x1 -= Block;
    while (a[x1 - 1] == b[x1 - 1]) --x1;
}

} // namespace

Changed PictureChanges::Of(const Picture& picture) {
    const int width = picture.width, height = picture.height;
    const size_t rowBytes = static_cast<size_t>(width) * 2;
    if (!known_ || width != width_ || height != height_) {
        last_.resize(static_cast<size_t>(width) * height);
        // pitch counts pixels, not bytes; the copy is packed at width, so padding between rows is
        // left out.
        for (int y = 0; y < height; ++y)
            std::memcpy(last_.data() + static_cast<size_t>(y) * width, picture.pixels + static_cast<size_t>(y) * picture.pitch, rowBytes);
        width_ = width;
        height_ = height;
        known_ = true;
        return WholePicture;
    }
    boxes_.clear();
    int lastChanged = -RowsApart - 1;
    for (int y = 0; y < height; ++y) {
        const uint16_t* row = picture.pixels + static_cast<size_t>(y) * picture.pitch;
        uint16_t* kept = last_.data() + static_cast<size_t>(y) * width;
        if (std::memcmp(row, kept, rowBytes) == 0) continue;
        int x0 = 0, x1 = 0;
        differing(row, kept, width, x0, x1);
        // Pixels outside x0 to x1 already match the copy.
        std::memcpy(kept + x0, row + x0, static_cast<size_t>(x1 - x0) * 2);
        // Rows 10 and 26 share a box 17 rows high; after row 10 alone, row 27 starts a new one.
        if (!boxes_.empty() && y - lastChanged <= RowsApart) {
            Rect& box = boxes_.back();
            const int right = std::max(box.x + box.width, x1);
            box.x = std::min(box.x, x0);
            box.width = right - box.x;
            box.height = y + 1 - box.y;
        } else {
            boxes_.push_back({x0, y, x1 - x0, 1});
        }
        lastChanged = y;
    }
    // Too many boxes: the two with the fewest rows between them become one, until few enough.
    while (boxes_.size() > MaxBoxes) {
        // Boxes lie in row order without overlapping, so only neighbours need comparing; on a tie
        // the upper pair merges.
        size_t closest = 0;
        for (size_t i = 1; i + 1 < boxes_.size(); ++i)
            if (boxes_[i + 1].y - (boxes_[i].y + boxes_[i].height) <
                boxes_[closest + 1].y - (boxes_[closest].y + boxes_[closest].height))
                closest = i;
        Rect& a = boxes_[closest];
        const Rect& b = boxes_[closest + 1];
        const int right = std::max(a.x + a.width, b.x + b.width);
        a.x = std::min(a.x, b.x);
        a.width = right - a.x;
        // b refers into boxes_, so it is read before the erase moves the later boxes.
        a.height = b.y + b.height - a.y;
        boxes_.erase(boxes_.begin() + static_cast<std::ptrdiff_t>(closest) + 1);
    }
    if (boxes_.size() == 1 && boxes_[0].width == width && boxes_[0].height == height) return WholePicture;
    return Changed{false, boxes_};
}

} // namespace present
