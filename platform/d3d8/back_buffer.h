// The back buffer: the device's R5G6B5 render target, the surface that
// GetBackBuffer hands out. A fill of the whole buffer is owed rather than
// written: per row, the pixels x0..x1 − 1 still owe it. What is owed is
// either one value (a whole clear) or the kept picture (the picture of a
// frame's beginning the device remembers, frame_memory.h), row for row.
// Every way to the pixels from outside (Bits, LockRect, the present) writes
// what is owed first; the device's own writes go through BeforeWrite, row by
// row, so that a row a draw covers pixel for pixel without reading it never
// has what it owed written at all. Every reader sees the same pixels as if
// each clear and each remembered draw had been written at once.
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
    // Keeps the pixels as they read now, what is owed included, as the kept
    // picture (one: it replaces the one before). Rows that owe the kept
    // picture read the same after, so nothing owed is written.
    void Keep();
    // The whole buffer owes the kept picture, as after DeferFill; Keep came first.
    void DeferKept();
    // The pixels as stored, pitch Pitch() / 2: a device write into row y
    // comes after BeforeWrite for that row.
    uint16_t* UnsettledPixels() { return reinterpret_cast<uint16_t*>(StoredBits()); }
    // Row y is about to be written at pixels x0..x1 − 1. overwrites: every
    // one of them is written without being read, so what they owe is
    // dropped; otherwise the row's owed pixels are written first.
    void BeforeWrite(UINT y, int x0, int x1, bool overwrites) {
        if (owedRows_ && owed_[y].x0 < owed_[y].x1) settleFor(y, x0, x1, overwrites);
    }
    // Whether any row still owes a fill: if not, BeforeWrite does nothing.
    bool OwesAnyRow() const { return owedRows_ != 0; }
    // The flip of a present: the pixels, settled, are traded for front's,
    // the device's front buffer of the same layout.
    void Exchange(std::vector<uint8_t>& front);

protected:
    void Settle() const override;

private:
    uint16_t* rowAt(UINT y) const;
    const uint16_t* keptRowAt(UINT y) const { return kept_.data() + static_cast<size_t>(y) * Width(); }
    // Writes pixels x0..x1 − 1 of row y as owed.
    void writeOwed(UINT y, int x0, int x1) const;
    void settleRow(UINT y) const;
    void settleFor(UINT y, int x0, int x1, bool overwrites);
    // Per row the pixels x0..x1 − 1 that still owe the deferred fill.
    struct OwedRun {
        int x0 = 0, x1 = 0;
    };
    mutable std::vector<OwedRun> owed_;
    mutable UINT owedRows_ = 0;
    uint16_t owedValue_ = 0;
    bool owesKept_ = false; // what is owed comes from kept_, not owedValue_
    std::vector<uint16_t> kept_; // the kept picture, Width() pixels a row, or empty
};

} // namespace d3d8
