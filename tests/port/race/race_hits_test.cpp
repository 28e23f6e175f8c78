// Hit reactions and scripted motion: the side-hit wobbles of the player's and the
// computer cars (thresholds, curves, the sub-frame lean), the crash scripts (flips, steps,
// the end), the wrecks of the viewed car and their results, and the computer-car wreck.
#include "port/core/core_ram.h"
#include "port/modes/modes_ram.h"
#include "port/race/060081f4_hit_reactions.h"
#include "port/race/race_ram.h"
#include "port/race_rig_test.h"

#include <gtest/gtest.h>

namespace kel::vtr::testing {
namespace {

using race::CarState::SideEventA;
using race::CarState::SideEventB;

// Drives the hit-reaction functions by their addresses and reads the results back from emulated
// car records. Events go in as bits of a car's State word and progress shows in its timers, so a
// test can enter a motion halfway by writing a timer first.
class Hits : public RaceTest {
  protected:
    // The hit tables go in after the base set-up. Tests may call this again in mid-test to get a
    // fresh machine.
    void SetUp() override {
        RaceTest::SetUp();
        fixtures::write_hit_tables();
    }
    u32 state(u32 c = Car0) const { return m.read32(c + C::State); }
    // The second record of the car table. The computer-car functions work on CurrentCar, so tests
    // using this address must also store it there.
    static constexpr u32 Rival = CarTable + C::Size;
};

// Both thresholds are probed at their edge: 19 is too slow and 20 is enough, while a non-zero hit
// timer blocks the start even at 90. A refused event is still consumed, so it cannot start a
// wobble later. SideEventB gives direction -1 and SideEventA gives 1.
TEST_F(Hits, PlayerWobbleStartsFromDisplaySpeed20) {
    struct Case {
        s32 speed, hitTimer;
        u32 event;
        s32 timer, direction;
    };
    const Case cases[] = {
        {19, 0, SideEventB, 0, 0},  {20, 0, SideEventB, 48, -1},
        {20, 0, SideEventA, 48, 1}, {90, 3, SideEventA, 0, 0},
        {90, 0, 0, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.speed);
        // Without a fresh machine, the timer of 48 left by the second case would still be running
        // in the third.
        SetUp();
        fixtures::MailboxObserver mailbox;
        set(C::DisplaySpeed, k.speed);
        set(C::HitTimer, k.hitTimer);
        m.write32(Car0 + C::State, k.event);
        f_060081f4();
        EXPECT_EQ(car(C::WobbleTimer), k.timer);
        EXPECT_EQ(car(C::WobbleDirection), k.direction);
        EXPECT_EQ(state() & (SideEventA | SideEventB), 0u) << "both bits cleared";
        EXPECT_EQ(mailbox.take(), k.timer != 0 ? std::vector<u32>{0xAE111BFF} : std::vector<u32>{});
    }
    // Outside the race frame no sound.
    SetUp();
    fixtures::MailboxObserver mailbox;
    // The game state silences only the sound; the wobble itself still starts with the full 48
    // ticks.
    m.write32(GameState, 3);
    set(C::DisplaySpeed, 50);
    m.write32(Car0 + C::State, SideEventA);
    f_060081f4();
    EXPECT_EQ(car(C::WobbleTimer), 48);
    EXPECT_TRUE(mailbox.take().empty());
}

// The curve entry is 48 minus the timer before the call, so the three calls read entries 0, 1 and
// 2. Direction -1 keeps the curve's sign and 1 negates it. Each call also takes 227 off the speed.
TEST_F(Hits, PlayerWobbleFollowsItsCurve) {
    set(C::WobbleTimer, 48);
    set(C::WobbleDirection, -1);
    set(C::Speed, 0x10000);
    f_060081f4();
    EXPECT_EQ(car(C::Lean), 0) << "entry 0";
    f_060081f4();
    EXPECT_EQ(car(C::Lean), 100) << "entry 1, direction -1: the curve itself";
    set(C::WobbleDirection, 1);
    // SlideEvent selects another curve for a wobble already under way without restarting it: the
    // timer goes on to 45 and the lean comes from entry 2 of the slide curve.
    m.write32(Car0 + C::State, race::CarState::SlideEvent);
    f_060081f4();
    EXPECT_EQ(car(C::Lean), -400) << "the slide curve, negated";
    EXPECT_EQ(car(C::WobbleTimer), 45);
    EXPECT_EQ(car(C::Speed), 0x10000 - 3 * 227);
}

TEST_F(Hits, SubframeLeanSpreadsTheTickAndSpeedLossIs227) {
    subframes(true);
    set(C::WobbleTimer, 40); // entry 8: 800
    set(C::WobbleDirection, -1);
    set(C::Lean, 200);
    set(C::Speed, 0x10000);
    std::vector<s32> leans;
    // The lean goes from 200 to entry 8's 800 in three passes, so each adds (800 - 200) / 3 = 200.
    // Timer and speed must move once per tick, not once per pass, or the car would lose 3 * 227.
    fixtures::run_tick([&] {
        f_060081f4();
        leans.push_back(car(C::Lean));
    });
    EXPECT_EQ(leans, (std::vector<s32>{400, 600, 800})) << "a third, a third, on the curve";
    EXPECT_EQ(car(C::Speed), 0x10000 - 227);
    EXPECT_EQ(m.wobbleLeanDelta, 0);
    // An uneven change: the last sub-frame lands exactly on the curve value.
    set(C::Lean, 0); // entry 9: 900
    leans.clear();
    fixtures::run_tick([&] {
        f_060081f4();
        leans.push_back(car(C::Lean));
    });
    EXPECT_EQ(leans, (std::vector<s32>{300, 600, 900}));
    set(C::Lean, 1); // 1000 - 1 = 999: 333, 333, 333
    // The timer is not rewritten between ticks, so this third one reads entry 10, which is 1000.
    leans.clear();
    fixtures::run_tick([&] {
        f_060081f4();
        leans.push_back(car(C::Lean));
    });
    EXPECT_EQ(leans, (std::vector<s32>{334, 667, 1000}));
}

TEST_F(Hits, ComputerWobbleWaitsForRaceTime600) {
    m.write32(CurrentCar, Rival);
    // The limit is exclusive: at 600 the event is dropped and at 601 the 32-tick wobble starts.
    // The checks after the loop rely on 601 coming last.
    for (u32 t : {600u, 601u}) {
        SCOPED_TRACE(t);
        set(C::WobbleTimer, 0, Rival);
        m.write32(race::RaceTime, t);
        m.write32(Rival + C::State, SideEventB);
        f_06008318();
        EXPECT_EQ(state(Rival) & (SideEventA | SideEventB), 0u);
        EXPECT_EQ(car(C::WobbleTimer, Rival), t > 600 ? 32 : 0);
    }
    EXPECT_EQ(m.read32(race::LastSideHitCar), Rival);
    EXPECT_EQ(car16(C::HitCountdown, Rival), 40);
    EXPECT_EQ(car(C::WobbleDirection, Rival), -1);
    // The computer car's lean is computed from the timer left after the call, as direction * 50 *
    // timer: -1 * 50 * 31 = -1550.
    f_06008318();
    EXPECT_EQ(car(C::WobbleTimer, Rival), 31);
    EXPECT_EQ(car(C::Lean, Rival), -50 * 31);
    // Sub-frames 1 and 2 step toward the next value; the bits wait for the real tick.
    subframes(true);
    m.write32(Rival + C::State, SideEventA);
    std::vector<s32> leans;
    // The first pass lands on -50 * 30 = -1500. The next value would be -1450, so the later passes
    // add 50 / 3 = 16 and 100 / 3 = 33, giving -1484 and -1467. The player's lean instead reaches
    // its curve value on the last pass. The new SideEventA does not turn the running wobble round.
    fixtures::run_tick([&] {
        f_06008318();
        leans.push_back(car(C::Lean, Rival));
    });
    EXPECT_EQ(leans, (std::vector<s32>{-1500, -1484, -1467}));
    EXPECT_EQ(state(Rival) & SideEventA, 0u) << "cleared on the real tick";
}

TEST_F(Hits, ScriptFlipsStepsAndEnd) {
    m.write32(CurrentCar, Rival);
    struct Case {
        u32 time;
        s32 a, b, c; // step 1: pitch 1, yaw 2, roll 3
    };
    // Race time bit 0 gives flip bit 0x80, bit 1 gives 0x40; 0x40 wins over 0x80.
    const Case cases[] = {{0, 1, 2, 3}, {1, -1, -2, 3}, {2, 1, -2, -3}, {3, 1, -2, -3}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.time);
        m.write32(race::RaceTime, k.time);
        // Starting a script also takes its first step, which is why the offsets are already set
        // here and the crash timer reads d - 1. A restart replaces the offsets of the previous
        // round instead of adding to them.
        f_060086c0(m.read32(race::SceneCrashScript));
        EXPECT_EQ(car(C::PitchOffset, Rival), k.a);
        EXPECT_EQ(car(C::YawOffset, Rival), k.b);
        EXPECT_EQ(car(C::RollOffset, Rival), k.c);
        EXPECT_EQ(car(C::Lift, Rival), 0x1000);
    }
    const s32 d = as_s32(fixtures::CrashScriptTicks[2]);
    EXPECT_EQ(car(C::CrashTimer, Rival), d - 1);
    EXPECT_EQ(car(C::HitTimer, Rival), d - 41);
    EXPECT_EQ(car(C::LaneCountdown, Rival), d - 40);
    while (car(C::HitTimer, Rival) > 11) f_06008730();
    EXPECT_EQ(car16(C::HitCountdown, Rival), 0) << "not before the hit timer reaches 10";
    while (car(C::HitTimer, Rival) > 10) f_06008730();
    EXPECT_EQ(car16(C::HitCountdown, Rival), 10);
    while (car(C::CrashTimer, Rival) > 0) f_06008730();
    EXPECT_EQ(car(C::Lift, Rival), 0);
    EXPECT_EQ(car(C::YawOffset, Rival), 0);
    // The cars of the script type count their steps and end the crash's drawing mode.
    set(C::Type, 5, Rival);
    set(C::ScriptCounter, 0, Rival);
    m.write8(race::ScriptCarType, 5);
    f_060086c0(m.read32(race::CrashScripts[0]));
    EXPECT_EQ(car(C::ScriptCounter, Rival), 1);
    while (car(C::CrashTimer, Rival) > 0) f_06008730();
    EXPECT_EQ(m.read16(frame::FirstCommandIndex), 4u);
    EXPECT_EQ(m.read8(race::CrashTimerCopy), 0u);
    // A step whose limit word is above 256 restarts the count; 256 does not.
    const u32 steps = m.read32(m.read32(race::CrashScripts[0]) + race::CrashScript::Steps);
    for (const auto& [limit, counter] : {std::pair{256, 8}, std::pair{257, 0}}) {
        m.write16(steps + race::ScriptStep::Limit, static_cast<u16>(limit));
        // Points the car back at the patched step for both rounds; the crash timer of 5 keeps the
        // script running. From 7 the counter goes to 8 with limit 256 and to 0 with 257.
        m.write32(Rival + C::ScriptStep, steps);
        set(C::ScriptCounter, 7, Rival);
        set(C::CrashTimer, 5, Rival);
        f_06008730();
        EXPECT_EQ(car(C::ScriptCounter, Rival), counter) << limit;
    }
}

TEST_F(Hits, WreckResultsOfTheViewedCar) {
    fixtures::MailboxObserver mailbox;
    m.write8(modes::CameraControl, 1);
    // The return value tells the cases apart: a new wreck yields an address or a fixed value,
    // while a crash already running hands the argument back unchanged and sends no sound.
    EXPECT_EQ(f_06008460(0x42AAA), race::CrashTimerCopy.addr) << "first car in the race frame";
    EXPECT_EQ(mailbox.take(), std::vector<u32>{0xAE1102FF});
    EXPECT_EQ(m.read8(modes::CameraControl), 7u);
    EXPECT_EQ(m.read16(frame::FirstCommandIndex), 3u);
    const s32 d = as_s32(fixtures::CrashScriptTicks[1]);
    // The copy is one byte, so this comparison needs a fixture script of at most 256 ticks.
    EXPECT_EQ(m.read8(race::CrashTimerCopy), static_cast<u32>(d - 1));
    EXPECT_EQ(m.read32(Car0 + C::Damage), race::WreckDamage);
    EXPECT_NE(state() & race::CarState::DamagedModel, 0u);
    EXPECT_EQ(car(C::CrashCount), 1);
    EXPECT_EQ(f_06008460(0x42AAA), 0x42AAAu) << "while the crash runs";
    EXPECT_TRUE(mailbox.take().empty());
    // Outside the race frame, and in a playback.
    for (bool playback : {false, true}) {
        set(C::CrashTimer, 0);
        m.write32(GameState, playback ? 17 : 15);
        m.write16(race::InputSource, playback ? 1 : 0);
        EXPECT_EQ(f_06008460(0x42AAA), 0x20000u) << playback;
    }
    // The side-crash script of f_06008418.
    set(C::CrashTimer, 0);
    f_06008418();
    EXPECT_EQ(car(C::CrashTimer), as_s32(fixtures::CrashScriptTicks[0]) - 1);
    // Another viewed car: its address.
    m.write32(ViewedCar, Rival);
    m.write32(CurrentCar, Rival);
    EXPECT_EQ(f_06008460(0), Rival);
}

TEST_F(Hits, ComputerWreckAndPlayerCrashMotion) {
    m.write32(CurrentCar, Rival);
    m.write32(Rival + C::State, race::CarState::CrashEvent);
    m.write32(race::RaceTime, 1);
    f_06008640();
    EXPECT_EQ(state(Rival) & race::CarState::CrashEvent, 0u);
    EXPECT_EQ(car16(C::HitCountdown, Rival), 20);
    EXPECT_EQ(car(C::CrashTimer, Rival), as_s32(fixtures::CrashScriptTicks[1]) - 1)
        << "odd race time: the second record";
    m.write32(Rival + C::State, race::CarState::CrashEvent);
    f_06008640();
    EXPECT_EQ(car(C::CrashTimer, Rival), as_s32(fixtures::CrashScriptTicks[1]) - 2)
        << "a running crash takes a step";
    subframes(true);
    on_subframe(1, [] { f_06008640(); });
    EXPECT_EQ(car(C::CrashTimer, Rival), as_s32(fixtures::CrashScriptTicks[1]) - 2);
    subframes(false);
    set(C::CrashTimer, 0, Rival);
    // Race time is still 1, so it is this game state, not the odd time, that selects the third
    // script.
    m.write32(GameState, 23);
    m.write32(Rival + C::State, race::CarState::CrashEvent);
    f_06008640();
    EXPECT_EQ(car(C::CrashTimer, Rival), as_s32(fixtures::CrashScriptTicks[2]) - 1);

    // The player's crash motion: back on the line when the hit timer is 1, the camera at
    // the end.
    m.write32(GameState, 17);
    m.write32(CurrentCar, Car0);
    f_060086c0(m.read32(race::CrashScripts[0]));
    set(C::HitTimer, 2);
    set(C::Yaw, 0x777);
    set(C::Segment, 9);
    m.write8(Car0 + C::LaneFlags, 0x80);
    // Entered with hit timer 2, this call leaves the heading alone; the next one, entered with 1,
    // copies Yaw to Heading and Segment to LineIndex.
    f_060085b8();
    EXPECT_NE(car(C::Heading), 0x777);
    f_060085b8();
    EXPECT_EQ(car(C::Heading), 0x777);
    EXPECT_EQ(car(C::LineIndex), 9);
    // The state mask decides which camera follows the crash: bit 21 gives 4, bit 17 gives 1.
    for (u32 mask : {1u << 17, 1u << 21}) {
        set(C::CrashTimer, 2);
        m.write32(GameStateMask, mask);
        f_060085b8();
        EXPECT_EQ(m.read8(modes::CameraControl), mask == 1u << 21 ? 4u : 1u);
    }
}

} // namespace
} // namespace kel::vtr::testing
