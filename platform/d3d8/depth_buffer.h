// The depth buffer: the D16 values of the back buffer's pixels, row after
// row. A clear of the whole buffer is owed rather than written: each row
// then holds one value throughout, kept as that value alone. A draw asks
// before it touches a row: a span at one depth over a row that owes a value
// is decided by that value alone (it passes everywhere or nowhere), and a
// row it sets whole to one depth owes that depth; any other access settles
// the row first, writing its value out. A row may instead owe its row of the
// kept depth (the depth of a frame's beginning the device remembers,
// frame_memory.h): any access copies it in first. Every reader sees the same
// values as if each clear and each remembered draw had been written at once.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/d3d8/d3d8types.h"
#include "platform/d3d8/depth.h"

namespace d3d8 {

class DepthBuffer {
public:
    // A buffer of width × height pixels, every one holding value.
    void Create(UINT width, UINT height, uint16_t value);
    bool Empty() const { return values_.empty(); }
    // Writes what row y owes: its pixels are then its own to read and write.
    void SettleRow(UINT y) const {
        if (owed_[y] != Own) settleOwed(y);
    }
    // Keeps the values as they read now as the kept depth (one: it replaces
    // the one before), what rows owe included, so nothing owed is written:
    // a row that owes a value is kept as that value.
    void Keep();
    // Every row owes its row of the kept depth, as after a whole Fill; Keep came first.
    void DeferKept();
    // The pixels, as the draws write them once the rows they touch are settled.
    uint16_t* UnsettledData() { return values_.data(); }
    // Every value, each owed row written first.
    const std::vector<uint16_t>& Values() const;
    // How count pixels of row y from x0, all at depth z, meet the row under
    // setup's test: None pass; All pass and the row is as it must be after
    // (it owed a value, and z leaves it so or now fills it whole); or Tested:
    // the row holds its own values (settled if it owed one), to test pixel by pixel.
    enum class Meeting { None, All, Tested };
    Meeting MeetFlat(const DepthSetup& setup, UINT y, int x0, int count, uint16_t z) {
        if (owed_[y] >= 0) return meetOwed(setup, y, x0, count, z);
        SettleRow(y);
        return Meeting::Tested;
    }
    // MeetFlat for the rows y0..y0 + rows − 1 at once, each of count pixels
    // from x0, into meetings: a row that owes a value is decided by it, and
    // without a depth write the same value decides the same way, so it is asked once.
    void MeetFlatRows(const DepthSetup& setup, UINT y0, int rows, int x0, int count, uint16_t z, Meeting* meetings);
    // Sets pixels x0..x1 − 1 of rows y0..y1 − 1 to value: whole rows owe it.
    void Fill(int x0, int y0, int x1, int y1, uint16_t value);

private:
    // What a row owes besides a value (0..65535): nothing, or its kept row.
    static constexpr int32_t Own = -1, OwesKept = -2;
    Meeting meetOwed(const DepthSetup& setup, UINT y, int x0, int count, uint16_t z);
    void settleOwed(UINT y) const;
    UINT width_ = 0;
    // Settling changes what the values hold, never what they read as: mutable.
    mutable std::vector<uint16_t> values_;
    mutable std::vector<int32_t> owed_; // per row: the value it owes, Own or OwesKept
    // The kept depth: per row a value it owes (kept so), or Own and its
    // values, kept in a place of keptValues_ (width_ values a place) that the
    // row is given the first time it is kept with values of its own: rows
    // that owe a value (the cleared sky) take no room.
    std::vector<int32_t> keptOwed_;
    std::vector<int32_t> keptPlace_; // per row, or −1
    std::vector<uint16_t> keptValues_;
    const uint16_t* keptRow(UINT y) const {
        return keptValues_.data() + static_cast<size_t>(keptPlace_[y]) * width_;
    }
};

} // namespace d3d8
