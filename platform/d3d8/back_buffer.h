// The back buffer: the device's R5G6B5 render target, the surface that
// GetBackBuffer hands out. A clear of the whole buffer is owed rather than
// written: per row, the pixels x0..x1 − 1 still owe the cleared value. Every
// way to the pixels from outside (Bits, LockRect, the present) writes what is
// owed first; the device's own writes go through BeforeWrite, row by row, so
// that a row a draw covers pixel for pixel without reading it never has the
// clear written at all. Every reader sees the same pixels as if each clear
// had been written at once.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/d3d8/d3d8.h"

namespace d3d8 {

class BackBuffer final : public IDirect3DSurface8 {
public:
    BackBuffer(UINT width, UINT height, const void* owner);

    // A fill of the whole buffer with value, owed: whatever was owed before
    // is overwritten by it as a whole.
    void DeferFill(uint16_t value);
    // The pixels as stored, pitch Pitch() / 2: a device write into row y
    // comes after BeforeWrite for that row.
    uint16_t* UnsettledPixels() { return reinterpret_cast<uint16_t*>(StoredBits()); }
    // Row y is about to be written at pixels x0..x1 − 1. overwrites: every
    // one of them is written without being read, so what they owe is
    // dropped; otherwise the row's owed pixels are written first.
    void BeforeWrite(UINT y, int x0, int x1, bool overwrites) {
        if (owedRows_ && owed_[y].x0 < owed_[y].x1) settleFor(y, x0, x1, overwrites);
    }
    // Whether any row still owes the deferred fill: if not, BeforeWrite does nothing.
    bool OwesAnyRow() const { return owedRows_ != 0; }
    // The flip of a present: the pixels, settled, are traded for front's,
    // the device's front buffer of the same layout.
    void Exchange(std::vector<uint8_t>& front);

protected:
    void Settle() const override;

private:
    uint16_t* rowAt(UINT y) const;
    void settleRow(UINT y) const;
    void settleFor(UINT y, int x0, int x1, bool overwrites);
    // Per row the pixels x0..x1 − 1 that still owe the deferred fill.
    struct OwedRun {
        int x0 = 0, x1 = 0;
    };
    mutable std::vector<OwedRun> owed_;
    mutable UINT owedRows_ = 0;
    uint16_t owedValue_ = 0;
};

} // namespace d3d8
