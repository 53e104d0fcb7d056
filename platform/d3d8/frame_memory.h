// The frame memory: a device remembers the unchanging beginning of its frames.
//
// A frame, to the memory, begins with a clear of the whole back buffer and
// the whole depth buffer: from there the buffers hold what the clears and
// draws that follow make of them, and nothing else. Each such clear and draw
// has a key, the bytes of everything that decides its pixels: the clear's
// flags, colour, depth and rectangles; a draw's primitive type and count,
// stride and vertex format, its vertex bytes, the render states and the
// states of texture stage 0, the world, view and projection transforms
// (for vertices that are not pre-transformed), and the content stamp of each
// texture level it samples (IDirect3DSurface8::ContentStamp: a texture
// locked, loaded or released and made again never matches). The viewport and
// the buffers drawn into are the device's own and never change.
//
// The memory holds the keys of the last frame's clears and draws, in order,
// and one kept picture and depth (BackBuffer::Keep, DepthBuffer::Keep) that
// stand for the first kept() of them. A frame whose first keys equal those is
// not drawn: the operations are taken (pending) and, once all the kept ones
// have come, the buffers owe the kept picture and depth as they would owe a
// clear, row by row. What is still pending when something needs the pixels is
// made after all, from the remembered keys (they hold every byte the draw
// read): the first operation that differs, a read of the back buffer (a lock,
// Bits, the present) or of the depth buffer, or a lock of a texture a pending
// draw samples. Where the operations that matched run further than the kept
// ones (all made), the buffers at the first that differs, or at the frame's
// end, become the new kept picture; where they stop short, the picture made
// at that point is kept instead. So a frame whose sky and ground stay and
// whose particles move draws the particles alone over the kept sky and ground.
//
// Its memory is bounded: one kept picture and depth, the size of the buffers,
// and the keys of at most MaxRecordedOperations operations and
// MaxRecordedBytes bytes; a frame beyond that is remembered up to there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/vertices.h"

struct DeviceState;

namespace d3d8 {

class FrameMemory final : public SurfaceWatch {
public:
    static constexpr size_t MaxRecordedOperations = 256;
    static constexpr size_t MaxRecordedBytes = size_t{1} << 20;

    // on false: a memory that never takes anything (the adapter's RemembersFrames).
    FrameMemory(DeviceState& state, bool on);

    // A clear or draw about to be made, its arguments checked: true when the
    // memory takes it (its pixels are owed), false when the caller makes it
    // and then calls Made (or Failed when making it threw).
    bool TakeClear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z);
    bool TakeDraw(D3DPRIMITIVETYPE type, UINT primitiveCount, const uint8_t* vertices, UINT stride,
                  const VertexLayout& layout);
    void Made();
    void Failed();
    // The pixels are needed as they stand: what is pending is made and the
    // frame's remembering ends (a present, a read of either buffer).
    void Settle();
    // A lock of a texture level, or any access to the back buffer from outside.
    void BeforeAccess(const IDirect3DSurface8& surface) override;

private:
    enum class AfterMade { Nothing, Count, Record };
    bool decide();
    void endFrame(bool clearedAfter);
    void makePending();
    void keepAt(size_t position);
    void oweKept();
    void truncate(size_t position);
    void remake(size_t position, const std::shared_ptr<IDirect3DTexture8>& texture);
    bool sameAs(size_t position) const;
    const uint8_t* recordAt(size_t position) const { return bytes_.data() + starts_[position]; }
    size_t recordSize(size_t position) const {
        return (position + 1 < starts_.size() ? starts_[position + 1] : bytes_.size()) - starts_[position];
    }

    DeviceState& s_;
    const bool on_;
    FrameMemoryCounts* counts_; // the adapter's, or null

    // The last frame's keys, one after another: operation i at starts_[i].
    std::vector<uint8_t> bytes_;
    std::vector<size_t> starts_;
    size_t kept_ = 0; // the kept picture and depth stand for the first kept_ keys

    // The frame being remembered.
    bool recording_ = false;
    bool live_ = false;   // every operation so far matched the last frame's
    size_t position_ = 0; // operations of this frame so far
    // Taken and not yet made: operations firstPending_..position_ − 1, with
    // the texture each samples (or null), held so that it can be made later.
    size_t firstPending_ = 0;
    std::vector<std::shared_ptr<IDirect3DTexture8>> pending_;
    bool busy_ = false; // making what is pending

    // The key of the operation at hand, and its texture.
    std::vector<uint8_t> current_;
    std::shared_ptr<IDirect3DTexture8> currentTexture_;
    AfterMade afterMade_ = AfterMade::Nothing;
};

} // namespace d3d8
