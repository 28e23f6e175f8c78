// The ZRA1 command-table walk on hand-built tables: control flow, every command kind, clipping
// and local coordinates, culling, chunks, texture rows and Gouraud steps.
#include "gfx/zra1_walk.h"
#include "support/zra1_table.h"

#include <gtest/gtest.h>

namespace {

using namespace kel::gfx;
using gfx_test::quad;
using gfx_test::sprite;
using gfx_test::Zra1Command;
using gfx_test::Zra1Table;

// Runs the native walk over the table's VRAM. The clip state is the one in force before the first
// command, listed as local x and y, the system clip's right and bottom, then the user clip's left,
// top, right and bottom.
Zra1Walk walk(const Zra1Table& t, Zra1ClipState clip = {}) {
    return walk_zra1_commands(t.vram.data(), clip);
}

TEST(Zra1Walk, EndMarkFirstGivesNothing) {
    Zra1Table t;
    t.end();
    // A drawable command sits right behind the end mark, so a walk that read on past the mark
    // would show up as one primitive.
    t.put(1, sprite(0, 0, 1, 1, 0, 0));
    const Zra1Walk w = walk(t);
    EXPECT_TRUE(w.primitives.empty());
    EXPECT_TRUE(w.lines.empty());
    EXPECT_TRUE(w.chunks.empty());
    EXPECT_EQ(w.first3dChunk, ~uint64_t{0});
}

// Bit 0x4000 suppresses the drawing but not the link. Links count 8-byte units and a slot is 32
// bytes, hence the factor 4: slot 10 is link 40, byte 320.
TEST(Zra1Walk, SkippedCommandStillFollowsItsJump) {
    Zra1Table t;
    Zra1Command skip = sprite(0, 0, 1, 1, 0, 0);
    skip.control = 0x4000 | 0x1000; // skip, jump
    skip.link = 10 * 4;             // slot 10
    t.put(0, skip);
    t.put(1, sprite(50, 0, 1, 1, 0, 0)); // never reached
    t.put(10, sprite(7, 3, 1, 1, 0, 0));
    t.end();
    const Zra1Walk w = walk(t);
    ASSERT_EQ(w.primitives.size(), 1u);
    ASSERT_EQ(w.lines.size(), 1u);
    EXPECT_EQ(w.lines[0].x0, 7);
    EXPECT_EQ(w.lines[0].y0, 3);
}

// There is one pending return point, not a stack: the call at 10 replaces return point 1 with 11,
// and the return at 20 uses it up. With a stack, the return at 11 would go to 1 and slot 12 would
// never be visited.
TEST(Zra1Walk, CallsAndReturns) {
    // 0: call 10; 1: return without call (goes on); 2: end.
    // 10: call 20; 11: return (to 11's caller? no: to 11, the second call's successor); ...
    Zra1Table t;
    // Each sprite's x is its slot number, so the x0 values of the lines spell out the order of the
    // visits. Overwriting the whole control word keeps the command a normal sprite, because the
    // low four bits stay 0.
    const auto at = [&](uint32_t slot, int16_t x, uint16_t control, uint16_t link = 0) {
        Zra1Command c = sprite(x, 0, 1, 1, 0, 0);
        c.control = control;
        c.link = link;
        t.put(slot, c);
    };
    at(0, 0, 0x2000, 10 * 4); // call 10
    at(1, 1, 0x3000);         // return, no call pending now: next
    t.put(2, Zra1Command{0x8000});
    at(10, 10, 0x2000, 20 * 4); // call 20: the return point becomes 11
    at(11, 11, 0x3000);         // return with nothing pending: next (12)
    at(12, 12, 0x1000, 1 * 4);  // jump to 1
    at(20, 20, 0x3000);         // return to 11
    const Zra1Walk w = walk(t);
    std::vector<int32_t> xs;
    for (const auto& l : w.lines) xs.push_back(l.x0);
    EXPECT_EQ(xs, (std::vector<int32_t>{0, 10, 20, 11, 12, 1}));
}

// The command links to itself and no end mark is ever reached, so the command limit alone ends the
// walk. Each visit draws again, which makes the primitive count equal to the limit.
TEST(Zra1Walk, SelfJumpStopsAtTheCommandLimit) {
    Zra1Table t;
    Zra1Command c = sprite(0, 0, 1, 1, 0, 0);
    c.control = 0x1000;
    c.link = 0;
    t.put(0, c);
    EXPECT_EQ(walk(t).primitives.size(), kZra1MaxCommands);
}

TEST(Zra1Walk, LinksStayInsideVram) {
    // A link's low two bits are dropped and a jump past the end wraps into VRAM.
    Zra1Table t;
    Zra1Command c = sprite(0, 0, 1, 1, 0, 0);
    c.control = 0x1000;
    c.link = 0xFFFF; // 0x7FFF8 -> 0x7FFE0
    t.put(0, c);
    t.put(0x7FFE0 / 32, sprite(9, 9, 1, 1, 0, 0)); // its successor wraps to slot 0
    const Zra1Walk w = walk(t);
    // Slot 0 jumps again each time the walk wraps back to it, so the two sprites alternate until
    // the command limit. That is why the size is checked with a lower bound instead of an exact
    // count.
    ASSERT_GE(w.lines.size(), 2u);
    EXPECT_EQ(w.lines[1].x0, 9);
}

TEST(Zra1Walk, NormalSpriteOfOneLine) {
    Zra1Table t;
    t.add(sprite(0, 0, 1, 1, 0x100, 0x20, 0x1234));
    t.end();
    const Zra1Walk w = walk(t);
    ASSERT_EQ(w.primitives.size(), 1u);
    const Zra1Primitive& p = w.primitives[0];
    EXPECT_EQ(p.kind, 0u);
    EXPECT_EQ(p.drawMode, 0x20u);
    EXPECT_EQ(p.colour, 0x1234u);
    // The texture word counts 8-byte units: 0x100 * 8 = 0x800. The width is in units of 8 dots, so
    // width 1 runs from x 0 through 7, both ends included.
    EXPECT_EQ(p.textureAddress, 0x800u);
    EXPECT_EQ(p.textureWidth, 8u);
    EXPECT_EQ(p.textureHeight, 1u);
    EXPECT_EQ(p.systemClip[2], 511);
    EXPECT_EQ(p.systemClip[3], 255);
    ASSERT_EQ(w.lines.size(), 1u);
    EXPECT_EQ(w.lines[0].x0, 0);
    EXPECT_EQ(w.lines[0].x1, 7);
    EXPECT_EQ(w.lines[0].y1, 0);
    ASSERT_EQ(w.chunks.size(), 1u);
    EXPECT_EQ(w.chunks[0].line, 0u);
    EXPECT_EQ(w.chunks[0].first, 0u);
}

// A chunk covers up to 8 dots of a line and records the index of its first dot. A line with a
// longer delta of n has n / 8 + 1 chunks: 15 gives 2, 23 gives 3, and 16 also gives 3, the last
// with a single dot.
TEST(Zra1Walk, ChunksPerLineLength) {
    for (auto [width8, chunks] : {std::pair{2, 2}, std::pair{3, 3}}) {
        Zra1Table t;
        t.add(sprite(0, 0, uint8_t(width8), 1, 0, 0));
        t.end();
        const Zra1Walk w = walk(t);
        ASSERT_EQ(w.chunks.size(), size_t(chunks)) << width8;
        for (int k = 0; k < chunks; ++k) EXPECT_EQ(w.chunks[k].first, uint32_t(8 * k));
    }
    // A 17-dot line (a polygon edge of 16 steps) has three chunks.
    Zra1Table t;
    t.add(quad(6, {0, 0, 16, 0, 0, 0, 0, 0}, 0, 1));
    t.end();
    EXPECT_EQ(walk(t).chunks.size(), 3u);
}

TEST(Zra1Walk, VertexWordsAreThirteenBitSigned) {
    Zra1Table t;
    t.add(quad(6, {0, 0, 0, 0}, 0, 1));
    // The words are written straight into slot 0, over the ones quad() stored, so that the raw bit
    // patterns reach the walk. Bit 12 is the sign: 0x1FFF is 8191 - 8192 = -1, while 0x0FFF stays
    // positive.
    t.be16(12, 0x1FFF); // XA = -1
    t.be16(16, 0x0FFF); // XB = 4095
    t.be16(14, 0xE005); // YA: bits 13-15 ignored -> 5
    t.be16(18, 5);
    t.end();
    const Zra1Walk w = walk(t);
    ASSERT_EQ(w.lines.size(), 1u);
    EXPECT_EQ(w.lines[0].x0, -1);
    EXPECT_EQ(w.lines[0].x1, 4095);
    EXPECT_EQ(w.lines[0].y0, 5);
}

TEST(Zra1Walk, CulledPolygonKeepsItsPrimitive) {
    Zra1Table t;
    t.add(quad(4, {-20, 0, -10, 0, -10, 10, -20, 10}, 0, 1));
    t.end();
    const Zra1Walk w = walk(t);
    // Every line lies between x -20 and -10, left of the frame, so all are dropped. The primitive
    // list therefore counts drawing commands, not visible ones, and a primitive may have no lines.
    EXPECT_EQ(w.primitives.size(), 1u);
    EXPECT_TRUE(w.lines.empty());
}

// With a zoom point, B holds the size and A the anchor; with zoom 0, A and C are opposite corners.
// The far edge is the near edge plus the size: width 21 centred on 100 starts at 100 - 10 = 90 and
// ends at 90 + 21 = 111, not at 110.
TEST(Zra1Walk, ScaledSpriteZoomPoints) {
    struct Case {
        uint16_t zoom;
        int16_t xa, ya, xb, yb, xc, yc;
        int32_t left, top, right, bottom;
    };
    const Case cases[] = {
        {0x0, 10, 20, 0, 0, 30, 25, 10, 20, 30, 25},    // corner to corner
        {0xA, 100, 50, 20, 10, 0, 0, 90, 45, 110, 55},  // centre
        {0xF, 100, 50, 20, 10, 0, 0, 80, 40, 100, 50},  // right, bottom
        {0x5, 100, 50, 20, 10, 0, 0, 100, 50, 120, 60}, // left, top
        {0xA, 100, 50, 21, 11, 0, 0, 90, 45, 111, 56},  // halves truncate
    };
    for (const Case& c : cases) {
        Zra1Table t;
        Zra1Command cmd = quad(1, {c.xa, c.ya, c.xb, c.yb, c.xc, c.yc, 0, 0}, 0, 0);
        // The low four bits select the scaled sprite and bits 8-11 hold the zoom point.
        cmd.control = uint16_t(1 | c.zoom << 8);
        cmd.width8 = 1;
        cmd.height = 1;
        t.add(cmd);
        t.end();
        const Zra1Walk w = walk(t);
        ASSERT_FALSE(w.lines.empty()) << c.zoom;
        EXPECT_EQ(w.lines.front().x0, c.left) << c.zoom;
        EXPECT_EQ(w.lines.front().y0, c.top) << c.zoom;
        EXPECT_EQ(w.lines.front().x1, c.right) << c.zoom;
        EXPECT_EQ(w.lines.back().y0, c.bottom) << c.zoom;
        // Both end rows are drawn, so a height of 10 gives 11 lines.
        EXPECT_EQ(w.lines.size(), size_t(c.bottom - c.top + 1)) << c.zoom;
    }
}

TEST(Zra1Walk, PolylineAndLineIgnoreGouraud) {
    Zra1Table t;
    Zra1Command pl = quad(5, {10, 10, 20, 10, 20, 20, 10, 20}, 4, 0x8000);
    pl.gouraud = 0x1000;
    t.add(pl);
    Zra1Command l = quad(6, {0, 0, 5, 5}, 4, 0x8000);
    l.gouraud = 0x1000;
    t.add(l);
    t.end();
    // Both commands point at this table (0x1000 * 8 = 0x8000). Its entries are non-zero so that a
    // walk which did read it could not pass the zero checks below.
    for (int k = 0; k < 4; ++k) t.be16(0x8000 + 2 * k, 0x7FFF);
    const Zra1Walk w = walk(t);
    ASSERT_EQ(w.primitives.size(), 2u);
    EXPECT_EQ(w.primitives[0].kind, 2u);
    ASSERT_EQ(w.lines.size(), 5u);
    // The polyline closes on itself: A-B, B-C, C-D, D-A, each line starting where the previous one
    // ended.
    const int32_t ends[4][4] = {
        {10, 10, 20, 10}, {20, 10, 20, 20}, {20, 20, 10, 20}, {10, 20, 10, 10}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(w.lines[k].x0, ends[k][0]);
        EXPECT_EQ(w.lines[k].y0, ends[k][1]);
        EXPECT_EQ(w.lines[k].x1, ends[k][2]);
        EXPECT_EQ(w.lines[k].y1, ends[k][3]);
    }
    for (const auto& line : w.lines) {
        EXPECT_EQ(line.gouraud0, 0u);
        EXPECT_EQ(line.gouraud1, 0u);
        EXPECT_EQ(line.textureRow, 0u);
    }
    EXPECT_EQ(w.lines[4].primitive, 1u);
}

TEST(Zra1Walk, ClipAndLocalCommands) {
    Zra1Table t;
    t.add(quad(8, {3, 4, 0, 0, 100, 90, 0, 0}, 0, 0));  // user clip
    t.add(quad(9, {0, 0, 0, 0, 300, 200, 0, 0}, 0, 0)); // system clip
    t.add(quad(10, {40, 50, 0, 0, 0, 0, 0, 0}, 0, 0));  // local coordinates
    t.add(quad(8, {1, 1, 0, 0, 2, 2, 0, 0}, 0, 0));     // user clip ignores local
    t.add(quad(6, {0, 0, 5, 0}, 0, 1));
    t.end();
    // The starting local offset of 7 must not survive: the local command replaces it, so x 0 lands
    // on 40, not 47. Clip and local commands change state without adding a primitive, and a later
    // user clip replaces an earlier one.
    const Zra1Walk w = walk(t, {7, 7, 511, 255, 0, 0, 511, 255});
    ASSERT_EQ(w.primitives.size(), 1u);
    const Zra1Primitive& p = w.primitives[0];
    EXPECT_EQ(p.systemClip[2], 300);
    EXPECT_EQ(p.systemClip[3], 200);
    EXPECT_EQ(p.userClip[0], 1);
    EXPECT_EQ(p.userClip[3], 2);
    ASSERT_EQ(w.lines.size(), 1u);
    EXPECT_EQ(w.lines[0].x0, 40);
    EXPECT_EQ(w.lines[0].y0, 50);
    EXPECT_EQ(w.lines[0].x1, 45);
}

// INT32_MAX + 3 wraps to INT32_MIN + 2, which plain signed addition in C++ would leave undefined.
// Each line must still count as 4 dots and one chunk; a length taken from the wrapped ends in
// wider arithmetic would be about 2^32.
TEST(Zra1Walk, StartStateLocalWrapsAndKeepsDistances) {
    // A huge local offset wraps in 32 bits; the lines keep the command's lengths.
    Zra1Table t;
    t.add(quad(4, {0, 0, 3, 0, 3, 3, 0, 3}, 0, 1));
    t.end();
    const Zra1Walk w = walk(t, {INT32_MAX, 0, 511, 255, 0, 0, 511, 255});
    ASSERT_EQ(w.lines.size(), 4u);
    for (const auto& l : w.lines) {
        EXPECT_EQ(l.x0, INT32_MAX);
        EXPECT_EQ(l.x1, INT32_MIN + 2);
    }
    EXPECT_EQ(w.chunks.size(), 4u);
}

// Culling compares a line's bounding box with the clip, whose right and bottom edges are
// inclusive. The last line meets the clip only at (100, 50), yet it is kept whole, with its ends
// unchanged.
TEST(Zra1Walk, SystemClipCullsLines) {
    Zra1Table t;
    t.add(quad(9, {0, 0, 0, 0, 100, 50, 0, 0}, 0, 0));
    t.add(quad(6, {101, 0, 200, 0}, 0, 1));    // left of nothing: min x > right
    t.add(quad(6, {0, 51, 10, 51}, 0, 1));     // below the bottom
    t.add(quad(6, {0, -5, 10, -1}, 0, 1));     // above the top
    t.add(quad(6, {100, 50, 600, 300}, 0, 1)); // touches: kept
    t.end();
    const Zra1Walk w = walk(t);
    EXPECT_EQ(w.primitives.size(), 4u);
    ASSERT_EQ(w.lines.size(), 1u);
    EXPECT_EQ(w.lines[0].x0, 100);
}

TEST(Zra1Walk, TextureRowsAndVerticalFlip) {
    struct Case {
        int16_t lines;
        uint16_t flip;
        std::vector<uint32_t> rows;
    };
    // Eight rows give d = 7. Over 4 lines (M = 3) line j takes (2j + 1) * 8 / 8, so 1, 3, 5, 7;
    // over 16 lines (M = 15) it takes (14j + 14) / 30, which shows each row twice. Flip reverses
    // the order of the lines, giving 7, 5, 3, 1; mirroring each row as 7 - row would give 6, 4, 2,
    // 0.
    const Case cases[] = {
        {8, 0, {0, 1, 2, 3, 4, 5, 6, 7}},
        {4, 0, {1, 3, 5, 7}},
        {4, 0x20, {7, 5, 3, 1}},
        {16, 0, {0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7}},
    };
    for (const Case& c : cases) {
        Zra1Table t;
        Zra1Command d =
            quad(2, {0, 0, 7, 0, 7, int16_t(c.lines - 1), 0, int16_t(c.lines - 1)}, 0, 0);
        d.control |= c.flip;
        d.width8 = 1;
        d.height = 8;
        t.add(d);
        t.end();
        const Zra1Walk w = walk(t);
        std::vector<uint32_t> rows;
        for (const auto& l : w.lines) rows.push_back(l.textureRow);
        EXPECT_EQ(rows, c.rows) << c.lines << " " << c.flip;
    }
}

TEST(Zra1Walk, QuadrilateralEdgesStepFromTheirSmallerEnd) {
    // A - D runs upwards (its major delta is negative): it is stepped from D.
    Zra1Table t;
    t.add(quad(4, {0, 10, 10, 0, 10, 10, 0, 0}, 0, 1));
    t.end();
    const Zra1Walk w = walk(t);
    // The longer edge delta is 10, so there are 11 lines. Line i joins step i of A-D to step i of
    // B-C, and the list still begins at A even though that edge is stepped from D. The edges run
    // in opposite directions, so the lines cross.
    ASSERT_EQ(w.lines.size(), 11u);
    for (int i = 0; i <= 10; ++i) {
        EXPECT_EQ(w.lines[i].x0, 0);
        EXPECT_EQ(w.lines[i].y0, 10 - i) << i;
        EXPECT_EQ(w.lines[i].x1, 10);
        EXPECT_EQ(w.lines[i].y1, i) << i;
    }
}

TEST(Zra1Walk, GouraudTableAndSteps) {
    Zra1Table t;
    // A height of 31 gives 32 lines, one for each level of a 5-bit channel, so the shade changes
    // by exactly one per line. The left value runs from A to D and the right one from B to C.
    Zra1Command c = quad(4, {0, 0, 5, 0, 5, 31, 0, 31}, 4, 0x8000);
    c.gouraud = 0x2000; // byte 0x10000
    t.add(c);
    t.end();
    t.be16(0x10000, 0x8000);      // A: 0, bit 15 dropped
    t.be16(0x10002, 31);          // B: red 31
    t.be16(0x10004, 0);           // C
    t.be16(0x10006, 31 | 0x8000); // D: red 31
    const Zra1Walk w = walk(t);
    ASSERT_EQ(w.lines.size(), 32u);
    for (uint32_t i = 0; i < 32; ++i) {
        EXPECT_EQ(w.lines[i].gouraud0, i) << i;
        EXPECT_EQ(w.lines[i].gouraud1, 31 - i) << i;
    }
}

// The third argument counts steps along the longer axis, in the direction of its sign; the shorter
// coordinate is rounded to the nearest, so 3 * 1 / 4 = 0.75 gives 1 in the third case.
TEST(Zra1Walk, StepAndSpanRules) {
    EXPECT_EQ(step_point({0, 0}, {4, 1}, 2), (Zra1Point{2, 0})); // 0.5 rounds down
    EXPECT_EQ(step_point({0, 0}, {4, 3}, 2), (Zra1Point{2, 1})); // 1.5 rounds down
    EXPECT_EQ(step_point({0, 0}, {-1, -4}, 3), (Zra1Point{-1, -3}));
    // Two formulas apply. When the texture span d exceeds the step count M, the texel under the
    // step's centre is taken: (2 * 0 + 1) * 8 / 8 = 1. Otherwise it is (2jd + M - 1) / (2M), as in
    // the case of 5 over 10. With M = 0 the result is 0, without a division.
    EXPECT_EQ(span_value(0, 3, 7), 1u); // (2j + 1)(d + 1) / (2(M + 1))
    EXPECT_EQ(span_value(3, 3, 7), 7u);
    EXPECT_EQ(span_value(2, 0, 0), 0u);
    EXPECT_EQ(span_value(5, 10, 5), 2u); // (2*5*5 + 9) / 20
    // A zero width: d = 0xFFFFFFFF, unsigned arithmetic as written.
    EXPECT_EQ(span_value(4, 7, 0xFFFFFFFFu), (2u * 4u * 0xFFFFFFFFu + 6u) / 14u);
    // The three 5-bit channels step separately, so no carry passes from one to the next.
    for (uint32_t j = 0; j <= 31; ++j) {
        EXPECT_EQ(gouraud_step(0, 31 | 31 << 5 | 31 << 10, j, 31), j | j << 5 | j << 10);
        EXPECT_EQ(gouraud_step(31, 0, j, 31), 31 - j);
    }
}

// Lines are emitted directly, without a table, under a limit of 9 chunks. The first takes 8; the
// second would make 16 and is dropped whole; the third brings the total to exactly 9, which is
// still allowed. A dropped line does not stop later, shorter ones.
TEST(Zra1Walk, ChunkLimitDropsLinesOneByOne) {
    Zra1Walk w;
    w.primitives.push_back({});
    w.primitives[0].systemClip[2] = 511;
    w.primitives[0].systemClip[3] = 255;
    emit_zra1_line(w, w.primitives[0], {0, 0}, {63, 0}, 0, 0, 0, 511, 255, 9); // 8 chunks
    emit_zra1_line(w, w.primitives[0], {0, 1}, {63, 1}, 0, 0, 0, 511, 255, 9); // would pass 9
    emit_zra1_line(w, w.primitives[0], {0, 2}, {0, 2}, 0, 0, 0, 511, 255, 9);  // one more fits
    ASSERT_EQ(w.lines.size(), 2u);
    EXPECT_EQ(w.lines[1].y0, 2);
    EXPECT_EQ(w.chunks.size(), 9u);
}

TEST(Zra1Walk, UnknownCodesDrawNothing) {
    Zra1Table t;
    for (uint16_t code : {3, 7, 11, 12, 13, 14, 15})
        t.add(quad(code, {0, 0, 9, 9, 9, 9, 0, 9}, 0, 1));
    // A drawable command after the unknown codes shows that they are stepped over and do not end
    // the walk.
    t.add(sprite(1, 1, 1, 1, 0, 0));
    t.end();
    const Zra1Walk w = walk(t);
    EXPECT_EQ(w.primitives.size(), 1u);
}

} // namespace
