// The Direct3D object: what the one adapter offers, and device creation.
#include <string>

#include "platform/d3d8/d3d8.h"

namespace {

// Answers what the single adapter offers and creates devices on it. CheckDeviceFormat reports a
// refusal as a return code, whereas GetDeviceCaps and CreateDevice raise an error. The adapter
// description given to the constructor feeds them all, and CreateDevice hands it on to the device.
bool isTextureFormat(D3DFORMAT f) {
    return f == D3DFMT_R5G6B5 || f == D3DFMT_A1R5G5B5 || f == D3DFMT_X8R8G8B8 || f == D3DFMT_A8R8G8B8;
}

// Keeps two refusals apart: an adapter number that does not exist is an invalid call, while a
// device type other than HAL is a proper request answered with D3DERR_NOTAVAILABLE.
void checkAdapter(const char* operation, UINT adapter, D3DDEVTYPE deviceType) {
    if (adapter != D3DADAPTER_DEFAULT)
        invalidCall(std::string(operation) + ": adapter " + std::to_string(adapter) +
                          " does not exist (there is one adapter, 0)");
    if (deviceType != D3DDEVTYPE_HAL)
        throw PlatformError(D3DERR_NOTAVAILABLE, std::string(operation) + ": device type " +
                                                     std::to_string(deviceType) +
                                                     " is not available; the adapter offers D3DDEVTYPE_HAL (1)");
}

} // namespace

IDirect3D8::IDirect3D8(D3DADAPTER_DESCRIPTION adapter) : adapter_(std::move(adapter)) {}

IDirect3D8::~IDirect3D8() { CallLog::Call call(adapter_.Log.get(), "Release", CallLog::Word{"IDirect3D8"}); }

HRESULT IDirect3D8::CheckDeviceFormat(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat, DWORD usage,
                                      D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) const {
    CallLog::Call call(adapter_.Log.get(), "CheckDeviceFormat", adapter, deviceType, adapterFormat, usage,
                       resourceType, checkFormat);
    if (adapter != D3DADAPTER_DEFAULT) return D3DERR_INVALIDCALL;
    if (deviceType != D3DDEVTYPE_HAL || adapterFormat != D3DFMT_R5G6B5) return D3DERR_NOTAVAILABLE;
    // usage is compared for equality, not masked, so a combination of usages matches none of the
    // three branches and ends at the last NOTAVAILABLE.
    if (usage == D3DUSAGE_DEPTHSTENCIL)
        return resourceType == D3DRTYPE_SURFACE && checkFormat == D3DFMT_D16 && adapter_.AcceptsD16DepthBuffer
                   ? D3D_OK
                   : D3DERR_NOTAVAILABLE;
    if (usage == D3DUSAGE_RENDERTARGET)
        return resourceType == D3DRTYPE_SURFACE && checkFormat == D3DFMT_R5G6B5 ? D3D_OK : D3DERR_NOTAVAILABLE;
    if (usage == 0)
        return (resourceType == D3DRTYPE_TEXTURE || resourceType == D3DRTYPE_SURFACE) && isTextureFormat(checkFormat)
                   ? D3D_OK
                   : D3DERR_NOTAVAILABLE;
    return D3DERR_NOTAVAILABLE;
}

void IDirect3D8::GetDeviceCaps(UINT adapter, D3DDEVTYPE deviceType, D3DCAPS8* caps) const {
    CallLog::Call call(adapter_.Log.get(), "GetDeviceCaps", adapter, deviceType);
    if (!caps) invalidCall("GetDeviceCaps: the caps pointer is null");
    checkAdapter("GetDeviceCaps", adapter, deviceType);
    *caps = adapter_.Caps;
}

std::shared_ptr<IDirect3DDevice8> IDirect3D8::CreateDevice(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow,
                                                           DWORD behaviorFlags, D3DPRESENT_PARAMETERS* parameters) {
    CallLog* log = adapter_.Log.get();
    // The parameters are logged by value, so a null pointer is swapped for an empty structure
    // until the next check refuses it.
    CallLog::Call call(log, "CreateDevice", adapter, deviceType, static_cast<const void*>(focusWindow),
                       behaviorFlags, parameters ? *parameters : D3DPRESENT_PARAMETERS{});
    if (!parameters) invalidCall("CreateDevice: the presentation parameters pointer is null");
    checkAdapter("CreateDevice", adapter, deviceType);
    auto device = std::make_shared<IDirect3DDevice8>(adapter_, focusWindow, behaviorFlags, *parameters);
    if (!log) return device;
    // The caller's reference is a handle of its own, so that dropping it is
    // recorded as the release of the device; the objects that keep the device
    // (a font) hold the device itself, which lives on for them.
    log->Name(device.get(), "Device");
    // This pointer has a reference count of its own, and its deleter holds the real one. When the
    // caller's last copy goes, the release entry is opened first and device.reset() runs while it
    // is open. keep holds the log alive even if the IDirect3D8 object is gone by then, and mutable
    // is needed because reset changes the captured pointer.
    return std::shared_ptr<IDirect3DDevice8>(device.get(), [device, keep = adapter_.Log](IDirect3DDevice8*) mutable {
        CallLog::Call release(keep.get(), "Release", CallLog::Word{"IDirect3DDevice8"});
        device.reset();
    });
}
