/*
 * Works out from sizes alone, with no Wayland calls, where the picture lands and whether the
 * compositor or our kernels scale it.
 */
#include "platform/window/present/wayland_geometry.h"

#include <algorithm>

namespace wayland {

Arrangement Arrange(int pictureWidth, int pictureHeight, int windowWidth, int windowHeight, int outputScale,
                    bool viewporter) {
    Arrangement out;
    if (pictureWidth <= 0 || pictureHeight <= 0 || windowWidth <= 0 || windowHeight <= 0) return out;
    const int scale = std::max(outputScale, 1);
    out.place = windowWidth == pictureWidth && windowHeight == pictureHeight
                    ? picture::Placement{0, 0, pictureWidth, pictureHeight}
                    : picture::Letterbox(pictureWidth, pictureHeight, windowWidth, windowHeight);
    // A fresh value, so that no half-filled place is left in an empty result.
    if (out.Empty()) return Arrangement{};
    if (viewporter) {
        // The picture as it is; the compositor takes it to its place.
        out.bufferWidth = pictureWidth;
        out.bufferHeight = pictureHeight;
        out.viewport = out.place.width != pictureWidth || out.place.height != pictureHeight;
        return out;
    }
    // For example, 640 x 480 on a window of that size at output scale 2 needs a 1280 x 960 buffer,
    // so ourScale is set although the place equals the picture.
    out.bufferWidth = out.place.width * scale;
    out.bufferHeight = out.place.height * scale;
    out.bufferScale = scale;
    out.ourScale = out.bufferWidth != pictureWidth || out.bufferHeight != pictureHeight;
    return out;
}

} // namespace wayland
