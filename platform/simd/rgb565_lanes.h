// The R5G6B5 widening of rgb565.h, on a register of 16-bit fields of any
// lane set: the same multiply, add and shift, from the same constants.
// Included after a lane set, where its target is in force, so that it is
// compiled for it.
#pragma once

#include "platform/rgb565.h"

namespace rgb565 {

// d is the lane set's Du16; each field 0..31 (Levels 31) or 0..63 (Levels 63).
// Hold: the constants are held (the lane sets' Held), for a loop where that
// is measured to pay.
template <int Levels, bool Hold = false, class D, class V>
[[gnu::always_inline]] inline V WidenLanes(D d, V field) {
    V multiplier = Set(d, Widening<Levels>::multiplier);
    V offset = Set(d, Widening<Levels>::offset);
    if constexpr (Hold) {
        multiplier = Held(multiplier);
        offset = Held(offset);
    }
    return ShiftRight<WideningShift>(Add(Mul(field, multiplier), offset));
}

} // namespace rgb565
