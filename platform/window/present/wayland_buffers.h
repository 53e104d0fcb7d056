// Our own wl_shm buffers: one pool in anonymous shared memory (memfd_create)
// holding a few buffers of one size, each written only while the compositor
// does not hold it. A buffer is busy from its attach until the compositor's
// wl_buffer.release; only a buffer that is not busy is handed out again.
//
// The buffers' events (release) come on the event queue the wl_shm proxy is
// on: the presenter's own queue, never SDL's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct wl_shm;
struct wl_buffer;
struct wl_shm_pool;

namespace wayland {

class BufferSet {
public:
    struct Buffer {
        wl_buffer* buffer = nullptr;
        uint8_t* pixels = nullptr; // the buffer's first row, pitch bytes apart
        bool busy = false;         // attached and not yet released
    };

    // At most this many buffers of one size: one shown, one waiting to be
    // shown, one being written.
    static constexpr int MostBuffers = 3;

    // Nothing is made until the first Take. shm must outlive the set.
    explicit BufferSet(wl_shm* shm) : shm_(shm) {}
    ~BufferSet(); // destroys the buffers and unmaps the pool
    BufferSet(const BufferSet&) = delete;
    BufferSet& operator=(const BufferSet&) = delete;

    // A buffer of width × height XRGB8888 pixels that the compositor does not
    // hold, made on first need; a new size makes a new pool (the old buffers
    // are destroyed, held or not: the compositor keeps what it shows). Null
    // when all MostBuffers are busy. Throws PlatformError when the memory
    // cannot be had.
    Buffer* Take(int width, int height);
    // The first buffer made, busy or not (null before any); for a buffer that
    // is attached once and kept, as the bars are.
    Buffer* First() { return buffers_.empty() ? nullptr : buffers_.front().get(); }
    // Marks a buffer attached: busy until the compositor releases it.
    static void Attached(Buffer& buffer) { buffer.busy = true; }

    int Width() const { return width_; }
    int Height() const { return height_; }
    int Pitch() const { return width_ * 4; }
    int Count() const { return static_cast<int>(buffers_.size()); }
    int Busy() const;

private:
    void makePool(int width, int height);
    void destroy();

    wl_shm* shm_;
    int width_ = 0;
    int height_ = 0;
    int fd_ = -1;
    uint8_t* memory_ = nullptr;
    size_t bytes_ = 0;
    wl_shm_pool* pool_ = nullptr;
    // Stable addresses: the release listener holds a Buffer*.
    std::vector<std::unique_ptr<Buffer>> buffers_;
};

} // namespace wayland
