/*
 * Fills of the whole buffer are recorded as one run of owed pixels per row and stored only when a
 * reader or a partial write needs them. Deferring resets every run, device writes shrink or settle
 * them row by row, and settling stores the rest. owedRows_ counts the rows still owing, so a path
 * that empties a run must also decrement it.
 */
#include "platform/d3d8/back_buffer.h"

#include <algorithm>
#include <cstring>

namespace d3d8 {

BackBuffer::BackBuffer(UINT width, UINT height, const void* owner)
    : IDirect3DSurface8(D3DFMT_R5G6B5, width, height, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, D3DRTYPE_SURFACE,
                        owner) {}

void BackBuffer::DeferFill(uint16_t value) {
    owed_.assign(Height(), OwedRun{0, static_cast<int>(Width())});
    owedRows_ = Height();
    owedValue_ = value;
    owesKept_ = false;
}

void BackBuffer::DeferKept() {
    owed_.assign(Height(), OwedRun{0, static_cast<int>(Width())});
    owedRows_ = Height();
    owesKept_ = true;
}

void BackBuffer::Keep() {
    kept_.resize(static_cast<size_t>(Width()) * Height());
    const int w = static_cast<int>(Width());
    for (UINT y = 0; y < Height(); ++y) {
        const uint16_t* row = rowAt(y);
        uint16_t* kept = kept_.data() + static_cast<size_t>(y) * Width();
        const OwedRun run = owed_.empty() ? OwedRun{} : owed_[y];
        if (run.x0 >= run.x1) {
            std::memcpy(kept, row, static_cast<size_t>(w) * 2);
            continue;
        }
        // The run reads as what it owes: the kept pixels already, or the value.
        std::copy(row, row + run.x0, kept);
        // Owed kept pixels can be skipped because kept_ already holds them: resizing to an
        // unchanged size leaves its contents in place.
        if (!owesKept_) std::fill(kept + run.x0, kept + run.x1, owedValue_);
        std::copy(row + run.x1, row + w, kept + run.x1);
    }
}

uint16_t* BackBuffer::rowAt(UINT y) const {
    return reinterpret_cast<uint16_t*>(StoredBits() + static_cast<size_t>(y) * Pitch());
}

void BackBuffer::writeOwed(UINT y, int x0, int x1) const {
    uint16_t* row = rowAt(y);
    if (owesKept_)
        std::copy(keptRowAt(y) + x0, keptRowAt(y) + x1, row + x0);
    else
        std::fill(row + x0, row + x1, owedValue_);
}

void BackBuffer::settleRow(UINT y) const {
    OwedRun& run = owed_[y];
    if (run.x0 >= run.x1) return;
    writeOwed(y, run.x0, run.x1);
    run = OwedRun{};
    --owedRows_;
}

void BackBuffer::Settle() const {
    TellWatch();
    for (UINT y = 0; y < Height() && owedRows_; ++y) settleRow(y);
}

void BackBuffer::settleFor(UINT y, int x0, int x1, bool overwrites) {
    if (!overwrites) {
        settleRow(y);
        return;
    }
    // BeforeWrite has checked that this run is not empty. From a run of 0 to 640, end excluded, a
    // write of 600 to 640 leaves 0 to 600 owed; one of 100 to 200 stores 0 to 100 now and leaves
    // 200 to 640.
    OwedRun& run = owed_[y];
    if (x0 <= run.x0) {
        run.x0 = std::max(run.x0, x1);
    } else if (x1 >= run.x1) {
        run.x1 = std::min(run.x1, x0);
    } else { // inside the run: what lies left of it is owed now, the rest stays owed
        writeOwed(y, run.x0, x0);
        run.x0 = x1;
    }
    if (run.x0 >= run.x1) {
        run = OwedRun{};
        --owedRows_;
    }
}

void BackBuffer::Exchange(std::vector<uint8_t>& front) {
    if (IsLocked()) invalidCall("Present: the back buffer is locked");
    // Runs describe the pixels held here, so they must be emptied before the swap, or they would
    // later overwrite front's.
    Settle();
    SwapBits(front);
}

} // namespace d3d8
