// The frame memory (frame_memory.h): the keys, the matching, and making
// later what was taken.
#include "platform/d3d8/frame_memory.h"

#include <cstring>
#include <utility>

#include "platform/d3d8/pipeline.h"

namespace d3d8 {

namespace {

constexpr uint32_t ClearKind = 0x4B434C52u, DrawKind = 0x4B445257u;

// The fixed part of a clear's key; its rectangles follow (none for a whole clear).
struct ClearKey {
    uint32_t kind;
    uint32_t flags;
    uint32_t color;
    uint32_t zBits;
    uint32_t rects;
};

// The fixed part of a draw's key; then the three transforms when the
// vertices are transformed, the sampled levels' content stamps, the vertex bytes.
struct DrawKey {
    uint32_t kind;
    uint32_t type;
    uint32_t primitives;
    uint32_t stride;
    uint32_t fvf;
    uint32_t vertexBytes;
    uint32_t levels;
    uint32_t transformed;
    RenderStates render;
    StageStates stage;
};
static_assert(sizeof(ClearKey) == 5 * 4 && sizeof(DrawKey) == 8 * 4 + sizeof(RenderStates) + sizeof(StageStates),
              "keys are compared byte for byte: no padding");

void put(std::vector<uint8_t>& key, const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    key.insert(key.end(), bytes, bytes + size);
}

template <typename T> T read(const uint8_t*& at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    at += sizeof value;
    return value;
}

UINT verticesOf(D3DPRIMITIVETYPE type, UINT primitives) {
    switch (type) {
    case D3DPT_POINTLIST: return primitives;
    case D3DPT_TRIANGLELIST: return primitives * 3;
    default: return primitives + 2; // a strip or a fan; lines are refused before
    }
}

// The device state a remembered draw is made under, for the time it is made.
struct StateDuring {
    DeviceState& s;
    RenderStates render;
    StageStates stage;
    std::shared_ptr<IDirect3DTexture8> texture;
    DWORD fvf;
    D3DMATRIX world, view, projection;

    explicit StateDuring(DeviceState& state)
        : s(state), render(state.render), stage(state.stages[0]), texture(state.textures[0]), fvf(state.fvf),
          world(state.world), view(state.view), projection(state.projection) {}
    ~StateDuring() {
        s.render = render;
        s.stages[0] = stage;
        s.textures[0] = std::move(texture);
        s.fvf = fvf;
        s.world = world;
        s.view = view;
        s.projection = projection;
        s.transformsDirty = true;
    }
};

} // namespace

FrameMemory::FrameMemory(DeviceState& state, bool on)
    : s_(state), on_(on), counts_(state.adapter.MemoryCounts.get()) {}

bool FrameMemory::TakeClear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z) {
    if (!on_) return false;
    const bool whole = count == 0 || !rects;
    // A clear of both whole buffers begins a frame: nothing before it shows through.
    const bool begins = whole && (flags & D3DCLEAR_TARGET) && ((flags & D3DCLEAR_ZBUFFER) || s_.depth.Empty());
    if (begins) {
        endFrame(true);
        recording_ = live_ = true;
        position_ = firstPending_ = 0;
    }
    if (!recording_) return false;
    current_.clear();
    currentTexture_.reset();
    ClearKey key{ClearKind, flags, color, 0, whole ? 0 : count};
    std::memcpy(&key.zBits, &z, 4);
    put(current_, &key, sizeof key);
    if (!whole) put(current_, rects, static_cast<size_t>(count) * sizeof(D3DRECT));
    return decide();
}

bool FrameMemory::TakeDraw(D3DPRIMITIVETYPE type, UINT primitiveCount, const uint8_t* vertices, UINT stride,
                           const VertexLayout& layout) {
    if (!recording_) return false;
    const UINT vertexCount = verticesOf(type, primitiveCount);
    const size_t vertexBytes = static_cast<size_t>(vertexCount - 1) * stride + layout.size;
    if (vertexBytes > MaxRecordedBytes) { // never kept: the frame is remembered up to here
        endFrame(false);
        return false;
    }
    const int levels = levelsSampled(s_);
    current_.clear();
    currentTexture_ = levels ? s_.textures[0] : nullptr;
    const DrawKey key{DrawKind,
                      static_cast<uint32_t>(type),
                      primitiveCount,
                      stride,
                      s_.fvf,
                      static_cast<uint32_t>(vertexBytes),
                      static_cast<uint32_t>(levels),
                      layout.pretransformed ? 0u : 1u,
                      s_.render,
                      s_.stages[0]};
    put(current_, &key, sizeof key);
    if (!layout.pretransformed)
        for (const D3DMATRIX* m : {&s_.world, &s_.view, &s_.projection}) put(current_, m, sizeof *m);
    for (int l = 0; l < levels; ++l) {
        const uint64_t stamp = currentTexture_->Level(static_cast<UINT>(l)).ContentStamp();
        put(current_, &stamp, sizeof stamp);
    }
    put(current_, vertices, vertexBytes);
    return decide();
}

bool FrameMemory::sameAs(size_t position) const {
    return recordSize(position) == current_.size() &&
           std::memcmp(recordAt(position), current_.data(), current_.size()) == 0;
}

bool FrameMemory::decide() {
    const size_t i = position_;
    if (live_ && i < starts_.size() && sameAs(i)) {
        if (i < kept_) { // taken: the kept picture will stand for it
            if (currentTexture_) currentTexture_->Watch(s_.memory);
            pending_.push_back(std::move(currentTexture_));
            ++position_;
            if (counts_) ++counts_->taken;
            if (position_ == kept_) oweKept();
            return true;
        }
        currentTexture_.reset();
        afterMade_ = AfterMade::Count; // made, and still the same as the last frame's
        return false;
    }
    currentTexture_.reset();
    if (live_) { // the first that differs
        if (i < kept_) {
            makePending();
            keepAt(i);
        } else if (i > kept_) {
            keepAt(i);
        }
        truncate(i);
        live_ = false;
    }
    afterMade_ = AfterMade::Record;
    return false;
}

void FrameMemory::Made() {
    const AfterMade after = std::exchange(afterMade_, AfterMade::Nothing);
    if (after == AfterMade::Nothing || !recording_) return;
    if (after == AfterMade::Record) {
        if (starts_.size() >= MaxRecordedOperations || bytes_.size() + current_.size() > MaxRecordedBytes) {
            recording_ = false; // remembered up to here
            return;
        }
        starts_.push_back(bytes_.size());
        put(bytes_, current_.data(), current_.size());
    }
    ++position_;
}

void FrameMemory::Failed() {
    // Nothing was drawn (a draw is refused before it touches a pixel); the
    // frame is remembered up to here.
    afterMade_ = AfterMade::Nothing;
    truncate(position_);
    recording_ = live_ = false;
}

void FrameMemory::Settle() { endFrame(false); }

void FrameMemory::endFrame(bool clearedAfter) {
    if (!recording_) return;
    if (live_) {
        if (position_ < kept_) {
            // A clear of both buffers comes next: what is pending would be cleared away.
            if (!clearedAfter) makePending();
        } else if (position_ > kept_) {
            keepAt(position_);
        }
    }
    pending_.clear();
    recording_ = live_ = false;
}

void FrameMemory::BeforeAccess(const IDirect3DSurface8& surface) {
    if (busy_ || !recording_) return;
    if (&surface == s_.backBuffer.get()) {
        Settle();
        return;
    }
    // A texture level about to be locked: the pending draws that sample it are made first.
    for (const auto& texture : pending_) {
        if (!texture) continue;
        for (UINT l = 0; l < texture->GetLevelCount(); ++l)
            if (&texture->Level(l) == &surface) {
                makePending();
                return;
            }
    }
}

void FrameMemory::makePending() {
    if (firstPending_ == position_) return;
    busy_ = true;
    struct Idle {
        bool& busy;
        ~Idle() { busy = false; }
    } idle{busy_};
    for (size_t i = firstPending_; i < position_; ++i) remake(i, pending_[i - firstPending_]);
    if (counts_) counts_->remade += position_ - firstPending_;
    pending_.clear();
    firstPending_ = position_;
}

void FrameMemory::remake(size_t position, const std::shared_ptr<IDirect3DTexture8>& texture) {
    const uint8_t* at = recordAt(position);
    uint32_t kind;
    std::memcpy(&kind, at, 4);
    if (kind == ClearKind) {
        const auto key = read<ClearKey>(at);
        float z;
        std::memcpy(&z, &key.zBits, 4);
        std::vector<D3DRECT> rects(key.rects);
        if (key.rects) std::memcpy(rects.data(), at, rects.size() * sizeof(D3DRECT));
        applyClear(s_, key.rects, key.rects ? rects.data() : nullptr, key.flags, key.color, z);
        return;
    }
    const auto key = read<DrawKey>(at);
    const StateDuring during(s_);
    s_.render = key.render;
    s_.stages[0] = key.stage;
    s_.textures[0] = texture;
    s_.fvf = key.fvf;
    if (key.transformed) {
        s_.world = read<D3DMATRIX>(at);
        s_.view = read<D3DMATRIX>(at);
        s_.projection = read<D3DMATRIX>(at);
    }
    s_.transformsDirty = true;
    at += static_cast<size_t>(key.levels) * sizeof(uint64_t);
    VertexLayout layout{};
    vertexLayoutOf(key.fvf, &layout);
    const auto type = static_cast<D3DPRIMITIVETYPE>(key.type);
    if (type == D3DPT_POINTLIST)
        drawPoints(s_, key.primitives, at, key.stride, layout);
    else
        drawTriangles(s_, type, key.primitives, at, key.stride, layout);
}

void FrameMemory::keepAt(size_t position) {
    kept_ = position;
    if (position == 0) return;
    s_.backBuffer->Keep();
    if (!s_.depth.Empty()) s_.depth.Keep();
    if (counts_) ++counts_->kept;
}

void FrameMemory::oweKept() {
    s_.backBuffer->DeferKept();
    if (!s_.depth.Empty()) s_.depth.DeferKept();
    pending_.clear();
    firstPending_ = position_;
}

void FrameMemory::truncate(size_t position) {
    if (position >= starts_.size()) return;
    bytes_.resize(starts_[position]);
    starts_.resize(position);
}

} // namespace d3d8
