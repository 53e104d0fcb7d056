// The surface path's kernels with SSE2: eight pixels a register for the
// conversion, two target pixels a register for the scale.
#include <emmintrin.h>

#include "platform/window/present/present_kernels.h"

namespace present {

namespace {

// round(x × 255 / 31) = (x × 527 + 23) >> 6 and round(x × 255 / 63) =
// (x × 259 + 33) >> 6 for every field value, in 16-bit lanes.
inline void widen(__m128i pixels, __m128i& red, __m128i& green, __m128i& blue) {
    // The widest products, 31 × 527 + 23 = 16360 and 63 × 259 + 33 = 16350, fit a 16-bit lane, so
    // the low half that mullo keeps is the whole product. A field of 16 gives 8455 >> 6 = 132, as
    // 16 × 255 / 31 = 131.6 rounds.
    const __m128i five = _mm_set1_epi16(0x1F);
    const __m128i six = _mm_set1_epi16(0x3F);
    // Red needs no mask: the logical shift by 11 leaves only its five bits.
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

// Each row goes eight pixels at a time, and ConvertPlain finishes what is left, so no load or
// store passes the row's end. Unaligned loads and stores let rows start at any address.
void ConvertSse2(const uint16_t* source, int width, int height, int sourcePitchPixels, uint8_t* target,
                 int targetPitchBytes, Layout32 layout) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i fill = _mm_set1_epi32(static_cast<int>(layout.fill));
    // The shifts are known only at run time, so the counts sit in registers, as _mm_sll_epi32
    // takes them.
    const __m128i redShift = _mm_cvtsi32_si128(static_cast<int>(layout.redShift));
    const __m128i greenShift = _mm_cvtsi32_si128(static_cast<int>(layout.greenShift));
    const __m128i blueShift = _mm_cvtsi32_si128(static_cast<int>(layout.blueShift));
    // A width of 13 gives 8 here and leaves 5 pixels to the plain kernel.
    const int whole = width & ~7;
    for (int y = 0; y < height; ++y) {
        const uint16_t* in = source + static_cast<size_t>(y) * sourcePitchPixels;
        uint8_t* row = target + static_cast<size_t>(y) * targetPitchBytes;
        for (int x = 0; x < whole; x += 8) {
            __m128i red, green, blue;
            widen(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x)), red, green, blue);
            // Interleaving with zero widens the 16-bit channels to 32-bit lanes, so a channel can
            // be shifted up to its place without losing bits. This half holds pixels 0 to 3, the
            // next one 4 to 7.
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
        // One row is asked for, so the target pitch of 0 is never used to step.
        if (whole < width) ConvertPlain(in + whole, width - whole, 1, sourcePitchPixels, row + whole * 4, 0, layout);
    }
}

// Both scales in SSE2 and AVX2 take their rows from here, so a change to the word layout or range
// must suit both blends.
void FilterAcrossSse2(const uint8_t* row, const std::vector<Tap>& xTaps, uint16_t* out) {
    const __m128i zero = _mm_setzero_si128();
    const auto pixel = [&](Tap across) {
        // One 8-byte load takes the pixels index and index + 1 together, so the row needs at least
        // two pixels and index must stay below the last one.
        const __m128i both = _mm_unpacklo_epi8(
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + static_cast<size_t>(across.index) * 4)), zero);
        // Each byte of the left pixel now sits beside the same byte of the right one, and madd
        // weighs and adds the pair: 100 and 200 at weight 32 give 100 × 96 + 200 × 32 = 16000.
        const __m128i pairs = _mm_unpacklo_epi16(both, _mm_srli_si128(both, 8));
        return _mm_madd_epi16(pairs, _mm_set1_epi32((across.weight << 16) | (128 - across.weight)));
    };
    const size_t width = xTaps.size();
    size_t x = 0;
    // The signed pack clips nothing, since a sum is at most 255 × 128 = 32640, below 32767.
    for (; x + 2 <= width; x += 2)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x * 4), _mm_packs_epi32(pixel(xTaps[x]), pixel(xTaps[x + 1])));
    // An odd last pixel stores only its own four words.
    if (x < width) _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x * 4), _mm_packs_epi32(pixel(xTaps[x]), zero));
}

namespace {

// Two words rows blended down into target bytes, four pixels a store.
void blendDownSse2(const uint16_t* top, const uint16_t* bottom, int weight, uint8_t* out, size_t width) {
    // Half of 16384, the product of the two weight scales (128 × 128), so the shift by 14 rounds
    // to nearest.
    const __m128i half = _mm_set1_epi32(8192);
    const __m128i zero = _mm_setzero_si128();
    const __m128i weights = _mm_set1_epi32((weight << 16) | (128 - weight));
    const auto blend = [&](size_t word) { // two target pixels
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + word));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + word));
        // Words of at most 32640 stay positive as the signed 16-bit input madd expects. Words
        // 16000 and 32000 at weight 64 give 3072000, which is 187.5 steps of 16384 and rounds to
        // 188.
        const __m128i low = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(a, b), weights), half), 14);
        const __m128i high = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(a, b), weights), half), 14);
        return _mm_packs_epi32(low, high);
    };
    size_t x = 0;
    for (; x + 4 <= width; x += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x * 4), _mm_packus_epi16(blend(x * 4), blend(x * 4 + 8)));
    // Each pass still loads eight words for one pixel, so both rows must be readable four words
    // past their last pixel; ScaleByRows allots that room.
    for (; x < width; ++x) // the second pixel's words lie in the row's slack or the next pixel
        *reinterpret_cast<uint32_t*>(out + x * 4) =
            static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(blend(x * 4), zero)));
}

} // namespace

// The scratch is refilled on every call, so two scales running at once need one each.
void ScaleSse2(const uint8_t* source, int sourceWidth, int sourcePitchBytes, uint8_t* target, int targetPitchBytes,
               const std::vector<Tap>& xTaps, const std::vector<Tap>& yTaps, ScaleScratch& scratch) {
    ScaleByRows(source, sourceWidth, sourcePitchBytes, target, targetPitchBytes, xTaps, yTaps, scratch,
                FilterAcrossSse2, blendDownSse2);
}

} // namespace present
