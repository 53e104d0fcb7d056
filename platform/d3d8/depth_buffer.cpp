/*
 * Stores depth in two layers: values_ holds the pixels, and owed_ says row by row whether they
 * count yet or a pending value or a kept row stands in for them. Fill over whole rows and
 * DeferKept change what rows read as by marking owed_ alone; settleOwed turns a mark into pixels
 * once something needs them. Keep must run before DeferKept, which reads the per-row record Keep
 * builds.
 */
#include "platform/d3d8/depth_buffer.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace d3d8 {

void DepthBuffer::Create(UINT width, UINT height, uint16_t value) {
    width_ = width;
    // These zeros do not count as depths: each row owes value from the next line on, and settling
    // overwrites them.
    values_.assign(static_cast<size_t>(width) * height, 0);
    owed_.assign(height, value);
    keptOwed_.clear();
    keptPlace_.clear();
    keptValues_.clear();
}

void DepthBuffer::settleOwed(UINT y) const {
    const auto row = static_cast<std::ptrdiff_t>(y) * width_;
    if (owed_[y] == OwesKept)
        std::copy_n(keptRow(y), width_, values_.begin() + row);
    else
        std::fill_n(values_.begin() + row, width_, static_cast<uint16_t>(owed_[y]));
    owed_[y] = Own;
}

void DepthBuffer::Keep() {
    keptOwed_.resize(owed_.size(), Own);
    keptPlace_.resize(owed_.size(), -1);
    for (size_t y = 0; y < owed_.size(); ++y) {
        if (owed_[y] == OwesKept) continue; // its kept row is what it reads as already
        keptOwed_[y] = owed_[y];
        if (owed_[y] != Own) continue;
        // A place, once given, stays the row's, so a later Keep overwrites it. With width_ 640 and
        // 1280 values held, the new place is 1280 / 640 = 2.
        if (keptPlace_[y] < 0) {
            keptPlace_[y] = static_cast<int32_t>(keptValues_.size() / width_);
            keptValues_.resize(keptValues_.size() + width_);
        }
        const auto row = static_cast<std::ptrdiff_t>(y) * width_;
        std::copy_n(values_.begin() + row, width_, keptValues_.begin() + static_cast<std::ptrdiff_t>(keptPlace_[y]) * width_);
    }
}

void DepthBuffer::DeferKept() {
    for (size_t y = 0; y < owed_.size(); ++y) owed_[y] = keptOwed_[y] == Own ? OwesKept : keptOwed_[y];
}

const std::vector<uint16_t>& DepthBuffer::Values() const {
    for (UINT y = 0; y < owed_.size(); ++y) SettleRow(y);
    return values_;
}

DepthBuffer::Meeting DepthBuffer::meetOwed(const DepthSetup& setup, UINT y, int x0, int count, uint16_t z) {
    const uint16_t value = static_cast<uint16_t>(owed_[y]);
    if (!depthPasses(setup.func, z, value)) return Meeting::None;
    if (!setup.write || z == value) return Meeting::All;
    if (x0 == 0 && count == static_cast<int>(width_)) {
        owed_[y] = z;
        return Meeting::All;
    }
    // Part of a row passes with a new depth, which one owed value cannot express: the row gets its
    // pixels, and the caller tests and writes them.
    SettleRow(y);
    return Meeting::Tested;
}

void DepthBuffer::MeetFlatRows(const DepthSetup& setup, UINT y0, int rows, int x0, int count, uint16_t z,
                               Meeting* meetings) {
    if (setup.write) {
        for (int j = 0; j < rows; ++j) meetings[j] = MeetFlat(setup, y0 + static_cast<UINT>(j), x0, count, z);
        return;
    }
    // Without a write a row's meeting follows from what it owes (or that it owes nothing): asked once a value.
    const int32_t* owed = owed_.data() + y0;
    // No row's mark is INT32_MIN, so the first row is always asked.
    int32_t asked = INT32_MIN;
    Meeting answer = Meeting::Tested;
    for (int j = 0; j < rows; ++j) {
        if (owed[j] != asked) { // never OwesKept: a row owing its kept values is settled first
            if (owed[j] == OwesKept) SettleRow(y0 + static_cast<UINT>(j)); // now its own values: Tested
            asked = owed[j];
            answer = asked < 0 ? Meeting::Tested : meetOwed(setup, y0 + static_cast<UINT>(j), x0, count, z);
        }
        meetings[j] = answer;
    }
}

void DepthBuffer::Fill(int x0, int y0, int x1, int y1, uint16_t value) {
    for (int y = y0; y < y1; ++y) {
        const UINT row = static_cast<UINT>(y);
        if (x0 == 0 && x1 == static_cast<int>(width_)) {
            owed_[row] = value; // the whole row: owed as well
            continue;
        }
        // The pixels outside the span must keep what the row owed, so that is written out first.
        SettleRow(row);
        std::fill(values_.begin() + static_cast<std::ptrdiff_t>(y) * width_ + x0,
                  values_.begin() + static_cast<std::ptrdiff_t>(y) * width_ + x1, value);
    }
}

} // namespace d3d8
