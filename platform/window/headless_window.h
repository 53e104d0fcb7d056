// A window with no display: it keeps the last presented picture in memory and
// counts presents. It never waits. Tests, the benchmarks and the snapshot tool
// present into it.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/platform.h"

class HeadlessWindow : public DeviceWindow {
public:
    void EnterFullScreen(UINT width, UINT height) override;
    void LeaveFullScreen() override;
    void PresentPicture(const uint16_t* pixels, UINT width, UINT height, UINT pitch, bool waitForRetrace) override;

    // The last presented picture, R5G6B5, width × height, row by row.
    const std::vector<uint16_t>& Picture() const { return picture_; }
    UINT PictureWidth() const { return width_; }
    UINT PictureHeight() const { return height_; }
    uint64_t PresentCount() const { return presents_; }
    bool IsFullScreen() const { return fullScreen_; }
    int FullScreenEntries() const { return entries_; }

private:
    std::vector<uint16_t> picture_;
    UINT width_ = 0;
    UINT height_ = 0;
    uint64_t presents_ = 0;
    bool fullScreen_ = false;
    int entries_ = 0;
};
