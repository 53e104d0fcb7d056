// Render states and texture-stage states, each described once in a table:
// its number, its name, where it lives, its default and the values it takes.
// The slot lookup, the defaults, the checks and the error texts all come from
// these tables. A state number or a value we do not implement is refused,
// never ignored.
#include <bit>
#include <cmath>
#include <span>
#include <string>

#include "platform/d3d8/render_states.h"
#include "platform/platform.h"

namespace d3d8 {

// Answers questions about render states and texture-stage states by walking two constant tables. A
// lookup turns a state number into its entry, and the entry's member pointer then picks the field
// in whichever RenderStates or StageStates the caller holds. The default builders write each
// entry's field over a zeroed struct, and the check functions pass the entry's choices to one
// shared routine that reports a bad value through invalidCall. The slot functions never see the
// value, so the check has to be called separately before a write through a slot. The code relies
// on invalidCall not returning.
float floatFromBits(DWORD bits) { return std::bit_cast<float>(bits); }

namespace {

// One value a state takes, by name; refused (with that reason) when set.
struct Choice {
    DWORD value;
    const char* name;
    // Null for a value that is accepted. Otherwise it is the reason that ends checkValue's
    // message, and it keeps the choice out of expectedText's list.
    const char* refused = nullptr;
};

// What a state takes: one of its choices, or the bits of a float that is finite and not negative.
enum class Takes { Choices, NonNegativeFloat };

// Where a default comes from: the entry's own value, the depth buffer, the adapter's largest point.
enum class Default { Value, DepthBufferPresent, MaxPointSize };

// Only 0 and 1 pass; another non-zero number such as 2 is refused, not read as true.
constexpr Choice Booleans[] = {{0, "0"}, {1, "1"}};
// The 2 is listed so that it gets its own reason; left out, it would be refused with the general
// "does not take" text.
constexpr Choice ZBuffers[] = {{D3DZB_FALSE, "D3DZB_FALSE"},
                               {D3DZB_TRUE, "D3DZB_TRUE"},
                               {2, "D3DZB_USEW", "w-buffering is not supported"}};
constexpr Choice Blends[] = {{D3DBLEND_ZERO, "D3DBLEND_ZERO"},
                             {D3DBLEND_ONE, "D3DBLEND_ONE"},
                             {D3DBLEND_SRCALPHA, "D3DBLEND_SRCALPHA"},
                             {D3DBLEND_INVSRCALPHA, "D3DBLEND_INVSRCALPHA"}};
constexpr Choice Culls[] = {{D3DCULL_NONE, "D3DCULL_NONE"}, {D3DCULL_CW, "D3DCULL_CW"}, {D3DCULL_CCW, "D3DCULL_CCW"}};
constexpr Choice Comparisons[] = {{D3DCMP_NEVER, "D3DCMP_NEVER"},       {D3DCMP_LESS, "D3DCMP_LESS"},
                                  {D3DCMP_EQUAL, "D3DCMP_EQUAL"},       {D3DCMP_LESSEQUAL, "D3DCMP_LESSEQUAL"},
                                  {D3DCMP_GREATER, "D3DCMP_GREATER"},   {D3DCMP_NOTEQUAL, "D3DCMP_NOTEQUAL"},
                                  {D3DCMP_GREATEREQUAL, "D3DCMP_GREATEREQUAL"}, {D3DCMP_ALWAYS, "D3DCMP_ALWAYS"}};
// combinePixel computes an operation it has no case for as a modulate, so an operation added here
// needs a case there too, and in colorSource and alphaSource.
constexpr Choice Operations[] = {{D3DTOP_DISABLE, "D3DTOP_DISABLE"},
                                 {D3DTOP_SELECTARG1, "D3DTOP_SELECTARG1"},
                                 {D3DTOP_SELECTARG2, "D3DTOP_SELECTARG2"},
                                 {D3DTOP_MODULATE, "D3DTOP_MODULATE"}};
// Values are compared whole, so an argument with a modifier bit such as D3DTA_COMPLEMENT added is
// a different number and is refused.
constexpr Choice Arguments[] = {
    {D3DTA_DIFFUSE, "D3DTA_DIFFUSE"}, {D3DTA_CURRENT, "D3DTA_CURRENT"}, {D3DTA_TEXTURE, "D3DTA_TEXTURE"}};
constexpr Choice Addresses[] = {{D3DTADDRESS_WRAP, "D3DTADDRESS_WRAP"}, {D3DTADDRESS_CLAMP, "D3DTADDRESS_CLAMP"}};
constexpr Choice Filters[] = {{D3DTEXF_POINT, "D3DTEXF_POINT"}, {D3DTEXF_LINEAR, "D3DTEXF_LINEAR"}};
// Unlike the other two filters, this one can be D3DTEXF_NONE, which is also its default.
constexpr Choice MipFilters[] = {
    {D3DTEXF_NONE, "D3DTEXF_NONE"}, {D3DTEXF_POINT, "D3DTEXF_POINT"}, {D3DTEXF_LINEAR, "D3DTEXF_LINEAR"}};

// Float states are kept as their bits, because each slot is a DWORD whatever it holds.
constexpr DWORD One = 0x3F800000u; // 1.0f
constexpr DWORD Zero = 0;          // 0.0f

struct RenderStateEntry {
    D3DRENDERSTATETYPE state;
    const char* name;
    // Names a field, not an object: the same entry serves any RenderStates through s.*slot.
    DWORD RenderStates::*slot;
    // Read only when from is Default::Value; the 0 in the entries with another source is never
    // used.
    DWORD value;
    Default from;
    Takes takes;
    // Empty for a float state, where checkValue returns before it looks at the choices.
    std::span<const Choice> choices;
};

// A new state needs a field and an entry here. A field without an entry stays 0 in the defaults
// and cannot be reached by number.
constexpr RenderStateEntry RenderStateTable[] = {
    {D3DRS_ZENABLE, "D3DRS_ZENABLE", &RenderStates::zEnable, 0, Default::DepthBufferPresent, Takes::Choices, ZBuffers},
    {D3DRS_ZWRITEENABLE, "D3DRS_ZWRITEENABLE", &RenderStates::zWriteEnable, 1, Default::Value, Takes::Choices,
     Booleans},
    {D3DRS_SRCBLEND, "D3DRS_SRCBLEND", &RenderStates::srcBlend, D3DBLEND_ONE, Default::Value, Takes::Choices, Blends},
    {D3DRS_DESTBLEND, "D3DRS_DESTBLEND", &RenderStates::destBlend, D3DBLEND_ZERO, Default::Value, Takes::Choices,
     Blends},
    {D3DRS_CULLMODE, "D3DRS_CULLMODE", &RenderStates::cullMode, D3DCULL_CCW, Default::Value, Takes::Choices, Culls},
    {D3DRS_ZFUNC, "D3DRS_ZFUNC", &RenderStates::zFunc, D3DCMP_LESSEQUAL, Default::Value, Takes::Choices, Comparisons},
    {D3DRS_DITHERENABLE, "D3DRS_DITHERENABLE", &RenderStates::ditherEnable, 0, Default::Value, Takes::Choices,
     Booleans},
    {D3DRS_ALPHABLENDENABLE, "D3DRS_ALPHABLENDENABLE", &RenderStates::alphaBlendEnable, 0, Default::Value,
     Takes::Choices, Booleans},
    {D3DRS_LIGHTING, "D3DRS_LIGHTING", &RenderStates::lighting, 1, Default::Value, Takes::Choices, Booleans},
    {D3DRS_POINTSIZE, "D3DRS_POINTSIZE", &RenderStates::pointSize, One, Default::Value, Takes::NonNegativeFloat, {}},
    {D3DRS_POINTSIZE_MIN, "D3DRS_POINTSIZE_MIN", &RenderStates::pointSizeMin, One, Default::Value,
     Takes::NonNegativeFloat, {}},
    {D3DRS_POINTSPRITEENABLE, "D3DRS_POINTSPRITEENABLE", &RenderStates::pointSpriteEnable, 0, Default::Value,
     Takes::Choices, Booleans},
    {D3DRS_POINTSCALEENABLE, "D3DRS_POINTSCALEENABLE", &RenderStates::pointScaleEnable, 0, Default::Value,
     Takes::Choices, Booleans},
    {D3DRS_POINTSCALE_A, "D3DRS_POINTSCALE_A", &RenderStates::pointScaleA, One, Default::Value,
     Takes::NonNegativeFloat, {}},
    {D3DRS_POINTSCALE_B, "D3DRS_POINTSCALE_B", &RenderStates::pointScaleB, Zero, Default::Value,
     Takes::NonNegativeFloat, {}},
    {D3DRS_POINTSCALE_C, "D3DRS_POINTSCALE_C", &RenderStates::pointScaleC, Zero, Default::Value,
     Takes::NonNegativeFloat, {}},
    {D3DRS_POINTSIZE_MAX, "D3DRS_POINTSIZE_MAX", &RenderStates::pointSizeMax, 0, Default::MaxPointSize,
     Takes::NonNegativeFloat, {}},
};

// Has no Takes field, since stage states are all chosen from a list; checkStageStateValue passes
// Takes::Choices itself.
struct StageStateEntry {
    D3DTEXTURESTAGESTATETYPE type;
    const char* name;
    DWORD StageStates::*slot;
    DWORD stage0; // the default of stage 0
    DWORD later;  // and of the stages after it
    std::span<const Choice> choices;
};

// The two default columns differ only in the operations: stage 0 multiplies texture by current
// colour and takes alpha from the texture alone, while later stages start disabled.
constexpr StageStateEntry StageStateTable[] = {
    {D3DTSS_COLOROP, "D3DTSS_COLOROP", &StageStates::colorOp, D3DTOP_MODULATE, D3DTOP_DISABLE, Operations},
    {D3DTSS_COLORARG1, "D3DTSS_COLORARG1", &StageStates::colorArg1, D3DTA_TEXTURE, D3DTA_TEXTURE, Arguments},
    {D3DTSS_COLORARG2, "D3DTSS_COLORARG2", &StageStates::colorArg2, D3DTA_CURRENT, D3DTA_CURRENT, Arguments},
    {D3DTSS_ALPHAOP, "D3DTSS_ALPHAOP", &StageStates::alphaOp, D3DTOP_SELECTARG1, D3DTOP_DISABLE, Operations},
    {D3DTSS_ALPHAARG1, "D3DTSS_ALPHAARG1", &StageStates::alphaArg1, D3DTA_TEXTURE, D3DTA_TEXTURE, Arguments},
    {D3DTSS_ALPHAARG2, "D3DTSS_ALPHAARG2", &StageStates::alphaArg2, D3DTA_CURRENT, D3DTA_CURRENT, Arguments},
    {D3DTSS_ADDRESSU, "D3DTSS_ADDRESSU", &StageStates::addressU, D3DTADDRESS_WRAP, D3DTADDRESS_WRAP, Addresses},
    {D3DTSS_ADDRESSV, "D3DTSS_ADDRESSV", &StageStates::addressV, D3DTADDRESS_WRAP, D3DTADDRESS_WRAP, Addresses},
    {D3DTSS_MAGFILTER, "D3DTSS_MAGFILTER", &StageStates::magFilter, D3DTEXF_POINT, D3DTEXF_POINT, Filters},
    {D3DTSS_MINFILTER, "D3DTSS_MINFILTER", &StageStates::minFilter, D3DTEXF_POINT, D3DTEXF_POINT, Filters},
    {D3DTSS_MIPFILTER, "D3DTSS_MIPFILTER", &StageStates::mipFilter, D3DTEXF_NONE, D3DTEXF_NONE, MipFilters},
};

// The pointer is into the constant table, so it stays valid for the whole run. Null means the
// number has no entry.
const RenderStateEntry* renderStateEntry(D3DRENDERSTATETYPE state) {
    for (const RenderStateEntry& e : RenderStateTable)
        if (e.state == state) return &e;
    return nullptr;
}

const StageStateEntry* stageStateEntry(D3DTEXTURESTAGESTATETYPE type) {
    for (const StageStateEntry& e : StageStateTable)
        if (e.type == type) return &e;
    return nullptr;
}

std::string hex(DWORD v) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string s = "0x";
    bool started = false;
    for (int shift = 28; shift >= 0; shift -= 4) {
        const DWORD d = (v >> shift) & 0xF;
        // Skips leading zeros but always writes the last digit: 0x1F passes six zero digits and
        // gives "0x1F", and 0 gives "0x0".
        if (d || started || shift == 0) {
            s += digits[d];
            started = true;
        }
    }
    return s;
}

// "expected A (1), B (2) or C (3)", from the choices that are not refused.
std::string expectedText(std::span<const Choice> choices) {
    std::string text = "expected ";
    int shown = 0, count = 0;
    // Counted beforehand, because the loop below must know which accepted choice is the last to
    // put "or" before it.
    for (const Choice& c : choices) count += c.refused == nullptr;
    for (const Choice& c : choices) {
        if (c.refused) continue;
        // With three accepted choices, the second sees 2 against 3 and gets a comma; the third
        // sees 3 against 3 and gets "or".
        if (shown > 0) text += shown + 1 == count ? " or " : ", ";
        text += c.name;
        // A name that is just the number, as in Booleans, is not followed by the number again:
        // "expected 0 or 1".
        if (std::string(c.name) != std::to_string(c.value)) text += " (" + std::to_string(c.value) + ")";
        ++shown;
    }
    return text;
}

// Refuses a value outside the choices, or a choice refused on purpose.
void checkValue(const char* operation, const char* name, std::span<const Choice> choices, Takes takes, DWORD value) {
    const std::string prefix = std::string(operation) + ": " + name;
    const std::string refusal =
        prefix + " does not take " + std::to_string(value) + " (" + hex(value) + "); ";
    if (takes == Takes::NonNegativeFloat) {
        const float f = floatFromBits(value);
        // NaN and the infinities fail isfinite. Negative zero passes, as it is not less than 0. An
        // integer passed by mistake is not noticed when its bits form a valid float: 1 reads as a
        // tiny positive number.
        if (!std::isfinite(f) || f < 0.0f)
            invalidCall(refusal + "expected the bits of a finite float that is not negative");
        return;
    }
    for (const Choice& c : choices) {
        if (c.value != value) continue;
        if (c.refused) invalidCall(prefix + " " + c.name + " (" + std::to_string(value) + "): " + c.refused);
        return;
    }
    // Reached only when no choice has the value, accepted or refused.
    invalidCall(refusal + expectedText(choices));
}

} // namespace

RenderStates defaultRenderStates(bool hasDepthBuffer, float maxPointSize) {
    RenderStates s{};
    for (const RenderStateEntry& e : RenderStateTable) {
        switch (e.from) {
        case Default::Value: s.*e.slot = e.value; break;
        case Default::DepthBufferPresent: s.*e.slot = hasDepthBuffer ? D3DZB_TRUE : D3DZB_FALSE; break;
        // Stored as the float's bits, the form floatFromBits turns back into a number.
        case Default::MaxPointSize: s.*e.slot = std::bit_cast<DWORD>(maxPointSize); break;
        }
    }
    return s;
}

StageStates defaultStageStates(DWORD stage) {
    StageStates s{};
    for (const StageStateEntry& e : StageStateTable) s.*e.slot = stage == 0 ? e.stage0 : e.later;
    return s;
}

// Points into the caller's struct, so it lasts only as long as that struct. Null means an unknown
// state.
DWORD* renderStateSlot(RenderStates& s, D3DRENDERSTATETYPE state) {
    const RenderStateEntry* e = renderStateEntry(state);
    return e ? &(s.*e->slot) : nullptr;
}

DWORD* stageStateSlot(StageStates& s, D3DTEXTURESTAGESTATETYPE type) {
    const StageStateEntry* e = stageStateEntry(type);
    return e ? &(s.*e->slot) : nullptr;
}

void checkRenderStateValue(D3DRENDERSTATETYPE state, DWORD value) {
    const RenderStateEntry* e = renderStateEntry(state);
    // Must come before the next line, which reads through e.
    if (!e) invalidCall("SetRenderState: state " + std::to_string(state) + " is not supported");
    checkValue("SetRenderState", e->name, e->choices, e->takes, value);
}

// Checks the type and the value only; the stage number is not passed in, so its range is the
// caller's to check.
void checkStageStateValue(D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    const StageStateEntry* e = stageStateEntry(type);
    if (!e) invalidCall("SetTextureStageState: state type " + std::to_string(type) + " is not supported");
    checkValue("SetTextureStageState", e->name, e->choices, Takes::Choices, value);
}

} // namespace d3d8
