// Tyre and grip: surface grip, drive force and resistances, force limits, grip factors,
// wheelspin and the slip-angle dynamics.
#include "port/race/0602c494_tyres_and_sort.h"
#include "port/race/0602efcc_controls_and_drivetrain.h"
#include "port/race/race_ram.h"
#include "port/race_rig_test.h"

#include <gtest/gtest.h>

namespace kel::vtr::testing {
namespace {

class Tyres : public RaceTest {
  protected:
    static s32 curve(u32 i) { return as_s32(machine()->read32(race::ResponseCurve[i])); }
    void surfaces(u32 a, u32 b, u32 c, u32 d) {
        const u32 s[4] = {a, b, c, d};
        for (u32 k = 0; k < 4; ++k) m.write32(Car0 + C::Surfaces.off + 4 * k, s[k]);
    }
};

TEST_F(Tyres, SurfaceGripAveragesTheAxle) {
    struct Case {
        u32 bits;
        s32 displaySpeed;
        s32 grip;
    } cases[] = {
        {0x01 | 0x04, 100, curve((238 + 180) / 2)},
        {0x01, 100, curve(238)},
        {0x00, 100, 0},
        {0x00, 10, 0x10000},
        {0x04, 11, curve(180)},
        {0x01 | 0x02 | 0x04, 100, curve((238 + 210 + 180) / 3)},
        {0x01 | 0x02 | 0x04 | 0x10, 100, curve((238 + 210 + 180 + 246) >> 2)},
        {0x40, 100, curve(150)},
        {0x41, 100, curve((238 + 150) / 2)},
        {0x20 | 0x10, 100, curve((250 + 246) / 2)},
    };
    for (const Case& c : cases) {
        set(C::DisplaySpeed, c.displaySpeed);
        EXPECT_EQ(race::surface_grip(Car0, c.bits), c.grip) << std::hex << c.bits;
    }
}

TEST_F(Tyres, DriveForceResistancesAndTheCarAhead) {
    set(C::ThrottleInUse, 255);
    set(C::Rpm, 5000);
    set16(C::Gear, 0);
    m.write32(Car0 + C::TorqueCurve, fixtures::TorqueCurveData);
    set(C::DisplaySpeed, 100);
    set(C::BrakeInUse, 0);
    f_0602f5b6();
    const s32 drive = fixmul(fixmul(0x900000, fixtures::GearRatio[0]), 0x10000);
    EXPECT_EQ(car(C::DriveForce), drive);
    EXPECT_EQ(car(C::FrontBrakeForce), 0);
    EXPECT_EQ(car(C::Resistance), (0x8000 * 100) >> 1);
    set16(C::CarAheadTimer, 3);
    f_0602f5b6();
    EXPECT_EQ(car(C::Resistance), fixmul(0x8000 * 100, 0x7333) >> 1) << "45 % behind a car";

    set16(C::CarAheadTimer, 0);
    set(C::RpmExcess, 0x100);
    f_0602f5b6();
    EXPECT_EQ(car(C::DriveForce), drive - static_cast<s32>((s64{0x100} << 32) / 0x19999))
        << "the rev-limit excess cuts the force";
    set(C::BrakeInUse, 255);
    f_0602f5b6();
    EXPECT_EQ(car(C::FrontBrakeForce), 0xB400000);
    EXPECT_EQ(car(C::RearBrakeForce), 0x7800000);
}

TEST_F(Tyres, SurfaceResistanceRules) {
    for (u32 d = 0; d < 1024; ++d) m.write32(race::SurfaceResistance[d], 0x1000 + d);
    set(C::DisplaySpeed, 10);
    struct Case {
        u32 s[4];
        s32 model;
        s32 expect;
    } cases[] = {
        {{1, 1, 1, 1}, 0, 0},                   // no wheel on 0x04
        {{4, 1, 1, 1}, 0, (0x1000 + 522) >> 1}, // one wheel: second half
        {{1, 4, 4, 1}, 0, (0x1000 + 522) >> 1}, // two: still the second half
        {{4, 4, 4, 1}, 0, (0x1000 + 10) >> 1},  // three: first half
        {{4, 0x10, 1, 1}, 0, 0},                // 0x10 anywhere
        {{4, 1, 1, 1}, 4, 0},                   // models 4 and 5
        {{4, 1, 1, 1}, 10, 0},                  // alternate vehicles
        {{4, 1, 1, 1}, 8, 2 * (0x1000 + 10)},   // models 8 and 9
    };
    for (const Case& c : cases) {
        surfaces(c.s[0], c.s[1], c.s[2], c.s[3]);
        set16(C::Model, c.model);
        EXPECT_EQ(f_0602f71c(), c.expect) << c.model;
    }
}

TEST_F(Tyres, ForceLimitsStayInTheirRanges) {
    struct Case {
        s32 displaySpeed;
        u32 surface;
        s32 cosine;
        s32 front, rear;
    } cases[] = {
        {100, 0x00, 0x10000, 0x1600000, 0x1200000}, // no grip: the lower bounds
        {5, 0x01, 0x40000, 0xC080000, 0x9D80000},   // a large load: the upper bounds
    };
    for (bool sub : {false, true}) {
        subframes(sub);
        for (const Case& c : cases) {
            set(C::DisplaySpeed, c.displaySpeed);
            surfaces(c.surface, c.surface, c.surface, c.surface);
            set(C::RollCosine, c.cosine);
            set(C::FrontLimit, 0);
            set(C::RearLimit, 0);
            for (int i = 0; i < 80; ++i) fixtures::run_tick([] { f_0602c690(); });
            EXPECT_NEAR(car(C::FrontLimit), c.front, 16) << c.surface;
            EXPECT_NEAR(car(C::RearLimit), c.rear, 16) << c.surface;
            EXPECT_LE(car(C::FrontLimit), 0xC080000);
            EXPECT_LE(car(C::RearLimit), 0x9D80000);
        }
    }
}

TEST_F(Tyres, ForceLimitsMoveAQuarterOfTheWayATick) {
    // No polygon under the wheels above display speed 10: no grip, so the targets are the
    // lower bounds, and each limit moves a quarter of the way there.
    set(C::DisplaySpeed, 100);
    surfaces(0, 0, 0, 0);
    set(C::FrontLimit, 0x2600000);
    set(C::RearLimit, 0x2200000);
    f_0602c690();
    EXPECT_EQ(car(C::FrontLimit), 0x2600000 - (0x1000000 >> 2));
    EXPECT_EQ(car(C::RearLimit), 0x2200000 - (0x1000000 >> 2));
}

TEST_F(Tyres, GripFactorsAndAcceleration) {
    set(C::RollCosine, 0x10000);
    set(C::FrontLimit, 0x1000000);
    set(C::RearLimit, 0x800000);
    set(C::DriveForce, 0x1000000);
    set(C::DisplaySpeed, 0);
    f_0602ca84();
    EXPECT_EQ(car(C::FrontGrip), 0x10000);
    EXPECT_EQ(car(C::RearGrip), 0x8000) << "the limit over the demand";
    EXPECT_EQ(car(C::Acceleration), fixmul(0x1000000, 0x8000) >> 16);
    set(C::SpinCountdown, 0);
    set16(C::SpinCountdown, 4);
    set(C::YawRate, 0x1000);
    set(C::SmoothedSteer, 0x4000);
    f_0602ca84();
    EXPECT_EQ(car(C::SteerAngle), 0);
    EXPECT_EQ(car(C::YawRate), 0);
    EXPECT_EQ(car(C::GripLoss), -0x10000) << "a spin takes the grip away";
}

TEST_F(Tyres, WheelspinKeepsTheRearGripInRange) {
    struct Case {
        s32 grip, loss, after;
    } cases[] = {{0x1000, 0, 0x2B85}, {0x8000, -0x20000, 0x10000}, {0x8000, 0x1000, 0x7000}};
    for (const Case& c : cases) {
        set(C::DisplaySpeed, 0);
        set(C::RearGrip, c.grip);
        set(C::GripLoss, c.loss);
        f_0602ccec();
        EXPECT_EQ(car(C::RearGrip), c.after);
        EXPECT_EQ(car(C::GripLoss), c.loss >= 0 ? c.loss - 1474 : c.loss);
    }
    // At 8500 rpm the headroom is 0: no spin, whatever the drive force.
    set(C::DisplaySpeed, 100);
    set(C::Rpm, 8500);
    set(C::DriveForce, 0x7000000);
    set(C::RearGrip, 0x10000);
    set(C::RearLimit, 0x100000);
    set(C::GripLoss, 0);
    m.write16(race::TractionLimits[0], 1);
    f_0602ccec();
    EXPECT_EQ(car(C::Wheelspin), 0);
    set(C::Rpm, 4000);
    f_0602ccec();
    EXPECT_EQ(car(C::Wheelspin), 8000) << "below the limit the wheels spin";
    EXPECT_EQ(car16(C::SlideCounter), 10);
}

TEST_F(Tyres, WheelsSpinFromTheTractionLimit) {
    // At 0 rpm the headroom is whole, and with full rear grip and a rear limit of 1.0 the
    // overdrive is the drive force itself: equal to the traction limit it spins the wheels
    // (the slide counter starts), one below it does not.
    struct Case {
        s32 drive, slide;
    } cases[] = {{0x100, 10}, {0xFF, 0}};
    for (const Case& c : cases) {
        set(C::DisplaySpeed, 100);
        set(C::Rpm, 0);
        set(C::RearGrip, 0x10000);
        set(C::RearLimit, 0x10000);
        set(C::GripLoss, 0);
        set16(C::SlideCounter, 0);
        m.write16(race::TractionLimits[0], 0x100);
        set(C::DriveForce, c.drive);
        f_0602ccec();
        EXPECT_EQ(car16(C::SlideCounter), c.slide) << c.drive;
    }
}

TEST_F(Tyres, SkidSoundTimer) {
    struct Case {
        s32 timer, displaySpeed, after;
    } cases[] = {{4, 21, 10}, {-3, 21, 10}, {5, 21, 5}, {4, 20, 4}};
    for (const Case& c : cases) {
        set16(C::SkidTimer, c.timer);
        set(C::DisplaySpeed, c.displaySpeed);
        f_0602ccd0();
        EXPECT_EQ(car16(C::SkidTimer), c.after) << c.timer << " " << c.displaySpeed;
    }
}

TEST_F(Tyres, SlipDynamicsWithoutSlipKeepTheDirection) {
    set(C::SteerAngle, 0);
    set(C::TurnRateTarget, 0x100);
    set(C::YawRate, 0x100);
    set(C::Yaw, 0x2000);
    f_0602cdf6();
    EXPECT_EQ(car(C::LastTurn), 0);
    EXPECT_EQ(car(C::SlipDirection), 0x100) << "u itself";
    EXPECT_EQ(car(C::Heading), 0x2100);
    EXPECT_EQ(car(C::Yaw), 0x2000);
}

// A steered car turns by speed / radius: steer 0x400 at speed 2.0 gives a radius of about
// 27.9 units, a turn of 2 / 27.9 rad (about 747 angle units) a tick.
TEST_F(Tyres, SteeredCarTurnsBySpeedOverRadius) {
    for (bool sub : {false, true}) {
        subframes(sub);
        for (s32 sign : {1, -1}) {
            set(C::SteerAngle, sign * 0x400);
            set(C::TurnRateTarget, 0);
            set(C::YawRate, 0);
            set(C::Yaw, 0);
            set(C::Heading, 0);
            set(C::Speed, 0x20000);
            set(C::RoadDirection, 0x4000); // across the car: no road alignment
            f_0602cdf6();
            EXPECT_NEAR(car(C::LastTurn), sign * 747, 20) << sub;
            const s32 share = sub ? car(C::LastTurn) / 3 : car(C::LastTurn);
            EXPECT_EQ(car(C::Yaw), share) << "the yaw turns by the pass's share";
        }
    }
}

// Road alignment: a yaw within about 0x443 of the road direction (or of its reverse)
// counts real ticks and, from the second, turns the body toward the road.
TEST_F(Tyres, RoadAlignmentPullsTheYawTowardTheRoad) {
    struct Case {
        s32 road, yaw;
        bool aligned;
    } cases[] = {{0x2000, 0x2000 + 0x400, true},  {0x2000, 0x2000 - 0x443, true},
                 {0x2000, 0x2000 + 0x445, false}, {0x2000, 0xA000 + 0x100, true},
                 {-0x6000, 0x2000 - 0x100, true}, {0x2000, 0x6000, false}};
    for (const Case& c : cases) {
        set(C::RoadAlignment, 0);
        for (int pass = 0; pass < 2; ++pass) {
            for (u32 off : {C::SteerAngle, C::TurnRateTarget, C::YawRate, C::SlipDirection})
                set(off, 0);
            set(C::Yaw, c.yaw);
            set(C::RoadDirection, c.road);
            f_0602cdf6();
        }
        EXPECT_EQ(car(C::RoadAlignment), c.aligned ? 2 : 0) << std::hex << c.road << " " << c.yaw;
    }
    set(C::RoadAlignment, 5);
    set(C::Yaw, 0x2400);
    set(C::RoadDirection, 0x2000);
    for (u32 off : {C::SteerAngle, C::TurnRateTarget, C::YawRate, C::SlipDirection}) set(off, 0);
    f_0602cdf6();
    EXPECT_EQ(car(C::Yaw), 0x2400 - 60) << "at most 60 a tick";
}

TEST_F(Tyres, RoadAlignmentTurnsTheBodyFromTheSecondRealTick) {
    struct Case {
        s32 count, countAfter, yawAfter;
    } cases[] = {{0, 1, 0x2400}, {1, 2, 0x2400 - 60}, {-1, 0, 0x2400}};
    for (const Case& c : cases) {
        for (u32 off : {C::SteerAngle, C::TurnRateTarget, C::YawRate, C::SlipDirection})
            set(off, 0);
        set(C::RoadAlignment, c.count);
        set(C::Yaw, 0x2400);
        set(C::RoadDirection, 0x2000);
        f_0602cdf6();
        EXPECT_EQ(car(C::RoadAlignment), c.countAfter) << c.count;
        EXPECT_EQ(car(C::Yaw), c.yawAfter) << c.count;
    }
}

TEST_F(Tyres, SlideTimersAndDriveCut) {
    set(C::DriveForce, 0x100000);
    set(C::RearLimit, 0x4000000);
    set16(C::HitCountdown, 2);
    set16(C::LaunchCutTimer, 2);
    set16(C::LaunchHoldTimer, 2);
    f_0602c8e2();
    EXPECT_EQ(car16(C::RearHoldTimer), 15) << "16 while hit, counted once";
    EXPECT_EQ(car(C::RearLimit), 0x9D80000 >> 1) << "held at its top, halved by the launch";
    EXPECT_EQ(car(C::SlopeForce), -car(C::DriveForce)) << "the drive held back at the launch";
    EXPECT_EQ(car16(C::LaunchCutTimer), 1);
    EXPECT_EQ(car16(C::DriveCutCounter), -1);
}

TEST_F(Tyres, CounterSteerTimerAboveSeventy) {
    // Lateral forces of opposite signs start the counter-steer timer above 70 km/h while the
    // smoothed steering is above -4096; the same call then counts it down by one.
    struct Case {
        s32 displaySpeed, smoothed, timer;
    } cases[] = {{71, 0, 9}, {70, 0, -1}, {71, -4095, 9}, {71, -4096, -1}};
    for (const Case& c : cases) {
        set(C::DisplaySpeed, c.displaySpeed);
        set(C::FrontLateral, 0x100);
        set(C::RearLateral, -0x100);
        set(C::SmoothedSteer, c.smoothed);
        set16(C::CounterSteerTimer, -1);
        f_0602c8e2();
        EXPECT_EQ(car16(C::CounterSteerTimer), c.timer) << c.displaySpeed << " " << c.smoothed;
    }
}

TEST_F(Tyres, HardCorneringStartsTheDriveCut) {
    // Steer angle and yaw rate of one sign, the angle 0xE00 or more at 100 km/h or more:
    // the cut counter rises from -1 to 0 and the cut runs; with no rear force and no rear
    // limit it leaves nothing of the drive force.
    struct Case {
        s32 displaySpeed, steer, yawRate;
        bool cut;
    } cases[] = {{100, 0xE00, 0x100, true},   {100, 0xDFF, 0x100, false},
                 {99, 0xE00, 0x100, false},   {100, -0xE00, -0x100, true},
                 {100, 0xE00, -0x100, false}, {100, 0xE00, 0, true}};
    for (const Case& c : cases) {
        set(C::DisplaySpeed, c.displaySpeed);
        set(C::SteerAngle, c.steer);
        set(C::YawRate, c.yawRate);
        set16(C::DriveCutCounter, -1);
        set(C::DriveForce, 0x100000);
        set(C::RearLateral, 0);
        set(C::RearLimit, 0);
        f_0602c8e2();
        EXPECT_EQ(car(C::DriveForce), c.cut ? 0 : 0x100000)
            << c.displaySpeed << " " << std::hex << c.steer << " " << c.yawRate;
        EXPECT_EQ(car16(C::DriveCutCounter), -1);
    }
}

} // namespace
} // namespace kel::vtr::testing
