// The zra2 pass on the software device: hand-made expectations for the smallest cases, and
// scenes of every screen mode compared dot for dot with the CPU reference.
#include "support/renderer_fixture.h"
#include "support/zra2_builder.h"
#include "support/zra2_reference.h"

#include <functional>

namespace {

using namespace kel::gfx;
using gfx_test::Zra2Scene;

class Zra2Pass : public gfx_test::RendererTest {
  protected:
    Rgb24Picture draw(const Zra2Scene& s) {
        Rgb24Picture p;
        std::string error;
        EXPECT_TRUE(r->drawDisplay(s.state(), p, error)) << error;
        return p;
    }
    void expect_reference(const Zra2Scene& s, const char* name) {
        const Rgb24Picture gpu = draw(s);
        const Rgb24Picture ref = gfx_test::reference_zra2(s.state());
        ASSERT_EQ(gpu.width, ref.width) << name;
        ASSERT_EQ(gpu.height, ref.height) << name;
        size_t differ = 0;
        for (size_t i = 0; i < ref.pixels.size(); i += 3)
            if (gpu.pixels[i] != ref.pixels[i] || gpu.pixels[i + 1] != ref.pixels[i + 1] ||
                gpu.pixels[i + 2] != ref.pixels[i + 2]) {
                if (differ++ < 6) {
                    const size_t d = i / 3;
                    ADD_FAILURE() << name << ": dot (" << d % ref.width << ", " << d / ref.width
                                  << "): gpu " << int(gpu.pixels[i]) << ","
                                  << int(gpu.pixels[i + 1]) << "," << int(gpu.pixels[i + 2])
                                  << " reference " << int(ref.pixels[i]) << ","
                                  << int(ref.pixels[i + 1]) << "," << int(ref.pixels[i + 2]);
                }
            }
        EXPECT_EQ(differ, 0u) << name;
        // The scene must show more than one colour to mean anything.
        bool varied = false;
        for (size_t i = 3; i < ref.pixels.size() && !varied; ++i)
            varied = ref.pixels[i] != ref.pixels[i % 3];
        EXPECT_TRUE(varied) << name << " shows one colour";
    }
    static std::array<uint8_t, 3> at(const Rgb24Picture& p, int x, int y) {
        const size_t i = (size_t(y) * p.width + x) * 3;
        return {p.pixels[i], p.pixels[i + 1], p.pixels[i + 2]};
    }
};

using Rgb = std::array<uint8_t, 3>;

// A back screen of one colour at VRAM 0x7F000.
void back(Zra2Scene& s, uint16_t colour) {
    s.set(0xAC, 0x0003);
    s.set(0xAE, 0xF800); // byte 2 x 0x3F800 = 0x7F000
    s.vram16(0x7F000, colour);
}

TEST_F(Zra2Pass, DisplayOffIsBlackAndTvModesSizeThePicture) {
    Zra2Scene s;
    s.randomise(1, true);
    s.set(0, 0x0013); // display off, 704 x 240
    s.set(0x20, 0x1F1F);
    const Rgb24Picture p = draw(s);
    EXPECT_EQ(p.width, 704);
    EXPECT_EQ(p.height, 240);
    for (uint8_t b : p.pixels) ASSERT_EQ(b, 0);
}

TEST_F(Zra2Pass, BackScreenAloneWithItsOffset) {
    struct Case {
        uint16_t offset;
        Rgb want;
    };
    // Colour (8, 16, 24) x 8 = (64, 128, 192).
    for (const Case& c : {Case{0x000, {64, 128, 192}}, Case{0x1FF, {63, 127, 191}},
                          Case{0x0FF, {255, 255, 255}}, Case{0x100, {0, 0, 0}}}) {
        Zra2Scene s;
        s.display(0);
        back(s, uint16_t(8 | 16 << 5 | 24 << 10));
        s.set(0x110, 0x0020); // back screen offset on, offset A
        s.set(0xEC, 0x0100);  // additive calculation asked for: the back screen never blends
        s.set(0x114, c.offset);
        s.set(0x116, c.offset);
        s.set(0x118, c.offset);
        const Rgb24Picture p = draw(s);
        EXPECT_EQ(at(p, 0, 0), c.want) << c.offset;
        EXPECT_EQ(at(p, 319, 223), c.want) << c.offset;
    }
}

// Normal screen 2 as a 16-colour 1 x 1-cell screen whose every cell is character 1 with palette
// 0, its dots all of value v; palette entry k is colour k.
void plain_screen(Zra2Scene& s, uint8_t v, int priority) {
    s.set(0x20, s.get(0x20) | 0x0004);
    s.field(0xFA, 0, 3, uint32_t(priority));
    s.set(0x34, 0x8000);                                          // two-byte entries
    for (uint32_t a = 0; a < 0x2000; a += 2) s.vram16(a, 0x0001); // map of plane 0 at 0
    for (uint32_t a = 32; a < 64; ++a) s.vram[a] = uint8_t(v << 4 | v);
    for (uint16_t k = 0; k < 16; ++k) s.cram16(2 * k, uint16_t(k | k << 5 | k << 10));
}

TEST_F(Zra2Pass, SixteenColourDotZeroNeedsTheTransparencyBit) {
    Zra2Scene s;
    s.display(0);
    back(s, 31);
    plain_screen(s, 0, 3);
    EXPECT_EQ(at(draw(s), 5, 5), (Rgb{248, 0, 0})); // the back screen shows through
    s.set(0x20, s.get(0x20) | 0x0400);              // T for normal screen 2
    EXPECT_EQ(at(draw(s), 5, 5), (Rgb{0, 0, 0}));   // palette entry 0
    plain_screen(s, 5, 0);                          // priority 0: never shown
    EXPECT_EQ(at(draw(s), 5, 5), (Rgb{248, 0, 0}));
}

TEST_F(Zra2Pass, CalculationRatios) {
    // Normal screen 2 (colour 4,4,4 x 8) over the back screen (red 31): ratio 31 gives the
    // second layer, 0 gives (31 top + second) >> 5.
    struct Case {
        uint16_t ratio;
        Rgb want;
    };
    for (const Case& c : {Case{31, {248, 0, 0}}, Case{0, {(31 * 32 + 248) >> 5, 31, 31}}}) {
        Zra2Scene s;
        s.display(0);
        back(s, 31);
        plain_screen(s, 4, 2);
        s.set(0xEC, 0x0004); // calculation on for normal screen 2
        s.field(0x10A, 0, 5, c.ratio);
        EXPECT_EQ(at(draw(s), 1, 1), c.want) << c.ratio;
    }
}

TEST_F(Zra2Pass, WindowEdgesAreHalvedInNormalWidth) {
    Zra2Scene s;
    s.display(0);
    back(s, 31);
    plain_screen(s, 4, 2);
    s.set(0xD2, 0x0002); // normal screen 2 masked inside window 0
    s.set(0xC0, 0);
    s.set(0xC2, 0);
    s.set(0xC4, 19); // dots 0..9
    s.set(0xC6, 300);
    const Rgb24Picture p = draw(s);
    EXPECT_EQ(at(p, 9, 0), (Rgb{248, 0, 0}));
    EXPECT_EQ(at(p, 10, 0), (Rgb{32, 32, 32}));
}

TEST_F(Zra2Pass, SpriteDotsAndPriorities) {
    Zra2Scene s;
    s.display(0);
    back(s, 0);
    plain_screen(s, 4, 5); // normal screen 2 at the same priority, behind
    s.set(0x0E, 0x1000);   // colour RAM mode 1: 2048 entries
    s.sprite.assign(512 * 256, 0);
    s.sprite[0] = 0x0400;           // type 0: priority number 0, code 0x400
    s.sprite[1] = 0x8000 | 31 << 5; // with R(0xE0) bit 5: its own colour (green)
    s.sprite[2] = 0x0003;           // code 3
    s.set(0xE0, 0x0020);
    s.set(0xF0, 0x0005);     // priority number 0 -> 5
    s.cram16(0x800, 0x7C00); // entry 0x400: blue
    s.cram16(6, 31);         // entry 3: red
    const Rgb24Picture p = draw(s);
    EXPECT_EQ(at(p, 0, 0), (Rgb{0, 0, 248}));
    EXPECT_EQ(at(p, 1, 0), (Rgb{0, 248, 0}));
    EXPECT_EQ(at(p, 2, 0), (Rgb{248, 0, 0}));
    EXPECT_EQ(at(p, 3, 0), (Rgb{32, 32, 32})); // dot 0: no sprite
}

TEST_F(Zra2Pass, EqualPrioritiesKeepTheLayerOrder) {
    // RBG0 as a 512-dot 32,768-colour bitmap of green through an identity rotation table, normal
    // screen 2 and the sprite layer at its priority: sprite before RBG0 before normal screen 2.
    Zra2Scene s;
    s.display(0);
    back(s, 0);
    plain_screen(s, 4, 3);
    s.set(0x20, s.get(0x20) | 0x0010);
    s.set(0xFC, 0x0003);
    s.set(0x2A, 0x3200);
    s.set(0x3E, 0x0001); // bitmap at 0x20000
    for (uint32_t a = 0x20000; a < 0x40000; a += 2) s.vram16(a, 0x83E0);
    s.set(0xBC, 0x0003); // rotation table at 0x60000
    const auto w32 = [&](uint32_t o, uint32_t v) { s.vram32(0x60000 + o, v); };
    w32(28, 1024 << 6);
    w32(44, 1024 << 6);
    w32(20, 1024 << 6);
    w32(16, 1024 << 6);
    w32(76, 1 << 16);
    w32(80, 1 << 16);
    s.sprite.assign(512 * 256, 0);
    s.sprite[5] = 0x0003; // type 0, priority number 0
    s.set(0xF0, 0x0003);
    s.cram16(6, 31); // entry 3: red (plain_screen's entry 4 stays grey)
    const Rgb24Picture p = draw(s);
    EXPECT_EQ(at(p, 5, 0), (Rgb{248, 0, 0}));
    EXPECT_EQ(at(p, 6, 0), (Rgb{0, 248, 0}));
    s.set(0xFC, 0x0002); // RBG0 below normal screen 2
    EXPECT_EQ(at(draw(s), 6, 0), (Rgb{32, 32, 32}));
}

// ---- scenes against the reference ----

struct SceneCase {
    const char* name;
    uint8_t tvMode;
    bool sprite;
    std::function<void(Zra2Scene&)> set;
};

void common(Zra2Scene& s) {
    s.set(0xAC, 0x8001);
    s.set(0xAE, 0x2000); // one back colour a line at 0x24000
    s.set(0xF0, 0x0304);
    s.set(0xF2, 0x0506);
    s.set(0xF4, 0x0107);
    s.set(0xF6, 0x0002);
    s.set(0x100, 0x1F00);
    s.set(0x102, 0x0A14);
    s.set(0x104, 0x0310);
    s.set(0x106, 0x1B05);
}

// Zeroes rotation tables A and B at address (over the scene's random VRAM).
void clear_tables(Zra2Scene& s, uint32_t address) {
    std::fill(s.vram.begin() + address, s.vram.begin() + address + 0x100, 0);
}

const SceneCase kScenes[] = {
    {"normal 0 cells, 16 colours, two-byte entries, scroll", 0x00, false,
     [](Zra2Scene& s) {
         s.set(0x20, 0x0001);
         s.set(0xF8, 0x0003);
         s.set(0x28, 0x0000);
         s.set(0x30, 0x80A3); // two-byte, palette bits, supplement 3
         s.set(0x3C, 0x0002);
         s.set(0x40, 0x0102);
         s.set(0x42, 0x0304);
         s.set(0x70, 0x0123);
         s.set(0x72, 0x8000);
         s.set(0x74, 0x0045);
         s.set(0x76, 0x4000);
         s.set(0x78, 0x0001);
         s.set(0x7C, 0x0001);
         s.set(0xEA, 0x0001); // character priority bit
         s.set(0xE4, 0x0003);
     }},
    {"normal 0 cells, 256 colours 2 x 2, four-byte entries, zoom and line scroll", 0x00, false,
     [](Zra2Scene& s) {
         s.set(0x20, 0x0101);
         s.set(0xF8, 0x0004);
         s.set(0x28, 0x0011);
         s.set(0x30, 0x0000);
         s.set(0x3A, 0x0003); // plane 1024 x 1024
         s.set(0x40, 0x0807);
         s.set(0x42, 0x1F11);
         s.set(0x78, 0x0000);
         s.set(0x7A, 0xC000); // zoom x 0.75
         s.set(0x7C, 0x0001);
         s.set(0x7E, 0x8000); // zoom y 1.5
         s.set(0x9A, 0x002E); // X, Y and zoom X every 4 lines
         s.set(0xA0, 0x0001);
         s.set(0xA2, 0x2000);
         s.set(0xEE, 0x0001);
         s.set(0xEC, 0x0001);
         s.set(0x108, 0x0009);
     }},
    {"bitmaps: normal 0 2048 colours 1024 x 512, normal 1 32,768 colours", 0x00, false,
     [](Zra2Scene& s) {
         s.set(0x20, 0x0003);
         s.set(0xF8, 0x0203);
         s.set(0x28, 0x032E); // n0: 2048 colours, bitmap 1024 x 512; n1: 32,768, bitmap 512 x 256
         s.set(0x3C, 0x0020);
         s.set(0x70, 0x0010);
         s.set(0x80, 0x0020);
         s.set(0x84, 0x0008);
         s.set(0x7C, 0x0001);
         s.set(0x8C, 0x0001);
         s.set(0x78, 0x0001);
         s.set(0x88, 0x0001);
         s.set(0x2C, 0x1530);
         s.set(0xEA, 0x0005);
         s.set(0xEE, 0x0007);
         s.set(0xEC, 0x0203);
         s.set(0x108, 0x1005);
     }},
    {"bitmaps: 16 and 256 colours with palette bits", 0x00, false,
     [](Zra2Scene& s) {
         s.set(0x20, 0x0303);
         s.set(0xF8, 0x0502);
         s.set(0x28, 0x0202); // n0 16 colours bitmap; n1 256 colours (bits 12-13 = 0 -> 16?)
         s.field(0x28, 12, 2, 1);
         s.set(0x2C, 0x0305);
         s.set(0x3C, 0x0021);
         s.set(0x78, 0x0001);
         s.set(0x88, 0x0001);
         s.set(0x7C, 0x0001);
         s.set(0x8C, 0x0001);
         s.set(0xE4, 0x0020);
         s.set(0x0E, 0x1000); // colour RAM mode 1
     }},
    {"normal 1 to 3 cells, 2048 colours, special character numbers, calculation and offsets", 0x00,
     false,
     [](Zra2Scene& s) {
         s.set(0x20, 0x000E);
         s.set(0xF8, 0x0500);
         s.set(0xFA, 0x0604);
         s.set(0x28, 0x2100); // n1 2048 colours, 2 x 2
         s.set(0x2A, 0x0023); // n2 256 colours 2 x 2, n3 256 colours 1 x 1
         s.set(0x32, 0xC31F);
         s.set(0x34, 0x8115);
         s.set(0x36, 0x0000);
         s.set(0x3A, 0x00C6);
         s.set(0x3C, 0x4310);
         s.set(0x44, 0x0A0B);
         s.set(0x46, 0x0C0D);
         s.set(0x48, 0x1011);
         s.set(0x4A, 0x1213);
         s.set(0x4C, 0x2021);
         s.set(0x4E, 0x2223);
         s.set(0x80, 0x0300);
         s.set(0x88, 0x0001);
         s.set(0x8C, 0x0001);
         s.set(0x90, 0x0111);
         s.set(0x92, 0x0022);
         s.set(0x94, 0x07F0);
         s.set(0x96, 0x0333);
         s.set(0xEC, 0x020E);
         s.set(0xEE, 0x00F4);
         s.set(0x10A, 0x0C1A);
         s.set(0x108, 0x0700);
         s.set(0x110, 0x002E);
         s.set(0x112, 0x0004);
         s.set(0x114, 0x0040);
         s.set(0x116, 0x01C0);
         s.set(0x118, 0x0010);
         s.set(0x11A, 0x01F0);
         s.set(0x11C, 0x0020);
         s.set(0x11E, 0x0100);
         s.set(0xE4, 0x5670);
     }},
    {"RBG0 cells with a rotation, planes 1024, outside mode 0, additive calculation", 0x00, false,
     [](Zra2Scene& s) {
         s.set(0x20, 0x0010);
         s.set(0xFC, 0x0004);
         s.set(0x2A, 0x1100); // 256 colours, 2 x 2 cells
         s.set(0x38, 0x8000);
         s.set(0x3A, 0x0300);
         s.set(0x3E, 0x0001);
         for (uint32_t o = 0x50; o < 0x60; o += 2) s.set(o, uint16_t(o * 0x0101));
         s.set(0xBC, 0x0000);
         s.set(0xBE, 0x4000); // table at 0x8000
         const uint32_t t = 0x8000;
         clear_tables(s, t);
         s.vram32(t + 0, uint32_t(20 << 10) << 6);
         s.vram32(t + 4, uint32_t(-30 * 1024) << 6);
         s.vram32(t + 12, uint32_t(100) << 6);
         s.vram32(t + 16, uint32_t(1000) << 6);
         s.vram32(t + 20, uint32_t(900) << 6);
         s.vram32(t + 24, uint32_t(300) << 6);
         s.vram32(t + 28, uint32_t(887) << 6);
         s.vram32(t + 32, uint32_t(-512) << 6);
         s.vram32(t + 40, uint32_t(512) << 6);
         s.vram32(t + 44, uint32_t(887) << 6);
         s.vram32(t + 76, 0x18000);
         s.vram32(t + 80, 0x10000);
         s.vram32(t + 68, uint32_t(77 << 10) << 6);
         s.vram16(t + 52, 40);
         s.vram16(t + 60, 160);
         s.vram16(t + 62, 112);
         s.set(0xEC, 0x0110);
     }},
    {"RBG0 with table B by window, outside modes 2 and 3, bitmap 16.7 million colours", 0x00, false,
     [](Zra2Scene& s) {
         s.set(0x20, 0x0010);
         s.set(0xFC, 0x0005);
         s.set(0x2A, 0x4600); // 16.7M colours, bitmap 512 x 512
         s.set(0x3A, 0xC800); // A: outside mode 2, B: mode 3
         s.set(0x3E, 0x0012);
         s.set(0xB0, 0x0003);
         s.set(0xD6, 0x0002);
         s.set(0xC0, 100);
         s.set(0xC2, 50);
         s.set(0xC4, 500);
         s.set(0xC6, 150);
         s.set(0xBE, 0x2000); // table A at 0x4000, B at 0x4080
         clear_tables(s, 0x4000);
         for (uint32_t t : {0x4000u, 0x4080u}) {
             s.vram32(t + 0, uint32_t(-40 * 1024) << 6);
             s.vram32(t + 4, uint32_t(-20 * 1024) << 6);
             s.vram32(t + 16, uint32_t(1400) << 6);
             s.vram32(t + 20, uint32_t(t == 0x4000 ? 1300 : 700) << 6);
             s.vram32(t + 28, uint32_t(1024) << 6);
             s.vram32(t + 44, uint32_t(1024) << 6);
             s.vram32(t + 76, 0x10000);
             s.vram32(t + 80, 0x10000);
         }
     }},
    {"RBG0 16 colours outside mode 1 with its priority bit, normal 0 on top", 0x00, false,
     [](Zra2Scene& s) {
         s.set(0x20, 0x0011);
         s.set(0xFC, 0x0003);
         s.set(0xF8, 0x0003);
         s.set(0x2A, 0x0000);
         s.set(0x38, 0x8000 | 0x0300);
         s.set(0x3A, 0x0400);
         s.set(0xEA, 0x0100);
         s.set(0xEE, 0x0100);
         s.set(0xEC, 0x0010);
         s.set(0x10C, 0x000C);
         s.set(0xBE, 0x1000);
         clear_tables(s, 0x2000);
         s.vram32(0x2000 + 20, uint32_t(2048) << 6);
         s.vram32(0x2000 + 16, uint32_t(1024) << 6);
         s.vram32(0x2000 + 28, uint32_t(1024) << 6);
         s.vram32(0x2000 + 44, uint32_t(1024) << 6);
         s.vram32(0x2000 + 76, 0x10000);
         s.vram32(0x2000 + 80, 0x10000);
         s.set(0xD0, 0x008A); // normal 0 masked where both windows say in
         s.set(0xC0, 0);
         s.set(0xC4, 400);
         s.set(0xC6, 100);
         s.set(0xC8, 200);
         s.set(0xCA, 60);
         s.set(0xCC, 600);
         s.set(0xCE, 200);
     }},
    {"sprite layer: each type, direct colours, conditions, windows", 0x00, true,
     [](Zra2Scene& s) {
         s.set(0x20, 0x0004);
         s.set(0xFA, 0x0004);
         s.set(0x34, 0x8000);
         s.set(0x2A, 0x0000);
         s.set(0xE0, 0x2525);
         s.set(0xEC, 0x0044);
         s.set(0x110, 0x0040);
         s.set(0x114, 0x0030);
         s.set(0xE6, 0x0050);
         s.set(0xD4, 0x0300);
         s.set(0xC0, 40);
         s.set(0xC2, 20);
         s.set(0xC4, 300);
         s.set(0xC6, 120);
     }},
    {"sprite type 3, MSB condition, colour RAM mode 2", 0x00, true,
     [](Zra2Scene& s) {
         s.set(0x20, 0x0004);
         s.set(0xFA, 0x0003);
         s.set(0x34, 0x8000);
         s.set(0xE0, 0x3303);
         s.set(0xEC, 0x0344);
         s.set(0x0E, 0x2000);
         s.set(0x110, 0x0044);
         s.set(0x112, 0x0040);
         s.set(0x11A, 0x0190);
     }},
    {"sprite types 6 and 7 to 15 in the window outside", 0x00, true,
     [](Zra2Scene& s) {
         s.set(0xE0, 0x1206);
         s.set(0xEC, 0x0040);
         s.set(0xD4, 0x0900); // outside window 0 only... area inverted
         s.set(0xC0, 100);
         s.set(0xC4, 300);
         s.set(0xC6, 200);
     }},
    {"sprite type 9, hi-res edges", 0x02, true,
     [](Zra2Scene& s) {
         s.set(0, 0x8002 | 0x0002);
         s.set(0xE0, 0x0009);
         s.set(0xD4, 0x0200);
         s.set(0xC0, 100);
         s.set(0xC4, 600);
         s.set(0xC6, 200);
     }},
};

TEST_F(Zra2Pass, ScenesMatchTheReference) {
    uint32_t seed = 10;
    for (const SceneCase& c : kScenes) {
        Zra2Scene s;
        s.randomise(seed++, c.sprite);
        std::fill(s.regs.begin(), s.regs.end(), 0);
        s.display(c.tvMode);
        common(s);
        c.set(s);
        expect_reference(s, c.name);
    }
}

TEST_F(Zra2Pass, EveryTvModeSizeMatchesTheReference) {
    for (uint8_t mode : {0x01, 0x10, 0x23, 0x32}) {
        Zra2Scene s;
        s.randomise(mode, true);
        std::fill(s.regs.begin(), s.regs.end(), 0);
        s.display(mode);
        common(s);
        s.set(0x20, 0x000C);
        s.set(0xFA, 0x0302);
        s.set(0x34, 0x8000);
        s.set(0x36, 0x0000);
        s.set(0x2A, 0x0020);
        s.set(0xE0, 0x0001);
        expect_reference(s, "tv mode");
    }
}

} // namespace
