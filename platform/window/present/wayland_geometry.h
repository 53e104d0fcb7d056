// Where the picture goes on a Wayland window, and who scales it.
//
// The window (SDL's surface) is covered by a black buffer of its own size;
// the picture is a subsurface of ours on it, placed with its shape kept
// (picture::Letterbox). Where the compositor offers wp_viewporter, the
// picture's buffer is the device's picture itself and the compositor scales
// it to its place, in one step from the picture's pixels to the output's,
// whatever the output's scale: our process does no scaling and a HiDPI output
// is not blurred twice. Without it, our kernels scale the picture into a
// buffer of the place's size in the output's pixels (the place times the
// output's integer scale, announced by wl_surface.set_buffer_scale on our
// own surface), as on X11.
//
// Sizes are in the window's units (surface-local, what SDL reports as the
// window's size) unless they say pixels.
#pragma once

#include "platform/picture/picture_kernels.h"

namespace wayland {

struct Arrangement {
    // Where the picture goes on the window, in the window's units; empty
    // (0 × 0) while the window has no size.
    picture::Placement place;
    // The picture buffer's size in pixels and the scale it is given.
    int bufferWidth = 0;
    int bufferHeight = 0;
    int bufferScale = 1;
    // The compositor scales the buffer to place.width × place.height (a
    // viewport's destination on our subsurface).
    bool viewport = false;
    // Our kernels scale the picture into the buffer.
    bool ourScale = false;

    bool Empty() const { return place.width <= 0 || place.height <= 0; }
    bool operator==(const Arrangement& other) const {
        return place.x == other.place.x && place.y == other.place.y && place.width == other.place.width &&
               place.height == other.place.height && bufferWidth == other.bufferWidth &&
               bufferHeight == other.bufferHeight && bufferScale == other.bufferScale && viewport == other.viewport &&
               ourScale == other.ourScale;
    }
};

// pictureWidth × pictureHeight pixels on a window of windowWidth ×
// windowHeight units, on an output of the given integer scale (1 or more; less
// counts as 1), with or without the compositor's viewporter.
Arrangement Arrange(int pictureWidth, int pictureHeight, int windowWidth, int windowHeight, int outputScale,
                    bool viewporter);

} // namespace wayland
