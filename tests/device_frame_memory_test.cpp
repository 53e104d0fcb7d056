// The frame memory: a device that remembers the unchanging beginning of its
// frames gives, at every read, the bytes a device that draws everything gives.
// Each test drives two devices with the same calls, one remembering and one
// not, and compares what they show; the remembering one's counts say what
// its memory took, so that a test also fails when nothing is remembered.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "platform/d3d8/frame_memory.h"
#include "testkit/device_fixture.h"

namespace {

constexpr UINT W = 32, H = 24;

D3DADAPTER_DESCRIPTION Adapter(bool remembers, std::shared_ptr<FrameMemoryCounts> counts = nullptr) {
    D3DADAPTER_DESCRIPTION adapter;
    adapter.RemembersFrames = remembers;
    adapter.MemoryCounts = std::move(counts);
    return adapter;
}

std::vector<D3DCOLOR> Texels(UINT side, uint32_t seed) {
    std::vector<D3DCOLOR> texels(side * side);
    uint32_t x = seed * 2654435761u + 1;
    for (D3DCOLOR& t : texels) {
        x = x * 1664525u + 1013904223u;
        t = x | 0x80000000u; // half of them transparent below 0xFF alpha
    }
    return texels;
}

void Rewrite(IDirect3DTexture8& texture, const std::vector<D3DCOLOR>& texels) {
    D3DLOCKED_RECT lr{};
    texture.LockRect(0, &lr, nullptr, 0);
    D3DSURFACE_DESC desc{};
    texture.GetLevelDesc(0, &desc);
    for (UINT y = 0; y < desc.Height; ++y)
        std::memcpy(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch, texels.data() + y * desc.Width, desc.Width * 4);
    texture.UnlockRect(0);
}

D3DMATRIX Identity() {
    D3DMATRIX m{};
    m.m[0][0] = m.m[1][1] = m.m[2][2] = m.m[3][3] = 1.0f;
    return m;
}

// A texture placed in storage of our own, so that the next one made there
// has the same address.
struct PlacedTexture {
    alignas(IDirect3DTexture8) unsigned char storage[sizeof(IDirect3DTexture8)];
    std::shared_ptr<IDirect3DTexture8> Make(IDirect3DDevice8& device, UINT side, const std::vector<D3DCOLOR>& texels) {
        auto* texture = new (storage) IDirect3DTexture8(side, side, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &device);
        std::shared_ptr<IDirect3DTexture8> held(texture, [](IDirect3DTexture8* t) { t->~IDirect3DTexture8(); });
        Rewrite(*held, texels);
        return held;
    }
};

// One device's frame of five operations: a clear of both buffers, a
// pre-transformed textured quad, a transformed textured quad over it, blended
// point sprites, a rectangle cleared; and the present.
struct Scene {
    TestDevice t;
    std::shared_ptr<IDirect3DTexture8> sky, ground, sprite;
    PlacedTexture spriteStorage;
    std::vector<ScreenVertex> skyQuad = Quad(0, 0, W, H * 0.75f, 0.9f, 0xFFFFFFFF);
    std::vector<SceneVertex> groundQuad{{-1, -0.2f, 0.5f, 0xFFFF8080, 0, 0},
                                        {1, -0.1f, 0.5f, 0xFF80FF80, 1, 0},
                                        {-1, -1, 0.3f, 0xFF8080FF, 0, 1},
                                        {1, -1, 0.3f, 0xFFFF80FF, 1, 1}};
    std::vector<SceneVertex> points{{0, 0, 0.4f, 0xC0FFFFFF, 0, 0},
                                    {0.3f, -0.4f, 0.2f, 0x80FFC080, 0, 0},
                                    {-0.5f, 0.6f, 0.6f, 0xFF40C0FF, 0, 0}};
    D3DCOLOR clearColor = 0xFF203040;
    D3DRECT rect{20, 2, 26, 7};

    explicit Scene(D3DADAPTER_DESCRIPTION adapter) : t(W, H, true, std::move(adapter)) {
        IDirect3DDevice8& d = *t.device;
        sky = t.Texture(8, 8, D3DFMT_A8R8G8B8, Texels(8, 1));
        ground = t.Texture(8, 8, D3DFMT_A8R8G8B8, Texels(8, 2));
        sprite = spriteStorage.Make(d, 8, Texels(8, 3));
        const D3DMATRIX identity = Identity();
        for (auto type : {D3DTS_WORLD, D3DTS_VIEW, D3DTS_PROJECTION}) d.SetTransform(type, &identity);
        d.SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
        d.SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
        d.SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        d.SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        d.SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        d.SetRenderState(D3DRS_POINTSPRITEENABLE, 1);
        d.SetRenderState(D3DRS_POINTSIZE, FloatBits(9.0f));
    }

    void Operation(int i) {
        IDirect3DDevice8& d = *t.device;
        switch (i) {
        case 0: d.Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, clearColor, 1.0f, 0); return;
        case 1:
            d.SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
            d.SetTexture(0, sky);
            t.Draw(D3DPT_TRIANGLESTRIP, 2, skyQuad);
            return;
        case 2:
            d.SetTexture(0, ground);
            t.Draw(D3DPT_TRIANGLESTRIP, 2, groundQuad);
            return;
        case 3:
            d.SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
            d.SetRenderState(D3DRS_ZWRITEENABLE, 0);
            d.SetTexture(0, sprite);
            t.Draw(D3DPT_POINTLIST, static_cast<UINT>(points.size()), points);
            d.SetRenderState(D3DRS_ZWRITEENABLE, 1);
            return;
        case 4: d.Clear(1, &rect, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0); return;
        }
    }
    static constexpr int Operations = 5;
    void Frame() {
        for (int i = 0; i < Operations; ++i) Operation(i);
        t.device->Present(nullptr, nullptr, nullptr, nullptr);
    }
};

// The same scene on a device that remembers and on one that draws everything.
struct Twin {
    std::shared_ptr<FrameMemoryCounts> counts = std::make_shared<FrameMemoryCounts>();
    Scene on{Adapter(true, counts)};
    Scene off{Adapter(false)};

    void Both(const std::function<void(Scene&)>& f) {
        f(on);
        f(off);
    }
    void Frame() {
        Both([](Scene& s) { s.Frame(); });
    }
    // Everything either device shows: the last picture presented, the back
    // buffer and the depth buffer, each read as a program reads it.
    static std::vector<uint16_t> Shown(Scene& s) {
        std::vector<uint16_t> shown = s.t.device->FrontBuffer();
        for (UINT y = 0; y < H; ++y)
            for (UINT x = 0; x < W; ++x) shown.push_back(s.t.Pixel(static_cast<int>(x), static_cast<int>(y)));
        const std::vector<uint16_t>& depth = s.t.device->DepthBuffer();
        shown.insert(shown.end(), depth.begin(), depth.end());
        return shown;
    }
    void ExpectSame() { EXPECT_EQ(Shown(on), Shown(off)); }
};

// A change between frames, and the first operation whose pixels it decides:
// that one and those after it are drawn, those before taken from memory.
struct Change {
    const char* name;
    int first;
    std::function<void(Scene&)> make;
};

const Change Changes[] = {
    {"a render state", 1, [](Scene& s) { s.t.device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS); }},
    {"a texture-stage state", 1,
     [](Scene& s) { s.t.device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_POINT); }},
    {"the depth buffer left out of the draws", 1,
     [](Scene& s) { s.t.device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE); }},
    {"the world transform (the pre-transformed quad ignores it)", 2,
     [](Scene& s) {
         D3DMATRIX world = Identity();
         world.m[3][1] = 0.125f;
         s.t.device->SetTransform(D3DTS_WORLD, &world);
     }},
    {"the view transform by one bit", 2,
     [](Scene& s) {
         D3DMATRIX view = Identity();
         uint32_t bits;
         std::memcpy(&bits, &view.m[0][0], 4);
         bits ^= 1;
         std::memcpy(&view.m[0][0], &bits, 4);
         s.t.device->SetTransform(D3DTS_VIEW, &view);
     }},
    {"one bit of a vertex", 2,
     [](Scene& s) {
         uint32_t bits;
         std::memcpy(&bits, &s.groundQuad[1].y, 4);
         bits ^= 1;
         std::memcpy(&s.groundQuad[1].y, &bits, 4);
     }},
    {"one bit of a point's colour", 3, [](Scene& s) { s.points[2].diffuse ^= 0x100; }},
    {"a texture locked and rewritten with the same bytes", 1, [](Scene& s) { Rewrite(*s.sky, Texels(8, 1)); }},
    {"a texture locked and rewritten with other bytes", 2, [](Scene& s) { Rewrite(*s.ground, Texels(8, 9)); }},
    {"a texture level locked through its surface and left as it was", 2,
     [](Scene& s) {
         D3DLOCKED_RECT lr{};
         auto level = s.ground->GetSurfaceLevel(0);
         level->LockRect(&lr, nullptr, 0);
         level->UnlockRect();
     }},
    {"a texture released and another made at its address, the same texels", 3,
     [](Scene& s) {
         // Drawn with enough other textures that the device holds the sprite's no more.
         for (uint32_t i = 0; i < 40; ++i) {
             s.t.device->SetTexture(0, s.t.Texture(1, 1, D3DFMT_A8R8G8B8, {0xFF000000u | i}));
             s.t.Draw(D3DPT_TRIANGLESTRIP, 2, Quad(0, 0, 1, 1));
         }
         const void* address = s.sprite.get();
         ASSERT_EQ(s.sprite.use_count(), 1);
         s.sprite.reset();
         s.sprite = s.spriteStorage.Make(*s.t.device, 8, Texels(8, 3));
         ASSERT_EQ(static_cast<const void*>(s.sprite.get()), address);
     }},
    {"a clear of another colour", 0, [](Scene& s) { s.clearColor = 0xFF203041; }},
    {"another rectangle cleared", 4, [](Scene& s) { s.rect.x2 = 27; }},
};

TEST(DeviceFrameMemory, EachKindOfChangeDrawsFromTheFirstOperationItDecides) {
    for (const Change& change : Changes) {
        SCOPED_TRACE(change.name);
        Twin twin;
        for (int i = 0; i < 3; ++i) twin.Frame(); // the third frame is taken whole
        twin.ExpectSame();
        ASSERT_EQ(twin.counts->taken, static_cast<uint64_t>(Scene::Operations));

        twin.Both(change.make);
        const FrameMemoryCounts before = *twin.counts;
        twin.Frame();
        twin.ExpectSame();
        EXPECT_EQ(twin.counts->taken - before.taken, static_cast<uint64_t>(change.first));
        EXPECT_EQ(twin.counts->remade - before.remade, static_cast<uint64_t>(change.first));

        // The changed frame is remembered in its turn: two frames later it is taken whole.
        twin.Frame();
        twin.Frame();
        const FrameMemoryCounts settled = *twin.counts;
        twin.Frame();
        twin.ExpectSame();
        EXPECT_EQ(twin.counts->taken - settled.taken, static_cast<uint64_t>(Scene::Operations));
        EXPECT_EQ(twin.counts->remade, settled.remade);
    }
}

// Each way a program reaches the pixels in the middle of a frame, and how
// many of the frame's operations are then taken from memory, by how many
// came before it.
struct Read {
    const char* name;
    std::function<std::vector<uint16_t>(Scene&)> read;
    // A read ends the remembering; one before the frame's first clear ends nothing.
    std::function<int(int after)> taken = [](int after) { return after == 0 ? Scene::Operations : after; };
};

const Read Reads[] = {
    {"the back buffer's bits",
     [](Scene& s) {
         const auto* bits = reinterpret_cast<const uint16_t*>(s.t.device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO)->Bits());
         return std::vector<uint16_t>(bits, bits + W * H);
     }},
    {"the back buffer locked, and a pixel written through the lock",
     [](Scene& s) {
         auto bb = s.t.device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO);
         D3DLOCKED_RECT lr{};
         bb->LockRect(&lr, nullptr, 0);
         std::vector<uint16_t> out(W * H);
         for (UINT y = 0; y < H; ++y) std::memcpy(&out[y * W], static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch, W * 2);
         static_cast<uint16_t*>(lr.pBits)[5] = 0x1234;
         bb->UnlockRect();
         return out;
     }},
    {"the depth buffer", [](Scene& s) { return s.t.device->DepthBuffer(); }},
    {"a present", [](Scene& s) {
         s.t.device->Present(nullptr, nullptr, nullptr, nullptr);
         return s.t.device->FrontBuffer();
     }},
    // The quad drawn from it before the lock is made then, with the texels
    // it had; after its own (changed) key the frame goes on being taken.
    {"a lock of the texture a taken draw samples, rewritten",
     [](Scene& s) {
         Rewrite(*s.sky, Texels(8, 5));
         return std::vector<uint16_t>{};
     },
     [](int after) { return after <= 1 ? 1 : Scene::Operations; }},
};

TEST(DeviceFrameMemory, AReadBetweenOperationsSeesWhatDrawingThemGives) {
    for (const Read& read : Reads)
        for (int after = 0; after <= Scene::Operations; ++after) {
            SCOPED_TRACE(std::string(read.name) + " after " + std::to_string(after) + " operations");
            Twin twin;
            for (int i = 0; i < 3; ++i) twin.Frame();
            const FrameMemoryCounts before = *twin.counts;
            std::vector<uint16_t> seen[2];
            int k = 0;
            twin.Both([&](Scene& s) {
                for (int i = 0; i < after; ++i) s.Operation(i);
                seen[k++] = read.read(s);
                for (int i = after; i < Scene::Operations; ++i) s.Operation(i);
                s.t.device->Present(nullptr, nullptr, nullptr, nullptr);
            });
            EXPECT_EQ(seen[0], seen[1]);
            twin.ExpectSame();
            EXPECT_EQ(twin.counts->taken - before.taken, static_cast<uint64_t>(read.taken(after)));
            twin.Frame();
            twin.ExpectSame();
        }
}

// A texture rewritten after a taken draw that samples it: when that draw is
// made after all, it shows the texels it had when it was called, whether a
// later operation differs or the picture is read.
TEST(DeviceFrameMemory, ATakenDrawShowsTheTexelsItWasCalledWith) {
    const std::function<void(Scene&)> afterTheRewrite[] = {
        [](Scene& s) { s.groundQuad[0].z = 0.25f; },
        [](Scene& s) { (void)s.t.Pixel(0, 0); },
    };
    for (const auto& then : afterTheRewrite) {
        Twin twin;
        for (int i = 0; i < 3; ++i) twin.Frame();
        const FrameMemoryCounts before = *twin.counts;
        twin.Both([&](Scene& s) {
            s.Operation(0);
            s.Operation(1);
            Rewrite(*s.sky, Texels(8, 7));
            then(s);
            for (int i = 2; i < Scene::Operations; ++i) s.Operation(i);
            s.t.device->Present(nullptr, nullptr, nullptr, nullptr);
        });
        twin.ExpectSame();
        EXPECT_EQ(twin.counts->remade - before.remade, 2u);
    }
}

// A frame after one that drew other depths and colours over the kept ones:
// its sprites, drawn over rows that owe the kept picture and depth, read
// those and not what the rows last held, through the fused sprite rows
// (bilinear) and through the stages (nearest).
TEST(DeviceFrameMemory, RowsOwingTheKeptPictureReadAsIt) {
    for (const DWORD filter : {D3DTEXF_LINEAR, D3DTEXF_POINT}) {
        SCOPED_TRACE(filter);
        Twin twin;
        twin.Both([&](Scene& s) {
            s.t.device->SetTextureStageState(0, D3DTSS_MAGFILTER, filter);
            s.t.device->SetTextureStageState(0, D3DTSS_MINFILTER, filter);
        });
        auto frame = [&](bool sprites) {
            twin.Both([&](Scene& s) {
                for (int i = 0; i < 3; ++i) s.Operation(i);
                if (sprites) {
                    s.Operation(3);
                } else { // near and opaque, over everything: other depths and colours in every row
                    s.t.device->SetTexture(0, nullptr);
                    s.t.Draw(D3DPT_TRIANGLESTRIP, 2, Quad(0, 0, W, H, 0.05f, 0xFF123456));
                }
                s.t.device->Present(nullptr, nullptr, nullptr, nullptr);
            });
            twin.ExpectSame();
        };
        frame(true);
        frame(true);
        frame(false);
        const FrameMemoryCounts before = *twin.counts;
        frame(true);
        EXPECT_EQ(twin.counts->taken - before.taken, 3u);
    }
}

// Two devices remember each their own frames: what one keeps is never the other's.
TEST(DeviceFrameMemory, TwoDevicesKeepEachTheirOwnPicture) {
    Twin a, b;
    b.Both([](Scene& s) { s.skyQuad = Quad(0, 0, W, H * 0.75f, 0.9f, 0xFF808080); });
    for (int i = 0; i < 4; ++i) {
        a.Frame();
        b.Frame();
        a.ExpectSame();
        b.ExpectSame();
    }
    EXPECT_GT(a.counts->taken, 0u);
    EXPECT_GT(b.counts->taken, 0u);
    EXPECT_NE(Twin::Shown(a.on), Twin::Shown(b.on));
}

// More operations than the memory records: the frame is remembered up to its
// bound, and the rest is drawn every time.
TEST(DeviceFrameMemory, AFrameBeyondTheBoundIsRememberedUpToIt) {
    auto counts = std::make_shared<FrameMemoryCounts>();
    TestDevice on(W, H, true, Adapter(true, counts)), off(W, H, true, Adapter(false));
    constexpr int Draws = 300;
    auto frame = [&](TestDevice& t, int shift) {
        t.device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        t.device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
        t.device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
        t.device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
        for (int i = 0; i < Draws; ++i) {
            const float x = static_cast<float>((i * 7 + (i >= 280 ? shift : 0)) % W);
            t.Draw(D3DPT_TRIANGLESTRIP, 2, Quad(x, static_cast<float>(i % H), x + 3, static_cast<float>(i % H) + 2, 0.5f, 0xFF010101));
        }
        t.device->Present(nullptr, nullptr, nullptr, nullptr);
    };
    for (int f = 0; f < 4; ++f) {
        frame(on, f);
        frame(off, f);
        EXPECT_EQ(on.device->FrontBuffer(), off.device->FrontBuffer()) << "frame " << f;
    }
    // The clear and the first 255 draws are recorded; the third and fourth frames take them.
    EXPECT_EQ(counts->taken, 2 * d3d8::FrameMemory::MaxRecordedOperations);
}

} // namespace

namespace {

// A long run of frames made of operations picked at random (the generator
// seeded, its raw words alone used, so the run is the same everywhere), each
// frame mostly the one before: operations change now and then, and between
// operations the program reads or writes the buffers, rewrites a texture,
// presents, clears again, or releases a texture and makes another. Every
// frame shows the same bytes on both devices, and the memory took much.
struct RandomRun {
    std::mt19937 random{30};
    uint32_t Pick(uint32_t n) { return static_cast<uint32_t>(random() % n); }
    float Unit() { return static_cast<float>(random() >> 8) / 16777216.0f; }

    struct Operation {
        int kind = 0; // 0 a pre-transformed quad, 1 a transformed quad, 2 points, 3 a rectangle cleared, 4 a depth clear
        float x0 = 0, y0 = 0, x1 = 0, y1 = 0, z = 0.5f;
        D3DCOLOR color = 0xFFFFFFFF;
        int texture = -1;
        bool blend = false, zwrite = true;
        DWORD zfunc = D3DCMP_LESSEQUAL;
    };
    Operation Make() {
        Operation o;
        o.kind = static_cast<int>(Pick(10) < 8 ? Pick(3) : 3 + Pick(2));
        o.x0 = Unit() * W - 4;
        o.y0 = Unit() * H - 4;
        o.x1 = o.x0 + 2 + Unit() * W;
        o.y1 = o.y0 + 2 + Unit() * H;
        o.z = Unit();
        o.color = random() | (Pick(2) ? 0xFF000000u : 0u);
        o.texture = static_cast<int>(Pick(4)) - 1;
        o.blend = Pick(3) == 0;
        o.zwrite = Pick(4) != 0;
        o.zfunc = Pick(4) == 0 ? D3DCMP_ALWAYS : D3DCMP_LESSEQUAL;
        return o;
    }
    static void Apply(const Operation& o, Scene& s) {
        IDirect3DDevice8& d = *s.t.device;
        if (o.kind == 3 || o.kind == 4) {
            const D3DRECT rect{static_cast<LONG>(o.x0), static_cast<LONG>(o.y0), static_cast<LONG>(o.x1),
                               static_cast<LONG>(o.y1)};
            d.Clear(1, &rect, o.kind == 3 ? D3DCLEAR_TARGET : D3DCLEAR_ZBUFFER, o.color, o.z, 0);
            return;
        }
        const std::shared_ptr<IDirect3DTexture8> textures[] = {s.sky, s.ground, s.sprite};
        d.SetTexture(0, o.texture < 0 ? nullptr : textures[o.texture]);
        d.SetRenderState(D3DRS_ALPHABLENDENABLE, o.blend);
        d.SetRenderState(D3DRS_ZWRITEENABLE, o.zwrite);
        d.SetRenderState(D3DRS_ZFUNC, o.zfunc);
        if (o.kind == 0) {
            s.t.Draw(D3DPT_TRIANGLESTRIP, 2, Quad(o.x0, o.y0, o.x1, o.y1, o.z, o.color));
        } else if (o.kind == 1) {
            const float l = o.x0 / W * 2 - 1, r = o.x1 / W * 2 - 1, t = 1 - o.y0 / H * 2, b = 1 - o.y1 / H * 2;
            s.t.Draw(D3DPT_TRIANGLESTRIP, 2,
                     std::vector<SceneVertex>{{l, t, o.z, o.color, 0, 0},
                                              {r, t, o.z * 0.5f, o.color ^ 0x00FF00, 1, 0},
                                              {l, b, o.z, o.color, 0, 1},
                                              {r, b, o.z * 0.75f, o.color, 1, 1}});
        } else {
            s.t.Draw(D3DPT_POINTLIST, 2,
                     std::vector<ScreenVertex>{{o.x0, o.y0, o.z, 1, o.color, 0, 0, 0},
                                               {o.x1 - 4, o.y1 - 4, o.z, 1, o.color, 0, 0, 0}});
        }
    }
};

TEST(DeviceFrameMemory, ALongRandomRunShowsTheSameBytesWithAndWithoutIt) {
    RandomRun run;
    Twin twin;
    std::vector<RandomRun::Operation> script(6);
    for (auto& o : script) o = run.Make();
    int compared = 0;
    for (int frame = 0; frame < 2000; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        // The script changes now and then: an operation replaced, added or dropped.
        if (run.Pick(4) == 0) {
            const uint32_t at = run.Pick(static_cast<uint32_t>(script.size()));
            switch (run.Pick(3)) {
            case 0: script[at] = run.Make(); break;
            case 1: if (script.size() < 12) script.insert(script.begin() + at, run.Make()); break;
            case 2: if (script.size() > 1) script.erase(script.begin() + at); break;
            }
        }
        if (run.Pick(20) == 0) { // a texture released, another made in its place
            const int which = static_cast<int>(run.Pick(3));
            const auto texels = Texels(8, run.random());
            twin.Both([&](Scene& s) {
                std::shared_ptr<IDirect3DTexture8>* slots[] = {&s.sky, &s.ground, &s.sprite};
                *slots[which] = s.t.Texture(8, 8, D3DFMT_A8R8G8B8, texels);
            });
        }
        // What comes between the operations this frame, picked once for both devices.
        std::vector<std::function<void(Scene&)>> steps;
        if (run.Pick(10) != 0) {
            const D3DCOLOR color = run.Pick(8) == 0 ? 0xFF102030 : 0xFF000000;
            steps.push_back([color](Scene& s) {
                s.t.device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, color, 1.0f, 0);
            });
        }
        for (const RandomRun::Operation& o : script) {
            steps.push_back([o](Scene& s) { RandomRun::Apply(o, s); });
            if (run.Pick(10) != 0) continue;
            switch (run.Pick(6)) {
            case 0: steps.push_back([](Scene& s) { (void)s.t.Pixel(3, 3); }); break;
            case 1:
                steps.push_back([](Scene& s) {
                    auto bb = s.t.device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO);
                    D3DLOCKED_RECT lr{};
                    bb->LockRect(&lr, nullptr, 0);
                    static_cast<uint16_t*>(lr.pBits)[W + 2] ^= 0x0821;
                    bb->UnlockRect();
                });
                break;
            case 2: steps.push_back([](Scene& s) { (void)s.t.device->DepthBuffer(); }); break;
            case 3: {
                const uint32_t seed = run.Pick(2) ? 1 : run.random();
                const int which = static_cast<int>(run.Pick(3));
                steps.push_back([seed, which](Scene& s) {
                    const std::shared_ptr<IDirect3DTexture8> textures[] = {s.sky, s.ground, s.sprite};
                    Rewrite(*textures[which], Texels(8, seed));
                });
                break;
            }
            case 4: steps.push_back([](Scene& s) { s.t.device->Present(nullptr, nullptr, nullptr, nullptr); }); break;
            case 5:
                steps.push_back([](Scene& s) {
                    s.t.device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
                });
                break;
            }
        }
        const bool presents = run.Pick(10) != 0;
        twin.Both([&](Scene& s) {
            for (const auto& step : steps) step(s);
            if (presents) s.t.device->Present(nullptr, nullptr, nullptr, nullptr);
        });
        if (presents) {
            twin.ExpectSame();
            ++compared;
        }
        if (HasFailure()) break;
    }
    EXPECT_GT(compared, 1500);
    EXPECT_GT(twin.counts->taken, 2000u) << "the memory took little: the run tests little";
    EXPECT_GT(twin.counts->remade, 100u);
    EXPECT_GT(twin.counts->kept, 200u);
}

} // namespace
