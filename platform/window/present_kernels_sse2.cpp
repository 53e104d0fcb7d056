// The surface path's kernels with SSE2: eight pixels a register for the
// conversion, one target pixel's four bytes a register for the scale.
#include <emmintrin.h>

#include "platform/window/present_kernels.h"

namespace present {

namespace {

// round(x × 255 / 31) = (x × 527 + 23) >> 6 and round(x × 255 / 63) =
// (x × 259 + 33) >> 6 for every field value, in 16-bit lanes.
inline void widen(__m128i pixels, __m128i& red, __m128i& green, __m128i& blue) {
    const __m128i five = _mm_set1_epi16(0x1F);
    const __m128i six = _mm_set1_epi16(0x3F);
    // Red needs no mask, since the logical shift by 11 leaves only its five bits; green and blue
    // still have other channels' bits above them.
    red = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_srli_epi16(pixels, 11), _mm_set1_epi16(527)),
                                       _mm_set1_epi16(23)),
                         6);
    green = _mm_srli_epi16(
        _mm_add_epi16(_mm_mullo_epi16(_mm_and_si128(_mm_srli_epi16(pixels, 5), six), _mm_set1_epi16(259)),
                      _mm_set1_epi16(33)),
        6);
    blue = _mm_srli_epi16(
        _mm_add_epi16(_mm_mullo_epi16(_mm_and_si128(pixels, five), _mm_set1_epi16(527)), _mm_set1_epi16(23)), 6);
}

} // namespace

// Each row is converted in blocks of eight pixels and ConvertPlain finishes the rest, so nothing
// past the row's width is read or written. Rows need no alignment, as loads and stores are the
// unaligned kind.
void ConvertSse2(const uint16_t* source, int width, int height, int sourcePitchPixels, uint8_t* target,
                 int targetPitchBytes, Layout32 layout) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i fill = _mm_set1_epi32(static_cast<int>(layout.fill));
    const __m128i redShift = _mm_cvtsi32_si128(static_cast<int>(layout.redShift));
    const __m128i greenShift = _mm_cvtsi32_si128(static_cast<int>(layout.greenShift));
    const __m128i blueShift = _mm_cvtsi32_si128(static_cast<int>(layout.blueShift));
    // Rounds down to a multiple of eight: width 21 gives 16 here and leaves 5 for ConvertPlain.
    const int whole = width & ~7;
    for (int y = 0; y < height; ++y) {
        const uint16_t* in = source + static_cast<size_t>(y) * sourcePitchPixels;
        uint8_t* row = target + static_cast<size_t>(y) * targetPitchBytes;
        for (int x = 0; x < whole; x += 8) {
            __m128i red, green, blue;
            widen(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x)), red, green, blue);
            // Interleaving with zero turns each 16-bit channel value into a 32-bit one, which can
            // then be shifted to its place; the low half makes pixels x to x + 3, the high half
            // the next four.
            const __m128i low = _mm_or_si128(
                _mm_or_si128(fill, _mm_sll_epi32(_mm_unpacklo_epi16(red, zero), redShift)),
                _mm_or_si128(_mm_sll_epi32(_mm_unpacklo_epi16(green, zero), greenShift),
                             _mm_sll_epi32(_mm_unpacklo_epi16(blue, zero), blueShift)));
            const __m128i high = _mm_or_si128(
                _mm_or_si128(fill, _mm_sll_epi32(_mm_unpackhi_epi16(red, zero), redShift)),
                _mm_or_si128(_mm_sll_epi32(_mm_unpackhi_epi16(green, zero), greenShift),
                             _mm_sll_epi32(_mm_unpackhi_epi16(blue, zero), blueShift)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x * 4), low);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x * 4 + 16), high);
        }
        if (whole < width) ConvertPlain(in + whole, width - whole, 1, sourcePitchPixels, row + whole * 4, 0, layout);
    }
}

// Bilinear scaling in two passes: each target row first blends two source rows into scratch.row at
// full source width, then blends neighbouring columns of that. Weights are in 128ths and rounding
// happens once, at the end. The target's size is the number of taps in xTaps and yTaps.
void ScaleSse2(const uint8_t* source, int sourceWidth, int sourcePitchBytes, uint8_t* target, int targetPitchBytes,
               const std::vector<Tap>& xTaps, const std::vector<Tap>& yTaps, ScaleScratch& scratch) {
    // With one column there is no right-hand neighbour for the two-pixel loads below.
    if (sourceWidth < 2) {
        ScalePlain(source, sourceWidth, sourcePitchBytes, target, targetPitchBytes, xTaps, yTaps, scratch);
        return;
    }
    // Four words a pixel, plus room for a whole register past the last pixel.
    scratch.row.resize(static_cast<size_t>(sourceWidth) * 4 + 8);
    // Taken after the resize, which may move the buffer.
    uint16_t* blended = scratch.row.data();
    const __m128i zero = _mm_setzero_si128();
    // Both passes together multiply by 128 × 128 = 16384, so 8192 is one half for the rounding
    // before the shift by 14.
    const __m128i half = _mm_set1_epi32(8192);
    const int bytes = sourceWidth * 4;
    const int wholeBytes = bytes & ~15;
    const size_t targetWidth = xTaps.size();
    // An index no row has, so the first target row is blended rather than taken from stale
    // scratch.
    Tap previous{-1, -1};
    for (size_t y = 0; y < yTaps.size(); ++y) {
        const Tap down = yTaps[y];
        // Consecutive target rows with the same rows and weight share the blend.
        if (down.index != previous.index || down.weight != previous.weight) {
            const uint8_t* a = source + static_cast<size_t>(down.index) * sourcePitchBytes;
            // At weight 0 the row below is not touched, which matters on the last source row,
            // where there is none.
            const uint8_t* b = down.weight == 0 ? a : a + sourcePitchBytes;
            // The two weights add up to 128, so a blended word is at most 255 × 128 = 32640 and
            // stays positive in the signed multiply-add later. Bytes 100 and 200 at weight 32 give
            // 9600 + 6400 = 16000.
            const __m128i upper = _mm_set1_epi16(static_cast<short>(128 - down.weight));
            const __m128i lower = _mm_set1_epi16(static_cast<short>(down.weight));
            int i = 0;
            for (; i < wholeBytes; i += 16) {
                const __m128i top = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
                const __m128i bottom = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
                const __m128i first = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(top, zero), upper),
                                                    _mm_mullo_epi16(_mm_unpacklo_epi8(bottom, zero), lower));
                const __m128i second = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(top, zero), upper),
                                                     _mm_mullo_epi16(_mm_unpackhi_epi8(bottom, zero), lower));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(blended + i), first);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(blended + i + 8), second);
            }
            // The bytes short of a full register are blended one at a time, so no load runs past
            // the source row: width 5 has 20 bytes, 16 above and 4 here.
            for (; i < bytes; ++i)
                blended[i] = static_cast<uint16_t>(a[i] * (128 - down.weight) + b[i] * down.weight);
            previous = down;
        }
        // Per target pixel: its two columns' words, paired byte by byte, in one
        // multiply-add against (128 − fx, fx); four pixels a store.
        auto* out = reinterpret_cast<__m128i*>(target + y * static_cast<size_t>(targetPitchBytes));
        const auto pixel = [&](size_t x) {
            const Tap across = xTaps[x];
            // Eight words are two pixels, the tap's column and the one to its right. For a tap on
            // the last column the load runs into the spare room of scratch.row, and weight 0 must
            // cancel what it finds there.
            const __m128i both = _mm_loadu_si128(reinterpret_cast<const __m128i*>(blended + across.index * 4));
            const __m128i pairs = _mm_unpacklo_epi16(both, _mm_srli_si128(both, 8));
            // The low word multiplies the left column and the high word the right, matching the
            // order in pairs. Words 16000 and 8000 at weight 64 give 1536000, plus 8192, >> 14 =
            // 94.
            const __m128i weights = _mm_set1_epi32((across.weight << 16) | (128 - across.weight));
            return _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(pairs, weights), half), 14);
        };
        size_t x = 0;
        for (; x + 4 <= targetWidth; x += 4) {
            // The values are already 0 to 255, so the saturating packs only narrow them and never
            // clip.
            const __m128i first = _mm_packs_epi32(pixel(x), pixel(x + 1));
            const __m128i second = _mm_packs_epi32(pixel(x + 2), pixel(x + 3));
            _mm_storeu_si128(out++, _mm_packus_epi16(first, second));
        }
        // The last one to three pixels are stored singly, as a 16-byte store would write beyond
        // the row's picture: width 10 takes 8 above and 2 here.
        auto* tail = reinterpret_cast<uint32_t*>(out);
        for (; x < targetWidth; ++x)
            *tail++ = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(pixel(x), zero), zero)));
    }
}

} // namespace present
