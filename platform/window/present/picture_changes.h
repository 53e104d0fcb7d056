// What of each picture the window presents differs from the one before it:
// the window keeps the last picture it presented and finds, row by row, the
// pixels that changed, gathered into a few boxes (rows close together in one
// box, the union of their changed columns), so that a present converts,
// scales and sends those alone.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/window/present/presenter.h"

namespace present {

class PictureChanges {
public:
    // Changed rows at most this far apart share a box.
    static constexpr int RowsApart = 16;
    // At most this many boxes: beyond it the two closest are one.
    static constexpr size_t MaxBoxes = 8;

    // What of picture differs from the last one given: the whole picture for
    // the first, after Forget, or when the size differs; no box when nothing
    // changed. The picture becomes the last one. The boxes stay valid until
    // the next call.
    Changed Of(const Picture& picture);
    // The next picture is taken whole (a present that failed half way).
    void Forget() { known_ = false; }

private:
    std::vector<uint16_t> last_; // width_ pixels a row
    int width_ = 0;
    int height_ = 0;
    bool known_ = false;
    std::vector<Rect> boxes_;
};

} // namespace present
