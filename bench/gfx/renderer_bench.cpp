// One busy dot-exact field on the software device: the ZRA1 walk, the zra1 pass (a full command
// table of sprites and polygons), the zra2 pass with every screen and the sprite layer on, and
// the readback of both pictures; the same field as an enhanced picture at 1, 2, 4 and 8 times
// (a new frame each picture, and the same one again), and the CRT pass at 1080 lines. The frame
// and display operations include their uploads and readback; the empty-table and display-off
// runs give that fixed share alone.
#include "gfx/rhi_renderer.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using namespace kel::gfx;
namespace rhi = ostrel::rhi;

void be16(std::vector<uint8_t>& v, uint32_t a, uint16_t x) {
    v[a] = uint8_t(x >> 8);
    v[a + 1] = uint8_t(x);
}

uint32_t next(uint32_t& s) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
}

// 700 polygons of about 24 x 16 dots (a third Gouraud-shaded), 120 textured sprites of 32 x 16
// dots in 4- and 16-bit colour, 40 scaled sprites and 40 lines, then the end mark.
std::vector<uint8_t> busy_table() {
    std::vector<uint8_t> v(0x80000, 0);
    uint32_t s = 99;
    for (uint32_t a = 0x40000; a < 0x60000; ++a) v[a] = uint8_t(next(s) >> 8) | 0x11;
    uint32_t slot = 0;
    const auto command = [&](uint16_t control, uint16_t mode, uint16_t colour, uint16_t texture,
                             uint8_t w8, uint8_t h, std::initializer_list<int> xy) {
        const uint32_t a = slot++ * 32;
        be16(v, a, control);
        be16(v, a + 4, mode);
        be16(v, a + 6, colour);
        be16(v, a + 8, texture);
        v[a + 10] = w8;
        v[a + 11] = h;
        int k = 0;
        for (int c : xy) be16(v, a + 12 + 2 * k++, uint16_t(c) & 0x1FFF);
        be16(v, a + 28, 0x7000); // Gouraud table at 0x38000
    };
    for (int k = 0; k < 4; ++k) be16(v, 0x38000 + 2 * k, uint16_t(0x1234 + 0x1111 * k));
    for (int i = 0; i < 700; ++i) {
        const int x = int(next(s) % 330), y = int(next(s) % 230);
        const int dx = 16 + int(next(s) % 16), dy = 10 + int(next(s) % 12);
        command(4, i % 3 == 0 ? 4 : 0, uint16_t(0x8000 | next(s)), 0, 0, 0,
                {x, y, x + dx, y + 2, x + dx - 3, y + dy, x + 1, y + dy - 2});
    }
    for (int i = 0; i < 120; ++i) {
        const int x = int(next(s) % 320), y = int(next(s) % 224);
        command(0, i % 2 ? 0x28 : 0x00, 0x0100, uint16_t(0x8000 + 0x40 * i), 4, 16, {x, y});
    }
    for (int i = 0; i < 40; ++i) {
        const int x = int(next(s) % 300), y = int(next(s) % 200);
        command(1, 0x00, 0x0200, uint16_t(0x8000 + 0x40 * i), 4, 16, {x, y, 0, 0, x + 48, y + 24});
    }
    for (int i = 0; i < 40; ++i) {
        const int x = int(next(s) % 352), y = int(next(s) % 240);
        command(6, 0, uint16_t(next(s)), 0, 0, 0, {x, y, int(next(s) % 352), int(next(s) % 240)});
    }
    be16(v, slot * 32, 0x8000);
    return v;
}

struct Display {
    std::vector<uint8_t> regs = std::vector<uint8_t>(288, 0);
    std::vector<uint8_t> vram = std::vector<uint8_t>(0x80000, 0);
    std::vector<uint8_t> cram = std::vector<uint8_t>(4096, 0);
    void set(uint32_t o, uint16_t x) {
        regs[o] = uint8_t(x >> 8);
        regs[o + 1] = uint8_t(x);
    }
};

// 352 x 240 with RBG0 and normal screens 0 to 3 on, windows, calculation and offsets.
Display busy_display() {
    Display d;
    uint32_t s = 7;
    for (auto& b : d.vram) b = uint8_t(next(s) >> 5);
    for (auto& b : d.cram) b = uint8_t(next(s) >> 3);
    d.set(0x00, 0x8011);
    d.set(0x20, 0x001F);
    d.set(0x28, 0x1010);
    d.set(0x2A, 0x1000);
    d.set(0x30, 0x8000);
    d.set(0x32, 0x8000);
    d.set(0x38, 0x8000);
    d.set(0x78, 0x0001);
    d.set(0x7C, 0x0001);
    d.set(0x88, 0x0001);
    d.set(0x8C, 0x0001);
    d.set(0x9A, 0x0002);
    d.set(0xF0, 0x0506);
    d.set(0xF2, 0x0304);
    d.set(0xF8, 0x0302);
    d.set(0xFA, 0x0405);
    d.set(0xFC, 0x0001);
    d.set(0xEC, 0x001F);
    d.set(0x108, 0x0A0A);
    d.set(0x110, 0x0003);
    d.set(0xD0, 0x0002);
    d.set(0xC4, 400);
    d.set(0xC6, 120);
    d.set(0xBE, 0x1000);
    std::memset(d.vram.data() + 0x2000, 0, 0x100);
    const auto w32 = [&](uint32_t a, uint32_t v) {
        for (int k = 0; k < 4; ++k) d.vram[a + k] = uint8_t(v >> (24 - 8 * k));
    };
    w32(0x2000 + 16, 1024u << 6);
    w32(0x2000 + 20, 900u << 6);
    w32(0x2000 + 28, 1024u << 6);
    w32(0x2000 + 44, 1024u << 6);
    w32(0x2000 + 76, 0x10000);
    w32(0x2000 + 80, 0x10000);
    return d;
}

RhiRenderer& renderer() {
    static std::unique_ptr<RhiRenderer> r = [] {
        auto x = std::make_unique<RhiRenderer>();
        std::string error;
        if (!x->init(true, error)) std::fprintf(stderr, "renderer: %s\n", error.c_str());
        return x;
    }();
    return *r;
}

void BM_Zra1Walk(benchmark::State& state) {
    const std::vector<uint8_t> vram = busy_table();
    size_t chunks = 0;
    for (auto _ : state) {
        const Zra1Walk w = walk_zra1_commands(vram.data(), {});
        chunks = w.chunks.size();
        benchmark::DoNotOptimize(chunks);
    }
    state.counters["chunks"] = double(chunks);
}

void zra1_frame(benchmark::State& state, const std::vector<uint8_t>& vram) {
    RhiRenderer& r = renderer();
    std::vector<uint16_t> pixels;
    std::string error;
    uint64_t primitives = 0;
    Zra1FrameRef f;
    f.vram = vram.data();
    for (auto _ : state)
        if (!r.drawZra1Frame(f, pixels, error, &primitives)) state.SkipWithError(error.c_str());
    state.counters["primitives"] = double(primitives);
}

void BM_Zra1FrameBusy(benchmark::State& state) {
    static const std::vector<uint8_t> vram = busy_table();
    zra1_frame(state, vram);
}

void BM_Zra1FrameEmptyTable(benchmark::State& state) {
    std::vector<uint8_t> vram(0x80000, 0);
    vram[0] = 0x80;
    zra1_frame(state, vram);
}

void display(benchmark::State& state, bool on) {
    RhiRenderer& r = renderer();
    Display d = busy_display();
    if (!on) d.set(0x00, 0x0011);
    std::vector<uint16_t> sprite(512 * 256);
    uint32_t s = 3;
    for (auto& x : sprite) x = (next(s) & 3) ? 0 : uint16_t(next(s));
    const DisplayState ds{d.regs.data(), d.vram.data(), d.cram.data(), sprite.data()};
    Rgb24Picture p;
    std::string error;
    for (auto _ : state)
        if (!r.drawDisplay(ds, p, error)) state.SkipWithError(error.c_str());
}

void BM_DisplayAllScreens(benchmark::State& state) {
    display(state, true);
}
void BM_DisplayOff(benchmark::State& state) {
    display(state, false);
}

// The two readbacks alone: the ZRA1 frame buffer and a 352 x 240 display, copied and waited for.
void BM_Readback(benchmark::State& state) {
    rhi::Device& dev = *renderer().device();
    rhi::TextureDesc a;
    a.format = rhi::Format::R16U;
    a.width = 512;
    a.height = 256;
    a.usage = rhi::UseCopySrc | rhi::UseRenderTarget;
    a.name = "bench frame";
    rhi::TextureDesc b = a;
    b.format = rhi::Format::RGBA8;
    b.width = 352;
    b.height = 240;
    b.name = "bench display";
    auto ta = dev.createTexture(a), tb = dev.createTexture(b);
    const rhi::CopyLayout la = dev.copyLayout(a.format, 512, 256, 0);
    const rhi::CopyLayout lb = dev.copyLayout(b.format, 352, 240, 0);
    rhi::BufferDesc rd;
    rd.memory = rhi::Memory::Readback;
    rd.size = la.offset + la.size;
    rd.name = "bench readback a";
    auto ra = dev.createBuffer(rd);
    rd.size = lb.offset + lb.size;
    rd.name = "bench readback b";
    auto rb = dev.createBuffer(rd);
    std::vector<uint8_t> out(la.size + lb.size);
    for (auto _ : state) {
        rhi::CommandList* cl = dev.begin();
        cl->use(ta.get(), rhi::UseCopySrc);
        cl->use(tb.get(), rhi::UseCopySrc);
        cl->copyTextureToBuffer(*ra, la, *ta, 0);
        cl->copyTextureToBuffer(*rb, lb, *tb, 0);
        dev.wait(dev.submit(cl));
        std::memcpy(out.data(), static_cast<uint8_t*>(ra->mapped) + la.offset, la.size);
        std::memcpy(out.data() + la.size, static_cast<uint8_t*>(rb->mapped) + lb.offset, lb.size);
        benchmark::DoNotOptimize(out.data());
    }
}

// The busy field as an enhanced picture at n times its size, read back: with a new frame every
// picture (the scaled walk, its upload and the scaled ZRA1 layer drawn, then the display at the
// size) or with the same frame again (the cached layer: the display alone).
void BM_EnhancedBusy(benchmark::State& state) {
    RhiRenderer& r = renderer();
    static const std::vector<uint8_t> vram = busy_table();
    const Display d = busy_display();
    const DisplayState ds{d.regs.data(), d.vram.data(), d.cram.data(), nullptr};
    Zra1FrameRef f;
    f.vram = vram.data();
    const int n = int(state.range(0));
    const bool newFrame = state.range(1) != 0;
    static uint64_t serial = 1;
    Rgb24Picture p;
    std::string error;
    // Untimed: the first pictures at a size make its textures and let the software device
    // compile the shader variants they need.
    for (int k = 0; k < 2; ++k)
        if (!r.drawEnhanced(ds, &f, ++serial, 352 * n, 240 * n, p, error, nullptr))
            state.SkipWithError(error.c_str());
    for (auto _ : state) {
        if (newFrame) ++serial;
        if (!r.drawEnhanced(ds, &f, serial, 352 * n, 240 * n, p, error, nullptr))
            state.SkipWithError(error.c_str());
    }
    state.counters["pixels"] = double(352 * n) * 240 * n;
    state.counters["chunks"] =
        double(walk_zra1_scaled(vram.data(), make_zra1_scale(352, 240, 352 * n, 240 * n, 512), {})
                   .chunks.size());
}

// The CRT pass into 1440 x 1080 (a 4:3 picture of 1080 lines) from the busy display at four
// times, with the slot mask and with the beam (both pictures read).
void crt_1080(benchmark::State& state, bool beam) {
    RhiRenderer& r = renderer();
    static const std::vector<uint8_t> vram = busy_table();
    const Display d = busy_display();
    const DisplayState ds{d.regs.data(), d.vram.data(), d.cram.data(), nullptr};
    Zra1FrameRef f;
    f.vram = vram.data();
    Rgb24Picture picture, out;
    std::string error;
    if (!r.drawEnhanced(ds, &f, 1, 352 * 4, 240 * 4, picture, error, nullptr)) {
        state.SkipWithError(error.c_str());
        return;
    }
    CrtParams crt;
    crt.mode = 1;
    crt.mask = 2;
    crt.refreshesPerField = beam ? 2.5f : 0.0f;
    const int rect[4] = {0, 0, 1440, 1080};
    if (!r.crtPicture(picture, &picture, 352, 240, 1440, 1080, rect, crt, {}, out, error))
        state.SkipWithError(error.c_str()); // untimed: the shader variant compiled
    for (auto _ : state)
        if (!r.crtPicture(picture, &picture, 352, 240, 1440, 1080, rect, crt, {}, out, error))
            state.SkipWithError(error.c_str());
}
void BM_Crt1080(benchmark::State& state) {
    crt_1080(state, false);
}
void BM_Crt1080Beam(benchmark::State& state) {
    crt_1080(state, true);
}

BENCHMARK(BM_EnhancedBusy)
    ->ArgsProduct({{1, 2, 4, 8}, {1, 0}})
    ->ArgNames({"times", "new_frame"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Crt1080)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Crt1080Beam)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Zra1Walk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Zra1FrameBusy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Zra1FrameEmptyTable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DisplayAllScreens)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DisplayOff)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Readback)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
