// The letterboxed scale over a lane set L, columns first: each source row is
// filtered across once into words (a target pixel's two source pixels
// weighed, each sum at most 32640), two such rows kept while the target rows
// move down the picture (the taps only move down), and each target row blends
// its two rows down with the one rounding. The same integers as the plain
// scale's rows-first order (picture_kernels.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/picture/picture_kernels.h"
#include "platform/simd/lane_set.h"

namespace picture::kernels {

// One source row across: each target pixel's two source pixels, gathered side
// by side first (pairs), then a register of them at a time, left times its
// weight plus right times its own, in words.
template <class L>
void FilterAcross(const uint8_t* row, const std::vector<Tap>& xTaps, ScaleScratch& scratch, uint16_t* out) {
    const typename L::Du16 d16;
    const typename L::Du32 d32;
    const typename L::Du64 d64;
    const size_t width = xTaps.size();
    uint32_t* pairs = scratch.pairs.data();
    for (size_t x = 0; x < width; ++x) std::memcpy(pairs + 2 * x, row + static_cast<size_t>(xTaps[x].index) * 4, 8);
    const size_t step = static_cast<size_t>(Lanes(d16)) / 4; // target pixels a register
    size_t x = 0;
    for (; x + step <= width; x += step) {
        // Two registers of pairs, each pair's left and right pixel as words,
        // then all the left pixels in order and all the right ones.
        const auto a = BitCast(d64, PromoteLowerBytes(LoadU(d32, pairs + 2 * x)));
        const auto b = BitCast(d64, PromoteUpperBytes(LoadU(d32, pairs + 2 * x)));
        const auto left = BitCast(d16, InterleaveLower(a, b));
        const auto right = BitCast(d16, InterleaveUpper(d64, a, b));
        const auto sum = Add(Mul(left, LoadU(d16, scratch.leftWeights.data() + 4 * x)),
                             Mul(right, LoadU(d16, scratch.rightWeights.data() + 4 * x)));
        StoreU(sum, d16, out + 4 * x);
    }
    for (; x < width; ++x) {
        const auto* pixels = reinterpret_cast<const uint8_t*>(pairs + 2 * x);
        const int weight = xTaps[x].weight;
        for (int c = 0; c < 4; ++c) out[4 * x + c] = static_cast<uint16_t>(pixels[c] * (128 - weight) + pixels[4 + c] * weight);
    }
}

// Two rows of words blended down into target bytes, with the one rounding.
template <class L>
void BlendDown(const uint16_t* top, const uint16_t* bottom, int weight, uint8_t* out, size_t width) {
    const typename L::Du8 d8;
    const typename L::Du16 d16;
    const typename L::Du32 d32;
    const typename L::Di32 di32;
    const auto weights = BitCast(d16, Set(d32, static_cast<uint32_t>(weight << 16 | (128 - weight))));
    const auto half = Set(di32, 8192);
    const size_t words = static_cast<size_t>(Lanes(d16));
    const auto blend = [&](size_t at) KERNEL_LAMBDA { // Lanes(d16) words of the row
        const auto a = LoadU(d16, top + at);
        const auto b = LoadU(d16, bottom + at);
        const auto low = ShiftRight<14>(Add(WidenMulPairwiseAdd(di32, BitCast(d16, ZipLower(a, b)), weights), half));
        const auto high = ShiftRight<14>(Add(WidenMulPairwiseAdd(di32, BitCast(d16, ZipUpper(a, b)), weights), half));
        return ReorderDemote2To(d16, low, high);
    };
    const size_t step = words / 2; // target pixels a store
    size_t x = 0;
    for (; x + step <= width; x += step)
        StoreU(OrderedDemote2To(d8, blend(4 * x), blend(4 * x + words)), d8, out + 4 * x);
    for (; x < width; ++x) {
        const uint16_t* a = top + 4 * x;
        const uint16_t* b = bottom + 4 * x;
        for (int c = 0; c < 4; ++c)
            out[4 * x + c] = static_cast<uint8_t>((a[c] * (128 - weight) + b[c] * weight + 8192) >> 14);
    }
}

template <class L>
void Scale(const uint8_t* source, int sourceWidth, int sourcePitchBytes, uint8_t* target, int targetPitchBytes,
           const std::vector<Tap>& xTaps, const std::vector<Tap>& yTaps, ScaleScratch& scratch) {
    // A source one pixel wide has no second column to read: the plain scale takes it.
    if (sourceWidth < 2) {
        ScalePlain(source, sourceWidth, sourcePitchBytes, target, targetPitchBytes, xTaps, yTaps, scratch);
        return;
    }
    const size_t width = xTaps.size();
    const size_t words = width * 4;
    scratch.row.assign(2 * words, 0);
    scratch.pairs.resize(2 * width);
    scratch.leftWeights.resize(words);
    scratch.rightWeights.resize(words);
    for (size_t x = 0; x < width; ++x) {
        for (int c = 0; c < 4; ++c) {
            scratch.leftWeights[4 * x + c] = static_cast<uint16_t>(128 - xTaps[x].weight);
            scratch.rightWeights[4 * x + c] = static_cast<uint16_t>(xTaps[x].weight);
        }
    }
    uint16_t* kept[2] = {scratch.row.data(), scratch.row.data() + words};
    int keptRow[2] = {-1, -1};
    const auto row = [&](int sourceRow) -> const uint16_t* {
        for (int k = 0; k < 2; ++k)
            if (keptRow[k] == sourceRow) return kept[k];
        const int k = keptRow[0] < keptRow[1] ? 0 : 1; // the row above the other one
        FilterAcross<L>(source + static_cast<size_t>(sourceRow) * sourcePitchBytes, xTaps, scratch, kept[k]);
        keptRow[k] = sourceRow;
        return kept[k];
    };
    for (size_t y = 0; y < yTaps.size(); ++y) {
        const Tap tap = yTaps[y];
        const uint16_t* top = row(tap.index);
        const uint16_t* bottom = tap.weight == 0 ? top : row(tap.index + 1);
        BlendDown<L>(top, bottom, tap.weight, target + y * static_cast<size_t>(targetPitchBytes), width);
    }
}

} // namespace picture::kernels
