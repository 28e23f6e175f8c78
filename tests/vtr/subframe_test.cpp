// Sub-frame helpers: splitting one tick's work over three fields, the blend and
// decay factors, the once-per-tick impulses, the catch-up on a state change and
// the precise sine and cosine.
#include "machine_test.h"

#include "vtr/subframe.h"

#include <cmath>

namespace kel::vtr::testing {
namespace {

// Only indexes into the V-blanks-per-tick table; SetUp writes the 3 and the 2 that give them their
// meaning.
constexpr uint32_t kThreeFieldState = 17;
constexpr uint32_t kTwoFieldState = 5;

class SubframeTest : public MachineTest {
  protected:
    void SetUp() override {
        MachineTest::SetUp();
        m.write8(kVblanksPerTickTable + kThreeFieldState, 3);
        m.write8(kVblanksPerTickTable + kTwoFieldState, 2);
        m.write32(kGameStateAddress, kThreeFieldState);
        m.tick = 60;
        m.subframeOn = 1;
    }
    // These two are globals outside the machine, so they are reset here to keep a failed test from
    // changing the next one.
    void TearDown() override {
        precise_trig = false;
        precise_trig_scope = 0;
        MachineTest::TearDown();
    }
};

TEST_F(SubframeTest, ActiveOnlyInThreeFieldStatesWithoutGuards) {
    EXPECT_TRUE(subframe_active());
    m.inRealTick = 1;
    EXPECT_FALSE(subframe_active());
    m.inRealTick = 0;
    m.fullStep = 1;
    EXPECT_FALSE(subframe_active());
    m.fullStep = 0;
    m.write32(kGameStateAddress, kTwoFieldState);
    EXPECT_FALSE(subframe_active());
    // While splitting is off the index is ignored: each call counts as the real tick and gets the
    // whole amount, 0x4000 / 0x10000 of 1000 being 250. Impulses aren't recorded either, so the
    // same pair is granted twice.
    m.subframeIndex = 1;
    EXPECT_TRUE(is_real_tick());
    EXPECT_EQ(split_tick_step(-7), -7);
    EXPECT_EQ(subframe_factor(0x4000, 1000), 250);
    EXPECT_EQ(subframe_scale(0x8000, 1000), 500);
    EXPECT_TRUE(claim_tick_impulse(kCarTableAddress, 3));
    EXPECT_TRUE(claim_tick_impulse(kCarTableAddress, 3));
}

// The first two parts are v / 3 rounded toward zero and the last takes what is left, so -7 gives
// -2, -2 and then -3. The sum is exact for either sign.
TEST_F(SubframeTest, SplitTickStepSumsToTheTick) {
    struct Case {
        int v;
        int parts[3];
    };
    const Case cases[] = {{-7, {-2, -2, -3}}, {8, {2, 2, 4}}, {227, {75, 75, 77}}, {0, {0, 0, 0}}};
    for (const Case& c : cases) {
        for (uint8_t i = 0; i < 3; ++i) {
            m.subframeIndex = i;
            EXPECT_EQ(split_tick_step(c.v), c.parts[i]) << c.v << " sub-frame " << int(i);
            EXPECT_EQ(is_real_tick(), i == 0);
        }
    }
}

// A factor of 1.0 would cover the whole distance on the first sub-frame if it were split like the
// smaller ones. Instead it takes a third, then half, then all of what remains: 9 / 3, 6 / 2, 3 /
// 1.
TEST_F(SubframeTest, FullFactorReachesTheTargetOnTheLastSubFrame) {
    const int remaining[3] = {9, 6, 3};
    for (uint8_t i = 0; i < 3; ++i) {
        m.subframeIndex = i;
        EXPECT_EQ(subframe_factor(0x10000, remaining[i]), 3);
    }
}

TEST_F(SubframeTest, ThreeBlendsMatchOneTick) {
    struct Case {
        uint32_t f;
        int v, t;
    };
    const Case cases[] = {
        {0x4000, 0, 100000}, {0x8000, -5000, 70000}, {0xE000, 123456, -4000}, {0x2492, 0, 65536}};
    for (const Case& c : cases) {
        // The product needs 64 bits: 75000 * 0x8000 is already past the 32-bit signed range.
        const int one_tick = c.v + static_cast<int>((int64_t{c.t - c.v} * c.f) >> 16);
        int v = c.v;
        for (uint8_t i = 0; i < 3; ++i) {
            m.subframeIndex = i;
            // The distance is measured anew from the moved v each time, so the steps compound. For
            // 0xE000, or 7/8, each one halves the distance and 1/8 is left after three. The
            // tolerance of 3 allows for rounding on each step.
            v += subframe_factor(c.f, c.t - v);
        }
        EXPECT_NEAR(v, one_tick, 3) << std::hex << c.f;
    }
}

TEST_F(SubframeTest, ThreeScalesMatchOneTick) {
    int x = 1 << 20;
    for (uint8_t i = 0; i < 3; ++i) {
        m.subframeIndex = i;
        // Each pass multiplies by the cube root of one half, about 0.794, so that three passes
        // halve x.
        x = subframe_scale(0x8000, x);
    }
    EXPECT_NEAR(x, 1 << 19, 3);
    m.subframeOn = 0;
    EXPECT_EQ(subframe_scale(0x8000, -1001), -501); // (x * 0x8000) >> 16, arithmetic
}

// Factors are 16.16 fixed point and multipliers 32.32, so 1 << 32 stands for 1.0. Both kinds give
// 0 for negative factors, but only the blend stops at 1.0, since more would overshoot the target;
// a scale may grow.
TEST(SubframeMultipliers, Limits) {
    EXPECT_EQ(subframe_blend_multiplier(0), 0u);
    EXPECT_EQ(subframe_blend_multiplier(0x80000000u), 0u); // negative as a signed factor
    EXPECT_EQ(subframe_blend_multiplier(0x10000), uint64_t{1} << 32);
    EXPECT_EQ(subframe_blend_multiplier(0x20000), uint64_t{1} << 32);
    EXPECT_EQ(subframe_scale_multiplier(0), 0u);
    EXPECT_EQ(subframe_scale_multiplier(0xFFFF0000u), 0u);
    EXPECT_EQ(subframe_scale_multiplier(0x10000), uint64_t{1} << 32);
    EXPECT_EQ(subframe_scale_multiplier(0x80000), uint64_t{2} << 32); // cbrt(8) = 2
    // (1 - g)^3 = 1 - f for f = 7/8: g = 1/2.
    EXPECT_EQ(subframe_blend_multiplier(0xE000), uint64_t{1} << 31);
    EXPECT_EQ(apply_subframe_multiplier(uint64_t{1} << 31, -7), -4); // arithmetic shift
    EXPECT_EQ(apply_subframe_multiplier(uint64_t{2} << 32, 21), 42);
    // The product here is exactly -2^63, the lowest value a signed 64-bit number can hold.
    EXPECT_EQ(apply_subframe_multiplier(uint64_t{1} << 32, INT32_MIN), INT32_MIN);
}

TEST_F(SubframeTest, ImpulsesOncePerTick) {
    // An address anywhere inside a record stands for that car; the offset of 100 shows it needn't
    // be the start.
    const uint32_t car3 = kCarTableAddress + 3 * kCarRecordSize + 100;
    EXPECT_TRUE(claim_tick_impulse(car3, 5));
    EXPECT_FALSE(claim_tick_impulse(car3, 5));
    EXPECT_TRUE(claim_tick_impulse(car3, 63));
    EXPECT_FALSE(claim_tick_impulse(car3, 63));
    EXPECT_EQ(m.carPairMasks[3], (uint64_t{1} << 5) | (uint64_t{1} << 63));
    // Addresses outside the car table always may.
    EXPECT_TRUE(claim_tick_impulse(kCarTableAddress - 1, 5));
    // The table's end is exclusive: this address is outside, while the byte before it belongs to
    // the last car and is recorded.
    EXPECT_TRUE(claim_tick_impulse(kCarTableAddress + kCarTableSize, 5));
    EXPECT_TRUE(claim_tick_impulse(kCarTableAddress + kCarTableSize - 1, 1));
    EXPECT_FALSE(claim_tick_impulse(kCarTableAddress + kCarTableSize - 1, 1));
    // A bit number past the mask is never recorded.
    EXPECT_TRUE(claim_tick_impulse(car3, 64));
    EXPECT_TRUE(claim_tick_impulse(car3, 64));
    reset_car_masks(0);
    EXPECT_TRUE(claim_tick_impulse(car3, 5));
}

// Deltas are indexed by record and by 16-bit word, so [11][7] belongs at byte 14 of record 11. On
// sub-frame 1 the first third counts as already applied, and only the other two are added: 6 of 9
// and -7 of -10.
TEST_F(SubframeTest, StateChangeOnSubFrameOneAppliesTwoThirds) {
    m.taskDeltas[0][0] = 9;
    m.taskDeltas[11][7] = -10;
    m.write16(kTaskSpriteRecords, 100);
    m.write16(kTaskSpriteRecords + 11 * kTaskSpriteRecordSize + 14, 5);
    m.subframeIndex = 1;
    finish_subframes();
    EXPECT_EQ(m.read16(kTaskSpriteRecords), 106);                             // 3 + 3
    EXPECT_EQ(m.read16(kTaskSpriteRecords + 11 * kTaskSpriteRecordSize + 14), // -3 + -4
              static_cast<uint16_t>(5 - 7));
    EXPECT_EQ(m.taskDeltas[0][0], 0);
    EXPECT_EQ(m.taskDeltas[11][7], 0);

    // On sub-frame 0 nothing is added, but the deltas are still cleared.
    m.taskDeltas[0][0] = 9;
    m.subframeIndex = 0;
    finish_subframes();
    EXPECT_EQ(m.read16(kTaskSpriteRecords), 106);
    EXPECT_EQ(m.taskDeltas[0][0], 0);
}

// Angles are 16-bit with 0x10000 as a full turn, and results are 16.16 fixed point. A write needs
// both the global flag and an open scope; if either is missing, memory keeps its old value.
TEST_F(SubframeTest, PreciseSineAndCosineOnlyInsideAScope) {
    const uint32_t sin_addr = 0x06070000, cos_addr = 0x06070004;
    m.write32(sin_addr, 111);
    m.write32(cos_addr, 222);
    precise_trig = true;
    precise_sincos(0x2000, sin_addr, cos_addr);
    EXPECT_EQ(m.read32(sin_addr), 111u);
    {
        PreciseTrigScope scope;
        precise_sincos(0x2000, sin_addr, cos_addr); // 45 degrees
        const uint32_t half_root = static_cast<uint32_t>(std::lround(std::sqrt(0.5) * 65536));
        EXPECT_EQ(m.read32(sin_addr), half_root);
        EXPECT_EQ(m.read32(cos_addr), half_root);
        precise_sincos(0xC000, sin_addr, cos_addr); // 270 degrees
        // -1.0 in 16.16. The cosine beside it must be exactly 0, with no floating-point residue.
        EXPECT_EQ(m.read32(sin_addr), 0xFFFF0000u);
        EXPECT_EQ(m.read32(cos_addr), 0u);
        precise_trig = false;
        m.write32(sin_addr, 1);
        precise_sincos(0x4000, sin_addr, cos_addr);
        EXPECT_EQ(m.read32(sin_addr), 1u);
    }
    // Leaving the block destroyed the scope object, which must bring the counter back to 0.
    EXPECT_EQ(precise_trig_scope, 0);
}

} // namespace
} // namespace kel::vtr::testing
