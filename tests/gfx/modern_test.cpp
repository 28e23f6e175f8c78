// Modern polygons and depth: the CPU side (scaled bounds, the captured list's order, the walked
// list's flat split, the fallback's capacity, overflow and counters), and on the software device
// (fallback path) the depth order and its tolerances, the dilation that fills cracks, the
// ellipse cut, Gouraud, the walked picture at 1x against the dot-exact one, the picture over
// the fallback buffer drawn again by drawEnhanced, and the depth-test switch.
#include "support/renderer_fixture.h"
#include "support/zra1_table.h"
#include "support/zra2_builder.h"

#include <array>
#include <bit>
#include <cmath>
#include <vector>

namespace {

using namespace kel::gfx;
using gfx_test::quad;
using gfx_test::sprite;
using gfx_test::Zra1Command;
using gfx_test::Zra1Table;

constexpr float kFocal = 160.0f, kCentreX = 160.0f, kCentreY = 112.0f;

// A captured polygon of one colour over the screen points (x, y) at view depths z (focal 160,
// centred on the 320 x 224 screen), drawn in order.
// cx, cy: the screen offsets it is drawn with.
ScenePolygon captured(std::array<std::array<float, 3>, 4> points, uint16_t colour, uint32_t order,
                      float cx = kCentreX, float cy = kCentreY) {
    ScenePolygon p;
    for (int k = 0; k < 4; ++k) {
        const float z = points[k][2];
        p.vertices[k][0] = (points[k][0] - cx) * z / kFocal;
        p.vertices[k][1] = (cy - points[k][1]) * z / kFocal;
        p.vertices[k][2] = z;
    }
    p.textured = 1;
    p.colour = colour;
    p.focal = kFocal;
    p.offsetX = cx;
    p.offsetY = cy;
    p.nearDepth = 1.0f / 65536.0f;
    p.state = 1;
    p.order = order;
    p.nativeClip[2] = 319;
    p.nativeClip[3] = 223;
    return p;
}

// A rectangle facing the camera at depth z.
ScenePolygon facing(float x0, float y0, float x1, float y1, float z, uint16_t colour,
                    uint32_t order) {
    return captured({{{x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z}}}, colour, order);
}

constexpr uint16_t kRed = 0x8000 | 31, kGreen = 0x8000 | 31 << 5, kBlue = 0x8000 | 31 << 10;

TEST(ModernBounds, ScaledClipRectangle) {
    struct Case {
        int sw, sh, tw, th;
        int32_t native[4];
        int32_t out[4];
    };
    const Case cases[] = {
        {320, 224, 320, 224, {0, 0, 319, 223}, {0, 0, 319, 223}}, // 1x: the identity
        {320, 224, 640, 448, {3, 5, 10, 20}, {6, 10, 21, 41}},    // 2x: whole blocks
        {320, 224, 1000, 700, {1, 1, 1, 1}, {4, 4, 6, 6}},        // ceilings of 3.125
        {320, 224, 640, 448, {-3, -2, -1, -1}, {-6, -4, -1, -1}}, // negative, exact
        {352, 240, 1000, 700, {-5, -7, 351, 239}, {-14, -20, 999, 699}},
    };
    for (const Case& c : cases) {
        ScenePolygon p;
        std::copy(std::begin(c.native), std::end(c.native), p.nativeClip);
        EnhancedScale s;
        s.sw = c.sw, s.sh = c.sh, s.tw = c.tw, s.th = c.th;
        scale_polygon_bounds(p, s);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(p.outClip[i], c.out[i]) << c.tw << " " << i;
    }
}

TEST(ModernLists, CapturedOrderIsStableAndSortedOnlyWhenNeeded) {
    EnhancedScale s;
    const auto list = [&](std::initializer_list<std::array<uint32_t, 3>> polygons) {
        // colour (names the polygon), order, state
        std::vector<ScenePolygon> scene;
        for (const auto& q : polygons) {
            ScenePolygon p = facing(0, 0, 1, 1, 10, uint16_t(q[0]), q[1]);
            p.state = q[2];
            scene.push_back(p);
        }
        return scene;
    };
    const auto colours = [](const std::vector<ScenePolygon>& v) {
        std::vector<uint32_t> c;
        for (const ScenePolygon& p : v) c.push_back(p.colour);
        return c;
    };
    std::vector<ScenePolygon> out;
    // In order (equal orders included): kept as it is; inactive polygons left out.
    EXPECT_FALSE(captured_polygon_list(list({{1, 0, 1}, {2, 3, 1}, {3, 3, 1}, {4, 5, 0}}), s, out));
    EXPECT_EQ(colours(out), (std::vector<uint32_t>{1, 2, 3}));
    // Out of order: sorted, equal orders keeping their scene order.
    EXPECT_TRUE(captured_polygon_list(
        list({{1, 4, 1}, {2, 2, 1}, {3, 4, 1}, {4, 2, 3}, {5, 0, 0}, {6, 1, 1}}), s, out));
    EXPECT_EQ(colours(out), (std::vector<uint32_t>{6, 2, 4, 1, 3}));
    EXPECT_EQ(out[0].outClip[2], 319); // with the scaled bounds
    EXPECT_FALSE(captured_polygon_list({}, s, out));
    EXPECT_TRUE(out.empty());
}

TEST(ModernLists, WalkedFlatSplit) {
    struct Case {
        std::vector<uint32_t> states;
        size_t flat;
    };
    const Case cases[] = {
        {{1, 3, 7}, 0},    // the first polygon is depth-tested: no flat pass
        {{3, 7, 3, 7}, 4}, // all flat
        {{3, 7, 1, 3}, 2}, // flat up to the first depth-tested one
        {{}, 0},
    };
    for (const Case& c : cases) {
        std::vector<ScenePolygon> v(c.states.size());
        for (size_t i = 0; i < v.size(); ++i) v[i].state = c.states[i];
        EXPECT_EQ(flat_polygon_count(v), c.flat) << c.states.size();
    }
}

TEST(ModernFallback, CapacityOverflowAndCounters) {
    // A 1440 x 1080 scaled frame buffer: three fragments a pixel, 16 bytes each, 20 filtered.
    const uint64_t pixels = 1440 * 1080, range = 128ull << 20;
    const uint64_t first = fallback_capacity_for(pixels, 0, fallback_fragment_limit(range, 0));
    EXPECT_EQ(first, 4'665'600u);
    EXPECT_EQ(first * fallback_fragment_bytes(0), 74'649'600u);
    EXPECT_EQ(first * fallback_fragment_bytes(1), 93'312'000u);
    EXPECT_EQ(fallback_fragment_bytes(2), 20u);

    // A picture needing 5,000,000 fragments overflows it: the next buffer takes 6,250,000.
    DepthStats stats;
    uint64_t next = 0;
    const uint32_t over[3] = {5'000'000, 40, 7};
    EXPECT_TRUE(fold_fallback_counters(stats, next, first, over));
    EXPECT_EQ(next, 6'250'000u);
    EXPECT_EQ(fallback_capacity_for(pixels, next, fallback_fragment_limit(range, 0)), 6'250'000u);
    const uint32_t fits[3] = {1'000'000, 12, 0};
    EXPECT_FALSE(fold_fallback_counters(stats, next, 6'250'000, fits));
    EXPECT_EQ(next, 6'250'000u);
    EXPECT_EQ(stats.pictures, 2u);
    EXPECT_EQ(stats.fragments, 6'000'000u);
    EXPECT_EQ(stats.mostFragmentsPicture, 5'000'000u);
    EXPECT_EQ(stats.mostFragmentsPixel, 40u);
    EXPECT_EQ(stats.slowPixels, 7u);
    EXPECT_EQ(stats.overflowPictures, 1u);
    // A need exactly at the capacity fits.
    const uint32_t exact[3] = {6'250'000, 1, 0};
    EXPECT_FALSE(fold_fallback_counters(stats, next, 6'250'000, exact));

    // Within the device's storage range: 128 MiB holds 8,388,608 plain or 6,710,886 filtered
    // fragments, however large the picture or the last need.
    EXPECT_EQ(fallback_fragment_limit(range, 0), 8'388'608u);
    EXPECT_EQ(fallback_fragment_limit(range, 1), 6'710'886u);
    EXPECT_EQ(fallback_capacity_for(4096 * 2048, 0, fallback_fragment_limit(range, 1)), 6'710'886u);
    EXPECT_EQ(fallback_capacity_for(10, 9'000'000, fallback_fragment_limit(range, 0)), 8'388'608u);
    EXPECT_EQ(fallback_fragment_limit(uint64_t{1} << 40, 0), 0xFFFFFFFFu);
}

TEST(ModernFallback, SliverCountsFold) {
    FrameCounters c;
    fold_sliver_counts(c, 3, 4);
    fold_sliver_counts(c, 0, 0);
    fold_sliver_counts(c, 0xFFFFFFFF, 1); // a 32-bit sum of 0 is not counted as non-zero
    EXPECT_EQ(c.pictures, 3u);
    EXPECT_EQ(c.firstSum, uint64_t{3} + 0xFFFFFFFFu);
    EXPECT_EQ(c.secondSum, 5u);
    EXPECT_EQ(c.nonZero, 1u);
    EXPECT_EQ(c.largest, 0x100000000u);
}

// ---- on the device ----

class Modern : public gfx_test::RendererTest {
  protected:
    // The scaled layer of a captured scene of these polygons at tw x th (native 320 x 224).
    std::vector<uint16_t> draw(const std::vector<ScenePolygon>& polygons, int tw, int th) {
        scene_ = CapturedScene{};
        scene_.modern = true;
        scene_.polygons = polygons;
        scene_.serial = 0; // never cached
        std::vector<uint16_t> out;
        std::string error;
        EXPECT_TRUE(r->drawScaledLayer(frame(), ~uint64_t{0}, 320, 224, 0, tw, th, out, width_,
                                       height_, error, &scene_))
            << error;
        return out;
    }
    Zra1FrameRef frame() {
        table_.end();
        Zra1FrameRef f;
        f.vram = table_.vram.data();
        f.eraseWrite = 0;
        return f;
    }
    uint16_t at(const std::vector<uint16_t>& p, int x, int y) const {
        return p[size_t(y) * size_t(width_) + size_t(x)];
    }
    Zra1Table table_;
    CapturedScene scene_;
    int width_ = 0, height_ = 0;
};

// The nearer polygon shows whatever the drawing order; within the tolerance (2.0) the later one
// wins, beyond it the nearer; two car polygons use the finer d / 256.
TEST_F(Modern, DepthOrderAndTolerances) {
    struct Case {
        float zFirst, zSecond;
        bool carFirst, carSecond;
        uint16_t overlap;
    };
    const Case cases[] = {
        {5, 10, false, false, kRed},       // the nearer drawn first
        {10, 5, false, false, kGreen},     // the nearer drawn last
        {10, 11.5f, false, false, kGreen}, // within the tolerance: the later
        {10, 12.5f, false, false, kRed},   // beyond it
        {100, 101, true, true, kRed},      // cars: 100 / 256 < 1
        {100, 101, true, false, kGreen},   // a car under a polygon that is not one
        {100, 100.2f, true, true, kGreen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.zFirst << " " << c.zSecond << " " << c.carFirst);
        ScenePolygon a = facing(40, 40, 160, 140, c.zFirst, kRed, 0);
        ScenePolygon b = facing(100, 80, 220, 180, c.zSecond, kGreen, 1);
        if (c.carFirst) a.vertices[2][3] = 1.0f;
        if (c.carSecond) b.vertices[2][3] = 1.0f;
        const std::vector<uint16_t> p = draw({a, b}, 640, 448);
        EXPECT_EQ(at(p, 2 * 120, 2 * 100), c.overlap);
        EXPECT_EQ(at(p, 2 * 60, 2 * 60), kRed);
        EXPECT_EQ(at(p, 2 * 200, 2 * 160), kGreen);
        EXPECT_EQ(at(p, 2 * 20, 2 * 20), 0);
    }
    // A polygon tilted in depth crossing a facing one: each shows where it is nearer.
    ScenePolygon tilted =
        captured({{{40, 60, 5}, {280, 60, 25}, {280, 160, 25}, {40, 160, 5}}}, kBlue, 0);
    const std::vector<uint16_t> p =
        draw({tilted, facing(20, 40, 300, 180, 15, kGreen, 1)}, 640, 448);
    EXPECT_EQ(at(p, 2 * 80, 2 * 100), kBlue);
    EXPECT_EQ(at(p, 2 * 240, 2 * 100), kGreen);
    EXPECT_EQ(at(p, 2 * 30, 2 * 50), kGreen);
}

// Two polygons with a 0.4-dot gap along a slanted edge: the widened first pass fills the gap,
// the exact second pass decides the pixels that either covers, and nothing spreads further.
TEST_F(Modern, DilationFillsCracks) {
    const ScenePolygon left =
        captured({{{40, 30, 10}, {150, 30, 10}, {170, 190, 10}, {40, 190, 10}}}, kRed, 0);
    const ScenePolygon right =
        captured({{{150.4f, 30, 10}, {280, 30, 10}, {280, 190, 10}, {170.4f, 190, 10}}}, kGreen, 1);
    const std::vector<uint16_t> p = draw({left, right}, 640, 448);
    int gapPixels = 0;
    for (int y = 2 * 32; y < 2 * 188; ++y) {
        // The gap's x at this row's centre, in output pixels.
        const double ny = (y + 0.5) / 2.0, edge = 150 + (ny - 30) * 20 / 160;
        for (int x = int(2 * edge) - 3; x <= int(2 * (edge + 0.4)) + 3; ++x) {
            const uint16_t v = at(p, x, y);
            EXPECT_TRUE(v == kRed || v == kGreen) << x << " " << y << " " << v;
            const double nx = (x + 0.5) / 2.0;
            if (nx > edge && nx < edge + 0.4) ++gapPixels;
            if (nx < edge - 1) {
                EXPECT_EQ(v, kRed) << x << " " << y;
            } else if (nx > edge + 1.4) {
                EXPECT_EQ(v, kGreen) << x << " " << y;
            }
        }
    }
    EXPECT_GT(gapPixels, 50);
    // Outside the union the widening reaches at most half a dot.
    EXPECT_EQ(at(p, 2 * 40 - 2, 2 * 100), 0);
    EXPECT_EQ(at(p, 2 * 100, 2 * 30 - 2), 0);
    EXPECT_EQ(at(p, 2 * 280 + 1, 2 * 100), 0);
    EXPECT_EQ(at(p, 2 * 40 - 1, 2 * 100), kRed);
}

// A polygon whose first carried word is above 0 shows only the ellipse of those half-axes.
TEST_F(Modern, EllipseCut) {
    struct Case {
        float a, b;
        float s, t;
        bool shown;
    };
    const Case cases[] = {
        {1, 1, 0.5f, 0.5f, true},    {1, 1, 0.05f, 0.05f, false}, {1, 1, 0.95f, 0.9f, false},
        {1, 1, 0.5f, 0.04f, true},   {1, 1, 0.04f, 0.5f, true},   {0.5f, 1, 0.2f, 0.5f, false},
        {0.5f, 1, 0.3f, 0.5f, true}, {0, 1, 0.05f, 0.05f, true}, // 0: no cut
    };
    for (const Case& c : cases) {
        ScenePolygon q = facing(100, 50, 200, 150, 10, kBlue, 0);
        q.words[0] = std::bit_cast<uint32_t>(c.a);
        q.words[1] = std::bit_cast<uint32_t>(c.b);
        const std::vector<uint16_t> p = draw({q}, 640, 448);
        const int x = int(2 * (100 + 100 * c.s)), y = int(2 * (50 + 100 * c.t));
        EXPECT_EQ(at(p, x, y), c.shown ? kBlue : 0) << c.a << " " << c.s << " " << c.t;
    }
}

// Gouraud: each channel follows the bilinear blend of the four corner colours, offset by the
// dot's own channel - 16.
TEST_F(Modern, GouraudBlendsTheCorners) {
    ScenePolygon q = facing(60, 40, 260, 190, 10, 0x8000 | 16 | 16 << 5 | 20 << 10, 0);
    q.drawMode = 4;
    q.gouraud = 1;
    q.gouraudColours[0] = 0;                  // A: black
    q.gouraudColours[1] = 31;                 // B: red
    q.gouraudColours[2] = 31 | 31 << 5;       // C: yellow
    q.gouraudColours[3] = 31 << 5 | 31 << 10; // D: green and blue
    const std::vector<uint16_t> p = draw({q}, 640, 448);
    for (float s : {0.02f, 0.3f, 0.5f, 0.77f, 0.98f})
        for (float t : {0.02f, 0.4f, 0.61f, 0.98f}) {
            const uint16_t v = at(p, int(2 * (60 + 200 * s)), int(2 * (40 + 150 * t)));
            const int red = v & 31, green = v >> 5 & 31, blue = v >> 10 & 31;
            EXPECT_NEAR(red, 31 * s, 1.01) << s << " " << t;
            EXPECT_NEAR(green, 31 * t, 1.01) << s << " " << t;
            EXPECT_NEAR(blue, std::min(31.0, 4 + 31.0 * (1 - s) * t), 1.01) << s << " " << t;
            EXPECT_TRUE(v & 0x8000);
        }
    // Without the flag, or on a dot without its top bit, the colour stays.
    q.gouraud = 0;
    EXPECT_EQ(at(draw({q}, 640, 448), 300, 200), q.colour);
    q.gouraud = 1;
    q.colour = 0x1234;
    EXPECT_EQ(at(draw({q}, 640, 448), 300, 200), 0x1234);
}

// At 1x the walked polygons of axis-aligned sprites (4- and 16-bit dots, every flip, the
// transparent and end codes) and rectangles draw exactly the dot-exact picture.
TEST_F(Modern, WalkedPictureAt1xIsDotExact) {
    Zra1Table t;
    for (uint32_t a = 0; a < 0x2000; ++a) t.vram[0x8000 + a] = uint8_t(a * 37 + (a >> 5));
    for (uint32_t a = 0; a < 0x800; a += 2) t.be16(0xA000 + a, uint16_t(0x8000 | a * 13));
    t.be16(0xA000 + 6, 0x0000);  // transparent
    t.be16(0xA000 + 10, 0x7FFF); // end code
    for (uint16_t flip = 0; flip < 4; ++flip) {
        Zra1Command c = sprite(int16_t(10 + 40 * flip), 10, 3, 20, 0x1000, 0x00, 0x4400);
        c.control |= uint16_t(flip << 4);
        t.add(c);
        c = sprite(int16_t(10 + 40 * flip), 60, 2, 12, 0x1400, 0x28, 0);
        c.control |= uint16_t(flip << 4);
        t.add(c);
    }
    t.add(sprite(200, 40, 4, 30, 0x1000, 0xC0, 0x2200)); // codes drawn
    t.add(quad(4, {20, 120, 120, 120, 120, 180, 20, 180}, 0, 0x8000 | 0x1F));
    t.add(quad(4, {200, 190, 150, 190, 150, 130, 200, 130}, 0, 0x8000 | 0x3E0));  // reversed
    t.add(quad(4, {250, 100, 300, 100, 300, 100, 250, 100}, 0, 0x8000 | 0x7C00)); // one row
    t.add(quad(4, {300, 10, 340, 10, 340, 50, 300, 50}, 0x100, 0x8000 | 0x7FFF)); // mesh
    t.end();
    Zra1FrameRef f;
    f.vram = t.vram.data();
    f.eraseWrite = 0x0001;
    std::string error;
    std::vector<uint16_t> exact;
    ASSERT_TRUE(r->drawZra1Frame(f, exact, error, nullptr)) << error;
    r->setModern(true);
    std::vector<uint16_t> modern;
    int w = 0, h = 0;
    ASSERT_TRUE(r->drawScaledLayer(f, 1, 320, 224, 0, 320, 224, modern, w, h, error)) << error;
    r->setModern(false);
    ASSERT_EQ(w, 512);
    ASSERT_EQ(h, 256);
    EXPECT_GT(r->lastPolygonCount(), 10u);
    // The polygons are drawn over the picture's own 320 x 224 dots.
    int differ = 0;
    for (int y = 0; y < 224; ++y)
        for (int x = 0; x < 320; ++x)
            if (modern[size_t(y) * 512 + x] != exact[size_t(y) * 512 + x] && ++differ < 10)
                ADD_FAILURE() << x << " " << y << ": " << modern[size_t(y) * 512 + x] << " vs "
                              << exact[size_t(y) * 512 + x];
    EXPECT_EQ(differ, 0);
}

// The wide walk's chunks before the first captured 3D command are drawn under the polygons, the
// rest over them; without polygons both runs are still drawn.
TEST_F(Modern, ChunksUnderAndOverTheCapturedPolygons) {
    table_.add(quad(4, {40, 40, 80, 40, 80, 80, 40, 80}, 0, kRed)); // before: under
    const uint32_t polygonCommand = table_.add(quad(4, {0, 0, 1, 0, 1, 1, 0, 1}, 0, 0)) * 32;
    table_.add(quad(4, {120, 40, 160, 40, 160, 80, 120, 80}, 0, kGreen)); // after: over
    // The wide walk switches the polygon on with the command's screen offsets (0, 0 here).
    ScenePolygon cover =
        captured({{{20, 20, 10}, {200, 20, 10}, {200, 100, 10}, {20, 100, 10}}}, kBlue, 0, 0, 0);
    cover.key = polygonCommand;
    cover.state = 0;
    struct Case {
        std::vector<ScenePolygon> polygons;
        size_t drawn;
        uint16_t under, over, between;
    };
    const Case cases[] = {
        {{cover}, 1, kBlue, kGreen, kBlue},
        {{}, 0, kRed, kGreen, 0},
    };
    for (const Case& c : cases) {
        scene_ = CapturedScene{};
        scene_.modern = true;
        scene_.polygons = c.polygons;
        scene_.commandOffsets = {polygonCommand};
        std::vector<uint16_t> out;
        std::string error;
        ASSERT_TRUE(r->drawScaledLayer(frame(), ~uint64_t{0}, 320, 224, 0, 640, 448, out, width_,
                                       height_, error, &scene_))
            << error;
        EXPECT_EQ(r->lastPolygonCount(), c.drawn);
        EXPECT_EQ(at(out, 2 * 60, 2 * 60), c.under) << c.drawn;
        EXPECT_EQ(at(out, 2 * 140, 2 * 60), c.over) << c.drawn;
        EXPECT_EQ(at(out, 2 * 100, 2 * 90), c.between) << c.drawn;
    }
}

// Polygons that are not switched on are not drawn.
TEST_F(Modern, InactivePolygonsAreNotDrawn) {
    ScenePolygon off = facing(40, 40, 160, 140, 5, kRed, 0);
    off.state = 0;
    off.key = 0x7FFF0; // no command of the table
    for (const std::vector<ScenePolygon>& polygons :
         {std::vector<ScenePolygon>{}, std::vector<ScenePolygon>{off}}) {
        const std::vector<uint16_t> p = draw(polygons, 640, 448);
        EXPECT_EQ(r->lastPolygonCount(), 0u);
        EXPECT_EQ(at(p, 2 * 60, 2 * 60), 0);
    }
}

// A renderer of its own (its depth statistics and fallback buffer start empty).
std::unique_ptr<RhiRenderer> own_renderer() {
    setenv("KEL_GPU_CAPS", "debug", 1);
    auto r = std::make_unique<RhiRenderer>();
    std::string error;
    const bool ok = r->init(true, error);
    unsetenv("KEL_GPU_CAPS");
    EXPECT_TRUE(ok) << error;
    return ok ? std::move(r) : nullptr;
}

std::string debug_messages(RhiRenderer& r) {
    std::string text;
    for (const auto& m : r.device()->takeDebugMessages()) text += m.text + "\n";
    return text;
}

// A picture needing more fragments than the first buffer: counted over the buffer and drawn
// again once by drawEnhanced with a buffer of 1.25 times its need, giving the right picture;
// the buffer stays until the texture filter switches between 0 and not 0.
TEST(ModernDevice, OverflowDrawsTheEnhancedPictureAgain) {
    auto r = own_renderer();
    ASSERT_TRUE(r);
    const uint64_t range = r->device()->info().maxStorageBufferBytes;
    EXPECT_GT(range, 0u);
    // One screen-wide polygon command, replaced by twelve full-screen polygons of which the
    // seventh drawn is the nearest: 24 fragments a pixel where they all cover it.
    Zra1Table t;
    t.add(quad(4, {0, 0, 319, 0, 319, 223, 0, 223}, 0, 0x8000 | 0x7FFF));
    t.end();
    std::vector<ScenePolygon> extra;
    for (int i = 0; i < 12; ++i) {
        const float z = i == 6 ? 4.0f : 10.0f + 3.0f * float(i);
        ScenePolygon p = facing(-10, -10, 330, 234, z, i == 6 ? kRed : kGreen, uint32_t(i));
        p.key = 0;
        extra.push_back(p);
    }
    r->setModern(true);
    r->setExtraPolygons(extra);
    // A grey back screen under sprite dots that carry their own colour.
    gfx_test::Zra2Scene s;
    s.display(0);
    s.set(0xAC, 0x0003);
    s.set(0xAE, 0xF800);
    s.vram16(0x7F000, 8 | 8 << 5 | 8 << 10);
    s.set(0xE0, 0x0020);
    s.set(0xF0, 0x0005);
    Zra1FrameRef f;
    f.vram = t.vram.data();
    Rgb24Picture picture;
    std::string error;
    ASSERT_TRUE(r->drawEnhanced(s.state(), &f, 1, 320, 224, picture, error, nullptr)) << error;
    const DepthStats stats = r->depthStats();
    EXPECT_EQ(stats.path, 2);
    EXPECT_EQ(stats.pictures, 2u);
    EXPECT_EQ(stats.overflowPictures, 1u);
    const uint64_t need = stats.fragments / 2; // the same picture twice
    EXPECT_EQ(stats.mostFragmentsPicture, need);
    EXPECT_GT(need, 3u * 512 * 256);
    EXPECT_EQ(stats.fallbackCapacity, need + need / 4);
    EXPECT_EQ(stats.mostFragmentsPixel, 24u);
    EXPECT_GT(stats.slowPixels, 0u);
    EXPECT_LE(stats.fallbackCapacity * fallback_fragment_bytes(0), range);
    ASSERT_EQ(picture.width, 320);
    int wrong = 0;
    for (int y = 0; y < 224; ++y)
        for (int x = 0; x < 320; ++x) {
            const size_t i = (size_t(y) * 320 + x) * 3;
            const bool bad = picture.pixels[i] != 248 || picture.pixels[i + 1] != 0;
            if (bad && ++wrong < 5)
                ADD_FAILURE() << x << " " << y << ": " << int(picture.pixels[i]) << " "
                              << int(picture.pixels[i + 1]) << " " << int(picture.pixels[i + 2]);
        }
    EXPECT_EQ(wrong, 0);

    // The same picture again fits: one more picture, none over.
    ASSERT_TRUE(r->drawEnhanced(s.state(), &f, 2, 320, 224, picture, error, nullptr)) << error;
    EXPECT_EQ(r->depthStats().pictures, 3u);
    EXPECT_EQ(r->depthStats().overflowPictures, 1u);
    // The fragment size follows the filter: a switch from 0 to not 0 drops the buffer, from 1
    // to 2 keeps it.
    r->setTextureFilter(1, 8);
    EXPECT_EQ(r->depthStats().fallbackCapacity, 0u);
    ASSERT_TRUE(r->drawEnhanced(s.state(), &f, 3, 320, 224, picture, error, nullptr)) << error;
    const uint64_t filtered = r->depthStats().fallbackCapacity;
    EXPECT_GT(filtered, 0u);
    r->setTextureFilter(2, 8);
    EXPECT_EQ(r->depthStats().fallbackCapacity, filtered);
    // A different extra list draws the layer again.
    extra.pop_back();
    r->setExtraPolygons(extra);
    ASSERT_TRUE(r->drawEnhanced(s.state(), &f, 3, 320, 224, picture, error, nullptr)) << error;
    EXPECT_EQ(r->depthStats().pictures, 5u);
    EXPECT_EQ(debug_messages(*r), "");
}

// Request 1 without rasterizer-ordered views warns once and takes the fallback; 0 and 2 take it
// silently. The interlock pipelines are not made here, the scan pipelines only when asked for.
TEST(ModernDevice, DepthTestRequestsAndPipelines) {
    std::string error;
    testing::internal::CaptureStderr();
    std::unique_ptr<Renderer> r = create_renderer(true, error);
    ASSERT_TRUE(r) << error;
    EXPECT_EQ(r->setDepthTest(1), 2);
    EXPECT_EQ(r->setDepthTest(1), 2);
    EXPECT_EQ(r->setDepthTest(0), 2);
    EXPECT_EQ(r->setDepthTest(2), 2);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string warning = "video: depth = rov, but the adapter has no rasterizer-ordered "
                                "views: the fallback draws\n";
    const size_t at = err.find(warning);
    EXPECT_NE(at, std::string::npos) << err;
    EXPECT_EQ(err.find(warning, at + 1), std::string::npos) << err; // once
    EXPECT_EQ(r->depthStats().path, 2);
    const int base = static_cast<RhiRenderer*>(r.get())->pipelineCount();

    testing::internal::CaptureStderr();
    std::unique_ptr<Renderer> quiet = create_renderer(true, error);
    ASSERT_TRUE(quiet) << error;
    EXPECT_EQ(quiet->setDepthTest(0), 2);
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("video:"), std::string::npos);

    struct Case {
        const char* value;
        int more;
    };
    for (const Case& c : {Case{"1", 2}, Case{"v", 2}, Case{"0", 0}, Case{"", 0}}) {
        setenv("KEL_SLIVER_SCAN", c.value, 1);
        std::unique_ptr<Renderer> scan = create_renderer(true, error);
        unsetenv("KEL_SLIVER_SCAN");
        ASSERT_TRUE(scan) << error;
        EXPECT_EQ(static_cast<RhiRenderer*>(scan.get())->pipelineCount(), base + c.more) << c.value;
    }
}

} // namespace
