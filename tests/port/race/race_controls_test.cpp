// Player controls and drivetrain: pad and recorded input with the sub-frame record, pedal
// ramps, steering, input scaling, both gearboxes with the rev limiter, the display speed,
// the hit countdown and the car-ahead timer.
#include "port/race/06005ecc_race_set_up.h"
#include "port/race/0602efcc_controls_and_drivetrain.h"
#include "port/race/race_ram.h"
#include "port/race_rig_test.h"

#include <gtest/gtest.h>

#include <vector>

namespace kel::vtr::testing {
namespace {

// Each test sets up car fields and race memory by hand, runs one control or drivetrain routine,
// and reads the result back from the same fields. Data takes the path of the game: pad words or
// recorded bytes become raw pedal and steering inputs, a scaling pass turns these into throttle,
// brake and steer, and the gearbox, speed and timer passes work on from there. Many tests run
// twice, at the console rate and in sub-frame mode, because three sub-frames together must move
// the car's state as far as one console tick. Both pedals start at 56, their released position,
// which the ramps and the scaling count from.
class Controls : public RaceTest {
  protected:
    // The base set-up goes first, so the pedal values written after it are the ones each test
    // starts with.
    void SetUp() override {
        RaceTest::SetUp();
        set(C::ThrottleInput, 56);
        set(C::BrakeInput, 56);
    }
    // Leaving out the second argument clears the pressed word, so a button pressed in an earlier
    // call does not carry over into this one.
    void pad(u16 held, u16 pressed = 0) {
        m.write16(race::PadHeldWord, held);
        m.write16(race::PadPressedWord, pressed);
    }
};

// Steering inputs up to 5 either way give 0, and from 80 on the result stays at 127. The limit is
// symmetric: -128 gives -127, not -128.
TEST_F(Controls, InputScalingDeadZoneAndLimits) {
    struct Case {
        s32 input, steer;
    } cases[] = {{0, 0},   {5, 0},    {-5, 0},     {6, 1},     {-6, -1},
                 {45, 68}, {80, 127}, {-80, -127}, {127, 127}, {-128, -127}};
    for (const Case& c : cases) {
        set(C::SteerInput, c.input);
        set(C::Steer, 99);
        f_0602eff0();
        EXPECT_EQ(car(C::Steer), c.steer) << c.input;
        // No case produces 99, so finding it here proves that the old steer was saved before the
        // new one overwrote it.
        EXPECT_EQ(car(C::PreviousSteer), 99);
    }
    // Pedals scale from 56 upward, and anything lower gives 0. The throttle needs 128 units for
    // its full 255 and the brake just 96: input 120 is 64 above rest, so the throttle gets 64 *
    // 255 / 128 = 127 and the brake 64 * 255 / 96 = 170.
    struct Pedal {
        s32 input, throttle, brake;
    } pedals[] = {{0, 0, 0},       {56, 0, 0},      {120, 127, 170},
                  {152, 191, 255}, {184, 255, 255}, {224, 255, 255}};
    for (const Pedal& p : pedals) {
        set(C::ThrottleInput, p.input);
        set(C::BrakeInput, p.input);
        f_0602eff0();
        EXPECT_EQ(car(C::Throttle), p.throttle) << p.input;
        EXPECT_EQ(car(C::Brake), p.brake) << p.input;
    }
}

// One tick of the pedals: once, or over three sub-frames.
void pedal_tick(u32 v, bool accel, bool brake) {
    fixtures::run_tick([&] { race::pedal_ramps(v, accel, brake); });
}

TEST_F(Controls, ThrottleRampsUpJumpsAtOneSixtyAndFallsBack) {
    std::vector<s32> up, down;
    // Ten steps of 10 lead from 56 to 156. The next would give 166, past 160, so the pedal goes
    // straight to 184, and the twelfth tick shows that it holds there.
    for (int i = 0; i < 12; ++i) {
        pedal_tick(Car0, true, false);
        up.push_back(car(C::ThrottleInput));
    }
    EXPECT_EQ(up, (std::vector<s32>{66, 76, 86, 96, 106, 116, 126, 136, 146, 156, 184, 184}));
    // The release starts slowly, one unit a tick from 184 to 175. After that the steps fit a
    // sixteenth of the present value, rounded down: 175 loses 10, 155 loses 9, 121 loses 7. From
    // 114 the pedal drops straight to rest.
    for (int i = 0; i < 18; ++i) {
        pedal_tick(Car0, false, false);
        down.push_back(car(C::ThrottleInput));
    }
    EXPECT_EQ(down, (std::vector<s32>{183, 182, 181, 180, 179, 178, 177, 176, 175, 165, 155, 146,
                                      137, 129, 121, 114, 56, 56}));
}

TEST_F(Controls, SubframeRampSharesAddUpToTheTick) {
    subframes(true);
    // Steps of 10 and 40 do not divide by three, so the last sub-frame carries the remainder.
    // Three ticks give 56 + 30 = 86 and 56 + 120 = 176, the same as at the console rate.
    for (int i = 0; i < 3; ++i) pedal_tick(Car0, true, true);
    EXPECT_EQ(car(C::ThrottleInput), 86) << "3 + 3 + 4 a tick";
    EXPECT_EQ(car(C::BrakeInput), 176) << "13 + 13 + 14 a tick";
    set(C::ThrottleInput, 184);
    pedal_tick(Car0, false, true);
    EXPECT_EQ(car(C::ThrottleInput), 183) << "the one-step fall only on sub-frame 2";
    // The brake grows while it is at most 184. From 176 the first share of 13 leads to 189, which
    // is past that mark, so the other two shares are not added.
    EXPECT_EQ(car(C::BrakeInput), 189);
}

TEST_F(Controls, BrakePassesTopByOneStepButScalesToAtMost255) {
    std::vector<s32> seen;
    // Steps of 40 lead to 176, which still allows one more, and 216 then holds because it is above
    // 184.
    for (int i = 0; i < 6; ++i) {
        pedal_tick(Car0, false, true);
        seen.push_back(car(C::BrakeInput));
    }
    EXPECT_EQ(seen, (std::vector<s32>{96, 136, 176, 216, 216, 216}));
    set(C::BrakeInput, 184);
    // A brake of exactly 184 still gets its step, which makes 224 the highest value this ramp
    // reaches from there. Scaling has to cut it off, as 168 units above rest are far more than the
    // 96 that already give 255.
    pedal_tick(Car0, false, true);
    EXPECT_EQ(car(C::BrakeInput), 224);
    f_0602eff0();
    EXPECT_EQ(car(C::Brake), 255);
    pedal_tick(Car0, false, false);
    EXPECT_EQ(car(C::BrakeInput), 112) << "released: halved";
    pedal_tick(Car0, false, false);
    EXPECT_EQ(car(C::BrakeInput), 56);
}

// The set-up ramps are much gentler than the race ramps: one tick adds 4 to the throttle and 5 to
// the brake, and a release takes the throttle back by 2 and the brake to rest. Both rates must
// agree exactly.
TEST_F(Controls, SetUpTickRamps) {
    struct Case {
        bool sub;
        s32 accel, brake, releasedAccel, releasedBrake;
    } cases[] = {{false, 60, 61, 58, 56}, {true, 60, 61, 58, 56}};
    for (const Case& c : cases) {
        subframes(c.sub);
        set(C::ThrottleInput, 56);
        set(C::BrakeInput, 56);
        fixtures::run_tick([&] { race::first_tick_pedal_ramps(Car0, true, true); });
        EXPECT_EQ(car(C::ThrottleInput), c.accel);
        EXPECT_EQ(car(C::BrakeInput), c.brake);
        fixtures::run_tick([&] { race::first_tick_pedal_ramps(Car0, false, false); });
        EXPECT_EQ(car(C::ThrottleInput), c.releasedAccel);
        EXPECT_EQ(car(C::BrakeInput), c.releasedBrake);
    }
}

// The steps fit a seventh of the distance to 112, rounded down: 112 / 7 = 16, then 96 / 7 = 13,
// then 83 / 7 = 11. Rounding also sets the resting point: at 106 the 6 units left give a step of
// 0.
TEST_F(Controls, DigitalSteeringStepsAndRestartsFromZero) {
    std::vector<s32> seen;
    for (int i = 0; i < 5; ++i) {
        race::digital_steering(Car0, false, true);
        seen.push_back(car(C::SteerInput));
    }
    EXPECT_EQ(seen, (std::vector<s32>{16, 29, 40, 50, 58}));
    race::digital_steering(Car0, true, false);
    EXPECT_EQ(car(C::SteerInput), -16) << "the other way starts from 0";
    race::digital_steering(Car0, false, false);
    EXPECT_EQ(car(C::SteerInput), 0);

    subframes(true);
    fixtures::run_tick([&] { race::digital_steering(Car0, false, true); });
    // Each sub-frame rounds its own smaller step, so the sum may miss the console value by a unit
    // or two; the exact check is left to the resting point.
    EXPECT_NEAR(car(C::SteerInput), 16, 2) << "three sub-frame blends make about one tick";
    for (int i = 0; i < 60; ++i)
        fixtures::run_tick([&] { race::digital_steering(Car0, false, true); });
    EXPECT_EQ(car(C::SteerInput), 106) << "steps of one unit while more than 6 away";
    subframes(false);
    for (int i = 0; i < 60; ++i) race::digital_steering(Car0, false, true);
    EXPECT_EQ(car(C::SteerInput), 106) << "the same resting point at the console rate";
}

TEST_F(Controls, MirroredCourseSwapsTheSteeringMasks) {
    m.write8(race::MirrorFlag, 1);
    // This call returns the mirror byte and also lays out the button masks, so it has to run
    // before the control pass that reads the pad.
    EXPECT_EQ(f_060067c8(), 1u);
    m.write32(race::RunIndex, 8);
    m.write32(race::PhysicsPhase, 2);
    pad(fixtures::PadRight);
    f_0602fda4();
    EXPECT_EQ(car(C::SteerInput), -16) << "Right steers left";
    // Bits 0x30 of the first recorded byte hold the steering direction. The record keeps the
    // direction after the swap, the way the car really turned.
    EXPECT_EQ(m.read8(race::RecordedRun + 8) & 0x30, 0x20);
    m.write8(race::MirrorFlag, 0xFF);
    EXPECT_EQ(f_060067c8(), 0xFFFFFFFFu) << "the mirror byte sign-extended";
}

// The button assignment applies the layout of the page byte from the preset tables of
// code 0xA8 (pointers 0x06061184 + 4n) for peripheral kind 16, else of code 0xA9
// (0x06061170 + 4n): the first entry of each preset ORs its own mask into one free word.
TEST_F(Controls, SteeringSenseAssignsTheButtonsByThePeripheralKind) {
    constexpr u32 Target = 0x060FF000, Presets = 0x060FF100;
    // Builds preset table n and stores its address in the given pointer slot. Ten entries of 8
    // bytes take 0x50 bytes, so tables 0x60 apart do not overlap. An entry is a target address
    // followed by a 16-bit mask.
    const auto preset = [&](u32 pointer, u32 n, u16 mask) {
        const u32 table = Presets + 0x60 * n;
        for (u32 i = 0; i < 10; ++i) m.write32(table + 8 * i, 0); // no target
        m.write32(table, Target);
        m.write16(table + 4, mask);
        m.write32(pointer, table);
    };
    preset(0x06061184 + 4 * 2, 0, 0x0010); // code 0xA8, layout 2
    preset(0x06061170 + 4 * 2, 1, 0x0020); // code 0xA9, layout 2
    // These masks use bits of their own, so picking the wrong layout would show up in the target
    // word as 0x0100 or 0x0200.
    preset(0x06061184 + 4 * 1, 2, 0x0100); // layout 1 of both: not the page's
    preset(0x06061170 + 4 * 1, 3, 0x0200);
    m.write8(race::ButtonPage, 2);
    for (auto [kind, mask] : {std::pair<u16, u16>{16, 0x0010}, {15, 0x0020}, {0, 0x0020}}) {
        // Masks are ORed in, so the word must be cleared for each kind; otherwise the second case
        // would read 0x0030 instead of 0x0020.
        m.write16(Target, 0);
        m.write16(race::PadKindWord, kind);
        f_060067c8();
        EXPECT_EQ(m.read16(Target), mask) << kind;
    }
}

TEST_F(Controls, AnalogSteeringAndMirror) {
    set16(C::Analog, 1);
    m.write32(race::RunIndex, 8);
    // The pad word carries the wheel position inverted, so the complement of 200 is written to
    // have the control pass read 200.
    m.write16(race::PadAnalogWord, static_cast<u16>(~u32{200}));
    pad(0);
    f_0602fda4();
    EXPECT_EQ(car(C::SteerInput), 200 - 128);
    // The position goes into the second byte of the pair at index 8, unchanged and without the
    // centre of 128 taken off.
    EXPECT_EQ(m.read8(race::RecordedRun + 9), 200);
    // Analog steering reads the mirror flag in the control pass itself, with no new button
    // assignment. The position is reflected within its byte, 255 - 200 = 55, before 128 is
    // subtracted, which gives -73.
    m.write8(race::MirrorFlag, 1);
    f_0602fda4();
    EXPECT_EQ(car(C::SteerInput), 55 - 128);
}

// Each pass stores a two-byte pair and moves the index on by 2. A race pass stops the index at
// 10998 and a set-up pass at 10996; once there, the index stays and the pair at that place is
// written again.
TEST_F(Controls, RunIndexStopsAtTheEndOfTheRecord) {
    struct Case {
        u32 index;
        bool setUp;
        u32 after;
    } cases[] = {{8, false, 10},
                 {10996, false, 10998},
                 {10998, false, 10998},
                 {10994, true, 10996},
                 {10996, true, 10996}};
    for (const Case& c : cases) {
        m.write32(race::RunIndex, c.index);
        pad(fixtures::PadAccelerate);
        if (c.setUp)
            f_060302c6();
        else
            f_0602fda4();
        EXPECT_EQ(m.read32(race::RunIndex), c.after) << c.index;
        // The pair is looked up at the index from before the pass, since the write comes ahead of
        // the advance.
        EXPECT_EQ(m.read8(race::RecordedRun + c.index) & 0x80, 0x80);
    }
}

// The index is far beyond the last pair at 10998. Growing the sub-frame record to match it would
// take a huge amount of memory, so the pass must add no entry at all.
TEST_F(Controls, HugeRunIndexDoesNotGrowTheInputRecord) {
    subframes(true);
    m.write32(race::RunIndex, 0xFFFFFF00u);
    pad(fixtures::PadAccelerate);
    f_0602fda4();
    EXPECT_TRUE(m.subframeInputs.empty());
}

// Controls of one tick recorded from the pad, as (+222, +116, +144, +172) per pass.
struct Pass {
    s32 gear, throttle, brake, steer;
    // Lets whole recorded and played runs be compared at once; a difference in one field of one
    // pass is enough to fail.
    bool operator==(const Pass&) const = default;
};

class RecordedRun : public Controls {
  protected:
    // Pad script: accelerate throughout, right for ticks 3..6, gear 2 pressed at tick 4,
    // brake at tick 8; on sub-frame 1 of tick 5 the player switches to left.
    void script(int tick, u8 sub) {
        u16 held = fixtures::PadAccelerate;
        if (tick >= 3 && tick <= 6) held |= fixtures::PadRight;
        // The buttons are replaced here, not added to, so that Right is let go when Left is held.
        // This change within a tick is what the two-byte pair alone cannot hold.
        if (tick == 5 && sub >= 1) held = fixtures::PadAccelerate | fixtures::PadLeft;
        if (tick == 8) held |= fixtures::PadBrake;
        // The gear press is given on the first sub-frame alone, so that one press is seen once in
        // the tick.
        pad(held, tick == 4 && sub == 0 ? fixtures::PadGear[2] : 0);
    }
    Pass pass() const {
        return {car16(C::RequestedGear), car(C::ThrottleInput), car(C::BrakeInput),
                car(C::SteerInput)};
    }
    // Runs ten ticks from index 8 and notes the controls after each pass, which makes 10 entries
    // at the console rate and 30 in sub-frame mode.
    std::vector<Pass> drive(bool playback) {
        std::vector<Pass> out;
        m.write32(race::RunIndex, 8);
        m.write16(race::InputSource, playback ? 1 : 0);
        for (int tick = 0; tick < 10; ++tick) {
            u8 sub = 0;
            fixtures::run_tick([&] {
                // During playback the pad words keep what the last scripted pass left there, so a
                // matching run can come from the record but not from the pad.
                if (!playback) script(tick, sub);
                f_0602fda4();
                out.push_back(pass());
                ++sub;
            });
        }
        return out;
    }
    // Ramps and steering continue from their present values, so recording and playback match only
    // if both start from the same gear, pedals and steering.
    void reset_car() {
        for (u32 off : {C::RequestedGear}) set16(off, 0);
        set(C::ThrottleInput, 56);
        set(C::BrakeInput, 56);
        set(C::SteerInput, 0);
    }
};

TEST_F(RecordedRun, PlaybackRepeatsWhatWasRecorded) {
    for (bool sub : {false, true}) {
        SCOPED_TRACE(sub ? "sub-frame mode" : "console rate");
        subframes(sub);
        reset_car();
        const std::vector<Pass> recorded = drive(false);
        reset_car();
        const std::vector<Pass> played = drive(true);
        EXPECT_EQ(played, recorded);
        // Ten ticks move the index from 8 by 2 each, to 28. Sub-frame mode gives the same, because
        // the index moves once a tick and not once a pass.
        EXPECT_EQ(m.read32(race::RunIndex), 28u);
    }
}

TEST_F(RecordedRun, AnalogPlaybackRepeatsTheSteering) {
    for (bool sub : {false, true}) {
        SCOPED_TRACE(sub ? "sub-frame mode" : "console rate");
        subframes(sub);
        set16(C::Analog, 1);
        std::vector<s32> recorded, played;
        m.write32(race::RunIndex, 8);
        m.write16(race::InputSource, 0);
        for (int tick = 0; tick < 6; ++tick) {
            u8 s = 0;
            fixtures::run_tick([&] {
                // Each pass gets its own wheel position, so a sub-frame that repeated its
                // neighbour would be noticed. The largest is 40 * 5 + 10 * 2 = 220, which still
                // fits in a byte.
                const u32 x = static_cast<u32>(40 * tick + 10 * s);
                m.write16(race::PadAnalogWord, static_cast<u16>(~x));
                pad(fixtures::PadAccelerate);
                f_0602fda4();
                recorded.push_back(car(C::SteerInput));
                ++s;
            });
        }
        m.write8(race::RecordedRun, 1); // the header's controller kind: analog
        m.write32(race::RunIndex, 8);
        m.write16(race::InputSource, 1);
        for (int tick = 0; tick < 6; ++tick)
            fixtures::run_tick([&] {
                f_0602fda4();
                played.push_back(car(C::SteerInput));
            });
        EXPECT_EQ(played, recorded);
    }
}

TEST_F(RecordedRun, PlaybackWithoutSubframeEntryRepeatsThePair) {
    subframes(true);
    reset_car();
    const std::vector<Pass> recorded = drive(false);
    // Emptying this record leaves playback with one pair a tick. With three passes a tick, tick 5
    // is found at indexes 15 to 17 of the results.
    m.subframeInputs.clear();
    reset_car();
    const std::vector<Pass> played = drive(true);
    EXPECT_NE(played, recorded) << "the left turn of tick 5 lived only in the sub-frame record";
    // Tick 5 repeats its sub-frame-0 pair (right) on sub-frames 1 and 2.
    EXPECT_GT(played[16].steer, played[15].steer);
    EXPECT_GT(played[17].steer, played[16].steer);
}

TEST_F(Controls, ManualGearboxJumpsAndLimitsRevs) {
    set16(C::Manual, 1);
    set16(C::Gear, 0);
    set(C::Rpm, 2000);
    pad(0, fixtures::PadGear[3]);
    m.write32(race::RunIndex, 8);
    // The control pass merely notes the requested gear; the gear itself changes in the gearbox
    // pass that follows.
    f_0602fda4();
    EXPECT_EQ(car16(C::RequestedGear), 3);
    f_0602f270();
    EXPECT_EQ(car16(C::Gear), 3) << "one step to the requested gear";
    EXPECT_EQ(car(C::Rpm), 6000) << "rescaled by ratio[0] / ratio[3]";
    EXPECT_EQ(car(C::GearTimer), 5);
    EXPECT_EQ(car(C::BrakeInUse), 0);

    set(C::Rpm, 8500);
    f_0602f270();
    EXPECT_EQ(car(C::Rpm), 8500);
    // The limit includes 8500 itself: the rpm is left as it is, but full brake is already applied.
    // The limiter acts on the brake in use and not on the pedal input.
    EXPECT_EQ(car(C::BrakeInUse), 255) << "the rev limiter brakes";
    set(C::Rpm, 9100);
    set(C::BrakeInUse, 0);
    set(C::EngineValue, 8400);
    // At 9100 the rpm is above the limit, so it is cut back to 8500 as well as braked.
    f_0602f270();
    EXPECT_EQ(car(C::Rpm), 8500);
    EXPECT_EQ(car(C::BrakeInUse), 255);
    EXPECT_EQ(car(C::EngineValue), 8500) << "the engine value is clamped too";

    // Down from 3 to 1: blip rpm and a negative timer.
    set(C::Rpm, 4000);
    set(C::BrakeInUse, 0);
    set16(C::RequestedGear, 1);
    f_0602f270();
    EXPECT_EQ(car16(C::Gear), 1);
    // The rescaled rpm is read back instead of worked out, so the blip checks below do not depend
    // on the ratio table.
    const s32 down = car(C::Rpm);
    EXPECT_EQ(car(C::BlipRpm), down + 1250);
    EXPECT_EQ(car(C::GearTimer), -5);
    // The order within this pass matters: the rpm takes the blip value as it stands, and then the
    // blip falls by 250, from 1250 to 1000 above the rescaled rpm. The timer moves one step
    // towards 0.
    f_0602f270();
    EXPECT_EQ(car(C::GearTimer), -4);
    EXPECT_EQ(car(C::Rpm), down + 1250) << "the blip takes over the rpm";
    EXPECT_EQ(car(C::BlipRpm), down + 1000);
}

TEST_F(Controls, ManualGearChangeWithZeroRatioSaturates) {
    // The ratio of the new gear is the divisor when the rpm is rescaled. With a 0 there the result
    // is the largest signed 16-bit value instead of a division by zero.
    m.write32(race::GearRatios[2], 0);
    set16(C::Gear, 1);
    set16(C::RequestedGear, 2);
    set(C::Rpm, 5000);
    EXPECT_EQ(race::manual_gear_change(Car0), 0x7FFF);
}

TEST_F(Controls, SequentialShifting) {
    m.write16(race::ShiftDownMask, fixtures::PadShiftDown);
    m.write32(race::RunIndex, 8);
    set16(C::RequestedGear, 3);
    pad(0, fixtures::PadShiftUp);
    f_0602fda4();
    EXPECT_EQ(car16(C::RequestedGear), 3) << "no gear above 3";
    pad(0, fixtures::PadShiftDown);
    f_0602fda4();
    EXPECT_EQ(car16(C::RequestedGear), 2);
    set16(C::RequestedGear, 0);
    // The pad still reports the down-shift press from the step before, so this pass asks for a
    // gear below 0 and must leave the request alone.
    f_0602fda4();
    EXPECT_EQ(car16(C::RequestedGear), 0) << "no gear below 0";
}

TEST_F(Controls, AutomaticGearboxShiftsOnThresholds) {
    // An up-shift multiplies the rpm by the ratio and a down-shift divides by it, so 6501 becomes
    // 4334 and 3000 becomes 4500. The timer's sign tells the direction: 5 after going up, -5 after
    // going down.
    struct Case {
        s32 gear, rpm, displaySpeed, gearAfter, rpmAfter, timer;
    } cases[] = {
        {0, 6501, 50, 1, 6501 * 2 / 3, 5}, // up: rpm x ratio 6/9
        {0, 6501, 0, 0, 6501, 0},          // standing: no up-shift
        {1, 3000, 50, 0, 4500, -5},        // down at the threshold: rpm / (6/9)
        {1, 3001, 50, 1, 3001, 0},         // between the thresholds
        {3, 99999, 50, 3, 99999, 0},       // gear 3 never shifts up here
    };
    for (const Case& c : cases) {
        set16(C::Gear, c.gear);
        set(C::Rpm, c.rpm);
        set(C::DisplaySpeed, c.displaySpeed);
        set(C::GearTimer, 0);
        set(C::EngineValue, 0);
        f_0602f17c();
        EXPECT_EQ(car16(C::Gear), c.gearAfter) << c.gear << " " << c.rpm;
        // One unit of slack allows for the rounding of the fixed-point ratio.
        EXPECT_NEAR(car(C::Rpm), c.rpmAfter, 1) << c.gear << " " << c.rpm;
        EXPECT_EQ(car(C::GearTimer), c.timer);
    }
    // The first ratio serves both ways between gears 0 and 1. Going down it is the divisor, so a 0
    // here reaches the saturation.
    m.write32(race::AutoRpmRatios[0], 0);
    set16(C::Gear, 1);
    set(C::Rpm, 2000);
    f_0602f17c();
    EXPECT_EQ(car(C::Rpm), 0x7FFF) << "a zero ratio saturates";
    // The saturation takes the sign of the rpm's low half, the dividend of the division.
    m.write32(race::DownshiftRpm[1], 0x9000);
    struct Zero {
        // As a whole, 0xFFFF0001 is negative, but its low half is 1, so it saturates to 0x7FFF.
        // 0x8000 has a negative low half and gives 0x8000, which is stored without sign extension.
        u32 rpm, after;
    } zeros[] = {{0xFFFF0001, 0x7FFF}, {0xFFFFFFFF, 0x8000}, {0x8000, 0x8000}, {0x7FFF, 0x7FFF}};
    for (const Zero& z : zeros) {
        set16(C::Gear, 1);
        set(C::Rpm, as_s32(z.rpm));
        set(C::DisplaySpeed, 0); // no up change
        f_0602f17c();
        EXPECT_EQ(car16(C::Gear), 0) << std::hex << z.rpm;
        EXPECT_EQ(as_u32(car(C::Rpm)), z.after) << std::hex << z.rpm;
    }
}

TEST_F(Controls, EngineValueStepSharesAddUp) {
    set(C::Rpm, 8000);
    set(C::EngineValue, 0);
    set16(C::Gear, 0);
    f_0602f17c();
    // The engine value follows the rpm but moves at most 300 a tick in gear 0, so the gap of 8000
    // is not closed at once.
    EXPECT_EQ(car(C::EngineValue), 300) << "bounded by the gear's step";
    subframes(true);
    set(C::EngineValue, 0);
    fixtures::run_tick([] { f_0602f17c(); });
    EXPECT_EQ(car(C::EngineValue), 300) << "100 + 100 + 100";
    set(C::EngineValue, 8000);
    set(C::Rpm, 0);
    fixtures::run_tick([] { f_0602f17c(); });
    // The same bound holds on the way down: 8000 - 300 = 7700.
    EXPECT_EQ(car(C::EngineValue), 7700);
}

TEST_F(Controls, DisplaySpeedAndWheelAngles) {
    // The display speed fits speed * 9 / 8192, rounded down: 0x1000 gives 4 and 0x8000 gives 36.
    // Negative speeds show 0, and 0x60000 would give 432 but is held at 344.
    struct Case {
        s32 speed, display, step;
    } cases[] = {{0, 0, 0},
                 {-5, 0, 0},
                 {0x8000, 36, 0x2AAA},
                 {0x1000, 4, 256},
                 {0x6000, 27, 0x6C0 > 0xAAA ? 0xAAA : 0x6C0},
                 {0x60000, 344, 0x2AAA}};
    for (bool sub : {false, true}) {
        subframes(sub);
        for (const Case& c : cases) {
            set(C::Speed, c.speed);
            set(C::FrontWheelAngle, 0);
            set(C::RearWheelAngle, 0);
            set(C::Wheelspin, 0);
            fixtures::run_tick([] { f_0602f3ec(); });
            EXPECT_EQ(car(C::DisplaySpeed), c.display) << c.speed;
            const s32 k = c.display;
            // Wheels turn by 64 angle units for each unit of display speed at low speed, so a
            // display of 27 gives 1728, and at 344 they turn by the top step of 0x2AAA.
            const s32 e = k == 0             ? 0
                          : k >= 344         ? 0x2AAA
                          : 64 * k <= 0xAAA  ? 64 * k
                          : 64 * k <= 0x2AAA ? 0xAAA
                                             : 0x2AAA;
            // The angles count downward, and both axles turn alike as long as there is no
            // wheelspin.
            EXPECT_EQ(car(C::FrontWheelAngle), -e) << c.speed;
            EXPECT_EQ(car(C::RearWheelAngle), -e);
        }
        set(C::Speed, 0x1000);
        set(C::RearWheelAngle, 0);
        set(C::Wheelspin, 1);
        fixtures::run_tick([] { f_0602f3ec(); });
        // At this speed the rear wheels would turn by 256; wheelspin makes them ignore the speed.
        EXPECT_EQ(car(C::RearWheelAngle), -0x2AAA) << "spinning wheels turn at the top rate";
    }
}

// The drag follows the count as it was before this pass lowered it: a count of 1 ends at 0 but
// still gives 0x20000.
TEST_F(Controls, HitCountdownPicksTheDragTerm) {
    struct Case {
        u32 count, after;
        s32 drag;
    } cases[] = {{0, 0, 0},       {1, 0, 0x20000}, {2, 1, 0x40000},
                 {3, 2, 0x60000}, {9, 8, 0x80000}, {0x8000, 0x7FFF, 0x80000}};
    for (const Case& c : cases) {
        set16(C::HitCountdown, static_cast<s32>(c.count));
        f_0602f474();
        // Read as unsigned, because the count is a full 16-bit number: 0x8000 is a large count
        // that goes down to 0x7FFF, not a negative one.
        EXPECT_EQ(static_cast<u32>(race::getu16(Car0, C::HitCountdown.off)), c.after);
        EXPECT_EQ(car(C::Drag), c.drag) << c.count;
    }
    subframes(true);
    set16(C::HitCountdown, 5);
    on_subframe(1, [] { f_0602f474(); });
    EXPECT_EQ(car16(C::HitCountdown), 5) << "sub-frame 1 is no real tick";
}

TEST_F(Controls, CarAheadTimerLooksOnlyAtRivals) {
    const u32 rival = race::SecondCar;
    set(C::Heading, 0);
    set(C::X, 0);
    set(C::Z, 0);
    set(C::Z, 0x100000, rival);
    // The rival already stands within range straight ahead, so the car count is the one thing that
    // keeps the timer at 0. The count includes the player's car.
    m.write32(race::CarCount, 1);
    f_0602f4b4();
    EXPECT_EQ(car16(C::CarAheadTimer), 0) << "CarCount 1: no rival looked at";
    m.write32(race::CarCount, 2);
    f_0602f4b4();
    EXPECT_EQ(car16(C::CarAheadTimer), 20);
    f_0602f4b4();
    EXPECT_EQ(car16(C::CarAheadTimer), 20) << "counted down, then set again";
    set(C::Z, -0x100000, rival);
    f_0602f4b4();
    // Going from 20 to 19 shows that each pass lowers the timer first, and that a rival in view
    // sets it back to 20.
    EXPECT_EQ(car16(C::CarAheadTimer), 19) << "a car behind does not count";
    set(C::Z, 0x1E0000, rival);
    set16(C::CarAheadTimer, 0);
    f_0602f4b4();
    EXPECT_EQ(car16(C::CarAheadTimer), 0) << "too far";
    set(C::Z, 0x100000, rival);
    m.write32(race::RaceKind, 1);
    f_0602f4b4();
    EXPECT_EQ(car16(C::CarAheadTimer), 0) << "no rivals in this race kind";
    // Straight ahead of a car whose heading is off by less than 0x71C either way, as a
    // 16-bit angle: counted; by 0x71C: not.
    m.write32(race::RaceKind, 0);
    struct Off {
        // The last case is the same 16-bit angle as -0x71B, so the heading difference has to wrap
        // at 0x10000.
        s32 heading, timer;
    } offs[] = {{0x71B, 20}, {-0x71B, 20}, {0x71C, 0}, {-0x71C, 0}, {0x10000 - 0x71B, 20}};
    for (const Off& o : offs) {
        set(C::Heading, o.heading);
        set16(C::CarAheadTimer, 0);
        f_0602f4b4();
        EXPECT_EQ(car16(C::CarAheadTimer), o.timer) << std::hex << o.heading;
    }
}

TEST_F(Controls, SteeringSmoothingAndThrownAbout) {
    set(C::Steer, 100);
    f_0602f0e8();
    // The smoothed value is kept at 128 times the steer: 100 * 128 = 12800.
    EXPECT_EQ(car(C::SmoothedSteer), 12800);
    set(C::Throttle, 200);
    set(C::Brake, 100);
    f_0602f0e8();
    EXPECT_EQ(car(C::ThrottleInUse), 200);
    EXPECT_EQ(car(C::BrakeInUse), 100);
    for (bool sub : {false, true}) {
        subframes(sub);
        set(C::WobbleTimer, 3);
        set(C::Steer, 0);
        set(C::SmoothedSteer, 2000);
        set(C::ThrottleInput, 184);
        // While the wobble timer runs, the driver's input is overruled: both pedals go to rest and
        // the smoothed steering is drawn to 0. Its step would carry 2000 past the middle, so it
        // has to stop at 0.
        fixtures::run_tick([] { f_0602f0e8(); });
        EXPECT_EQ(car(C::ThrottleInput), 56);
        EXPECT_EQ(car(C::BrakeInput), 56);
        EXPECT_EQ(car(C::SmoothedSteer), 0) << "toward 0 without passing it";
    }
}

TEST_F(Controls, CountdownsOnRealTicksOnly) {
    set16(C::SlideCounter, 2);
    set16(C::SkidTimer, 0);
    set(C::LaneCountdown, 1);
    f_0602f7bc();
    EXPECT_EQ(car16(C::SlideCounter), 1);
    // A countdown that is already at 0 stays there and does not go negative.
    EXPECT_EQ(car16(C::SkidTimer), 0);
    EXPECT_EQ(car(C::LaneCountdown), 0);
    subframes(true);
    fixtures::run_tick([] { f_0602f7bc(); });
    EXPECT_EQ(car16(C::SlideCounter), 0) << "once a tick in sub-frame mode";
}

} // namespace
} // namespace kel::vtr::testing
