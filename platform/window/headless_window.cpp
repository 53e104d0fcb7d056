/*
 * Copies each presented picture into tightly packed storage and tracks full-screen state as a
 * plain flag.
 */
#include "platform/window/headless_window.h"

#include <algorithm>

void HeadlessWindow::EnterFullScreen(UINT, UINT) {
    fullScreen_ = true;
    // Counts every call, even when already full screen.
    ++entries_;
}

void HeadlessWindow::LeaveFullScreen() { fullScreen_ = false; }

void HeadlessWindow::PresentPicture(const uint16_t* pixels, UINT width, UINT height, UINT pitch, bool) {
    // Same size as last time: reuse the storage, so presenting allocates nothing.
    picture_.resize(static_cast<size_t>(width) * height);
    for (UINT y = 0; y < height; ++y) {
        // pitch counts pixels, not bytes: with width 640 and pitch 648, row 2 is read from 1296
        // and stored at 1280.
        const uint16_t* row = pixels + static_cast<size_t>(y) * pitch;
        std::copy(row, row + width, picture_.begin() + static_cast<std::ptrdiff_t>(y) * width);
    }
    width_ = width;
    height_ = height;
    ++presents_;
}
