// The wide picture from the queued captures: the match with the shown ZRA1 list and its bounds,
// the scene's two forms (modern polygons or wide commands), the polygon of a captured item, and
// the letterbox scan of the HUD layers on small synthetic registers and VRAM.
#include "app/wide_frame.h"

#include <gtest/gtest.h>

#include <vector>

namespace kel::app {
namespace {

using gfx::CapturedScene;
using gfx::CaptureFrame;
using gfx::HudRect;

constexpr uint32_t kTable = 0x1000; // the shown table's first command is 32 bytes on

void put16(uint8_t* p, uint32_t offset, uint32_t v) {
    p[offset] = uint8_t(v >> 8);
    p[offset + 1] = uint8_t(v);
}

class WideFrameTest : public ::testing::Test {
  protected:
    std::vector<uint8_t> zra1 = std::vector<uint8_t>(0x80000, 0);
    std::vector<uint8_t> registers = std::vector<uint8_t>(288, 0);
    std::vector<uint8_t> zra2 = std::vector<uint8_t>(0x80000, 0);
    std::vector<uint8_t> colours = std::vector<uint8_t>(0x1000, 0);

    void SetUp() override { gfx::capture_queue.clear(); }
    void TearDown() override { gfx::capture_queue.clear(); }

    gfx::DisplayState display() const {
        gfx::DisplayState s;
        s.registers = registers.data();
        s.vram = zra2.data();
        s.colourRam = colours.data();
        return s;
    }

    // count polygon commands written to the shown VRAM at table + 32, and their capture.
    CaptureFrame shown_frame(uint32_t table, uint32_t count, uint8_t seed = 1) {
        CaptureFrame f;
        f.tableOffset = table;
        f.commandCount = count;
        for (uint32_t k = 0; k < count; ++k) {
            uint8_t* c = zra1.data() + table + 32 + 32 * k;
            c[1] = 0x04;
            put16(c, 2, k);
            for (uint32_t j = 4; j < 32; ++j) c[j] = uint8_t(seed + k * 7 + j);
        }
        f.commands.assign(zra1.begin() + table + 32, zra1.begin() + table + 32 + 32 * count);
        return f;
    }

    bool build(CapturedScene& scene, bool modern = false, int32_t hudMode = 0,
               LetterboxScan* scan = nullptr) {
        return build_wide_frame(zra1.data(), display(), 352, 224, 44, hudMode, modern, scene, scan);
    }
};

gfx::WideCommand wide_command(uint32_t offset, uint8_t tag) {
    gfx::WideCommand c;
    c.offset = offset;
    c.command[31] = tag;
    return c;
}

TEST_F(WideFrameTest, TheNewestMatchingCaptureIsUsed) {
    CaptureFrame older = shown_frame(kTable, 20);
    older.wideBefore = {wide_command(kTable + 32, 1)};
    CaptureFrame newer = older;
    newer.wideBefore = {wide_command(kTable + 32, 2)};
    gfx::capture_queue.push_back(older);
    gfx::capture_queue.push_back(newer);
    CapturedScene scene;
    ASSERT_TRUE(build(scene));
    ASSERT_EQ(scene.wideBefore.size(), 1u);
    EXPECT_EQ(scene.wideBefore[0].command[31], 2);

    // A newest capture of another list gives way to the older one that matches.
    gfx::capture_queue.back().commands[40] ^= 0xFF;
    ASSERT_TRUE(build(scene));
    EXPECT_EQ(scene.wideBefore[0].command[31], 1);
}

TEST_F(WideFrameTest, NoMatchOrTooFewCommandsLeaveTheSceneUntouched) {
    CapturedScene scene;
    scene.extraColumns = 7;
    scene.serial = 99;
    EXPECT_FALSE(build(scene)); // an empty queue
    const struct {
        uint32_t count;
        bool wide;
    } cases[] = {{19, false}, {20, true}, {21, true}};
    for (const auto& c : cases) {
        gfx::capture_queue.clear();
        gfx::capture_queue.push_back(shown_frame(kTable, c.count));
        CapturedScene s = scene;
        EXPECT_EQ(build(s), c.wide) << c.count;
        EXPECT_EQ(s.serial != 99, c.wide) << c.count;
        EXPECT_EQ(s.extraColumns, c.wide ? 44 : 7) << c.count;
    }
}

TEST_F(WideFrameTest, CapturesThatCannotBeComparedAreSkipped) {
    // The last table that fits ends exactly at the end of VRAM.
    const uint32_t lastFit = 0x80000 - 32 - 20 * 32;
    struct Case {
        const char* name;
        uint32_t table;
        int change; // 0 none, 1 commandCount 0, 2 one command short, 3 table beyond the fit
        bool wide;
    };
    const Case cases[] = {
        {"ends at the end", lastFit, 0, true},
        {"ends beyond", lastFit, 3, false},
        {"no commands", kTable, 1, false},
        {"short copy", kTable, 2, false},
    };
    for (const Case& c : cases) {
        gfx::capture_queue.clear();
        std::fill(zra1.begin(), zra1.end(), 0);
        CaptureFrame f = shown_frame(c.table, 20);
        if (c.change == 1) f.commandCount = 0;
        if (c.change == 2) f.commands.resize(f.commands.size() - 32);
        if (c.change == 3) f.tableOffset += 32; // its bytes would run 32 past the end
        gfx::capture_queue.push_back(f);
        CapturedScene scene;
        EXPECT_EQ(build(scene), c.wide) << c.name;
    }
}

TEST_F(WideFrameTest, TheSceneIsRebuiltFromTheMatch) {
    CaptureFrame f = shown_frame(kTable, 20);
    f.wideBefore = {wide_command(kTable + 96, 1), wide_command(kTable + 32, 2),
                    wide_command(kTable + 96, 3)};
    f.wideAfter = {wide_command(kTable + 640, 4)};
    gfx::capture_queue.push_back(f);
    CapturedScene scene;
    scene.polygons.resize(3);
    scene.hudGrid.assign(gfx::kHudGridCells, 1);
    scene.letterboxTop = 8;
    registers[0x21] = 0x05; // screens 0 and 2 above every sprite
    registers[0xF9] = 3;
    registers[0xFB] = 3;
    registers[0xF0] = 2;
    const uint64_t before = scene_serial;
    ASSERT_TRUE(build(scene, false, 1));
    EXPECT_EQ(scene.serial, before + 1);
    EXPECT_EQ(scene_serial, before + 1);
    EXPECT_EQ(scene.nativeWidth, 352);
    EXPECT_EQ(scene.extraColumns, 44);
    EXPECT_EQ(scene.hudMode, 1);
    EXPECT_EQ(scene.layerMask, 0x05);
    EXPECT_FALSE(scene.modern);
    EXPECT_TRUE(scene.polygons.empty());
    EXPECT_TRUE(scene.hudGrid.empty());
    EXPECT_EQ(scene.letterboxTop, 0);
    ASSERT_EQ(scene.commandOffsets.size(), 20u);
    EXPECT_EQ(scene.commandOffsets[0], kTable + 32);
    EXPECT_EQ(scene.commandOffsets[19], kTable + 32 + 19 * 32);
    // Stably ordered by offset.
    ASSERT_EQ(scene.wideBefore.size(), 3u);
    EXPECT_EQ(scene.wideBefore[0].command[31], 2);
    EXPECT_EQ(scene.wideBefore[1].command[31], 1);
    EXPECT_EQ(scene.wideBefore[2].command[31], 3);
    ASSERT_EQ(scene.wideAfter.size(), 1u);
    EXPECT_EQ(scene.wideAfter[0].offset, kTable + 640);
    ASSERT_TRUE(build(scene));
    EXPECT_EQ(scene.serial, before + 2);
}

gfx::DrawItem item(uint8_t code, uint32_t offset, uint32_t sequence, uint8_t car = 0) {
    gfx::DrawItem d;
    d.command[1] = code;
    d.commandOffset = offset;
    d.sequence = sequence;
    d.carFlag = car;
    return d;
}

TEST_F(WideFrameTest, ModernScenesNeedCompleteCorners) {
    CaptureFrame f = shown_frame(kTable, 20);
    f.wideBefore = {wide_command(kTable + 32, 1)};
    f.items = {item(4, 0x2000, 5), item(2, 0x1000, 9), item(0x01, 0x1000, 1), // a line: left out
               item(4, 0x1000, 3)};
    for (const bool complete : {false, true}) {
        f.cornersComplete = complete ? 1 : 0;
        gfx::capture_queue.clear();
        gfx::capture_queue.push_back(f);
        CapturedScene scene;
        ASSERT_TRUE(build(scene, true)) << complete;
        EXPECT_EQ(scene.modern, complete);
        if (!complete) {
            EXPECT_TRUE(scene.polygons.empty());
            EXPECT_EQ(scene.wideBefore.size(), 1u);
            continue;
        }
        EXPECT_TRUE(scene.wideBefore.empty());
        ASSERT_EQ(scene.polygons.size(), 3u); // by key, then order
        EXPECT_EQ(scene.polygons[0].order, 3u);
        EXPECT_EQ(scene.polygons[1].order, 9u);
        EXPECT_EQ(scene.polygons[2].key, 0x2000u);
    }
    // Complete corners without the modern switch: the wide commands.
    gfx::capture_queue.back().cornersComplete = 1;
    CapturedScene scene;
    ASSERT_TRUE(build(scene, false));
    EXPECT_FALSE(scene.modern);
    EXPECT_TRUE(scene.polygons.empty());
    EXPECT_EQ(scene.wideBefore.size(), 1u);
}

TEST_F(WideFrameTest, TheHudLayersRectanglesAndCoveredRows) {
    gfx::capture_queue.push_back(shown_frame(kTable, 20));
    LetterboxScan scan;
    scan.width = 352;
    scan.height = 224;
    scan.rects = {{0, 0, 351, 15}};
    scan.rows.assign(224, false);
    const struct {
        int32_t covered;
        int32_t hudMode;
        bool wide;
        size_t rects;
    } cases[] = {{112, 0, true, 1}, {113, 0, false, 0}, {16, 0, true, 1}, {16, 2, true, 0}};
    for (const auto& c : cases) {
        std::fill(scan.rows.begin(), scan.rows.end(), false);
        std::fill(scan.rows.begin(), scan.rows.begin() + c.covered, true);
        CapturedScene scene;
        EXPECT_EQ(build(scene, false, c.hudMode, &scan), c.wide) << c.covered;
        EXPECT_EQ(scene.hudRects.size(), c.rects) << c.covered;
        if (!c.wide) {
            EXPECT_EQ(scene.extraColumns, 0); // reset
        }
    }
    // A scan of another size is made again (here: no HUD layers).
    scan.width = 320;
    std::fill(scan.rows.begin(), scan.rows.end(), true);
    CapturedScene scene;
    EXPECT_TRUE(build(scene, false, 0, &scan));
    EXPECT_TRUE(scene.hudRects.empty());
}

TEST_F(WideFrameTest, ABitmapHudLayerCoversEveryRowAndFailsTheBuild) {
    gfx::capture_queue.push_back(shown_frame(kTable, 20));
    registers[0x21] = 0x01;
    registers[0xF9] = 1; // screen 0 above the sprites (all 0)
    registers[0x29] = 2; // screen 0 as a bitmap
    LetterboxScan scan;
    scan_letterbox(display(), 352, 224, scan);
    ASSERT_EQ(scan.rects, (std::vector<HudRect>{{0, 0, 351, 223}}));
    EXPECT_EQ(std::count(scan.rows.begin(), scan.rows.end(), true), 224);
    CapturedScene scene;
    EXPECT_FALSE(build(scene, false, 0, &scan));
    EXPECT_FALSE(build(scene)); // scanned by the build itself
    registers[0xF0] = 1;        // a sprite priority as high: not a HUD layer
    EXPECT_TRUE(build(scene));
}

TEST(ScenePolygonFromItem, FieldsOfTheCommandAndCorners) {
    std::vector<uint8_t> vram(0x80000, 0);
    put16(vram.data(), 0x7FFF8, 0x8001); // a Gouraud table at the very end of VRAM
    put16(vram.data(), 0x7FFFA, 0x0002);
    put16(vram.data(), 0x7FFFC, 0xFFFF);
    put16(vram.data(), 0x7FFFE, 0x0004);
    gfx::DrawItem d = item(0x34, 0x1234, 17, 1); // polygon, flip bits 3
    put16(d.command.data(), 4, 0x00C4);          // draw mode: Gouraud
    put16(d.command.data(), 6, 0x7C1F);
    put16(d.command.data(), 8, 0x0100);
    d.command[10] = 0xC5;
    d.command[11] = 24;
    put16(d.command.data(), 28, 0xFFFF);
    for (size_t k = 0; k < 12; ++k) d.corners[k] = int32_t(k + 1) * 0x8000 - 0x30000;
    d.corners[12] = 0;
    d.wordA = 0x11;
    d.wordB = 0x22;
    gfx::ScenePolygon p;
    ASSERT_TRUE(scene_polygon_from_item(d, vram.data(), p));
    EXPECT_EQ(p.textured, 1);
    EXPECT_EQ(p.drawMode, 0x00C4u);
    EXPECT_EQ(p.colour, 0x7C1Fu);
    EXPECT_EQ(p.textureAddress, 0x800u);
    EXPECT_EQ(p.textureWidth, 40u);
    EXPECT_EQ(p.textureHeight, 24u);
    EXPECT_EQ(p.flip, 3u);
    EXPECT_EQ(p.gouraud, 1u);
    EXPECT_EQ(p.gouraudColours[0], 0x0001u);
    EXPECT_EQ(p.gouraudColours[1], 0x0002u);
    EXPECT_EQ(p.gouraudColours[2], 0x7FFFu);
    EXPECT_EQ(p.gouraudColours[3], 0x0004u);
    EXPECT_FLOAT_EQ(p.vertices[0][0], -2.5f);
    EXPECT_FLOAT_EQ(p.vertices[3][2], 3.0f);
    for (int v = 0; v < 4; ++v) EXPECT_EQ(p.vertices[v][3], v == 2 ? 1.0f : 0.0f) << v;
    EXPECT_EQ(p.focal, 160.0f);
    EXPECT_EQ(p.nearDepth, 1.0f / 65536.0f); // at least 1
    EXPECT_EQ(p.key, 0x1234u);
    EXPECT_EQ(p.order, 17u);
    EXPECT_EQ(p.words[0], 0x11u);
    EXPECT_EQ(p.words[1], 0x22u);
    EXPECT_EQ(p.state, 0u);

    // Not a car; a distorted sprite without a Gouraud table; a Gouraud table without the mode.
    d.carFlag = 0;
    d.command[1] = 0x02;
    put16(d.command.data(), 28, 0);
    d.corners[12] = 0x20000;
    ASSERT_TRUE(scene_polygon_from_item(d, vram.data(), p));
    EXPECT_EQ(p.textured, 0);
    EXPECT_EQ(p.gouraud, 0u);
    EXPECT_EQ(p.nearDepth, 2.0f);
    for (int v = 0; v < 4; ++v) EXPECT_EQ(p.vertices[v][3], 0.0f) << v;
    put16(d.command.data(), 4, 0x00C3);
    put16(d.command.data(), 28, 0xFFFF);
    ASSERT_TRUE(scene_polygon_from_item(d, vram.data(), p));
    EXPECT_EQ(p.gouraud, 0u);
    EXPECT_EQ(p.gouraudColours[0], 0u);

    for (uint8_t code : {0x00, 0x01, 0x03, 0x05, 0x06, 0x08, 0x0A, 0x1C})
        EXPECT_FALSE(scene_polygon_from_item(item(code, 0, 0), vram.data(), p)) << int(code);
}

TEST(HudLayerMask, ShownScreensAboveEverySprite) {
    struct Case {
        uint8_t enable;
        uint8_t sprite;         // the highest sprite priority (at 0xF5)
        uint8_t p0, p1, p2, p3; // screen priorities
        int32_t mask;
    };
    const Case cases[] = {
        {0x0F, 0, 1, 1, 1, 1, 0x0F},    {0x0F, 1, 1, 1, 1, 1, 0}, {0x0F, 3, 4, 2, 7, 3, 0x05},
        {0x0A, 0, 1, 1, 1, 1, 0x0A},    {0x0F, 0, 0, 0, 0, 0, 0}, {0x0F, 6, 0x08, 7, 7, 7, 0x0E},
        {0x0F, 0x0E, 7, 7, 7, 7, 0x0F}, // only the low 3 bits: the sprite counts as 6
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> r(288, 0);
        r[0x21] = c.enable;
        r[0xF5] = c.sprite;
        r[0xF9] = c.p0;
        r[0xF8] = c.p1;
        r[0xFB] = c.p2;
        r[0xFA] = c.p3;
        EXPECT_EQ(hud_layer_mask(r.data()), c.mask) << int(c.enable) << " " << int(c.sprite);
    }
}

// The character-number forms on one cell (column 1 of the first row) of a name table at page 8.
TEST(HudLayerRects, CharacterNumberForms) {
    struct Case {
        const char* name;
        bool oneWord, twoByTwo, supplementMode;
        uint32_t supplement, name16, character;
        uint32_t colourBits; // screen 0's colour count
        uint32_t dataOffset; // the one non-zero byte, from the character's start
        bool seen;
    };
    const Case cases[] = {
        {"1x1 mode 0", true, false, false, 0x05, 0xF123, 0x1523, 0, 0, true},
        {"1x1 mode 1", true, false, true, 0x05, 0xF923, 0x1923, 0, 31, true},
        {"1x1 next character", true, false, true, 0x05, 0xF923, 0x1923, 0, 32, false},
        {"1x1 256 colours", true, false, false, 0x05, 0x0123, 0x1523, 2, 127, true},
        {"2x2 mode 0 (wraps)", true, true, false, 0x1E, 0xFD23, 0x748E, 0, 127, true},
        {"2x2 mode 1", true, true, true, 0x03, 0xF123, 0x048F, 0, 0, true},
        {"2x2 beyond 4 cells", true, true, true, 0x03, 0xF123, 0x048F, 0, 128, false},
        {"two words", false, false, false, 0x1F, 0x0ABC, 0x0ABC, 0, 5, true},
    };
    const int32_t w = 48, h = 16;
    for (const Case& c : cases) {
        std::vector<uint8_t> r(288, 0), v(0x80000, 0);
        r[0x29] = uint8_t((c.twoByTwo ? 1 : 0) | c.colourBits << 4);
        put16(r.data(), 0x30,
              (c.oneWord ? 0x8000u : 0) | (c.supplementMode ? 0x4000u : 0) | c.supplement);
        r[0x41] = 8; // plane A
        const uint32_t perRow = c.twoByTwo ? 32 : 64, entry = c.oneWord ? 2 : 4;
        const uint32_t at = 8 * perRow * perRow * entry + entry;
        put16(v.data(), at + (c.oneWord ? 0 : 2), c.name16);
        v[(c.character * 32 + c.dataOffset) & 0x7FFFF] = 1;
        std::vector<HudRect> rects;
        hud_layer_rects(0, r.data(), v.data(), w, h, rects);
        const int32_t e = c.twoByTwo ? 16 : 8;
        const std::vector<HudRect> want =
            c.seen ? std::vector<HudRect>{{e, 0, 2 * e - 1, e - 1}} : std::vector<HudRect>{};
        EXPECT_EQ(rects, want) << c.name;
    }
}

// Screen 1's scroll moves the cells and clips the first; past plane A's 512 dots comes plane B.
TEST(HudLayerRects, ScrollAndPlanes) {
    struct Case {
        uint32_t scrollX, scrollY;
        uint32_t page, column; // where the one drawn cell's name is
        HudRect rect;
    };
    const Case cases[] = {
        {12, 0, 8, 1, {0, 0, 3, 7}},   // column 1 starts 4 dots left of the display
        {0, 3, 8, 2, {16, 0, 23, 4}},  // the first row is cut to 5 rows
        {504, 0, 9, 0, {8, 0, 15, 7}}, // plane B's first column
        {504, 0, 8, 63, {0, 0, 7, 7}}, // plane A's last column
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> r(288, 0), v(0x80000, 0);
        put16(r.data(), 0x32, 0x8000); // one-word names, no supplement
        put16(r.data(), 0x44, 0x0908); // planes B and A of screen 1
        put16(r.data(), 0x80, c.scrollX);
        put16(r.data(), 0x84, c.scrollY);
        put16(v.data(), c.page * 64 * 64 * 2 + c.column * 2, 0x0200);
        v[0x200 * 32] = 1;
        std::vector<HudRect> rects;
        hud_layer_rects(1, r.data(), v.data(), 24, 16, rects);
        EXPECT_EQ(rects, (std::vector<HudRect>{c.rect})) << c.scrollX << " " << c.column;
    }
}

TEST(CoveredRows, EachDotCountsOnceAndRectanglesAreClipped) {
    const std::vector<HudRect> rects = {
        {0, 0, 5, 0},   {0, 0, 5, 0}, // row 0: the same six dots twice
        {-4, 1, 20, 1},               // row 1: beyond both sides
        {0, 2, 4, 2},   {5, 2, 9, 2}, // row 2: two halves
        {0, 3, 9, 3},   {3, 3, 6, 3}, // row 3: covered, overlap inside
        {0, 5, 9, 9},                 // below the display
    };
    EXPECT_EQ(covered_rows(rects, 10, 5), (std::vector<bool>{false, true, true, true, false}));
    EXPECT_TRUE(covered_rows(rects, 0, 0).empty());
}

TEST(LetterboxRows, RunsFromTheTopAndTheBottom) {
    struct Case {
        int32_t height, top, bottom; // covered runs
        int32_t middle;              // one more covered row in the middle (-1 none)
        int32_t wantTop, wantBottom;
    };
    const Case cases[] = {
        {224, 56, 0, -1, 56, 0}, {224, 60, 0, -1, 0, 0}, {224, 16, 24, 100, 16, 24},
        {224, 16, 57, -1, 0, 0}, {224, 0, 0, -1, 0, 0},  {224, 224, 0, -1, 0, 0},
        {8, 2, 2, -1, 2, 2},
    };
    for (const Case& c : cases) {
        LetterboxScan s;
        s.width = 352;
        s.height = c.height;
        s.rows.assign(size_t(c.height), false);
        for (int32_t y = 0; y < c.top; ++y) s.rows[size_t(y)] = true;
        for (int32_t y = 0; y < c.bottom; ++y) s.rows[size_t(c.height - 1 - y)] = true;
        if (c.middle >= 0) s.rows[size_t(c.middle)] = true;
        int32_t top = -1, bottom = -1;
        letterbox_rows(s, top, bottom);
        EXPECT_EQ(top, c.wantTop) << c.top << " " << c.bottom;
        EXPECT_EQ(bottom, c.wantBottom) << c.top << " " << c.bottom;
    }
    // Not one flag per row: nothing.
    LetterboxScan s;
    s.height = 224;
    s.rows.assign(100, true);
    int32_t top = -1, bottom = -1;
    letterbox_rows(s, top, bottom);
    EXPECT_EQ(top, 0);
    EXPECT_EQ(bottom, 0);
}

} // namespace
} // namespace kel::app
