// The wide walk: HUD groups and their anchors, 2D commands moved by HUD mode, the HUD grid of
// the scene's HUD rectangles, the widened clip state, side-strip commands that never reach the
// native columns, and the captured polygons switched on by the commands that are drawn.
#include "gfx/zra1_scene_walk.h"
#include "support/zra1_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace {

using namespace kel::gfx;
using gfx_test::quad;
using gfx_test::sprite;
using gfx_test::Zra1Command;
using gfx_test::Zra1Table;

constexpr int32_t kN = 352, kE = 64, kW = kN + 2 * kE; // 480

CapturedScene scene_of(int32_t hudMode, int32_t n = kN, int32_t e = kE) {
    CapturedScene s;
    s.nativeWidth = n;
    s.extraColumns = e;
    s.hudMode = hudMode;
    return s;
}

// At one output pixel a wide dot, so records are in wide coordinates.
Zra1Walk wide(const Zra1Table& t, CapturedScene& scene, Zra1ClipState clip = {}) {
    const int32_t w = scene.nativeWidth + 2 * scene.extraColumns;
    return walk_zra1_wide(t.vram.data(), w, 224, w, 224, 512, scene, clip);
}

Zra1Command rect(int16_t x0, int16_t y0, int16_t x1, int16_t y1, uint16_t colour,
                 uint16_t mode = 0) {
    return quad(4, {x0, y0, x1, y0, x1, y1, x0, y1}, mode, colour);
}

SceneWideCommand wide_command(uint32_t offset, const Zra1Command& c) {
    Zra1Table t;
    t.put(0, c);
    SceneWideCommand w;
    w.offset = offset;
    std::memcpy(w.command.data(), t.vram.data(), 32);
    return w;
}

// The filled-rectangle records' x ranges with their primitive's colour.
struct Span {
    uint32_t colour;
    int32_t left, right;
    bool operator==(const Span&) const = default;
};
std::vector<Span> spans(const Zra1Walk& w) {
    std::vector<Span> out;
    for (const Zra1Line& l : w.lines) out.push_back({w.primitives[l.primitive].colour, l.x0, l.x1});
    return out;
}

TEST(Zra1WideWalk, GroupsAndAnchors) {
    struct Case {
        const char* name;
        std::vector<HudBox> boxes;
        std::vector<HudAnchor> anchors; // per box, in the order given (ids rising)
        std::array<int32_t, 4> counts;
    };
    const Case cases[] = {
        {"right", {{1, 300, 10, 340, 20}}, {HudRight}, {0, 0, 1, 0}},
        {"centre", {{1, 150, 10, 200, 20}}, {HudCentre}, {0, 1, 0, 0}},
        {"whole width", {{1, 0, 10, 351, 20}}, {HudStretch}, {0, 0, 0, 1}},
        {"left", {{1, 10, 10, 60, 20}}, {HudLeft}, {1, 0, 0, 0}},
        {"off both edges", {{1, -20, 10, 400, 20}}, {HudStretch}, {0, 0, 0, 1}},
        {"one short of the right edge", {{1, 0, 10, 350, 20}}, {HudCentre}, {0, 1, 0, 0}},
        {"8 dots apart across",
         {{1, 0, 0, 10, 5}, {2, 18, 0, 30, 5}},
         {HudLeft, HudLeft},
         {1, 0, 0, 0}},
        {"9 dots apart across",
         {{1, 0, 0, 10, 5}, {2, 19, 0, 30, 5}},
         {HudLeft, HudLeft},
         {2, 0, 0, 0}},
        {"8 dots apart down",
         {{1, 0, 0, 5, 10}, {2, 0, 18, 5, 30}},
         {HudLeft, HudLeft},
         {1, 0, 0, 0}},
        {"9 dots apart down",
         {{1, 0, 0, 5, 10}, {2, 0, 19, 5, 30}},
         {HudLeft, HudLeft},
         {2, 0, 0, 0}},
        {"8 dots apart, the right one first",
         {{1, 18, 0, 30, 5}, {2, 0, 0, 10, 5}},
         {HudLeft, HudLeft},
         {1, 0, 0, 0}},
        {"9 dots apart, the right one first",
         {{1, 19, 0, 30, 5}, {2, 0, 0, 10, 5}},
         {HudLeft, HudLeft},
         {2, 0, 0, 0}},
        {"8 dots apart, the lower one first",
         {{1, 0, 18, 5, 30}, {2, 0, 0, 5, 10}},
         {HudLeft, HudLeft},
         {1, 0, 0, 0}},
        {"9 dots apart, the lower one first",
         {{1, 0, 19, 5, 30}, {2, 0, 0, 5, 10}},
         {HudLeft, HudLeft},
         {2, 0, 0, 0}},
        // A chain: the ends are far apart, the middle joins them; the whole is centred.
        {"chain",
         {{1, 100, 0, 150, 5}, {2, 155, 0, 200, 5}, {3, 205, 0, 250, 5}},
         {HudCentre, HudCentre, HudCentre},
         {0, 1, 0, 0}},
        // The left box alone would be left, the right one right: together, centred.
        {"joined across the middle",
         {{1, 0, 0, 180, 5}, {2, 185, 0, 340, 5}},
         {HudCentre, HudCentre},
         {0, 1, 0, 0}},
        {"apart on one axis only",
         {{1, 300, 0, 340, 5}, {2, 300, 100, 340, 110}, {3, 10, 0, 20, 5}},
         {HudRight, HudRight, HudLeft},
         {1, 0, 2, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::array<int32_t, 4> counts{9, 9, 9, 9};
        const HudAnchors got = classify_hud_groups(c.boxes, kN, counts);
        ASSERT_EQ(got.size(), c.boxes.size());
        for (size_t k = 0; k < got.size(); ++k) {
            EXPECT_EQ(got[k].first, c.boxes[k].id);
            EXPECT_EQ(got[k].second, c.anchors[k]) << k;
        }
        EXPECT_EQ(counts, c.counts);
    }
}

TEST(Zra1WideWalk, GroupResultsSortByIdUnsigned) {
    std::array<int32_t, 4> counts{};
    const std::vector<HudBox> boxes = {
        {kHudRectId + 1, 300, 0, 340, 5}, {64, 10, 100, 20, 105},
        {kHudRectId, 150, 200, 160, 205}, {32, 300, 0, 340, 5},
        {32, 150, 100, 160, 105}, // one command walked twice
    };
    const HudAnchors got = classify_hud_groups(boxes, kN, counts);
    const HudAnchors want = {
        {32, HudCentre},
        {32, HudRight},
        {64, HudLeft},
        {kHudRectId, HudCentre},
        {kHudRectId + 1, HudRight},
    };
    EXPECT_EQ(got, want);
    EXPECT_EQ(counts, (std::array<int32_t, 4>{1, 2, 1, 0}));
}

TEST(Zra1WideWalk, CommandsMoveByTheirAnchor) {
    // Flat rectangles at one output pixel a wide dot: one record each, at its moved x range.
    Zra1Table t;
    t.add(rect(300, 10, 340, 20, 1));   // right: + 2E
    t.add(rect(150, 100, 200, 110, 2)); // centre: + E
    t.add(rect(0, 200, 351, 210, 3));   // whole width: stretched to 0 .. 479
    t.add(rect(10, 100, 60, 110, 4));   // left
    t.end();
    CapturedScene race = scene_of(0);
    const Zra1Walk w = wide(t, race);
    EXPECT_EQ(spans(w),
              (std::vector<Span>{{1, 428, 468}, {2, 214, 264}, {3, 0, 479}, {4, 10, 60}}));
    EXPECT_EQ(race.classCounts, (std::array<int32_t, 4>{1, 1, 1, 1}));
    EXPECT_EQ(w.first3dChunk, ~uint64_t{0});

    struct Case {
        int32_t hudMode;
        Span want;
    };
    // x 100 .. 120: left in race mode (s = 220), + E fixed, floor((352 + 960 x) / 704) stretched.
    const Case cases[] = {{0, {5, 100, 120}}, {1, {5, 164, 184}}, {2, {5, 136, 164}}};
    Zra1Table one;
    one.add(rect(100, 10, 120, 20, 5));
    one.end();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hudMode);
        CapturedScene s = scene_of(c.hudMode);
        s.hudRects = {{0, 0, 40, 40}};
        EXPECT_EQ(spans(wide(one, s)), std::vector<Span>{c.want});
        EXPECT_EQ(s.hudGrid.size(), size_t{0x3000});
        if (c.hudMode != 0) {
            EXPECT_TRUE(std::all_of(s.hudGrid.begin(), s.hudGrid.end(),
                                    [](int32_t v) { return v == 255; }));
            EXPECT_EQ(s.classCounts, (std::array<int32_t, 4>{}));
        }
    }
}

TEST(Zra1WideWalk, ProbedBoxes) {
    struct Case {
        const char* name;
        Zra1Command command;
        Span want;
    };
    Zra1Command line = quad(6, {300, 10, 340, 10, 0, 0, 0, 0}, 0, 6);
    Zra1Command skipped = rect(300, 10, 340, 20, 7);
    skipped.control |= 0x4000;
    const Case cases[] = {
        // A line's box takes all four vertices (here out to x 0): centred.
        {"line", line, {6, 364, 404}},
        // A 40 x 8 sprite at local (300, 10): right.
        {"sprite after local coordinates", sprite(0, 0, 5, 8, 0, 0, 8), {8, 428, 467}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Zra1Table t;
        t.add(quad(10, {300, 10}, 0, 0));
        t.add(skipped); // skipped: no box, so nothing groups with it
        Zra1Command moved = c.command;
        if (moved.control == 6) {
            t.add(quad(10, {0, 0}, 0, 0));
        }
        t.add(moved);
        t.end();
        CapturedScene s = scene_of(0);
        const Zra1Walk w = wide(t, s);
        const Zra1Line& l = w.lines.front();
        EXPECT_EQ(w.primitives[l.primitive].colour, c.want.colour);
        EXPECT_EQ(std::min(l.x0, l.x1), c.want.left);
        EXPECT_EQ(std::max(l.x0, l.x1), c.want.right);
        EXPECT_EQ(s.classCounts[0] + s.classCounts[1] + s.classCounts[2] + s.classCounts[3], 1);
    }
}

TEST(Zra1WideWalk, HudGridCells) {
    CapturedScene s = scene_of(0);
    s.hudRects = {
        {300, 10, 340, 21},   // right: rows 2 .. 5, columns 75 .. 85
        {-5, -5, 7, 3},       // left: row 0, columns 0 .. 1
        {700, 250, 900, 300}, // right, cut to the grid: rows 62 .. 63, columns 175 .. 191
    };
    Zra1Table t;
    t.add(rect(150, 100, 200, 110, 1)); // a 2D command joins the groups but marks no cells
    t.add(rect(345, 15, 350, 20, 2));   // within 8 dots of the first rectangle: also right
    t.end();
    const Zra1Walk w = wide(t, s);
    ASSERT_EQ(s.hudGrid.size(), size_t{0x3000});
    std::vector<int32_t> want(0x3000, 255);
    const auto fill = [&](int r0, int r1, int c0, int c1, int32_t v) {
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c) want[size_t(r) * 192 + size_t(c)] = v;
    };
    fill(2, 5, 75, 85, HudRight);
    fill(0, 0, 0, 1, HudLeft);
    fill(62, 63, 175, 191, HudRight);
    EXPECT_EQ(s.hudGrid, want);
    EXPECT_EQ(s.classCounts, (std::array<int32_t, 4>{1, 1, 2, 0}));
    EXPECT_EQ(spans(w), (std::vector<Span>{{1, 214, 264}, {2, 473, 478}}));
}

TEST(Zra1WideWalk, WidenedSystemClip) {
    struct Case {
        const char* name;
        int32_t extra;
        int32_t clipX, clipY;
        int32_t right, bottom;
    };
    const Case cases[] = {
        {"frame-buffer clip, narrower picture", 64, 511, 255, 511, 255},
        {"frame-buffer clip, wider picture", 124, 511, 255, 599, 255},
        {"the game's clip", 64, 351, 223, 479, 223},
        {"the frame-buffer clip's height only", 64, 511, 200, 639, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Zra1Table t;
        t.add(rect(0, 0, 1, 1, 1));
        t.add(quad(9, {0, 0, 0, 0, 300, 100}, 0, 0));
        t.add(rect(0, 0, 1, 1, 2));
        t.end();
        CapturedScene s = scene_of(1, kN, c.extra);
        Zra1ClipState clip;
        clip.systemClipX = c.clipX;
        clip.systemClipY = c.clipY;
        const int32_t w = kN + 2 * c.extra;
        const Zra1Walk walk = walk_zra1_wide(t.vram.data(), w, 224, w, 224, 1024, s, clip);
        ASSERT_EQ(walk.primitives.size(), 2u);
        EXPECT_EQ(walk.primitives[0].systemClip[2], c.right);
        EXPECT_EQ(walk.primitives[0].systemClip[3], c.bottom);
        // A system clip command: its XC + 2E and YC.
        EXPECT_EQ(walk.primitives[1].systemClip[2], 300 + 2 * c.extra);
        EXPECT_EQ(walk.primitives[1].systemClip[3], 100);
    }
}

TEST(Zra1WideWalk, WidenedUserClip) {
    struct Case {
        int32_t x0, x1;
        int32_t left, right;
    };
    // An edge at the native picture's edge goes out to the wide one's; others move by E.
    const Case cases[] = {{0, 351, 0, 479}, {0, 400, 0, 479}, {1, 350, 65, 414}, {-5, 100, 0, 164}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x0 << ".." << c.x1);
        Zra1Table t;
        t.add(quad(8, {int16_t(c.x0), 7, 0, 0, int16_t(c.x1), 200}, 0, 0));
        t.add(rect(0, 0, 1, 1, 1));
        t.end();
        CapturedScene s = scene_of(1);
        const Zra1Walk w = wide(t, s);
        ASSERT_EQ(w.primitives.size(), 1u);
        const Zra1Primitive& p = w.primitives[0];
        EXPECT_EQ((std::array{p.userClip[0], p.userClip[1], p.userClip[2], p.userClip[3]}),
                  (std::array{c.left, 7, c.right, 200}));
    }
}

TEST(Zra1WideWalk, SideStripsLeaveTheNativeColumns) {
    // A table of two commands at offsets 0 and 32 and the end mark at 64.
    Zra1Table t;
    t.add(rect(10, 10, 20, 20, 1));
    t.add(rect(30, 10, 40, 20, 2));
    t.end();
    CapturedScene s = scene_of(1);
    Zra1Command skipped = rect(0, 0, 10, 10, 9);
    skipped.control |= 0x4000;
    Zra1Command ended = rect(0, 0, 10, 10, 9);
    ended.control |= 0x8000;
    Zra1Command sheared = quad(2, {-200, 40, 700, 40, 700, 60, -210, 60}, 0, 8);
    sheared.width8 = 1;
    sheared.height = 1;
    s.wideBefore = {
        wide_command(0, rect(-200, 0, 700, 5, 3)), // the whole wide width and more
        wide_command(0, skipped), wide_command(32, rect(-30, 0, -20, 5, 4)),
        wide_command(64, rect(-30, 0, -20, 5, 9)), // at the end mark: never drawn
    };
    s.wideAfter = {
        wide_command(0, ended),
        wide_command(32, sheared),
    };
    const Zra1Walk w = wide(t, s);
    // Before, the command, after; each strip command twice, clipped to the strips 0 .. 63 and
    // 416 .. 479; the one at x -30 .. -20 (wide 34 .. 44) lies in the left strip only.
    std::vector<Span> filled;
    for (const Zra1Line& l : w.lines)
        if (w.primitives[l.primitive].colour != 8)
            filled.push_back({w.primitives[l.primitive].colour, l.x0, l.x1});
    EXPECT_EQ(filled, (std::vector<Span>{
                          {3, 0, 63}, {3, 416, 479}, {1, 74, 84}, {4, 34, 44}, {2, 94, 104}}));
    int stripPrimitives = 0;
    for (const Zra1Primitive& p : w.primitives) {
        if (p.colour == 1 || p.colour == 2) continue;
        ++stripPrimitives;
        SCOPED_TRACE(p.colour);
        EXPECT_EQ(p.drawMode & 0x600, 0x400u);
        const bool left = p.userClip[2] <= kE - 1 && p.userClip[0] >= 0;
        const bool right = p.userClip[0] >= kE + kN && p.userClip[2] <= kW - 1;
        EXPECT_TRUE(left || right) << p.userClip[0] << ".." << p.userClip[2];
    }
    EXPECT_EQ(stripPrimitives, 6); // 3 twice, 4 twice (the right one clipped away), 8 twice
    // Without extra columns there are no strips.
    CapturedScene narrow = scene_of(1, kN, 0);
    narrow.wideBefore = s.wideBefore;
    narrow.wideAfter = s.wideAfter;
    EXPECT_EQ(wide(t, narrow).primitives.size(), 2u);
}

TEST(Zra1WideWalk, StripCommandsChangeTheState) {
    // A user clip command in a strip list narrows the next table command's clip; a local
    // command moves it.
    Zra1Table t;
    t.add(rect(10, 10, 20, 20, 1, 0x400));
    t.end();
    CapturedScene s = scene_of(1);
    s.wideBefore = {wide_command(0, quad(8, {5, 0, 0, 0, 15, 255}, 0, 0)),
                    wide_command(0, quad(10, {2, 0}, 0, 0))};
    const Zra1Walk w = wide(t, s);
    EXPECT_EQ(spans(w), (std::vector<Span>{{1, 76, 79}})); // 12 .. 22 + E within 69 .. 79
}

TEST(Zra1WideWalk, CapturedPolygonsSwitchOn) {
    // 0 a 2D rectangle, 32 a polygon command of the game, 64 local coordinates, 96 a skipped
    // polygon command, 128 a polygon command drawn with the user clip, end mark at 160.
    Zra1Table t;
    t.add(rect(10, 10, 20, 20, 1));
    t.add(rect(300, 10, 340, 20, 2));
    t.add(quad(10, {7, 9}, 0, 0));
    Zra1Command skipped = rect(0, 0, 5, 5, 3);
    skipped.control |= 0x4000;
    t.add(skipped);
    t.add(rect(0, 0, 5, 5, 4, 0x400));
    t.end();
    const auto polygon = [](uint32_t key, uint32_t state) {
        ScenePolygon p;
        p.key = key;
        p.state = state;
        p.order = 77;
        return p;
    };
    const std::vector<ScenePolygon> captured = {polygon(32, 0), polygon(32, 1),  polygon(32, 0),
                                                polygon(96, 0), polygon(128, 0), polygon(160, 0)};
    Zra1ClipState clip;
    clip.userClipX1 = 20;
    clip.userClipY1 = 30;
    clip.userClipX2 = 100;
    clip.userClipY2 = 200;

    CapturedScene s = scene_of(0);
    s.modern = true;
    s.commandOffsets = {32, 96, 128, 160};
    s.polygons = captured;
    const Zra1Walk w = wide(t, s, clip);
    EXPECT_EQ(spans(w), (std::vector<Span>{{1, 10, 20}})); // the 2D one alone is drawn
    EXPECT_EQ(w.first3dChunk, 1u);
    struct Want {
        uint32_t state, order;
        float x, y;
        std::array<int32_t, 4> clip;
    };
    const Want want[] = {
        {1, 0, 64, 0, {0, 0, 511, 255}},   {1, 77, 0, 0, {}}, // already on: kept
        {1, 1, 64, 0, {0, 0, 511, 255}},   {0, 77, 0, 0, {}}, // skipped
        {1, 2, 71, 9, {84, 30, 164, 200}}, {0, 77, 0, 0, {}}, // behind the end mark
    };
    for (size_t k = 0; k < captured.size(); ++k) {
        SCOPED_TRACE(k);
        const ScenePolygon& p = s.polygons[k];
        EXPECT_EQ(p.state, want[k].state);
        EXPECT_EQ(p.order, want[k].order);
        EXPECT_EQ(p.offsetX, want[k].x);
        EXPECT_EQ(p.offsetY, want[k].y);
        EXPECT_EQ((std::array{p.nativeClip[0], p.nativeClip[1], p.nativeClip[2], p.nativeClip[3]}),
                  want[k].clip);
    }

    // Without the modern renderer the game's polygon commands are drawn centred (the one at
    // 300 .. 340 is not a HUD element; the one at 128, x 71 .. 76, lies left of its widened
    // user clip), and nothing is switched on.
    CapturedScene flat = scene_of(0);
    flat.commandOffsets = s.commandOffsets;
    flat.polygons = captured;
    const Zra1Walk f = wide(t, flat, clip);
    EXPECT_EQ(spans(f), (std::vector<Span>{{1, 10, 20}, {2, 364, 404}}));
    EXPECT_EQ(f.first3dChunk, ~uint64_t{0});
    for (size_t k = 0; k < captured.size(); ++k)
        EXPECT_EQ(flat.polygons[k].state, captured[k].state);
}

} // namespace
