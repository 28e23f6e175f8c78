// The task scheduler: slots run once per game tick through the handler table, their
// sprite records spread over the sub-frames, presses handed on to the real tick, the slot
// and record helpers, the result sprites and the tile buffer.
#include "fixtures/write_order.h"
#include "port/core/060170fc_tasks_and_extras.h"
#include "port/core/core_ram.h"
#include "port/frame_rig.h"
#include "port/race/06015474_result_actors.h"
#include "vtr/subframe.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace kel::vtr::testing {
namespace {

using namespace frame;

constexpr u32 kHandler = 0x06090000; // fake handler addresses
constexpr u32 kMover = 0x06090100;

u32 slot(u32 i) {
    return TaskTable + TaskSlotSize * i;
}
u32 sprite(u32 k) {
    return TaskSprites + TaskSpriteSize * k;
}

struct HandlerRun {
    u32 slot;
    u16 pressed;
    bool subframeActive;
    bool operator==(const HandlerRun&) const = default;
};
std::vector<HandlerRun> g_runs;

// Records its call; slot 3's handler fills slot 9 and frees itself.
uint32_t handler(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t) {
    Machine& m = *machine();
    EXPECT_EQ(r5, 0u);
    EXPECT_EQ(r6, 0u);
    g_runs.push_back({r4, m.read16(PadBlock + PadNew), subframe_active()});
    if (r4 == 3) {
        m.write8(slot(9), 1);
        m.write8(slot(1), 1); // an earlier slot waits for the next run
        f_060172e4(3);
    }
    return 0;
}

// Moves sprite record 0 by a step per tick and record 1 to texture 0.
s16 g_step = 10;
uint32_t mover(uint32_t r4, uint32_t, uint32_t, uint32_t) {
    Machine& m = *machine();
    g_runs.push_back({r4, m.read16(PadBlock + PadNew), subframe_active()});
    m.write16(sprite(0) + 4, static_cast<u16>(m.read16(sprite(0) + 4) + g_step));
    m.write16(sprite(1) + 6, static_cast<u16>(m.read16(sprite(1) + 6) + 30));
    m.write16(sprite(1) + 2, 0);
    return 0;
}

class TaskTest : public FrameTest {
  protected:
    void SetUp() override {
        FrameTest::SetUp();
        g_runs.clear();
        g_step = 10;
        m.registerRoutine(kHandler, &handler, "handler");
        m.registerRoutine(kMover, &mover, "mover");
        m.write32(TaskHandlerTable[1], kHandler);
        m.write32(TaskHandlerTable[2], kMover);
    }
    void subframeMode() {
        m.subframeOn = 1;
        setVblanksPerFrame(0, 3);
    }
};

TEST_F(TaskTest, OnlyOccupiedSlotsRunInOrder) {
    m.write8(slot(17), 1);
    for (u32 k = 1; k < TaskSlotSize; ++k) m.write8(slot(5) + k, 0xFF); // free: byte 0 only
    f_0601712c();
    EXPECT_EQ(g_runs, (std::vector<HandlerRun>{{17, 0, false}}));

    g_runs.clear();
    m.write8(slot(17), 0);
    m.write8(slot(3), 1);
    f_0601712c();
    EXPECT_EQ(g_runs, (std::vector<HandlerRun>{{3, 0, false}, {9, 0, false}}));
    g_runs.clear();
    f_0601712c();
    EXPECT_EQ(g_runs, (std::vector<HandlerRun>{{1, 0, false}, {9, 0, false}}));
}

TEST_F(TaskTest, SpriteRecordsMoveByThirdsOverTheSubframes) {
    subframeMode();
    m.write8(slot(0), 2);
    for (s16 step : {s16{10}, s16{-10}}) {
        SCOPED_TRACE(step);
        g_step = step;
        m.write32(sprite(0), 0x01020003); // in use
        m.write16(sprite(0) + 4, 100);
        m.write32(sprite(1), 0x01020004);
        m.write16(sprite(1) + 6, 50);
        std::vector<s16> seen;
        for (u8 s : {0, 1, 2}) {
            m.subframeIndex = s;
            f_0601712c();
            seen.push_back(static_cast<s16>(m.read16(sprite(0) + 4) - 100));
            // The record whose key changed shows its new place at once and stays.
            EXPECT_EQ(m.read16(sprite(1) + 6), 80u);
        }
        EXPECT_EQ(seen, (std::vector<s16>{s16(step / 3), s16(2 * (step / 3)), step}));
        EXPECT_EQ(g_runs.size(), 1u); // handlers only on the real tick
        EXPECT_FALSE(g_runs[0].subframeActive);
        EXPECT_EQ(m.inRealTick, 0u);
        g_runs.clear();
    }
}

TEST_F(TaskTest, SubframePressesReachTheNextRealTick) {
    subframeMode();
    m.write8(slot(0), 2);
    m.subframeIndex = 1;
    m.write16(PadBlock + PadNew, 0x0100); // B seen on sub-frame 1 only
    f_0601712c();
    m.subframeIndex = 2;
    m.write16(PadBlock + PadNew, 0);
    f_0601712c();
    EXPECT_TRUE(g_runs.empty());
    m.subframeIndex = 0;
    m.write16(PadBlock + PadNew, 0x0400);
    f_0601712c();
    EXPECT_EQ(g_runs, (std::vector<HandlerRun>{{0, 0x0500, false}}));
    EXPECT_EQ(m.read16(PadBlock + PadNew), 0x0400u);
    EXPECT_EQ(m.padPresses, 0u);
}

TEST_F(TaskTest, FreeingASlotKeepsItsUnownedBytes) {
    for (u32 k = 0; k < TaskSlotSize; ++k) m.write8(slot(4) + k, static_cast<u8>(k + 1));
    f_060172e4(0x104); // the slot index is a byte
    for (u32 k = 0; k < TaskSlotSize; ++k) {
        const bool kept = k == 3 || (k >= 60 && k < 64) || k == 66 || k == 67;
        EXPECT_EQ(m.read8(slot(4) + k), kept ? k + 1 : 0u) << k;
    }
}

// The drive as each entry's free of slot 2 finds it: the plain free leaves the drive
// alone, the others first play track 18 to its end once (no repeat) or seek to track 18
// and pause there.
TEST_F(TaskTest, EntriesThatFreeASlot) {
    struct Drive {
        u8 status, track, repeat;
        u32 position, end;
        bool operator==(const Drive&) const = default;
    };
    m.cd.toc.entries[17] = {1000, 2000};
    m.cd.toc.entries[18] = {3000, 4000};
    const Drive start{1, 1, 5, 150, 150};
    const std::pair<uint32_t (*)(uint32_t, uint32_t, uint32_t, uint32_t), Drive> cases[] = {
        {&entry_06015474, start},
        {&entry_060170fc, {3, 18, 0, 3000, 4000}},
        {&entry_06017116, {1, 18, 5, 3000, 150}},
    };
    for (const auto& [entry, want] : cases) {
        m.cd.status = start.status;
        m.cd.track = start.track;
        m.cd.repeat = start.repeat;
        m.cd.position = start.position;
        m.cd.end = start.end;
        m.write8(slot(2), 1);
        m.write8(slot(2) + 3, 9);
        Drive atFree{};
        fixtures::WriteOrder order({{"free", slot(2), 1}});
        order.onStore = [&](const std::string&) {
            atFree = {m.cd.status, m.cd.track, m.cd.repeat, m.cd.position, m.cd.end};
        };
        entry(0x102, 0, 0, 0);
        order.onStore = nullptr;
        EXPECT_EQ(m.read8(slot(2)), 0u);
        EXPECT_EQ(m.read8(slot(2) + 3), 9u);
        EXPECT_TRUE(atFree == want) << static_cast<int>(atFree.status) << " "
                                    << static_cast<int>(atFree.track) << " " << atFree.position;
    }
}

TEST_F(TaskTest, FindsSlotsByHandler) {
    for (u32 i = 0; i < 18; ++i) m.write8(slot(i), 1);
    m.write8(slot(6), 0);
    m.write8(slot(11), 7);
    EXPECT_EQ(entry_06017372(0, 0, 0, 0), 6u);
    EXPECT_EQ(entry_06017372(0x107, 0, 0, 0), 11u);
    EXPECT_EQ(entry_06017372(9, 0, 0, 0), 18u);
}

TEST_F(TaskTest, FreeAllClearsSlotsAndRecords) {
    for (u32 i = 0; i < 18; ++i) m.write8(slot(i), 1);
    for (u32 k = 0; k < 12; ++k) {
        m.write32(sprite(k), 0xFFFFFFFF);
        m.write16(sprite(k) + 18, 0xFFFF);
        m.write32(sprite(k) + 20, 0x12345678);
    }
    entry_060172bc(0, 0, 0, 0);
    for (u32 i = 0; i < 18; ++i) EXPECT_EQ(m.read8(slot(i)), 0u);
    for (u32 k = 0; k < 12; ++k) {
        EXPECT_EQ(m.read32(sprite(k)), 0u);
        EXPECT_EQ(m.read16(sprite(k) + 18), 0u);
        EXPECT_EQ(m.read32(sprite(k) + 20), 0x12345678u);
    }
}

TEST_F(TaskTest, RoundsToMultiplesOfSix) {
    const u32 a = 0x06072000;
    for (auto [in, out] : {std::pair{40, 42}, {45, 42}, {46, 48}, {39, 36}, {36, 36}, {0, 0}}) {
        m.write16(a, static_cast<u16>(in));
        EXPECT_EQ(entry_06017c9c(a, 0, 0, 0), static_cast<u32>(out)) << in;
        EXPECT_EQ(m.read16(a), out);
    }
}

// The result sprites become textured commands, one per sprite record from record 7 down,
// at the write pointer: a command's points are its record's (4 bytes into the record).
TEST_F(TaskTest, ResultSpritesByState) {
    constexpr u32 Commands = 0x0606BDFC;
    for (u32 k = 0; k < 8; ++k)
        for (u32 j = 0; j < 8; ++j) m.write16(sprite(k) + 4 + 2 * j, static_cast<u16>(100 * k + j));
    const auto points_of = [&](u32 i) {
        std::vector<u16> v;
        for (u32 j = 0; j < 8; ++j) v.push_back(m.read16(Commands + 32 * i + 12 + 2 * j));
        return v;
    };
    const auto record_points = [](u32 k) {
        std::vector<u16> v;
        for (u32 j = 0; j < 8; ++j) v.push_back(static_cast<u16>(100 * k + j));
        return v;
    };
    m.write32(CommandWritePointer, Commands);
    m.write32(CommandCountWord, 1);
    m.write32(GameState, 21);
    f_060171ac(); // slot 0 free
    m.write8(slot(0), 1);
    m.write8(slot(0) + 1, 1);
    f_060171ac(); // slot 0 busy
    m.write8(slot(0) + 1, 0);
    m.write32(GameState, 24);
    f_060171ac();
    EXPECT_EQ(m.read32(CommandCountWord), 1u) << "no sprites";
    EXPECT_EQ(m.read32(CommandWritePointer), Commands);
    EXPECT_EQ(points_of(0), std::vector<u16>(8, 0));

    m.write32(GameState, 25);
    f_060171ac();
    for (u32 i = 0; i < 8; ++i) EXPECT_EQ(points_of(i), record_points(7 - i)) << i;
    EXPECT_EQ(m.read32(CommandCountWord), 9u);
    EXPECT_EQ(m.read32(CommandWritePointer), Commands + 256);

    m.write32(CommandWritePointer, Commands);
    m.write32(CommandCountWord, 1);
    for (u32 k = 0; k < 256; k += 4) m.write32(Commands + k, 0);
    m.write32(GameState, 21);
    f_060171ac();
    EXPECT_EQ(m.read32(CommandCountWord), 5u) << "four in state 21";
    EXPECT_EQ(points_of(0), record_points(3));
    EXPECT_EQ(points_of(3), record_points(0));
    EXPECT_EQ(points_of(4), std::vector<u16>(8, 0));
}

TEST_F(TaskTest, TileBufferBlocksAndTheirCopyIntoTheMap) {
    const u32 block = 0x06072100;
    m.write16(block, 2);     // width
    m.write16(block + 2, 3); // height
    for (u32 k = 0; k < 6; ++k) m.write16(block + 4 + 2 * k, static_cast<u16>(k + 1));
    f_06017784(block, 0x100, 1, 0);
    // Block rows run down an entry, block columns across entries.
    EXPECT_EQ(m.read16(TileBuffer + 54 * 1 + 4), 0x101u);     // row 0, column 0
    EXPECT_EQ(m.read16(TileBuffer + 54 * 2 + 4), 0x102u);     // row 0, column 1
    EXPECT_EQ(m.read16(TileBuffer + 54 * 1 + 4 + 4), 0x105u); // row 2, column 0

    const u32 map = 0x25E50000;
    m.write32(0x06028620, 0x06072200);
    m.write32(0x06072200, map);
    m.write16(TileBuffer + 54 * 0, 2); // entry 0: 2 x 2 cells
    m.write16(TileBuffer + 54 * 0 + 2, 2);
    for (u32 k = 0; k < 4; ++k) m.write16(TileBuffer + 4 + 2 * k, static_cast<u16>(0x10 + k));
    f_0601772e(43); // one column: entry 0 at map column 43
    EXPECT_EQ(m.read16(map + 128 + 86), 0x10u);
    EXPECT_EQ(m.read16(map + 128 + 88), 0x11u);
    EXPECT_EQ(m.read16(map + 256 + 86), 0x12u);
    EXPECT_EQ(m.read16(map + 256 + 88), 0x13u);
}

} // namespace
} // namespace kel::vtr::testing
