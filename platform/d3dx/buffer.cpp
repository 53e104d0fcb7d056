// Buffers: a block of bytes written and read at an offset. Every access is
// checked against the block's size before a byte moves.
#include <cstring>
#include <new>
#include <string>

#include "platform/d3dx/d3dx8.h"

namespace {

// count items of itemSize bytes at offset fit in size bytes. Written so that
// nothing can overflow: offset ≤ size first, then count × itemSize ≤ size −
// offset by division.
bool fits(UINT size, UINT offset, UINT itemSize, UINT count) {
    if (offset > size) return false;
    if (count == 0 || itemSize == 0) return true;
    return itemSize <= (size - offset) / count;
}

void checkAccess(const char* operation, UINT size, UINT offset, UINT itemSize, UINT count, const void* data) {
    if (!fits(size, offset, itemSize, count))
        throw PlatformError(D3DERR_INVALIDCALL, std::string(operation) + ": " + std::to_string(count) +
                                                    " items of " + std::to_string(itemSize) + " bytes at offset " +
                                                    std::to_string(offset) + " do not fit in a buffer of " +
                                                    std::to_string(size) + " bytes");
    if (!data && count != 0 && itemSize != 0)
        throw PlatformError(D3DERR_INVALIDCALL, std::string(operation) + ": the data pointer is null");
}

} // namespace

std::shared_ptr<ID3DXBuffer> D3DX8::D3DXCreateBuffer(UINT size) {
    CallLog::Call call(log_.get(), "D3DXCreateBuffer", size);
    try {
        auto buffer = std::make_shared<ID3DXBuffer>(size);
        if (log_) log_->Name(buffer.get(), "buffer " + std::to_string(++buffersMade_));
        return buffer;
    } catch (const std::bad_alloc&) {
        throw PlatformError(E_OUTOFMEMORY, "D3DXCreateBuffer: cannot allocate " + std::to_string(size) + " bytes");
    }
}

void D3DX8::BufferSetData(ID3DXBuffer& buffer, UINT offset, UINT itemSize, UINT count, const void* data) {
    CallLog::Call call(log_.get(), "BufferSetData", static_cast<const void*>(&buffer), offset, itemSize, count);
    checkAccess("BufferSetData", buffer.GetBufferSize(), offset, itemSize, count, data);
    const size_t bytes = static_cast<size_t>(itemSize) * count;
    if (bytes != 0) std::memcpy(buffer.bytes_.data() + offset, data, bytes);
}

void D3DX8::BufferGetData(const ID3DXBuffer& buffer, UINT offset, UINT itemSize, UINT count, void* data) {
    CallLog::Call call(log_.get(), "BufferGetData", static_cast<const void*>(&buffer), offset, itemSize, count);
    checkAccess("BufferGetData", buffer.GetBufferSize(), offset, itemSize, count, data);
    const size_t bytes = static_cast<size_t>(itemSize) * count;
    if (bytes != 0) std::memcpy(data, buffer.bytes_.data() + offset, bytes);
}
