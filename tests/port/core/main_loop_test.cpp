// One pass of the game's main loop: state changes, the pending logic rate, the
// state mask, the counters and the state's handler called by address.
#include "port/core/06003000_main_loop.h"

#include "port/registry.h"
#include "vtr/machine_test.h"

#include <vector>

namespace kel::vtr::testing {
namespace {

constexpr uint32_t kState = 0x0605AD10;
constexpr uint32_t kPrevious = 0x0607EBC0;
constexpr uint32_t kMask = 0x0607EBC4;
constexpr uint32_t kFrames = 0x0607EBC8;
constexpr uint32_t kTable = 0x0600307C;
constexpr uint32_t kVblanksPerTick = 0x06059F58;
constexpr uint32_t kOtherHandler = 0x06090000;
constexpr uint32_t kStateHandler = 0x06090010;

std::vector<uint32_t> handled; // GameState seen by each handler call, 0x100 + state for the other
bool advanceSubframe = false;

uint32_t state_handler(uint32_t, uint32_t, uint32_t, uint32_t) {
    Machine& m = Machine::instance();
    handled.push_back(m.read32(kState));
    if (advanceSubframe) m.subframeIndex = static_cast<uint8_t>((m.subframeIndex + 1) % 3);
    return 0;
}

uint32_t other_handler(uint32_t, uint32_t, uint32_t, uint32_t) {
    handled.push_back(0x100 + Machine::instance().read32(kState));
    return 0;
}

class MainLoopTest : public MachineTest {
  protected:
    void SetUp() override {
        MachineTest::SetUp();
        handled.clear();
        advanceSubframe = false;
        register_ports(m);
        m.registerRoutine(kOtherHandler, &other_handler, "other-handler");
        m.registerRoutine(kStateHandler, &state_handler, "state-handler");
        for (uint32_t n = 0; n < 32; ++n) m.write32(kTable + 4 * n, kOtherHandler);
    }
    // The handler of state s is the state handler; every other entry is not.
    void handle(uint32_t s) { m.write32(kTable + 4 * s, kStateHandler); }
};

TEST_F(MainLoopTest, OnePass) {
    struct Case {
        uint32_t previous, state;
        uint8_t pending, tick, fullStep, subframeOn, index, vblanks;
        // expected
        uint8_t tickAfter, pendingAfter, subframeOnAfter, indexAfter;
        uint32_t mask, frames;
        bool masksCleared;
    } cases[] = {
        // A pending rate waits through a change into a race state...
        {17, 20, 60, 30, 0, 0, 0, 1, 30, 60, 0, 0, 1u << 20, 1, true},
        // ...and takes effect at the change to a state outside the race.
        {20, 24, 60, 30, 0, 0, 0, 1, 60, 0, 1, 0, 1u << 24, 1, true},
        {16, 28, 60, 30, 0, 0, 0, 1, 30, 60, 0, 0, 1u << 28, 1, true},
        {28, 29, 60, 30, 0, 0, 0, 1, 30, 60, 0, 0, 1u << 29, 1, true},
        {29, 30, 60, 30, 0, 0, 0, 1, 60, 0, 1, 0, 1u << 30, 1, true},
        {23, 15, 20, 30, 0, 1, 2, 1, 20, 0, 0, 0, 1u << 15, 1, true},
        // Full step keeps sub-frame mode on whatever the rate.
        {3, 31, 0, 30, 1, 0, 2, 1, 30, 0, 1, 0, 0x80000000, 1, true},
        {1, 0, 0, 60, 0, 0, 1, 1, 60, 0, 1, 0, 1, 1, true},
        // No change: nothing of the change step happens.
        {5, 5, 60, 30, 0, 0, 2, 1, 30, 60, 0, 2, 1u << 5, 1, false},
        // Sub-frame 2 of a three-field state is not a real tick.
        {17, 17, 0, 60, 0, 1, 2, 3, 60, 0, 1, 2, 1u << 17, 0, false},
        {17, 17, 0, 60, 0, 1, 0, 3, 60, 0, 1, 0, 1u << 17, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.previous << " -> " << c.state);
        SetUp();
        handle(c.state);
        m.write32(kPrevious, c.previous);
        m.write32(kState, c.state);
        m.write32(kFrames, 100);
        m.write8(kVblanksPerTick + c.state, c.vblanks);
        m.pendingTick = c.pending;
        m.tick = c.tick;
        m.fullStep = c.fullStep;
        m.subframeOn = c.subframeOn;
        m.subframeIndex = c.index;
        m.carPairMasks.fill(0x55);
        m.gameStepCounter = 0xFFFFFFFF;
        main_loop_pass();
        EXPECT_EQ(m.tick, c.tickAfter);
        EXPECT_EQ(m.pendingTick, c.pendingAfter);
        EXPECT_EQ(m.subframeOn, c.subframeOnAfter);
        EXPECT_EQ(m.subframeIndex, c.indexAfter);
        EXPECT_EQ(m.read32(kMask), c.mask);
        EXPECT_EQ(m.read32(kPrevious), c.state);
        EXPECT_EQ(m.read32(kFrames), 100 + c.frames);
        EXPECT_EQ(m.gameStepCounter, 0u); // wraps
        EXPECT_EQ(m.carPairMasks[39], c.masksCleared ? 0u : 0x55u);
        EXPECT_EQ(handled, std::vector<uint32_t>{c.state});
    }
}

// The common step runs first in the pass: its soft reset (START newly pressed on pad 1
// with A, B and C held, in a state above 5) sets GameState 0 before the state change is
// looked at, so the pass changes to state 0 and calls state 0's handler.
TEST_F(MainLoopTest, TheCommonStepRunsBeforeTheStateIsTaken) {
    constexpr uint32_t kPadHeld = 0x06063D98, kPadNew = 0x06063D9A;
    m.write32(0x06086050, 1); // sound off: the soft reset's sound requests are skipped
    handle(0);
    handle(9);
    m.write32(kPrevious, 9);
    m.write32(kState, 9);
    m.write16(kPadHeld, 0x0400 | 0x0200 | 0x0100);
    m.write16(kPadNew, 0x0800);
    main_loop_pass();
    EXPECT_EQ(handled, std::vector<uint32_t>{0});
    EXPECT_EQ(m.read32(kMask), 1u);
    EXPECT_EQ(m.read32(kPrevious), 0u);
    // Without the reset's buttons the state stays.
    handled.clear();
    m.write32(kState, 9);
    m.write32(kPrevious, 9);
    m.write16(kPadNew, 0);
    main_loop_pass();
    EXPECT_EQ(handled, std::vector<uint32_t>{9});
}

TEST_F(MainLoopTest, APendingRateWaitsThroughARaceStateAndThenApplies) {
    m.tick = 30;
    m.pendingTick = 60;
    m.write32(kPrevious, 17);
    m.write32(kState, 17);
    handle(17);
    handle(20);
    handle(24);
    main_loop_pass();
    m.write32(kState, 20);
    main_loop_pass();
    EXPECT_EQ(m.tick, 30);
    EXPECT_EQ(m.pendingTick, 60);
    EXPECT_EQ(m.subframeOn, 0);
    m.write32(kState, 24);
    main_loop_pass();
    EXPECT_EQ(m.tick, 60);
    EXPECT_EQ(m.pendingTick, 0);
    EXPECT_EQ(m.subframeOn, 1);
    EXPECT_EQ(handled, (std::vector<uint32_t>{17, 20, 24}));
}

TEST_F(MainLoopTest, InSubframeModeTheFrameCounterGrowsOnceEveryThreePasses) {
    advanceSubframe = true;
    handle(17);
    m.write32(kPrevious, 16);
    m.write32(kState, 17);
    m.write8(kVblanksPerTick + 17, 3);
    m.tick = 60;
    for (int i = 0; i < 9; ++i) main_loop_pass();
    EXPECT_EQ(m.read32(kFrames), 3u);
    EXPECT_EQ(m.gameStepCounter, 9u);
}

// A state beyond the 32 of the table: no mask bit, and the table is read past
// its end through the accessors.
TEST_F(MainLoopTest, AStateBeyondTheTableHasNoMaskBit) {
    m.write32(kPrevious, 40);
    m.write32(kState, 40);
    m.write32(kTable + 4 * 40, kStateHandler);
    main_loop_pass();
    EXPECT_EQ(m.read32(kMask), 0u);
    EXPECT_EQ(handled, std::vector<uint32_t>{40});
}

} // namespace
} // namespace kel::vtr::testing
