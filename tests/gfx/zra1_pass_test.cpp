// The zra1 pass on the software device: hand-made expectations for the smallest cases, and
// scenes of every command kind and mode compared dot for dot with the CPU reference.
#include "support/renderer_fixture.h"
#include "support/zra1_reference.h"
#include "support/zra1_table.h"

#include <set>
#include <utility>

namespace {

using namespace kel::gfx;
using gfx_test::quad;
using gfx_test::sprite;
using gfx_test::Zra1Command;
using gfx_test::Zra1Table;

class Zra1Pass : public gfx_test::RendererTest {
  protected:
    std::vector<uint16_t> draw(const Zra1Table& t, uint16_t erase = 0,
                               const uint16_t* start = nullptr, Zra1ClipState clip = {},
                               uint64_t* primitives = nullptr) {
        Zra1FrameRef f;
        f.vram = t.vram.data();
        f.eraseWrite = erase;
        f.clip = clip;
        f.pixels = start;
        std::vector<uint16_t> out;
        std::string error;
        EXPECT_TRUE(r->drawZra1Frame(f, out, error, primitives)) << error;
        EXPECT_EQ(out.size(), 512u * 256u);
        return out;
    }
    // Draws on the GPU and through the reference, from the same start, and compares.
    void expect_reference(const Zra1Table& t, Zra1ClipState clip = {}, uint16_t erase = 0x1111,
                          const std::vector<uint16_t>* start = nullptr) {
        const auto gpu = draw(t, erase, start ? start->data() : nullptr, clip);
        std::vector<uint16_t> ref = start ? *start : std::vector<uint16_t>(512 * 256, erase);
        gfx_test::reference_zra1(t.vram.data(), walk_zra1_commands(t.vram.data(), clip), ref);
        int shown = 0;
        size_t differ = 0;
        for (size_t i = 0; i < ref.size(); ++i)
            if (gpu[i] != ref[i]) {
                ++differ;
                if (shown++ < 8)
                    ADD_FAILURE() << "dot (" << i % 512 << ", " << i / 512 << "): gpu " << gpu[i]
                                  << ", reference " << ref[i];
            }
        EXPECT_EQ(differ, 0u);
        size_t drawn = 0;
        for (size_t i = 0; i < ref.size(); ++i) drawn += ref[i] != (start ? (*start)[i] : erase);
        EXPECT_GT(drawn, 0u) << "the scene draws nothing";
    }
};

using DotSet = std::set<std::pair<int, int>>;
DotSet dots_not(const std::vector<uint16_t>& px, uint16_t background) {
    DotSet s;
    for (int i = 0; i < 512 * 256; ++i)
        if (px[i] != background) s.insert({i % 512, i / 512});
    return s;
}

TEST_F(Zra1Pass, EmptyTableGivesTheEraseWordOrTheStartPixels) {
    Zra1Table t;
    t.end();
    uint64_t prims = 99;
    for (uint16_t v : draw(t, 0xABCD, nullptr, {}, &prims)) ASSERT_EQ(v, 0xABCD);
    EXPECT_EQ(prims, 0u);
    std::vector<uint16_t> start(512 * 256);
    for (size_t i = 0; i < start.size(); ++i) start[i] = uint16_t(i * 7);
    EXPECT_EQ(draw(t, 0xABCD, start.data()), start);
}

TEST_F(Zra1Pass, LineAndEdgeDots) {
    struct Case {
        const char* name;
        Zra1Command c;
        DotSet want;
    };
    const Case cases[] = {
        {"horizontal line of 10 dots",
         quad(6, {2, 5, 11, 5}, 0, 7),
         {{2, 5}, {3, 5}, {4, 5}, {5, 5}, {6, 5}, {7, 5}, {8, 5}, {9, 5}, {10, 5}, {11, 5}}},
        {"45-degree line: no gap dots",
         quad(6, {0, 0, 3, 3}, 0, 7),
         {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        // A polygon whose one line runs from (0,0) to (3,3): A = D, B = C.
        {"45-degree polygon edge with gap dots",
         quad(4, {0, 0, 3, 3, 3, 3, 0, 0}, 0, 7),
         {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {1, 0}, {2, 1}, {3, 2}}},
        // Signs differ: the gap dot is (P.x, Q.y), as the rule says.
        {"edge (3,0)-(0,3)",
         quad(4, {3, 0, 0, 3, 0, 3, 3, 0}, 0, 7),
         {{3, 0}, {2, 1}, {1, 2}, {0, 3}, {3, 1}, {2, 2}, {1, 3}}},
        {"mesh drops odd dots, gap dots too",
         quad(4, {0, 0, 3, 3, 3, 3, 0, 0}, 0x100, 7),
         {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        {"user clip keeps the inside", quad(6, {0, 0, 9, 0}, 0x400, 7), {{2, 0}, {3, 0}, {4, 0}}},
        {"user clip bit 9 keeps the outside",
         quad(6, {0, 0, 6, 0}, 0x600, 7),
         {{0, 0}, {1, 0}, {5, 0}, {6, 0}}},
    };
    for (const Case& c : cases) {
        Zra1Table t;
        t.add(c.c);
        t.end();
        const auto px = draw(t, 0, nullptr, {0, 0, 511, 255, 2, 0, 4, 0});
        EXPECT_EQ(dots_not(px, 0), c.want) << c.name;
        for (const auto& [x, y] : c.want) EXPECT_EQ(px[y * 512 + x], 7) << c.name;
    }
}

TEST_F(Zra1Pass, FrameEdgesAreNeverCrossed) {
    Zra1Table t;
    t.add(quad(6, {505, 3, 520, 3}, 0, 9));
    t.add(quad(6, {3, 250, 3, 270}, 0, 9));
    t.end();
    const auto px = draw(t, 0, nullptr, {0, 0, 4000, 4000, 0, 0, 511, 255});
    const DotSet d = dots_not(px, 0);
    EXPECT_EQ(d.size(), 7u + 6u);
    EXPECT_TRUE(d.count({511, 3}));
    EXPECT_TRUE(d.count({3, 255}));
}

TEST_F(Zra1Pass, FourBitEndAndTransparentCodes) {
    // A sprite row of 8 texels: 1, 15, 0, 2, ... colour mode 0 with bank 0x1230.
    struct Case {
        uint16_t mode;
        std::vector<uint16_t> want; // dots 0..3
    };
    const Case cases[] = {
        {0x00, {0x1231, 0, 0, 0x1232}},
        {0x80, {0x1231, 0x123F, 0, 0x1232}},
        {0x40, {0x1231, 0, 0x1230, 0x1232}},
        {0xC0, {0x1231, 0x123F, 0x1230, 0x1232}},
    };
    for (const Case& c : cases) {
        Zra1Table t;
        t.add(sprite(0, 0, 1, 1, 0x1000, c.mode, 0x1234));
        t.end();
        t.bytes(0x8000, {0x1F, 0x02, 0x00, 0x00});
        const auto px = draw(t);
        for (int x = 0; x < 4; ++x) EXPECT_EQ(px[x], c.want[x]) << c.mode << " dot " << x;
    }
}

TEST_F(Zra1Pass, GouraudShadesRgbDots) {
    struct Case {
        uint16_t end;
        uint16_t want;
    };
    const uint16_t rgb = 0x8000 | 16 << 10 | 16 << 5 | 16;
    for (const Case& c :
         {Case{16 | 16 << 5 | 16 << 10, rgb}, Case{0, 0x8000}, Case{0x7FFF, 0xFFFF}}) {
        Zra1Table t;
        Zra1Command s = sprite(0, 0, 1, 1, 0x1000, 0x28 | 4, 0); // 16-bit dots, Gouraud
        s.gouraud = 0x1100;
        t.add(s);
        t.end();
        for (int k = 0; k < 8; ++k) t.be16(0x8000 + 2 * k, rgb);
        for (int k = 0; k < 4; ++k) t.be16(0x8800 + 2 * k, c.end);
        const auto px = draw(t);
        for (int x = 0; x < 8; ++x) EXPECT_EQ(px[x], c.want) << c.end << " dot " << x;
    }
}

// A texture area at 0x8000 (units 0x1000) with a pattern of every byte value.
void fill_textures(Zra1Table& t) {
    for (uint32_t a = 0; a < 0x4000; ++a) t.vram[0x8000 + a] = uint8_t((a * 37 + (a >> 5)) & 0xFF);
    // Some end codes and transparent dots among them.
    for (uint32_t a = 0; a < 0x4000; a += 13) t.vram[0x8000 + a] = 0xFF;
    for (uint32_t a = 5; a < 0x4000; a += 11) t.vram[0x8000 + a] = 0x00;
    for (uint32_t a = 0; a < 0x4000; a += 58) t.be16(0x8000 + a, 0x7FFF);
    // A colour look-up table at 0xC000 (colour word 0x1800).
    for (int k = 0; k < 16; ++k) t.be16(0xC000 + 2 * k, uint16_t(0x8000 | k * 0x421));
    // Gouraud tables at 0xD000.
    const uint16_t g[8] = {0x0000, 0x7FFF, 0x03E0, 0x7C00, 0x1234, 0x4321, 0x2108, 0x0842};
    for (int k = 0; k < 8; ++k) t.be16(0xD000 + 2 * k, g[k]);
}

TEST_F(Zra1Pass, SpritesOfEveryColourModeMatchTheReference) {
    Zra1Table t;
    fill_textures(t);
    int16_t y = 0;
    for (uint16_t m = 0; m < 8; ++m)
        for (uint16_t bits : {0x00, 0x40, 0x80, 0xC0, 0x1000}) {
            const uint16_t colour = m == 1 ? 0x1800 : 0x5A5A;
            Zra1Command s = sprite(int16_t((bits >> 6 & 3) * 70 + (bits >> 12) * 280), y, 4, 5,
                                   uint16_t(0x1000 + m * 0x40), uint16_t(m << 3 | bits), colour);
            if (bits == 0x1000) { // scaled narrower than the texture: even columns only
                s.control = 1;
                s.v[2] = s.v[0] + 20;
                s.v[3] = y;
                s.v[4] = s.v[0] + 20;
                s.v[5] = int16_t(y + 4);
            }
            t.add(s);
            if (bits == 0xC0) y += 6;
        }
    t.end();
    expect_reference(t);
}

TEST_F(Zra1Pass, CommandKindsFlipsAndGouraudMatchTheReference) {
    Zra1Table t;
    fill_textures(t);
    Zra1Command c;
    // Normal sprites with each flip.
    for (uint16_t flip = 0; flip < 4; ++flip) {
        c = sprite(int16_t(10 + 40 * flip), 10, 3, 20, 0x1100, 0x20 | 0xC0, 0x4400);
        c.control |= uint16_t(flip << 4);
        t.add(c);
    }
    // Scaled sprites: corner form, zoom points, enlarged and shrunk.
    c = sprite(200, 10, 2, 16, 0x1200, 0x10, 0x3300);
    c.control = 1;
    c.v[4] = 260, c.v[5] = 60;
    t.add(c);
    c.control = 1 | 0xA << 8;
    c.v[0] = 320, c.v[1] = 40, c.v[2] = 9, c.v[3] = 7;
    t.add(c);
    c.control = 1 | 0xF << 8 | 0x10;
    c.v[0] = 400, c.v[1] = 60, c.v[2] = 50, c.v[3] = 45;
    t.add(c);
    // Distorted sprites with Gouraud on 16-bit dots and on indexed dots (not shaded).
    c = quad(2, {20, 80, 90, 70, 110, 140, 10, 120}, 0x28 | 4, 0);
    c.texture = 0x1300, c.width8 = 2, c.height = 16, c.gouraud = 0x1A00;
    t.add(c);
    c = quad(2, {130, 90, 100, 75, 180, 130, 150, 150}, 0x18 | 4, 0x2200);
    c.texture = 0x1300, c.width8 = 2, c.height = 16, c.gouraud = 0x1A01;
    t.add(c);
    // Polygons: flat, Gouraud, mesh, a sliver, a bow tie.
    c = quad(4, {200, 80, 260, 90, 250, 150, 190, 140}, 4, 0x8000 | 0x4210);
    c.gouraud = 0x1A00;
    t.add(c);
    t.add(quad(4, {270, 80, 330, 85, 320, 140, 275, 130}, 0x100, 0x7777));
    t.add(quad(4, {340, 80, 341, 80, 420, 200, 420, 201}, 0, 0x6666));
    t.add(quad(4, {430, 80, 500, 150, 500, 80, 430, 150}, 0, 0x5555));
    // Polyline and line with Gouraud asked for (ignored), mesh.
    c = quad(5, {20, 170, 120, 160, 110, 240, 30, 230}, 4, 0x8000 | 0x1F);
    c.gouraud = 0x1A00;
    t.add(c);
    t.add(quad(6, {130, 250, 250, 170}, 0x100, 0x2BCD));
    t.add(quad(6, {260, 170, 262, 250}, 0, 0x2BCE));
    t.end();
    expect_reference(t);
}

TEST_F(Zra1Pass, ClippingAndLocalCoordinatesMatchTheReference) {
    Zra1Table t;
    fill_textures(t);
    t.add(quad(9, {0, 0, 0, 0, 300, 200, 0, 0}, 0, 0));   // system clip
    t.add(quad(8, {50, 40, 0, 0, 150, 120, 0, 0}, 0, 0)); // user clip
    t.add(quad(10, {-20, -10, 0, 0, 0, 0, 0, 0}, 0, 0));  // local
    t.add(quad(4, {0, 0, 200, 0, 200, 160, 0, 160}, 0x400, 0x1111));
    t.add(quad(4, {150, 100, 400, 100, 400, 300, 150, 300}, 0x600, 0x2222));
    Zra1Command s = sprite(280, 180, 8, 40, 0x1000, 0x20, 0x3300);
    t.add(s);
    t.end();
    expect_reference(t, {5, 5, 511, 255, 0, 0, 511, 255});
}

TEST_F(Zra1Pass, StartPixelsAndMalformedTables) {
    // Calls, returns, a link past the end of VRAM and a texture that wraps around it.
    Zra1Table t;
    fill_textures(t);
    Zra1Command a = quad(4, {5, 5, 40, 5, 40, 30, 5, 30}, 0, 0x1234);
    a.control |= 0x2000; // call slot 100
    a.link = 100 * 4;
    t.put(0, a);
    Zra1Command b = quad(6, {0, 60, 511, 70}, 0, 0x4321);
    b.control |= 0x3000; // return
    t.put(100, b);
    Zra1Command loop = sprite(300, 100, 2, 2, 0xFFFF, 0x20, 0x5000); // texture past the end
    loop.control |= 0x1000;
    loop.link = 0xFFFF;
    t.put(1, loop);
    Zra1Command last = quad(6, {100, 100, 200, 120}, 0, 0x0F0F);
    last.control |= 0x1000; // jump to an end mark
    last.link = 200 * 4;
    t.put(0x3FFF, last);
    t.put(200, Zra1Command{0x8000});
    std::vector<uint16_t> start(512 * 256);
    for (size_t i = 0; i < start.size(); ++i) start[i] = uint16_t(i ^ (i >> 9));
    expect_reference(t, {}, 0, &start);
}

} // namespace
