/*
 * Hands out shared-memory picture buffers of one size and rebuilds the whole set when another size
 * is asked for. Take has makePool map memory with room for MostBuffers, then cuts buffers from it
 * one at a time as they are needed. The busy flag decides reuse: the caller sets it through
 * Attached, and the release listener clears it when the shm proxy's event queue is dispatched, so
 * without dispatching Take runs out of buffers.
 */
#include "platform/window/present/wayland_buffers.h"

#include <wayland-client.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include "platform/platform.h"

namespace wayland {

namespace {

void onRelease(void* data, wl_buffer*) { static_cast<BufferSet::Buffer*>(data)->busy = false; }

const wl_buffer_listener ReleaseListener{&onRelease};

} // namespace

BufferSet::~BufferSet() { destroy(); }

void BufferSet::destroy() {
    // The proxies go before the Buffer objects their listeners point to, so no release can write
    // into freed memory.
    for (const auto& buffer : buffers_) wl_buffer_destroy(buffer->buffer);
    buffers_.clear();
    if (pool_ != nullptr) wl_shm_pool_destroy(pool_);
    pool_ = nullptr;
    if (memory_ != nullptr) munmap(memory_, bytes_);
    memory_ = nullptr;
    bytes_ = 0;
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    // A zero size matches no valid request, so after a failed makePool the next Take tries again.
    width_ = 0;
    height_ = 0;
}

int BufferSet::Busy() const {
    int busy = 0;
    for (const auto& buffer : buffers_) busy += buffer->busy ? 1 : 0;
    return busy;
}

void BufferSet::makePool(int width, int height) {
    destroy();
    const size_t bufferBytes = static_cast<size_t>(width) * 4 * static_cast<size_t>(height);
    const size_t bytes = bufferBytes * MostBuffers;
    const auto failed = [&](const char* what) {
        // Read before destroy(), whose munmap and close may change errno.
        const std::string reason = std::strerror(errno);
        destroy();
        return PlatformError(E_OUTOFMEMORY, std::string("PresentPicture: cannot make the picture's buffers (") +
                                                std::to_string(width) + " x " + std::to_string(height) + "): " +
                                                what + ": " + reason);
    };
    // Sealed against shrinking: the compositor maps the pool too, and a pool
    // that shrank under it would be its fault to read past.
    fd_ = memfd_create("lumivane-picture", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd_ < 0) throw failed("memfd_create");
    if (ftruncate(fd_, static_cast<off_t>(bytes)) != 0) throw failed("ftruncate");
    fcntl(fd_, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_SEAL);
    void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
    if (memory == MAP_FAILED) throw failed("mmap");
    memory_ = static_cast<uint8_t*>(memory);
    bytes_ = bytes;
    pool_ = wl_shm_create_pool(shm_, fd_, static_cast<int32_t>(bytes));
    width_ = width;
    height_ = height;
}

BufferSet::Buffer* BufferSet::Take(int width, int height) {
    if (width <= 0 || height <= 0) return nullptr;
    if (width != width_ || height != height_) {
        // The pool's size is a 32-bit count of bytes on the wire.
        if (static_cast<int64_t>(width) * 4 * height * MostBuffers > INT32_MAX) {
            // With three buffers of 4 bytes a pixel, 16384 x 10922 still fits and 16384 x 10923
            // does not. The throw comes before makePool, so the present set stays usable.
            throw PlatformError(E_OUTOFMEMORY, "PresentPicture: a picture buffer of " + std::to_string(width) +
                                                   " x " + std::to_string(height) + " is too large for wl_shm");
        }
        makePool(width, height);
    }
    for (const auto& buffer : buffers_) {
        if (!buffer->busy) return buffer.get();
    }
    if (Count() == MostBuffers) return nullptr;
    auto buffer = std::make_unique<Buffer>();
    // Buffers lie end to end: at 640 x 480 the third starts at 2560 * 480 * 2 = 2457600.
    const size_t offset = static_cast<size_t>(Pitch()) * height_ * buffers_.size();
    buffer->buffer = wl_shm_pool_create_buffer(pool_, static_cast<int32_t>(offset), width_, height_, Pitch(),
                                               WL_SHM_FORMAT_XRGB8888);
    buffer->pixels = memory_ + offset;
    wl_buffer_add_listener(buffer->buffer, &ReleaseListener, buffer.get());
    buffers_.push_back(std::move(buffer));
    return buffers_.back().get();
}

} // namespace wayland
