// A record of the calls a program makes on the graphics objects, in order,
// with their arguments, for tests that pin what no picture shows: a render
// state, a load's filter or colour key, a text format, the order of releases.
//
// An adapter description that carries a log hands it to the root object, the
// Direct3D object and the device made from it; the D3DX helpers find it
// through the device they are given, and the buffer operations, which take no
// device, in a log the helper object is made with. Without a log nothing is recorded and each
// call pays one test of a null pointer: the log never reaches a draw's inner
// loops.
//
// Only the outermost call is recorded: the calls an operation makes inside
// itself (the texture loader's CreateTexture, the font's GetBackBuffer) are its
// own business.
#pragma once

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "platform/d3d8/d3d8types.h"

class CallLog {
public:
    // Calls in order, one row each: "SetRenderState(137, 0)".
    const std::vector<std::string>& Calls() const { return calls_; }
    void Clear() { calls_.clear(); }

    // A pointer argument is shown by the name given to it here ("SkyVertices"),
    // "null" when it is null, and "unnamed" otherwise.
    void Name(const void* pointer, std::string name) { names_[pointer] = std::move(name); }
    std::string NameOf(const void* pointer) const {
        if (!pointer) return "null";
        const auto found = names_.find(pointer);
        return found != names_.end() ? found->second : "unnamed";
    }

    // Holds the log's depth for the life of one call: the call is recorded
    // when no other recorded call is under way.
    class Call {
    public:
        template <typename... Arguments>
        Call(CallLog* log, const char* name, const Arguments&... arguments) : log_(log) {
            if (!log_) return;
            if (log_->depth_++ == 0) {
                std::string row = std::string(name) + "(";
                const char* separator = "";
                ((row += separator, row += log_->text(arguments), separator = ", "), ...);
                (void)separator; // a call without arguments
                log_->calls_.push_back(row + ")");
            }
        }
        ~Call() {
            if (log_) --log_->depth_;
        }
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;

    private:
        CallLog* log_;
    };

    // ---- how arguments are shown --------------------------------------------------
    // Integers below 65536 in decimal (states, counts, formats); larger ones,
    // which are colours, bit patterns and D3DX_DEFAULT, as eight hex digits.
    static std::string text(uint32_t value) {
        if (value < 65536u) return std::to_string(value);
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%08X", value);
        return hex;
    }
    static std::string text(int32_t value) { return std::to_string(value); }
    // Six significant digits; a magnitude below 1e-5 (rounding noise around 0)
    // shows as 0.
    static std::string text(float value) {
        if (std::fabs(value) < 1e-5f) return "0";
        char digits[32];
        std::snprintf(digits, sizeof digits, "%.6g", static_cast<double>(value));
        return digits;
    }
    // A word shown as it is, unquoted: the name of an object.
    struct Word {
        const char* word;
    };
    static std::string text(Word w) { return w.word; }
    static std::string text(const std::string& value) { return "\"" + value + "\""; }
    static std::string text(const char* value) { return value ? text(std::string(value)) : "null"; }
    std::string text(const void* pointer) const { return NameOf(pointer); }
    static std::string text(const RECT& r) { return braced({text(r.left), text(r.top), text(r.right), text(r.bottom)}); }
    static std::string text(const D3DMATRIX& m) {
        std::string rows = "[";
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) rows.append(text(m.m[r][c])).append(c < 3 ? " " : r < 3 ? "; " : "]");
        return rows;
    }
    // The fields in their order.
    std::string text(const D3DPRESENT_PARAMETERS& p) const {
        return braced({text(p.BackBufferWidth), text(p.BackBufferHeight), text(p.BackBufferFormat),
                       text(p.BackBufferCount), text(p.MultiSampleType), text(p.SwapEffect),
                       text(static_cast<const void*>(p.hDeviceWindow)), text(p.Windowed),
                       text(p.EnableAutoDepthStencil), text(p.AutoDepthStencilFormat), text(p.Flags),
                       text(p.FullScreen_RefreshRateInHz), text(p.FullScreen_PresentationInterval)});
    }

private:
    static std::string braced(std::initializer_list<std::string> fields) {
        std::string joined = "{";
        for (const std::string& field : fields) joined.append(joined.size() > 1 ? ", " : "").append(field);
        return joined.append("}");
    }

    std::vector<std::string> calls_;
    std::map<const void*, std::string> names_;
    int depth_ = 0;
};
