// Result actors and scene objects in the task slots: the quad drawn into the sprite
// record, the actor set-ups and the movers with their arrival rules.
#include "fixtures/maths_memory.h"
#include "port/core/core_ram.h"
#include "port/modes/modes_ram.h"
#include "port/modes_rig.h"
#include "port/race/06015474_result_actors.h"
#include "port/race/race_ram.h"

namespace kel::vtr::testing {
namespace {

using namespace modes;

class ResultActorTest : public ModesTest {
  protected:
    void SetUp() override {
        ModesTest::SetUp();
        fixtures::write_sine_table();
        m.write32(GameState, 24);
    }
    static uint32_t slot_at(uint32_t s) { return frame::TaskTable + frame::TaskSlotSize * s; }
    static uint32_t sprite_at(uint32_t s) { return frame::TaskSprites + frame::TaskSpriteSize * s; }
    int32_t w(uint32_t s, uint32_t field) {
        return static_cast<int32_t>(m.read32(slot_at(s) + field));
    }
    void setW(uint32_t s, uint32_t field, int32_t v) {
        m.write32(slot_at(s) + field, static_cast<uint32_t>(v));
    }
    uint8_t step(uint32_t s) { return m.read8(slot_at(s) + ResultSlot::Step); }
    void setStep(uint32_t s, uint8_t v) { m.write8(slot_at(s) + ResultSlot::Step, v); }
    // Corner k of the slot's sprite record as (x, y).
    std::pair<int16_t, int16_t> corner(uint32_t s, uint32_t k) {
        return {static_cast<int16_t>(m.read16(sprite_at(s) + 4 + 4 * k)),
                static_cast<int16_t>(m.read16(sprite_at(s) + 6 + 4 * k))};
    }
    using Corners = std::vector<std::pair<int16_t, int16_t>>;
    Corners corners(uint32_t s) { return {corner(s, 0), corner(s, 1), corner(s, 2), corner(s, 3)}; }
    void place(uint32_t s, int32_t x, int32_t y, int32_t scale) {
        setW(s, ResultSlot::X, x << 16);
        setW(s, ResultSlot::Y, y << 16);
        setW(s, ResultSlot::Scale, scale);
    }
};

TEST_F(ResultActorTest, QuadCornersAreSpunScaledAndTurnedForAMirroredCourse) {
    place(2, 100, 50, 0x10000);
    f_06016dd8(2);
    // Without tilt: the corners (-w,-h), (-w,+h), (+w,+h), (+w,-h) spun by 0, half a
    // height and a half width of 16 and 12 about the position.
    EXPECT_EQ(corners(2), (Corners{{84, 38}, {116, 38}, {116, 62}, {84, 62}}));
    setW(2, ResultSlot::Scale, 0x20000);
    f_06016dd8(2);
    EXPECT_EQ(corners(2), (Corners{{68, 26}, {132, 26}, {132, 74}, {68, 74}})) << "scale 2";
    setW(2, ResultSlot::Scale, 0x10000);
    setW(2, ResultSlot::Spin, 0x4000);
    f_06016dd8(2);
    EXPECT_EQ(corners(2), (Corners{{88, 66}, {88, 34}, {112, 34}, {112, 66}})) << "a quarter turn";
    setW(2, ResultSlot::Spin, 0);
    m.write32(GameState, 21);
    f_06016dd8(2);
    EXPECT_EQ(corners(2), (Corners{{68, 26}, {132, 26}, {132, 74}, {68, 74}})) << "goal run";
    // Mirrored: the tilt is half a turn more for the drawing, and kept as it was.
    m.write32(GameState, 24);
    m.write8(race::MirrorFlag, 1);
    f_06016dd8(2);
    EXPECT_EQ(corners(2), (Corners{{116, 38}, {84, 38}, {84, 62}, {116, 62}}));
    EXPECT_EQ(w(2, ResultSlot::Tilt), 0);
}

// A tilt whose sine is not 0 takes the division branch: with P, Q the spun corner,
// d = s2·P, A = c2·P + A·65536/d and B = Q − (Q·65536/d) / 6, before the scale and the
// position. Worked by hand from the sine table (sin 45° = cos 45° = 46341). The y of
// 49.125 puts the quarter turn's first corner exactly on 37, so a division other than
// by 6 moves it.
TEST_F(ResultActorTest, TiltedQuadsDivideByTheTiltedDepth) {
    const struct {
        int32_t tilt;
        Corners expected;
    } cases[] = {
        // A quarter turn: c2 = 0, so x stays at the position; y moves by Q/6 toward the middle.
        {0x4000, {{100, 37}, {100, 37}, {100, 61}, {100, 61}}},
        {0x2000, {{89, 36}, {112, 37}, {112, 60}, {89, 61}}},
        {0xE000, {{87, 37}, {110, 36}, {110, 61}, {87, 60}}},
    };
    for (const auto& c : cases) {
        place(2, 100, 0, 0x10000);
        setW(2, ResultSlot::Y, 49 * 0x10000 + 0x2000);
        setW(2, ResultSlot::Tilt, c.tilt);
        f_06016dd8(2);
        EXPECT_EQ(corners(2), c.expected) << "tilt " << c.tilt;
    }
}

TEST_F(ResultActorTest, ResultActorSetUpTakesItsStartRecordAndTexture) {
    const uint32_t r = ResultActorStarts + 10 * 3, second = r + 80;
    const int16_t first[5] = {10, 20, 1, -4, 60}, other[5] = {-30, 40, 2, 5, -60};
    for (uint32_t i = 0; i < 5; ++i) {
        m.write16(r + 2 * i, static_cast<uint16_t>(first[i]));
        m.write16(second + 2 * i, static_cast<uint16_t>(other[i]));
    }
    m.write8(slot_at(1) + ResultSlot::Flag, 1);
    f_06016cdc(1, 3);
    EXPECT_EQ(w(1, ResultSlot::X), 10 << 16);
    EXPECT_EQ(w(1, ResultSlot::Y), 20 << 16);
    EXPECT_EQ(w(1, ResultSlot::Scale), 0x10000);
    EXPECT_EQ(w(1, ResultSlot::SpeedX), -4 * 65536);
    EXPECT_EQ(w(1, ResultSlot::TargetX), 60 << 16);
    EXPECT_EQ(m.read8(slot_at(1) + ResultSlot::Flag), 0);
    EXPECT_EQ(m.read16(sprite_at(1) + 2), 26);
    EXPECT_EQ(m.read8(sprite_at(1) + 0), 1);
    EXPECT_EQ(m.read8(sprite_at(1) + 1), 58);
    // After the race with START not pressed: the second set, turned over, texture by the k given.
    m.write32(RaceFinished, 1);
    f_06016cdc(1, 3);
    EXPECT_EQ(w(1, ResultSlot::X), -30 * 65536);
    EXPECT_EQ(w(1, ResultSlot::Tilt), 0x8000);
    EXPECT_EQ(m.read16(sprite_at(1) + 2), 26);
    m.write8(ResultsStart, 1);
    setW(1, ResultSlot::Tilt, 0);
    f_06016cdc(1, 3);
    EXPECT_EQ(w(1, ResultSlot::X), 10 << 16);
    EXPECT_EQ(w(1, ResultSlot::Tilt), 0);
}

TEST_F(ResultActorTest, ActorsArriveFromTheirOwnSides) {
    const struct {
        uint32_t slot;
        int32_t x, speed, target;
        bool arrives;
    } cases[] = {
        {3, 20, -5, 10, false}, {3, 14, -5, 10, true}, {3, 10, 0, 10, true},
        {4, 0, 5, 10, false},   {4, 6, 5, 10, true},   {4, 10, -1, 10, false},
    };
    m.write8(FirstArrival, 1);
    for (const auto& c : cases) {
        setW(c.slot, ResultSlot::X, c.x << 16);
        setW(c.slot, ResultSlot::SpeedX, c.speed << 16);
        setW(c.slot, ResultSlot::TargetX, c.target << 16);
        setStep(c.slot, 2);
        f_06016298(c.slot);
        EXPECT_EQ(step(c.slot), c.arrives ? 7 : 2) << c.slot << " " << c.x;
        EXPECT_EQ(w(c.slot, ResultSlot::X), c.arrives ? c.target << 16 : (c.x + c.speed) << 16);
    }
    // The first actor within its arrival distance jumps to its arrival x at a tenth of its
    // speed (toward zero).
    m.write8(FirstArrival, 0);
    setW(3, ResultSlot::X, 40 << 16);
    setW(3, ResultSlot::SpeedX, -0x19005);
    setW(3, ResultSlot::TargetX, 30 << 16);
    setW(3, ResultSlot::Word36, 12 << 16);
    setW(3, ResultSlot::Word32, 35 << 16);
    setStep(3, 2);
    f_06016298(3);
    EXPECT_EQ(m.read8(FirstArrival), 1);
    EXPECT_EQ(w(3, ResultSlot::X), 35 << 16);
    EXPECT_EQ(w(3, ResultSlot::SpeedX), -0x2800);
    EXPECT_EQ(step(3), 2);
    // START turns the spin back toward rest.
    m.write8(ResultsStart, 1);
    setW(3, ResultSlot::Spin, -3000);
    f_06016298(3);
    EXPECT_EQ(w(3, ResultSlot::Spin), -952);
    f_06016298(3);
    EXPECT_EQ(w(3, ResultSlot::Spin), 0);
}

TEST_F(ResultActorTest, ZoomShrinksTowardTheTargetAndEndsAtFullSize) {
    setStep(2, 4);
    setW(2, ResultSlot::Scale, 0x50000);
    setW(2, ResultSlot::Word24, 0x30000);
    setW(2, ResultSlot::Word36, 0x8000);
    setW(2, ResultSlot::X, 0);
    setW(2, ResultSlot::SpeedX, 0x20000);
    setW(2, ResultSlot::TargetX, 0x30000);
    f_060164ce(2);
    EXPECT_EQ(w(2, ResultSlot::Scale), 0x20000);
    EXPECT_EQ(w(2, ResultSlot::Word24), 0x28000);
    EXPECT_EQ(w(2, ResultSlot::X), 0x20000);
    f_060164ce(2);
    EXPECT_EQ(w(2, ResultSlot::X), 0x30000) << "slots 0..3 stop at the target from below";
    EXPECT_EQ(w(2, ResultSlot::Scale), 0x20000 - 0x28000);
    EXPECT_EQ(w(2, ResultSlot::Word24), 1536) << "the rate fell to 0x20000";
    EXPECT_EQ(w(2, ResultSlot::SpeedX), 0);
    EXPECT_EQ(step(2), 4);
    f_060164ce(2);
    EXPECT_EQ(w(2, ResultSlot::Scale), 0x10000);
    EXPECT_EQ(w(2, ResultSlot::Word24), 0);
    EXPECT_EQ(w(2, ResultSlot::Word36), 0);
    EXPECT_EQ(step(2), 5);
    // Slot 5 stops at the target from above; the variant without START ends at step 2.
    setW(5, ResultSlot::Scale, 0x20000);
    setW(5, ResultSlot::X, 0x50000);
    setW(5, ResultSlot::SpeedX, -0x30000);
    setW(5, ResultSlot::TargetX, 0x30000);
    setW(5, ResultSlot::Word24, 0x40000);
    f_06016a60(5);
    EXPECT_EQ(w(5, ResultSlot::X), 0x30000);
    f_06016a60(5);
    EXPECT_EQ(step(5), 2);
    // START skips the zoom.
    m.write8(ResultsStart, 1);
    setW(6, ResultSlot::Tilt, 0x3000);
    setW(6, ResultSlot::Scale, 0x50000);
    f_060164ce(6);
    EXPECT_EQ(step(6), 3);
    EXPECT_EQ(w(6, ResultSlot::Tilt), 0);
    EXPECT_EQ(w(6, ResultSlot::Scale), 0x50000);
}

TEST_F(ResultActorTest, TiltAndSpinStopAtTheirLimits) {
    for (uint32_t s : {3u, 7u}) {
        setW(s, ResultSlot::TiltLimit, 9000);
        setW(s, ResultSlot::Tilt, 0);
        setW(s, ResultSlot::Spin, s == 7 ? 10000 : -10000);
        setStep(s, 4);
        f_060167c8(s);
        EXPECT_EQ(w(s, ResultSlot::Tilt), 3840);
        EXPECT_EQ(w(s, ResultSlot::Spin), s == 7 ? 10000 - 6144 : -10000 + 6144);
        f_060167c8(s);
        EXPECT_EQ(w(s, ResultSlot::Spin), 0);
        EXPECT_EQ(step(s), 4);
        f_060167c8(s);
        EXPECT_EQ(w(s, ResultSlot::Tilt), 9000);
        EXPECT_EQ(step(s), 3);
        EXPECT_EQ(m.read8(slot_at(s) + ResultSlot::Counter), 4);
    }
    // Spin to the target by a quarter of it a tick, the quarter taken toward zero.
    setW(2, ResultSlot::Spin, 0);
    setW(2, ResultSlot::TargetSpin, -0x1001);
    setStep(2, 5);
    for (int i = 0; i < 4; ++i) f_06016940(2);
    EXPECT_EQ(w(2, ResultSlot::Spin), -4 * 1024);
    EXPECT_EQ(step(2), 5);
    f_06016940(2);
    EXPECT_EQ(w(2, ResultSlot::Spin), -0x1001);
    EXPECT_EQ(step(2), 2) << "slots 0..6 arrive at or below the target";
    setW(7, ResultSlot::Spin, 0);
    setW(7, ResultSlot::TargetSpin, 0x4000);
    setStep(7, 5);
    for (int i = 0; i < 3; ++i) f_06016940(7);
    EXPECT_EQ(step(7), 5);
    f_06016940(7);
    EXPECT_EQ(w(7, ResultSlot::Spin), 0x4000);
    EXPECT_EQ(step(7), 2);
}

TEST_F(ResultActorTest, SceneObjectsFlyInAndWalkTheirSteps) {
    // Per-tick speeds: slots 1 and 2 straight, 0 and 3 on a slant with a climb.
    for (uint32_t s = 0; s < 4; ++s) {
        setW(s, ResultSlot::Word28, -0x20000);
        setW(s, ResultSlot::Word32, 0x100);
        setW(s, ResultSlot::Word36, 3);
    }
    f_060155a4();
    EXPECT_EQ(w(1, ResultSlot::SpeedX), -0x20000);
    EXPECT_EQ(w(0, ResultSlot::SpeedX), -0x1BB64);
    EXPECT_EQ(w(3, ResultSlot::SpeedY), 0x10000);
    EXPECT_EQ(w(2, ResultSlot::Word28), -0x20000 + 0x100);
    EXPECT_EQ(w(2, ResultSlot::Word24), 3);

    // Set-up from the start record, then the fly-in with its clamps.
    const uint32_t r = SceneObjectStarts + 16 * 1;
    m.write32(r + 0, 0x500000);
    m.write32(r + 4, 0xFFF00000);
    m.write32(r + 8, 0x8000);
    m.write32(r + 12, 0x520000);
    m.write8(SceneObjectTextures[1], 77);
    setStep(1, 0);
    f_060156a6(1);
    EXPECT_EQ(m.read16(sprite_at(1) + 2), 77);
    EXPECT_EQ(m.read8(slot_at(1) + ResultSlot::Counter), 60);
    EXPECT_EQ(step(1), 1);
    setW(1, ResultSlot::SpeedX, 0x30000);
    setW(1, ResultSlot::SpeedY, 0x200000);
    setW(1, ResultSlot::Word24, 0x9000);
    m.write8(slot_at(1) + ResultSlot::Counter, 2);
    f_0601574c(1);
    EXPECT_EQ(w(1, ResultSlot::X), 0x520000) << "slot 1 stops at the target from below";
    EXPECT_EQ(w(1, ResultSlot::Y), 0);
    EXPECT_EQ(w(1, ResultSlot::Scale), 0x10000);
    EXPECT_EQ(step(1), 1);
    f_0601574c(1);
    EXPECT_EQ(step(1), 2);

    // Steps: the fast flag only for a speed of exactly 16.0.
    const uint32_t steps = SceneObjectSteps + 64 * 2;
    for (uint32_t c = 0; c < 4; ++c) {
        m.write32(steps + 16 * c + 0, (100 + 10 * c) << 16);
        m.write32(steps + 16 * c + 4, c == 0 ? 0xFFF00000 : 0x80000);
        m.write32(steps + 16 * c + 8, 0x1000 * c);
        m.write32(steps + 16 * c + 12, 0x100);
    }
    m.write8(slot_at(2) + ResultSlot::Counter, 0);
    setStep(2, 3);
    f_06015eb8(2);
    EXPECT_EQ(w(2, ResultSlot::TargetX), 100 << 16);
    EXPECT_EQ(w(2, ResultSlot::Word28), 1);
    EXPECT_EQ(step(2), 4);
    m.write8(slot_at(2) + ResultSlot::Counter, 1);
    f_06015eb8(2);
    EXPECT_EQ(w(2, ResultSlot::Word28), 0);
    m.write8(ResultsStart, 1);
    f_06015eb8(2);
    EXPECT_EQ(w(2, ResultSlot::X), 120 << 16) << "START: the third entry's target";
    EXPECT_EQ(w(2, ResultSlot::Spin), 0x2000);
}

TEST_F(ResultActorTest, TheSoftStopSlowsWithinFifteenAndStepsBack) {
    const struct {
        int32_t speed, fast;
        int32_t gap; // from the new x to the target
        int32_t slowed;
    } cases[] = {{-0x100000, 1, 0x50000, -0x7F000},
                 {0x80000, 0, 0x50000, 0x3F800},
                 {-0x80000, 0, 0x50000, -0x3F800},
                 {0x80000, 0, 0xF0000, 0x3F800},  // exactly 15.0 away: slowed
                 {0x80000, 0, 0xF0001, 0x80000}}; // a little further: not yet
    for (const auto& c : cases) {
        setW(0, ResultSlot::X, 0x200000 - c.speed);
        setW(0, ResultSlot::TargetX, 0x200000 + (c.speed > 0 ? c.gap : -c.gap));
        setW(0, ResultSlot::SpeedX, c.speed);
        setW(0, ResultSlot::Word28, c.fast);
        m.write8(slot_at(0) + ResultSlot::Counter, 1);
        setStep(0, 6);
        f_06015fb0(0);
        EXPECT_EQ(w(0, ResultSlot::SpeedX), c.slowed) << c.speed;
        EXPECT_EQ(step(0), 6);
        for (int i = 0; i < 10 && step(0) == 6; ++i) f_06015fb0(0);
        EXPECT_EQ(w(0, ResultSlot::X), w(0, ResultSlot::TargetX));
        EXPECT_EQ(step(0), 5) << "back to the loading step";
        EXPECT_EQ(m.read8(slot_at(0) + ResultSlot::Counter), 2);
    }
    // The fourth arrival hands over at step 2; the spin stops at its target.
    setW(0, ResultSlot::X, 0);
    setW(0, ResultSlot::TargetX, 0x10000);
    setW(0, ResultSlot::SpeedX, 0x20000);
    setW(0, ResultSlot::Spin, 0x900);
    setW(0, ResultSlot::TargetSpin, 0x1000);
    setW(0, ResultSlot::Word24, 0x800);
    m.write8(slot_at(0) + ResultSlot::Counter, 3);
    setStep(0, 6);
    f_06015fb0(0);
    EXPECT_EQ(step(0), 2);
    EXPECT_EQ(w(0, ResultSlot::Spin), 0x1000);
}

} // namespace
} // namespace kel::vtr::testing
