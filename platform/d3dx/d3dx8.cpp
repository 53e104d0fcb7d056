// The helper object. It holds no state of its own but the optional record of
// its buffer operations: each operation lives with its concern
// (texture_loader.cpp, font.cpp, buffer.cpp).
#include "platform/d3dx/d3dx8.h"

#include <utility>

D3DX8::D3DX8() = default;
D3DX8::D3DX8(std::shared_ptr<CallLog> log) : log_(std::move(log)) {}
D3DX8::~D3DX8() = default;
