// The pit stop on a synthetic straight pit lane: the entry, the approach and its camera
// turn, the camera steps (one of them without ticks), the finish and end states, the
// repair, the brake dip, the engine note, the exit past the last target, the pit-stop
// all-cars updates and a whole stop at both logic rates.
#include "fixtures/screen_memory.h"
#include "port/core/core_ram.h"
#include "port/figure_rig.h"
#include "port/modes/modes_ram.h"
#include "port/race/0600d266_race_order.h"
#include "port/race/0602d08a_car_motion.h"
#include "port/race/race_ram.h"
#include "port/race_rig_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace kel::vtr::testing {
namespace {

constexpr u32 Steps = 0x060E4000, Targets = 0x060E4800;
constexpr u32 Handlers[5] = {0x0602DC58, 0x0602DD10, 0x0602DE60, 0x0602E078, 0x0602E108};
constexpr s32 PitYaw = 0x3000;
constexpr s32 LaneSpacing = 0x400000;

struct Step {
    u32 flags, ticks;
    s32 eyeX, eyeZ, pitch, yaw, distance;
};

class Pit : public RaceTest {
  protected:
    void SetUp() override {
        RaceTest::SetUp();
        m.write32(SoundOffFlag, 1);
        figures.write();
        fixtures::write_screen_data(); // the blinking pit message writes its cells
        for (u32 s = 0; s < 5; ++s) m.write32(race::PitHandlerTable[s], Handlers[s]);
        m.write32(race::PitYaws[0], static_cast<u32>(PitYaw));
        m.write32(race::PitCameraSteps[0], Steps);
        m.write32(race::PitTargets[0], Targets);
        for (u32 k = 1; k <= 16; ++k) m.write32(race::BrakeDipValues[k], 0x100 * k);
        // Seven targets straight ahead along +z; the last three let the car through.
        for (u32 k = 0; k < race::PitTargetCount; ++k) target(k, 0, 0);
        camera({{race::PitStepBit::Distance, 5, 0, 0, 0, 0, 0x60000}});
        // The car on the lane's axis heading +z, which is also the road direction.
        m.write32(Car0 + C::DrivingLine, m.read32(race::DrivingLineTable[0]));
        for (u32 off : {C::X, C::Z, C::Heading, C::Yaw, C::RoadDirection}) set(off, 0);
        m.write32(race::CameraYaw, 0x2000);
        m.write32(race::CameraDistance, 0x58000);
        m.write32(race::CameraMode, 1);
    }
    // Target k of the lane with its speed value (the target speed is value x 910 >> 16).
    static void target(u32 k, s32 x, s32 speedValue) {
        Machine& mm = *machine();
        const u32 t = Targets + race::PitTarget::Size * k;
        mm.write32(t + race::PitTarget::X, static_cast<u32>(x));
        mm.write32(t + race::PitTarget::Z, static_cast<u32>(LaneSpacing * static_cast<s32>(k + 1)));
        mm.write32(t + race::PitTarget::Speed, static_cast<u32>(speedValue));
    }
    static void camera(const std::vector<Step>& steps) {
        Machine& mm = *machine();
        u32 a = Steps;
        for (const Step& s : steps) {
            const u32 w[8] = {s.flags,
                              s.ticks,
                              static_cast<u32>(s.eyeX),
                              static_cast<u32>(s.eyeZ),
                              static_cast<u32>(s.pitch),
                              static_cast<u32>(s.yaw),
                              static_cast<u32>(s.distance),
                              0};
            for (u32 k = 0; k < 8; ++k) mm.write32(a + 4 * k, w[k]);
            a += race::PitCameraStep::Size;
        }
        mm.write32(a, 0xFFFFFFFF);
    }
    s32 word(u32 a) const { return static_cast<s32>(m.read32(a)); }
    u32 state() const { return m.read32(race::PitState); }
    size_t calls_to(u32 address) const {
        const auto& calls = fixtures::recorded_calls();
        return static_cast<size_t>(std::count_if(calls.begin(), calls.end(),
                                                 [&](auto& c) { return c.address == address; }));
    }
    FigureRig figures;
};
using PitDeathTest = Pit;

TEST_F(Pit, EntryTakesTheCarOver) {
    struct Case {
        s32 displaySpeed, speed, speedAfter;
    } cases[] = {{250, 0x60000, 227500}, {249, 0x60000, 0x60000 - 4014}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.displaySpeed);
        set(C::DisplaySpeed, c.displaySpeed);
        set(C::Speed, c.speed);
        for (u32 off : {C::Drag, C::SmoothedSteer, C::SteerAngle, C::TurnRateTarget, C::YawRate,
                        C::RearDemand})
            set(off, 0x1234);
        set(C::PitPoint, 3);
        set(C::RoadDirection, 0x0100);
        m.write32(race::PitApproachCounter, 9);
        m.write32(race::PitStepIndex, 2);
        m.write32(race::PitState, 3);
        m.write32(race::CameraMode, 1);
        f_0602db00();
        EXPECT_EQ(m.read32(race::PitFlag), 2u);
        EXPECT_EQ(m.read32(race::PitSavedMode), 1u);
        EXPECT_EQ(m.read32(race::CameraTargetMode), 2u);
        for (u32 off : {C::Drag, C::SmoothedSteer, C::SteerAngle, C::TurnRateTarget, C::YawRate,
                        C::RearDemand})
            EXPECT_EQ(car(off), 0) << off;
        // The first step ran: one tick of the approach and of the car step, whose speed
        // moves toward the entry's target speed 227500.
        EXPECT_EQ(state(), 0u);
        EXPECT_EQ(m.read32(race::PitApproachCounter), 1u);
        EXPECT_EQ(m.read32(race::PitLaneTimer), 199u);
        EXPECT_EQ(car(C::Speed), c.speedAfter);
        EXPECT_EQ(car(C::Heading), 0) << "from the road direction, turned toward target 0";
    }
}

TEST_F(Pit, ApproachTurnsTheCameraTowardThePitYaw) {
    struct Case {
        s32 yaw;
        std::vector<s32> after; // each tick
    } cases[] = {
        {PitYaw - 600, {PitYaw - 344, PitYaw - 88, PitYaw}},
        {PitYaw - 512, {PitYaw - 256, PitYaw, PitYaw}},
        {PitYaw + 5000, {PitYaw}},
    };
    set(C::DisplaySpeed, 100);
    set(C::Speed, 0x60000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.yaw);
        m.write32(race::CameraYaw, static_cast<u32>(c.yaw));
        for (s32 expected : c.after) {
            f_0602dc18();
            EXPECT_EQ(word(race::CameraYaw), expected);
        }
    }
    // 85, 85 and 86 on the three sub-frames.
    subframes(true);
    m.write32(race::CameraYaw, static_cast<u32>(PitYaw - 1000));
    const s32 shares[3] = {85, 85, 86};
    s32 yaw = PitYaw - 1000;
    for (u8 k = 0; k < 3; ++k) {
        on_subframe(k, [] { f_0602dc18(); });
        yaw += shares[k];
        EXPECT_EQ(word(race::CameraYaw), yaw);
    }
}

TEST_F(Pit, ApproachRestartsTheFiguresAtFortyAndEndsWhenTheCarStands) {
    set(C::Speed, 0x60000);
    set(C::DisplaySpeed, 100);
    m.write32(race::PitApproachCounter, 38);
    f_0602dc18();
    EXPECT_EQ(m.read8(race::PitViewKind), 0u);
    m.write32(race::FigureScriptCounter, 5);
    f_0602dc18();
    EXPECT_EQ(m.read32(race::PitApproachCounter), 40u);
    EXPECT_EQ(m.read8(race::PitViewKind), 1u);
    EXPECT_EQ(m.read32(FigureRig::figure(5) + race::FigureRecord::Frame), 1u);
    // The car has stopped: the figures count, and the camera steps begin.
    set(C::Speed, 0);
    set(C::DisplaySpeed, 0);
    f_0602dc18();
    EXPECT_EQ(m.read8(race::FigureCounting), 255u);
    EXPECT_EQ(m.read8(race::PitViewKind), 2u);
    EXPECT_EQ(state(), 1u);
    f_0602dc18();
    EXPECT_EQ(state(), 2u);
}

TEST_F(Pit, CameraStepsApproachTheirTargetsAndAZeroTickStepJumps) {
    camera({{race::PitStepBit::Distance | race::PitStepBit::Pitch, 4, 0, 0, 0x1800, 0, 0x68000},
            {race::PitStepBit::EyeX | race::PitStepBit::EyeZ, 0, 0, 0, 0, 0, 0},
            {race::PitStepBit::Yaw, 2, 0x123456, -0x20000, 0x1800, 0x2100, 0x68000}});
    // The second step's targets, which the zero-tick step jumps to.
    m.write32(Steps + 32 + race::PitCameraStep::EyeX, 0x123456);
    m.write32(Steps + 32 + race::PitCameraStep::EyeZ, static_cast<u32>(-0x20000));
    m.write32(race::CameraPitch, 0x10000800); // reduced to its low 16 bits first
    m.write32(race::PitState, 1);
    fixtures::write_screen_text(modes::HudBlankText, " "); // the message rows' blank
    // Distance 0x58000 -> 0x68000 and pitch 0x800 -> 0x1800 over four ticks.
    for (s32 t = 1; t <= 4; ++t) {
        SCOPED_TRACE(t);
        f_0602dc18();
        EXPECT_EQ(state(), 2u);
        EXPECT_EQ(word(race::CameraDistance.addr), 0x58000 + t * 0x4000);
        EXPECT_EQ(word(race::CameraPitch), 0x800 + t * 0x400);
    }
    EXPECT_EQ(m.read32(RuntimeErrorWord), 0u);
    // Out of ticks: the zero-tick step jumps and hands over to the third in the same tick.
    f_0602dc18();
    EXPECT_EQ(m.read32(race::PitStepIndex), 2u);
    EXPECT_EQ(m.read32(RuntimeErrorWord), RuntimeDivideByZero);
    EXPECT_EQ(m.read32(race::PitStepEyeX), RuntimeErrorWord.addr);
    EXPECT_EQ(word(race::PitCameraOffsetX.addr), 0x123456);
    EXPECT_EQ(word(race::PitCameraOffsetZ.addr), -0x20000);
    EXPECT_EQ(word(race::CameraYaw), 0x2000 + 0x80);
    EXPECT_EQ(m.read32(race::PitStepTicks), 1u);
    f_0602dc18();
    EXPECT_EQ(word(race::CameraYaw), 0x2100);
    // The list's end; the finish puts every value at the last step's targets, then the end.
    f_0602dc18();
    EXPECT_EQ(state(), 3u);
    EXPECT_EQ(m.read32(race::PitStepIndex), 0u);
    m.write32(race::CameraYaw, 0);
    m.write32(race::PitTargetYaw, 0x1C000);
    const u32 rows[3] = {1564, 1692, 1820}; // the race message's rows in map plane 2
    for (u32 r : rows) m.write16(fixtures::screen_map(2) + r, 0x1234);
    f_0602dc18();
    EXPECT_EQ(state(), 4u);
    for (u32 r : rows) EXPECT_NE(m.read16(fixtures::screen_map(2) + r), 0x1234) << "cleared";
    EXPECT_EQ(word(race::CameraYaw), -0x4000) << "the yaw target as s16";
    EXPECT_EQ(word(race::CameraDistance.addr), 0x68000);
    EXPECT_EQ(word(race::PitCameraOffsetX.addr), 0x123456);
    EXPECT_EQ(m.read32(race::CameraPitchOffset), 0xF300u);
    EXPECT_EQ(m.read32(race::CameraParamA), 0x6E0000u);
    set(C::Lift, 0x8000);
    m.write32(race::PitSavedMode, 1);
    m.write32(race::PitFlag, 2);
    f_0602dc18();
    EXPECT_EQ(state(), 0u);
    EXPECT_EQ(m.read32(race::PitFlag), 0u);
    EXPECT_EQ(m.read32(race::CameraTargetMode), 1u);
    EXPECT_EQ(m.read32(race::PitLaneTimer), 0u) << "1 at the end, then the car step's tick";
    EXPECT_EQ(car(C::Lift), 0);
}

TEST_F(Pit, CameraStepSharesInSubframeMode) {
    camera({{race::PitStepBit::Distance, 3, 0, 0, 0, 0, 0x58000 + 30}});
    m.write32(race::PitState, 1);
    subframes(true);
    const s32 moves[3] = {3, 3, 4};
    s32 d = 0x58000;
    for (u8 k = 0; k < 3; ++k) {
        on_subframe(k, [] { f_0602dc18(); });
        d += moves[k];
        EXPECT_EQ(word(race::CameraDistance.addr), d);
    }
    // States 1, 3 and 4 wait for a real tick.
    m.write32(race::PitState, 3);
    on_subframe(1, [] { f_0602dc18(); });
    EXPECT_EQ(state(), 3u);
}

TEST_F(PitDeathTest, HandlerOutsideTheFiveIsUnported) {
    m.write32(race::PitHandlerTable[2], 0x0602DE00);
    m.write32(race::PitState, 2);
    EXPECT_EXIT(f_0602dc18(), ::testing::ExitedWithCode(3), "reached unported function f_0602de00");
}

TEST_F(Pit, RepairOnTheTickTheTimerReachesForty) {
    struct Case {
        u32 timer;
        u32 damageAfter;
    } cases[] = {{42, 0x1234CC}, {41, 0x123400}, {40, 0x1234CC}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.timer);
        m.write32(race::PitLaneTimer, c.timer);
        m.write32(Car0 + C::Damage, 0x1234CC);
        set(C::LaneCountdown, 2);
        f_0602dc18();
        EXPECT_EQ(m.read32(race::PitLaneTimer), c.timer - 1);
        EXPECT_EQ(m.read32(Car0 + C::Damage), c.damageAfter);
        EXPECT_EQ(car(C::LaneCountdown), 0) << "falls in the pit step and in the countdowns";
    }
    // Only on real ticks.
    subframes(true);
    m.write32(race::PitLaneTimer, 41);
    m.write32(Car0 + C::Damage, 0xCC);
    on_subframe(1, [] { f_0602dc18(); });
    EXPECT_EQ(m.read32(race::PitLaneTimer), 41u);
    EXPECT_EQ(m.read32(Car0 + C::Damage), 0xCCu);
}

TEST_F(Pit, BrakeDipStartsWhenTheCarIsFasterThanItsTarget) {
    // Each start of the dip restarts the tyre timer (+10 from 4 or less while the shown
    // speed is above 20); the ticks between leave it alone.
    set(C::Speed, 0x60000);
    set(C::DisplaySpeed, 100);
    set16(C::SkidTimer, 0);
    f_0602dc18();
    EXPECT_EQ(m.read32(race::BrakeDipTimer), 16u);
    EXPECT_EQ(car16(C::SkidTimer), 10);
    set16(C::SkidTimer, 0);
    f_0602dc18();
    EXPECT_EQ(word(race::BrakeDip.addr), 0x100 * 16);
    EXPECT_EQ(m.read32(race::BrakeDipTimer), 15u);
    for (int t = 0; t < 15; ++t) {
        f_0602dc18();
        EXPECT_EQ(car16(C::SkidTimer), t == 14 ? 10 : 0) << t;
    }
    EXPECT_EQ(word(race::BrakeDip.addr), 0x100);
    // The timer ran out while the car is still too fast: the dip starts again.
    EXPECT_EQ(m.read32(race::BrakeDipTimer), 16u);
}

TEST_F(Pit, EngineNoteFromTheEngineValue) {
    fixtures::MailboxObserver mailbox;
    m.write32(SoundOffFlag, 0);
    struct Case {
        s32 speed, engine;
        u32 word;
    } cases[] = {{0, 0, 0xA07001FF}, {0x200000, 8500, 0xA0707FFF}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.engine);
        set(C::Speed, c.speed);
        set(C::EngineValue, c.engine);
        set16(C::Gear, 0);
        set16(C::RequestedGear, 0);
        f_0602dc18();
        std::vector<u32> notes;
        for (u32 w : mailbox.take())
            if ((w & 0xFFFF00FFu) == 0xA07000FFu) notes.push_back(w);
        EXPECT_EQ(notes, std::vector<u32>{c.word});
    }
}

TEST_F(Pit, CarPassesItsTargetsAndLeavesAfterTheSeventh) {
    // Just past target 5, heading along the lane.
    set(C::Z, LaneSpacing * 6 + 0x10000);
    set(C::PitPoint, 5);
    set(C::Speed, 0x40000);
    m.write32(race::PitFlag, 2);
    f_0602dc18();
    EXPECT_EQ(car(C::PitPoint), 6);
    EXPECT_EQ(m.read32(race::PitFlag), 2u) << "still in the lane";
    // Past target 6 the lane is done: the pit stop ends whatever its state.
    set(C::Z, LaneSpacing * 7 + 0x10000);
    f_0602dc18();
    EXPECT_EQ(car(C::PitPoint), 7);
    m.write32(race::PitFlag, 2);
    m.write32(race::PitState, 2);
    m.write32(race::PitSavedMode, 1);
    set(C::Lift, 0x4000);
    f_0602dc18();
    EXPECT_EQ(m.read32(race::PitFlag), 0u);
    EXPECT_EQ(state(), 0u);
    EXPECT_EQ(m.read32(race::CameraTargetMode), 1u);
    EXPECT_EQ(m.read32(race::PitLaneTimer), 1u);
    EXPECT_EQ(car(C::Lift), 0);
}

TEST_F(Pit, SteeringTurnsAtMost256ATickTowardTheTarget) {
    set(C::Speed, 0x10000);
    target(0, 0x400000, 0x200000);
    f_0602e4bc();
    EXPECT_EQ(car(C::Heading), -256) << "the negated bearing of a target off to +x";
    EXPECT_EQ(car(C::Yaw), -256);
    EXPECT_EQ(car(C::TargetSpeed), static_cast<s32>((static_cast<s64>(0x200000) * 910) >> 16));
    EXPECT_EQ(car(C::PitPoint), 0);
}

// A whole pit stop: entry with the car at speed, braking to a stand, the crew's script (its
// last command marks the work finished), the camera steps, the repair and the end.
class PitRun : public Pit, public ::testing::WithParamInterface<bool> {};

struct Trace {
    std::vector<u32> states;
    u32 stopTick = 0, repairTick = 0;
    std::vector<s32> camera;
};

TEST_P(PitRun, WholeStopEndsWithTheCameraStepsAndTheRepair) {
    auto run = [&](bool sub) {
        SetUp();
        subframes(sub);
        m.write32(GameState, 29);
        m.write8(frame::VblanksPerFrame[29], 3);
        FigureRig::script(0, {{0, 8, 0}, {30, 9, 0}, {60, 12, 0}});
        camera({{race::PitStepBit::Pitch | race::PitStepBit::Distance, 20, 0, 0, 0x800, 0, 0x40000},
                {race::PitStepBit::EyeX | race::PitStepBit::EyeZ, 0, 0x30000, -0x20000, 0, 0, 0},
                {race::PitStepBit::Yaw, 150, 0x30000, -0x20000, 0x800, 0x5000, 0x40000}});
        set(C::Speed, 0x60000);
        set(C::DisplaySpeed, 260);
        m.write32(Car0 + C::Damage, 0x88);
        const fixtures::StackMarks before = fixtures::stack_marks();
        Trace t;
        // The pit entry is one pass; the game state changes after it, and after the pass
        // that clears the pit flag, which starts the next state on sub-frame 0.
        f_0600dfd0();
        for (u32 tick = 1; tick < 1000 && m.read32(race::PitFlag) != 0; ++tick) {
            for (u8 k = 0; k < (sub ? 3 : 1) && m.read32(race::PitFlag) != 0; ++k) {
                m.subframeIndex = k;
                f_0600e060();
            }
            m.subframeIndex = 0;
            t.states.push_back(state());
            if (t.stopTick == 0 && state() != 0) t.stopTick = tick;
            if (t.repairTick == 0 && m.read32(Car0 + C::Damage) == 0) t.repairTick = tick;
        }
        EXPECT_EQ(fixtures::stack_marks(), before);
        for (u32 a : {race::CameraPitch.addr, race::CameraYaw.addr, race::CameraDistance.addr,
                      race::PitCameraOffsetX.addr, race::PitCameraOffsetZ.addr, race::CarLift.addr})
            t.camera.push_back(word(a));
        return t;
    };
    const Trace t = run(GetParam());
    EXPECT_EQ(m.read32(race::PitFlag), 0u);
    EXPECT_GT(t.stopTick, 40u);
    EXPECT_EQ(t.repairTick, 159u) << "200 at the entry, 199 after the entry's own tick";
    EXPECT_EQ(t.states.back(), 0u);
    // From the stop: 20 ticks of the first step, 150 of the third (the zero-tick step in
    // between takes none), the list's end, the finish and the end.
    EXPECT_EQ(t.states.size(), t.stopTick + 20 + 150 + 3);
    EXPECT_EQ(t.camera, (std::vector<s32>{0x800, 0x5000, 0x40000, 0x30000, -0x20000, 0}));
    EXPECT_EQ(m.read8(race::FigureFlags) & race::FigureFlag::Finished, race::FigureFlag::Finished);
    EXPECT_EQ(m.read8(race::PitViewKind), 0u);
    EXPECT_EQ(m.read32(race::CameraTargetMode), 1u);
    // Both logic rates give the same stop.
    if (GetParam()) {
        const Trace full = run(false);
        EXPECT_EQ(full.states, t.states);
        EXPECT_EQ(full.camera, t.camera);
    }
}

INSTANTIATE_TEST_SUITE_P(LogicRates, PitRun, ::testing::Bool());

} // namespace
} // namespace kel::vtr::testing
