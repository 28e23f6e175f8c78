// The frame wait, the frame end and the V-blank handlers on a synthetic memory image: the
// frame-ready handshake, V-blank counts per state at both logic rates, the frame-change
// modes and the one-off V-blank jobs.
#include "fixtures/write_order.h"
#include "port/core/06026ce0_fixed_point_maths.h"
#include "port/core/06038044_frame_pacing.h"
#include "port/core/core_ram.h"
#include "port/frame_rig.h"
#include "port/modes/modes_ram.h"
#include "port/race/race_ram.h"
#include "port/registry.h"
#include "vtr/subframe.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kel::vtr::testing {
namespace {

using namespace frame;

constexpr u32 kRadixKeyCopy = 0x060A17A8; // the sort's copy of the keys it was given

constexpr u32 kTable = 0x25C00000; // command table in ZRA1 VRAM
constexpr u32 kScratch = 0x06071000;
constexpr u32 kVramScratch = 0x25E40000; // the jobs copy into ZRA2 VRAM

class FrameSyncTest : public FrameTest {
  protected:
    void SetUp() override {
        FrameTest::SetUp();
        m.write32(Texture10Address, kVramScratch);
        m.write32(TextBufferSource, kScratch + 0x1000);
        m.write32(TextBufferDestination, kVramScratch + 0x2000);
        m.write32(CommandTableBase, kTable);
        m.write32(SlaveSortCursor, 600);
        m.write32(RaceKind, 1);
    }

    // One frame of a handler that ends by waiting: ready, wait, the frame end's resets.
    u32 waitOneFrame() {
        m.write32(FrameReady, 1);
        f_06026ce0();
        reset_frame_counters();
        return m.read32(FrameWaitHalfSteps);
    }
};

TEST_F(FrameSyncTest, ModeZeroFrameEndsAtTheFirstVblankIn) {
    f_06038e54(1);
    m.inDisplay = true;
    EXPECT_EQ(waitOneFrame(), 1u);
    EXPECT_EQ(m.read32(FrameReady), 0u);
    EXPECT_EQ(m.fieldCounter, 1u);
    EXPECT_EQ(m.read32(VblankInCounter), 1u);
    EXPECT_EQ(m.read32(HandlerPhase), 2u);
}

TEST_F(FrameSyncTest, AWaitWithTheWordClearTakesNoHalfStep) {
    m.write32(FrameWaitHalfSteps, 7);
    f_06026ce0();
    EXPECT_EQ(m.read32(FrameWaitHalfSteps), 0u);
    EXPECT_EQ(m.fieldCounter, 0u);
}

TEST_F(FrameSyncTest, TheRegisteredEntrySetsTheWordItself) {
    f_06038e54(1);
    m.inDisplay = true;
    EXPECT_EQ(entry_06026ce0(0, 0, 0, 0), 0u);
    EXPECT_EQ(m.read32(FrameWaitHalfSteps), 1u);
    EXPECT_EQ(m.read32(FrameReady), 0u);
}

TEST_F(FrameSyncTest, FrameChangeModeFromItsArgument) {
    struct Case {
        u32 n;
        u16 mode;
        u32 divisor;
        u32 erase;
    };
    const Case cases[] = {
        {3, 1, 3, 1},           {1, 0, 1, 0 + 1},       {0, 0, 0, 1},       {0xFFFF, 2, 0xFFFF, 0},
        {0xFFFE, 3, 0xFFFE, 0}, {0x4003, 1, 0x4003, 0}, {0x10003, 1, 3, 1}, // 16 bits only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        f_06038e54(c.n);
        EXPECT_EQ(m.read16(FrameChangeMode), c.mode);
        EXPECT_EQ(m.read32(ModeDivisor), c.divisor);
        EXPECT_EQ(m.read32(EarlyErase), c.erase);
    }
}

TEST_F(FrameSyncTest, PacingResetClearsTheWords) {
    f_06038e54(3);
    m.write32(ModeCount, 2);
    m.write32(FrameReady, 1);
    m.write32(PacingSpare, 9);
    f_06038f34();
    EXPECT_EQ(m.read16(FrameChangeMode), 0u);
    EXPECT_EQ(m.read32(EarlyErase), 1u);
    EXPECT_EQ(m.read32(ModeDivisor), 0u);
    EXPECT_EQ(m.read32(ModeCount), 0u);
    EXPECT_EQ(m.read32(FrameReady), 0u);
    EXPECT_EQ(m.read32(PacingSpare), 0u);
}

// Mode 2 arms the frame change at every V-blank-IN that finds the frame ready; the
// V-blank-OUT handler ends the frame once the state's V-blanks have passed, or at every
// field in sub-frame mode when the state's count is 3.
TEST_F(FrameSyncTest, VblanksPerFrameByStateAtBothLogicRates) {
    struct Case {
        u8 subframeOn;
        u8 perFrame;
        u32 halfSteps;
        u32 vblanks;
    };
    const Case cases[] = {
        {0, 3, 6, 3}, {1, 3, 2, 1}, {0, 2, 4, 2}, {1, 2, 4, 2}, {0, 1, 2, 1}, {1, 1, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << int(c.subframeOn) << " " << int(c.perFrame));
        m.write32(GameState, 17);
        setVblanksPerFrame(17, c.perFrame);
        m.subframeOn = c.subframeOn;
        m.subframeIndex = 0;
        f_06038e54(0xFFFF);
        waitOneFrame(); // from wherever the display stood
        for (int frame = 0; frame < 3; ++frame) {
            EXPECT_EQ(waitOneFrame(), c.halfSteps);
            EXPECT_EQ(m.read32(VblanksLastFrame), c.vblanks);
        }
    }
}

TEST_F(FrameSyncTest, SubframeIndexRunsOverThreeFieldsAndResetsTheCarMasks) {
    m.write32(GameState, 17);
    setVblanksPerFrame(17, 3);
    m.subframeOn = 1;
    f_06038e54(0xFFFF);
    m.inDisplay = true;
    const u8 expected[] = {1, 2, 0, 1, 2, 0};
    for (u8 index : expected) {
        m.carPairMasks[5] = 0xF0;
        waitOneFrame();
        EXPECT_EQ(m.subframeIndex, index);
        EXPECT_EQ(m.carPairMasks[5], index == 0 ? 0u : 0xF0u);
    }
}

TEST_F(FrameSyncTest, ModeOneArmsOnlyWhenItsCountReachesTheDivisor) {
    setVblanksPerFrame(0, 1);
    f_06038e54(3);
    m.write32(ModeCount, 1);
    m.inDisplay = true;
    // Count 2 at the first V-blank-IN, 3 at the second: the frame ends at the V-blank-OUT
    // after it.
    EXPECT_EQ(waitOneFrame(), 4u);
    EXPECT_EQ(m.read32(ModeCount), 0u);
    // The count runs on across frames: a whole divisor of fields each.
    EXPECT_EQ(waitOneFrame(), 6u);
    EXPECT_EQ(waitOneFrame(), 6u);

    // A frame that is not ready when the count reaches the divisor is not armed; the
    // count restarts anyway.
    m.write32(ModeCount, 2);
    m.write32(FrameReady, 0);
    m.vblankIn();
    EXPECT_EQ(m.read32(FrameChangeRequest), 0u);
    EXPECT_EQ(m.read32(ModeCount), 0u);
}

TEST_F(FrameSyncTest, ModeOneEarlyEraseOneFieldBeforeTheChange) {
    m.write16(Zra1FrameControlShadow, 0x10);
    f_06038e54(3);
    m.write32(FrameReady, 1);
    std::vector<u32> counts;
    m.watchLow = 0x05D00002;
    m.watchHigh = 0x05D00004;
    m.writeWatch = [&](uint32_t, uint32_t) { counts.push_back(m.read32(ModeCount)); };
    m.inDisplay = true;
    m.vblankIn(); // count 1
    m.vblankIn(); // count 2: erase
    m.vblankIn(); // count 3: erase, then armed
    EXPECT_EQ(counts, (std::vector<u32>{2, 3}));
    EXPECT_EQ(m.read32(FrameChangeRequest), 1u);

    // Bit 14 of the argument turns the early erase off.
    f_06038e54(0x4003);
    m.write32(ModeCount, 0);
    m.write32(FrameChangeRequest, 0);
    counts.clear();
    for (int i = 0; i < 3; ++i) m.vblankIn();
    EXPECT_TRUE(counts.empty());
}

TEST_F(FrameSyncTest, ModeThreeErasesAndChangesAtTheVblankIn) {
    f_06038e54(0xFFFE);
    m.write32(FrameReady, 1);
    m.inDisplay = true;
    m.vblankIn();
    EXPECT_EQ(m.read32(FrameChangeRequest), 3u);
    EXPECT_EQ(m.read32(FrameReady), 1u); // the V-blank-OUT side ends the frame
}

TEST_F(FrameSyncTest, VblankInSkipsItsWorkWhileTheCopyFlagHalfWordIsSet) {
    f_06038e54(1);
    m.write32(FrameReady, 1);
    m.write32(VblankRequestMask, 0x10);
    m.write16(CommandCopyFlag.addr, 1); // the word's upper half, which V-blank-IN tests
    m.write32(JobScrollPairs, 0x10000);
    f_06006f3c();
    EXPECT_EQ(m.read32(FrameReady), 1u);
    EXPECT_EQ(m.read32(VblankRequestMask), 0x10u);
    EXPECT_EQ(m.read32(VblankInCounter), 1u);
    EXPECT_EQ(m.read32(HandlerPhase), 2u);
    EXPECT_EQ(m.read32(zra2::Image + 0x70), 0u) << "no scroll job ran";

    // The frame end writes the flag as a word: its high half-word is 0, so the work runs.
    m.write32(CommandCopyFlag, 1);
    f_06006f3c();
    EXPECT_EQ(m.read32(FrameReady), 0u);
}

// The jobs by their marks: each scroll job the scroll of its screen in the register image
// (16.16 words for screens 0 and 1, the whole part for screens 2 and 3), each zoom job
// the coordinate increment of its screen (screens 2 and 3 have none), the priority
// table's sprite priorities, the screen change's mode word cleared, the course map's
// radar colours. A request that arrives while the jobs run (here at the screen change)
// is cleared with the mask and runs no job again.
TEST_F(FrameSyncTest, JobsRunOnceInTableOrder) {
    f_06038e54(2); // mode 0 needs nothing of the pacing words
    for (u32 i = 0; i < 8; ++i) {
        m.write32(JobScrollPairs + 4 * i, 0x10000 * (i + 1) + i);
        m.write32(JobZoomPairs + 4 * i, 0x200 + i);
    }
    m.write32(BackdropScrollX, 10);
    m.write32(BackdropScrollY, 9);
    for (u32 k = 0; k < 1600; ++k) m.write8(BackdropLines + 5 + 160 + k, static_cast<u8>(k * 7));
    for (u32 k = 0; k < 3584; ++k) m.write8(kScratch + 0x1000 + k, static_cast<u8>(k * 3));
    m.write16(zra2::Image, 0x0123);
    m.write16(modes::ScreenChangeMode, 7);
    m.write32(VblankRequestMask, 0xFC1F00F4);
    const u32 image = zra2::Image;
    fixtures::WriteOrder order({{"scroll 4", image + 0x70, 4, 0x10000},
                                {"scroll 8", image + 0x80, 4, 0x30002},
                                {"scroll 16", image + 0x90, 2, 5},
                                {"scroll 32", image + 0x94, 2, 7},
                                {"zoom 4", image + 0x78},
                                {"zoom 8", image + 0x88},
                                {"priority table", zra2::SpritePriorities, 2},
                                {"screen change", modes::ScreenChangeMode.addr, 2, 0},
                                {"course map", race::RadarColourPairs, 1}});
    order.onStore = [this](const std::string& name) {
        if (name == "screen change")
            m.write32(VblankRequestMask, m.read32(VblankRequestMask) | 0x10);
    };
    f_06006f3c();
    order.onStore = nullptr;

    EXPECT_EQ(m.read32(BackdropLineTable), BackdropLines + 5 + 160);
    for (u32 k : {0u, 1u, 1599u}) EXPECT_EQ(m.read8(kVramScratch + k), static_cast<u8>(k * 7));
    EXPECT_EQ(m.read8(kVramScratch + 1600), 0u);
    for (u32 k : {0u, 1u, 3583u})
        EXPECT_EQ(m.read8(kVramScratch + 0x2000 + k), static_cast<u8>(k * 3));
    EXPECT_EQ(order.order(), (std::vector<std::string>{
                                 "scroll 4", "scroll 8", "scroll 16", "scroll 32", "zoom 4",
                                 "zoom 8", "priority table", "screen change", "course map"}));
    EXPECT_EQ(m.read32(image + 0x74), 0x20001u) << "screen 0's y";
    EXPECT_EQ(order.stores("scroll 4"), 1) << "once";
    EXPECT_EQ(m.read16(zra2::Image), 0x8123u); // off, then on
    EXPECT_EQ(m.read32(VblankRequestMask), 0u);
}

class FrameEndTest : public FrameSyncTest {
  protected:
    void SetUp() override {
        FrameSyncTest::SetUp();
        f_06038e54(1);
        m.inDisplay = true;
        m.write16(FirstCommandIndex, 1);
        for (u32 k = 0; k < 64; ++k) m.write8(CommandTemplates + k, static_cast<u8>(k));
        m.fieldHook = [this](Machine& mm) { framePointSeen.push_back(mm.framePoint); };
    }
    std::vector<u32> framePointSeen;
};

// The sort copies the keys it is given (as many as its count) before it orders them: the
// copy shows the merged keys and the count.
TEST_F(FrameEndTest, MergesTheSecondHalfAndSortsBoth) {
    m.write16(kRadixKeyCopy + 2 * 5, 0xBEEF);
    m.write32(MasterSortCount, 2);
    m.write32(SlaveSortCursor, 603);
    for (u32 k = 0; k < 72; ++k)
        m.write8(PolygonSortEntries + 24 * 600 + k, static_cast<u8>(k + 1));
    const u16 second[3] = {0x090A, 0x0B0C, 0x0D0E};
    for (u32 k = 0; k < 3; ++k) m.write16(PolygonSortKeys[600 + k], second[k]);
    m.write16(PolygonSortKeys[0], 0x0A00); // the first half's keys: above the second half's
    m.write16(PolygonSortKeys[1], 0x0300);
    f_060078dc();
    for (u32 k = 0; k < 72; ++k)
        ASSERT_EQ(m.read8(PolygonSortEntries + 48 + k), static_cast<u8>(k + 1)) << k;
    const u16 merged[5] = {0x0A00, 0x0300, 0x090A, 0x0B0C, 0x0D0E};
    for (u32 k = 0; k < 5; ++k) EXPECT_EQ(m.read16(kRadixKeyCopy + 2 * k), merged[k]) << k;
    EXPECT_EQ(m.read16(kRadixKeyCopy + 2 * 5), 0xBEEFu) << "five keys sorted";
    // The key array holds the entry indices by ascending key.
    const u16 sorted[5] = {1, 2, 0, 3, 4};
    for (u32 k = 0; k < 5; ++k) EXPECT_EQ(m.read16(PolygonSortKeys[k]), sorted[k]) << k;
    EXPECT_EQ(m.read32(SlaveSortCursor), 600u);
    EXPECT_EQ(m.read32(MasterSortCount), 0u);
}

TEST_F(FrameEndTest, AFullFirstHalfIsNotOverwritten) {
    m.write32(MasterSortCount, 601);
    m.write32(SlaveSortCursor, 602);
    m.write32(PolygonSortEntries + 24 * 601, 0xCAFEF00D);
    m.write16(PolygonSortKeys[602], 0x1234);
    m.write16(kRadixKeyCopy + 2 * 603, 0xBEEF);
    f_060078dc();
    EXPECT_EQ(m.read32(PolygonSortEntries + 24 * 601), 0xCAFEF00Du);
    EXPECT_EQ(m.read16(kRadixKeyCopy + 2 * 602), 0x1234u) << "603 keys sorted";
    EXPECT_EQ(m.read16(kRadixKeyCopy + 2 * 603), 0xBEEFu);
}

TEST_F(FrameEndTest, CopiesTheCommandsBehindTheTemplateAndEndsTheList) {
    for (u32 extra : {0u, 2u}) {
        SCOPED_TRACE(extra);
        // extra flat polygons in the first half: the builder makes one command of each.
        m.write32(MasterSortCount, extra);
        for (u32 i = 0; i < extra; ++i) {
            const u32 e = PolygonSortEntries + PolygonSortEntry::Size * i;
            m.write16(e + PolygonSortEntry::TextureId, 9);
            for (u32 k = 0; k < 8; ++k)
                m.write16(e + PolygonSortEntry::Points + 2 * k, static_cast<u16>(10 * i + k));
            m.write16(PolygonSortKeys[i], static_cast<u16>(i));
        }
        m.zra1Vram.fill(0xEE);
        f_060078dc();
        for (u32 k = 0; k < 32; ++k) ASSERT_EQ(m.read8(kTable + k), static_cast<u8>(32 + k));
        for (u32 k = 0; k < 32 * extra; ++k)
            ASSERT_EQ(m.read8(kTable + 32 + k), m.read8(CommandStagingBuffer + k)) << k;
        for (u32 i = 0; i < extra; ++i) // flat polygon commands, one per entry
            EXPECT_EQ(m.read16(kTable + 32 * (i + 1)), 4u) << i;
        // With no command behind command 0 nothing is copied (an MXU count of 0 would
        // move a whole megabyte).
        EXPECT_EQ(m.read16(kTable + 32 * (extra + 1)), 0x8000u);
        EXPECT_EQ(m.read8(kTable + 32 * (extra + 1) + 2), 0xEEu);
        EXPECT_EQ(m.read32(CommandCountWord), 0u);
    }
}

TEST_F(FrameEndTest, RequestsTheTransfersAndTheCourseMapOnlyInARace) {
    for (u32 kind : {0u, 1u}) {
        SCOPED_TRACE(kind);
        m.write32(RaceKind, kind);
        fixtures::WriteOrder order({{"course map", race::RadarColourPairs, 1}});
        f_060078dc();
        EXPECT_EQ(order.written("course map"), kind == 0);
        EXPECT_EQ(m.read32(VblankRequestMask), 0u); // run by the V-blank-IN of the wait
    }
}

TEST_F(FrameEndTest, FramePointIsSetDuringTheWaitOfTheListedStates) {
    for (u32 state : {3u, 15u, 16u, 17u, 21u, 23u, 25u, 0u}) {
        SCOPED_TRACE(state);
        framePointSeen.clear();
        m.write32(PreviousGameState, state);
        f_060078dc();
        const bool listed = state != 16 && state != 0;
        EXPECT_EQ(framePointSeen, (std::vector<u32>{listed ? FramePointAddress : 0u}));
        EXPECT_EQ(m.framePoint, 0u);
    }
}

TEST_F(FrameEndTest, KeepsTheLastFramesVblankCount) {
    m.write32(VblanksThisFrame, 0);
    f_060078dc();
    EXPECT_EQ(m.read32(VblanksLastFrame), 0u); // mode 0 from the display: one V-blank-IN
    m.inDisplay = false;
    f_060078dc();
    EXPECT_EQ(m.read32(VblanksLastFrame), 1u);
    EXPECT_EQ(m.read32(VblanksThisFrame), 0u);
}

} // namespace
} // namespace kel::vtr::testing

namespace kel::vtr::testing {
namespace {

// The handshake through the port map as the game reaches it: the frame wait's entry and
// the two vectors, each the registered routine.
TEST_F(FrameTest, HandshakeThroughTheRegisteredRoutines) {
    register_ports(m);
    m.call(0x06038E54, 0xFFFF, 0, 0);
    m.write32(GameState, 4);
    setVblanksPerFrame(4, 2);
    m.inDisplay = true;
    for (int n = 0; n < 3; ++n) {
        m.call(0x06026CE0, 0, 0, 0);
        EXPECT_EQ(m.read32(frame::FrameWaitHalfSteps), 4u); // two fields from the display
        EXPECT_EQ(m.read32(frame::FrameReady), 0u);
        m.write32(frame::VblanksThisFrame, 0); // as the frame end's resets would
    }
    EXPECT_EQ(m.read32(frame::HandlerPhase), 4u);
}

} // namespace
} // namespace kel::vtr::testing
