// The modern picture of a synthetic race scene on the software device: a road and its verges
// receding in strips, eight cars as boxes and a hundred overlapping textured billboards (about
// 290 depth-tested polygons) standing in for one screen-wide ZRA1 command, drawn as the
// enhanced picture at 2 and 4 times and read back, a new frame every picture. The counters give
// the fragments a picture needed per target pixel, the most in one pixel and the fallback
// buffer's capacity.
#include "gfx/rhi_renderer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

using namespace kel::gfx;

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

// A captured polygon over four camera-space points (focal 160, centred on 320 x 224).
ScenePolygon polygon(const float (&v)[4][3], uint16_t colour, uint32_t order) {
    ScenePolygon p;
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < 3; ++i) p.vertices[k][i] = v[k][i];
    p.textured = 1;
    p.colour = colour;
    p.focal = 160.0f;
    p.offsetX = 160.0f;
    p.offsetY = 112.0f;
    p.nearDepth = 1.0f / 65536.0f;
    p.order = order;
    return p;
}

std::vector<ScenePolygon> race_scene() {
    std::vector<ScenePolygon> out;
    uint32_t s = 11;
    uint32_t order = 0;
    // The road (x within 6 of the centre) and its verges, 1.5 under the camera, in 40 strips.
    for (int i = 0; i < 40; ++i) {
        const float z0 = 2.0f + 5.0f * float(i), z1 = z0 + 5.0f, y = -1.5f;
        const float bend0 = 0.002f * z0 * z0 / 10, bend1 = 0.002f * z1 * z1 / 10;
        const float edges[4] = {-60, -6, 6, 60};
        for (int k = 0; k < 3; ++k) {
            const float v[4][3] = {{edges[k] + bend0, y, z0},
                                   {edges[k + 1] + bend0, y, z0},
                                   {edges[k + 1] + bend1, y, z1},
                                   {edges[k] + bend1, y, z1}};
            out.push_back(polygon(
                v,
                uint16_t(k == 1 ? 0x8000 | 0x2108 * (1 + i % 2) : 0x8000 | 0x0200 | (i % 2) * 0x20),
                order++));
        }
    }
    // Eight cars: boxes of 2 x 1 x 4 ahead of the camera, car polygons (vertex C's w).
    for (int c = 0; c < 8; ++c) {
        const float x = -4.0f + float(next(s) % 80) / 10.0f, z = 6.0f + 6.0f * float(c);
        const float y0 = -1.5f, y1 = -0.5f, x0 = x - 1, x1 = x + 1, z0 = z, z1 = z + 4;
        const float faces[6][4][3] = {
            {{x0, y1, z0}, {x1, y1, z0}, {x1, y0, z0}, {x0, y0, z0}},
            {{x0, y1, z1}, {x1, y1, z1}, {x1, y1, z0}, {x0, y1, z0}},
            {{x0, y1, z1}, {x0, y1, z0}, {x0, y0, z0}, {x0, y0, z1}},
            {{x1, y1, z0}, {x1, y1, z1}, {x1, y0, z1}, {x1, y0, z0}},
            {{x1, y1, z1}, {x0, y1, z1}, {x0, y0, z1}, {x1, y0, z1}},
            {{x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}},
        };
        for (const auto& f : faces) {
            ScenePolygon p = polygon(f, uint16_t(0x8000 | (next(s) & 0x7FFF)), order++);
            p.vertices[2][3] = 1.0f;
            out.push_back(p);
        }
    }
    // Billboards: 32 x 32 textures of 16-bit dots, overlapping along both verges.
    for (int i = 0; i < 100; ++i) {
        const float side = i % 2 ? 1.0f : -1.0f;
        const float x = side * (8.0f + float(next(s) % 300) / 10.0f), z = 4.0f + 2.0f * float(i);
        const float w = 2.0f + float(next(s) % 30) / 10.0f, h = 3.0f + float(next(s) % 40) / 10.0f;
        const float v[4][3] = {
            {x - w, -1.5f + h, z}, {x + w, -1.5f + h, z}, {x + w, -1.5f, z}, {x - w, -1.5f, z}};
        ScenePolygon p = polygon(v, 0, order++);
        p.textured = 0;
        p.drawMode = 0x28;
        p.textureAddress = 0x10000;
        p.textureWidth = 32;
        p.textureHeight = 32;
        out.push_back(p);
    }
    return out;
}

// A sprite display that shows the ZRA1 layer's own colours over a grey back screen.
struct Display {
    std::vector<uint8_t> regs = std::vector<uint8_t>(288, 0);
    std::vector<uint8_t> vram = std::vector<uint8_t>(0x80000, 0);
    std::vector<uint8_t> cram = std::vector<uint8_t>(4096, 0);
    void set(uint32_t o, uint16_t x) {
        regs[o] = uint8_t(x >> 8);
        regs[o + 1] = uint8_t(x);
    }
};

void BM_ModernRaceScene(benchmark::State& state) {
    static std::unique_ptr<RhiRenderer> r = [] {
        auto x = std::make_unique<RhiRenderer>();
        std::string error;
        if (!x->init(true, error)) std::fprintf(stderr, "renderer: %s\n", error.c_str());
        return x;
    }();
    // One screen-wide polygon command the scene's polygons replace, and the billboards' texture.
    std::vector<uint8_t> table(0x80000, 0);
    be16(table, 0, 4);
    const int xy[8] = {0, 0, 319, 0, 319, 223, 0, 223};
    for (int k = 0; k < 8; ++k) be16(table, 12 + 2 * k, uint16_t(xy[k]));
    be16(table, 32, 0x8000);
    uint32_t s = 5;
    for (uint32_t a = 0; a < 32 * 32 * 2; a += 2)
        be16(table, 0x10000 + a, uint16_t((next(s) & 7) == 0 ? 0 : 0x8000 | (next(s) & 0x7FFF)));
    Display d;
    d.set(0x00, 0x8000);
    d.set(0xAC, 0x0003);
    d.set(0xAE, 0xF800);
    d.vram[0x7F000] = 0x21;
    d.vram[0x7F001] = 0x08;
    d.set(0xE0, 0x0020);
    d.set(0xF0, 0x0005);
    const DisplayState ds{d.regs.data(), d.vram.data(), d.cram.data(), nullptr};
    std::vector<ScenePolygon> scene = race_scene();
    for (ScenePolygon& p : scene) p.key = 0;
    r->setModern(true);
    r->setExtraPolygons(scene);
    Zra1FrameRef f;
    f.vram = table.data();
    const int n = int(state.range(0));
    static uint64_t serial = 1;
    Rgb24Picture p;
    std::string error;
    // Untimed: the first pictures at a size make the buffers and compile the shader variants.
    for (int k = 0; k < 2; ++k)
        if (!r->drawEnhanced(ds, &f, ++serial, 320 * n, 224 * n, p, error, nullptr))
            state.SkipWithError(error.c_str());
    const DepthStats before = r->depthStats();
    for (auto _ : state)
        if (!r->drawEnhanced(ds, &f, ++serial, 320 * n, 224 * n, p, error, nullptr))
            state.SkipWithError(error.c_str());
    const DepthStats after = r->depthStats();
    const double pictures = double(after.pictures - before.pictures);
    state.counters["polygons"] = double(r->lastPolygonCount());
    if (pictures > 0)
        state.counters["fragments_per_pixel"] =
            double(after.fragments - before.fragments) / pictures / (320.0 * n * 224.0 * n);
    state.counters["most_in_a_pixel"] = double(after.mostFragmentsPixel);
    state.counters["over_the_buffer"] = double(after.overflowPictures - before.overflowPictures);
    state.counters["capacity"] = double(after.fallbackCapacity);
}

BENCHMARK(BM_ModernRaceScene)->Arg(2)->Arg(4)->ArgName("times")->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
