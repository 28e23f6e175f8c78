// Wheel contact and walls: the wall check's choice of wheel, the hard, side and glancing
// responses on synthetic wall polygons, same-wall suppression, the once-per-tick bits,
// the push back, wall_distance, the spin and scrape countdowns, and the ground contact
// of the viewed car (height, pitch and roll on a slope).
#include "fixtures/maths_memory.h"
#include "port/core/06026ce0_fixed_point_maths.h"
#include "port/core/maths_core.h"
#include "port/modes/modes_ram.h"
#include "port/race/06005ecc_race_set_up.h"
#include "port/race/0603053c_walls.h"
#include "port/race/race_ram.h"
#include "port/race_rig_test.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kel::vtr::testing {
namespace {

constexpr u32 WallPolygon = 900; // polygon numbers past the oval's
constexpr s32 WallAngle = 0x4000;

class Walls : public RaceTest {
  protected:
    void SetUp() override {
        RaceTest::SetUp();
        fixtures::write_hit_tables();
        // A wall along z = 0x100000 (edge 0: z - 0x100000, with the z term), road direction
        // WallAngle, under every contact point.
        fixtures::GroundPolygonShape wall;
        wall.flags = 0x80;
        wall.edgeSlope[0] = 0;
        wall.edgeOffset[0] = -0x100000;
        wall.direction = WallAngle;
        fixtures::write_ground_polygon(WallPolygon, wall);
        for (u32 n = 0; n < 4; ++n) {
            const u32 p = point(n);
            m.write16(p + WheelContact::Polygon, WallPolygon);
            m.write32(p + WheelContact::Direction, WallAngle);
        }
        set(C::X, 0);
        set(C::Z, 0xF0000);
        set(C::Speed, 0x40000);
        set(C::WallDirection, -0x10000);
    }
    static u32 point(u32 n) { return race::ContactPoints + race::WheelContactSize * n; }
    void surfaces(u32 s0, u32 s1, u32 s2, u32 s3) {
        const u32 s[4] = {s0, s1, s2, s3};
        for (u32 k = 0; k < 4; ++k) m.write32(Car0 + C::Surfaces.off + 4 * k, s[k]);
    }
    void heading(s32 h) {
        set(C::Heading, h);
        set(C::Yaw, h);
    }
    u32 state() const { return m.read32(Car0 + C::State); }
    // The crash the wall started on the viewed car: 0 none, 1 the wreck, 2 the side crash
    // (told apart by their scripts' durations).
    u32 crash_started() const {
        const s32 t = car(C::CrashTimer);
        if (t == as_s32(fixtures::CrashScriptTicks[1]) - 1) return 1;
        if (t == as_s32(fixtures::CrashScriptTicks[0]) - 1) return 2;
        return t == 0 ? 0 : 99;
    }
};

TEST_F(Walls, CheckChoosesTheWheelByTheWallMask) {
    // Heading along the wall: every pick is a glancing contact that marks its wheel. The
    // push direction is the wall's plus the pick's add, turned half round when the yaw is
    // a quarter to three quarters off the wall by the pick's side offset.
    struct Case {
        u32 mask, bit, push;
    };
    const Case cases[] = {
        {3, 0x40, 0},      {12, 0x100, 0},     {5, 0x40, 0},       {7, 0x40, 0},
        {1, 0x40, 0},      {2, 0x80, 0x8000},  {8, 0x200, 0x8000}, {4, 0x100, 0},
        {6, 0x80, 0x8000}, {9, 0x200, 0x8000}, {10, 0x80, 0x8000}, {14, 0x80, 0x8000},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.mask);
        m.write32(Car0 + C::State, 0);
        heading(WallAngle);
        const auto s = [&](u32 n) { return (k.mask >> n & 1) != 0 ? 0x80u : 0x01u; };
        surfaces(s(0), s(1), s(2), s(3));
        f_0603053c(0);
        EXPECT_EQ(state() & race::CarState::ContactBits, k.bit);
        EXPECT_EQ(m.read16(race::WallPushDirection), k.push);
        EXPECT_EQ(car(C::LaneCountdown), 8);
        EXPECT_EQ(car16(C::SpinCountdown), 0) << "no spin at a glancing contact";
    }
}

TEST_F(Walls, CheckSkipsRoadAndMarksCounterSteer) {
    surfaces(0x01, 0x01, 0x01, 0x01);
    f_0603053c(0);
    surfaces(0x81, 0x01, 0x01, 0x01);
    f_0603053c(0);
    EXPECT_EQ(car(C::LaneCountdown), 0) << "no wall, or every wheel on road: nothing";
    surfaces(0x84, 0x04, 0x04, 0x04);
    f_0603053c(1);
    EXPECT_EQ(car16(C::CounterSteerTimer), 15);
    EXPECT_EQ(car(C::LaneCountdown), 0);
    EXPECT_EQ(m.read16(race::WallCallerKind), 1u);
}

TEST_F(Walls, FourWheelsOnWallsAlwaysTakeTheHardWall) {
    for (s32 h : {0, WallAngle, 0x8000, 0x2000}) {
        SCOPED_TRACE(h);
        SetUp();
        fixtures::MailboxObserver mailbox;
        heading(h);
        surfaces(0x80, 0x80, 0x80, 0x80);
        f_0603053c(0);
        EXPECT_EQ(m.read8(race::CrashSound), 15u);
        EXPECT_EQ(m.read32(Car0 + C::Damage), race::WreckDamage);
        EXPECT_EQ(car16(C::SpinCountdown), 10);
        EXPECT_EQ(crash_started(), 1u) << "the player's wreck";
        EXPECT_EQ(car(C::Speed), fixmul(0xDEB8, 0x40000)) << "model 0 speed loss";
    }
    // A computer car gets the crash event instead.
    SetUp();
    surfaces(0x80, 0x80, 0x80, 0x80);
    f_0603053c(1);
    EXPECT_NE(state() & race::CarState::CrashEvent, 0u);
    EXPECT_EQ(crash_started(), 0u);
}

TEST_F(Walls, GlancingBelow0x1001FromTheHeadingElseSideWall) {
    struct Case {
        s32 off; // wall angle - heading
        bool side;
    };
    const Case cases[] = {{0x1000, false}, {0x1001, true},   {-0x1000, false},
                          {-0x1001, true}, {0x6FFE, true},   {0x6FFF, false},
                          {-0x6FFE, true}, {-0x6FFF, false}, {0x8000, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.off);
        SetUp();
        heading(WallAngle - k.off);
        set(C::DisplaySpeed, 50);
        f_06030b68(1, WallAngle, point(1));
        EXPECT_EQ(car16(C::SpinCountdown) == 10, k.side);
        EXPECT_EQ(car(C::WallDirection) == WallAngle, k.side);
        EXPECT_EQ(car16(C::WallScrapeTimer) == 4, !k.side);
        EXPECT_EQ(m.read8(modes::HardHitEvent), 1u);
        if (!k.side) {
            // Aligned with the wall, whichever way along it is nearer.
            const s32 t = car(C::Heading);
            EXPECT_EQ(car(C::Yaw), t);
            EXPECT_TRUE(t == WallAngle || t == WallAngle - 0x8000) << t;
            EXPECT_EQ(state() & race::CarState::ContactBits, 0x80u);
            EXPECT_EQ(m.read8(race::WallCountdownSecond), 5u);
        }
    }
}

TEST_F(Walls, SideWallAnswersTheSameWallOnceAndDamagesAbove100) {
    set(C::DisplaySpeed, 100);
    heading(0);
    f_0603072e(6, WallAngle, point(2));
    EXPECT_EQ(m.read8(race::CrashSound), 4u);
    EXPECT_EQ(m.read32(Car0 + C::Damage), 0u) << "display speed 100: no damage";
    set16(C::SpinCountdown, 0);
    f_0603072e(6, WallAngle, point(2));
    EXPECT_EQ(car16(C::SpinCountdown), 0) << "the same wall twice in a row: nothing";
    set(C::WallDirection, -0x10000);
    set(C::DisplaySpeed, 101);
    for (u32 side = 0; side < 4; ++side) {
        set(C::WallDirection, -0x10000);
        m.write32(Car0 + C::Damage, 0);
        f_0603072e(side, WallAngle, point(2));
        const u32 bits[4] = {0x88, 0x44, 0x22, 0x11};
        EXPECT_EQ(m.read32(Car0 + C::Damage), bits[side]);
    }
}

TEST_F(Walls, SideWallWrecksByTheSpeedThresholds) {
    struct Case {
        s32 speed;
        u32 kind, crash;
        bool crashEvent;
    };
    const s32 w = fixtures::WallWreckAt, c = fixtures::WallCrashAbove;
    const Case cases[] = {
        {c, 0, 0, false}, {c + 1, 0, 2, false}, {w - 1, 0, 2, false},
        {w, 0, 1, false}, {c, 1, 0, false},     {c + 1, 1, 0, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.speed);
        SetUp();
        fixtures::MailboxObserver mailbox;
        heading(0);
        m.write16(race::WallCallerKind, static_cast<u16>(k.kind));
        set(C::DisplaySpeed, k.speed);
        f_0603072e(0, WallAngle, point(0));
        EXPECT_EQ(crash_started(), k.crash);
        EXPECT_EQ((state() & race::CarState::CrashEvent) != 0, k.crashEvent);
    }
    // A running hit timer: no wreck.
    SetUp();
    heading(0);
    set(C::HitTimer, 5);
    set(C::DisplaySpeed, w);
    f_0603072e(0, WallAngle, point(0));
    EXPECT_EQ(crash_started(), 0u);
}

TEST_F(Walls, HardWallWreckAndPushSpeedLossOncePerTickInSubframeMode) {
    fixtures::MailboxObserver mailbox;
    subframes(true);
    std::vector<s32> speeds;
    std::vector<u32> wrecks;
    const auto pass = [&] {
        set(C::CrashTimer, 0); // the wreck would otherwise wait for the crash to end
        f_06030a9c(point(2), WallAngle);
        speeds.push_back(car(C::Speed));
        wrecks.push_back(crash_started());
    };
    fixtures::run_tick(pass);
    EXPECT_EQ(wrecks, (std::vector<u32>{1, 0, 0})) << "mask bit 62";
    const s32 once = fixmul(0xDEB8, 0x40000);
    EXPECT_EQ(speeds, (std::vector<s32>{once, once, once})) << "mask bit 63";
    wrecks.clear();
    speeds.clear();
    fixtures::run_tick(pass);
    EXPECT_EQ(wrecks.front(), 1u) << "again on the next tick";
    EXPECT_EQ(speeds.back(), fixmul(0xDEB8, once));
}

TEST_F(Walls, PushBack) {
    // Parallel to the wall with the angle term: only the distance moves the car.
    m.write16(race::WallPushDirection, 0);
    heading(WallAngle);
    f_06030dfe(0, true, WallAngle, 0x3000);
    EXPECT_EQ(car(C::Z), 0xF0000 + fixmul(0x3000, race::cosine(0)));
    EXPECT_EQ(car(C::LastZ), 0xF0000);
    // The far side: 0x13333 - distance, nothing when below 1.
    set(C::Z, 0xF0000);
    const s32 speed = car(C::Speed);
    f_06030dfe(1, false, 0, 0x13333);
    EXPECT_EQ(car(C::Z), 0xF0000);
    EXPECT_EQ(car(C::Speed), speed) << "nor any speed loss";
    f_06030dfe(1, false, 0, 0x3333);
    EXPECT_EQ(car(C::Z), 0xF0000 + fixmul(0x10000, race::cosine(0)));
    // Speed loss by model.
    struct Case {
        s32 model, k;
    };
    for (const Case& k : {Case{0, 0xDEB8}, Case{5, 0xDEB8}, Case{6, 0xFAE1}, Case{7, 0xFAE1},
                          Case{8, 0xC000}, Case{11, 0xC000}}) {
        set16(C::Model, k.model);
        set(C::Speed, 0x40000);
        f_06030dfe(0, false, 0, 0);
        EXPECT_EQ(car(C::Speed), fixmul(k.k, 0x40000)) << k.model;
    }
}

TEST_F(Walls, PushDirectionTurnsHalfRoundFromAQuarterToThreeQuarters) {
    // Wall direction 0x4000, side offset 0x4000, nothing added: the yaw minus the wall is
    // the distance that decides, both bounds included.
    struct Case {
        s32 yaw;
        u32 push;
    } cases[] = {{0x8000, 0xC000}, {0x7FFF, 0x4000}, {0x10000, 0xC000}, {0x10001, 0x4000}};
    for (const Case& c : cases) {
        set(C::Yaw, c.yaw);
        race::wall_angle(Car0, point(0), 0x4000, 0);
        EXPECT_EQ(m.read16(race::WallPushDirection), c.push) << std::hex << c.yaw;
    }
}

TEST_F(Walls, WallDistanceIsNearTheTrueDistance) {
    struct Case {
        s32 slope, offset;
        bool zTerm;
        s32 x, z;
    };
    const Case cases[] = {
        {0, -0x100000, true, 0x50000, 0xF0000},      // z = 0x100000
        {0x10000, -0x20000, false, 0x50000, 0x3000}, // x = 0x20000 (no z term)
        {0x10000, -0x20000, true, 0, 0},             // x + z = 0x20000
        {-0x8000, 0x40000, true, 0x10000, -0x20000}, // z = x / 2 - 4
        {0x400000, 0x7000000, true, 0, -0x5000000},  // steep: the wide path of the foot
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.slope);
        set(C::X, k.x);
        set(C::Z, k.z);
        const race::WallEdge e{0, k.slope, k.offset, k.zTerm};
        const double s = k.slope / 65536.0, o = k.offset / 65536.0, x = k.x / 65536.0,
                     z = k.z / 65536.0;
        const double truth =
            k.zTerm ? std::fabs(s * x + z + o) / std::hypot(s, 1.0) : std::fabs(x + o / s);
        const double got = race::wall_distance(Car0, e) / 65536.0;
        // The octagonal measure: between 0.88 and 1.04 of the true length.
        EXPECT_GE(got, truth * 0.88);
        EXPECT_LE(got, truth * 1.04);
    }
}

TEST_F(Walls, SpinSetUpTurnsOffTheWall) {
    struct Case {
        s32 heading, wall, turn;
    };
    const Case cases[] = {{0x1000, 0, 0x1400},
                          {-0x1000, 0, -0x1400},
                          {0x5000, 0, -0x3C00},
                          {0x4000, 0, 0x5000},
                          {0x10000 + 0x100, 0, 0x140}};
    for (const Case& k : cases) {
        set(C::Heading, k.heading);
        EXPECT_EQ(race::spin_setup(Car0, as_u32(k.wall)), k.heading - k.turn) << k.heading;
        EXPECT_EQ(car(C::SpinTurn), k.turn);
        EXPECT_EQ(car16(C::SpinCountdown), 10);
    }
}

TEST_F(Walls, SpinAndScrapeCountdownsOnRealTicks) {
    set16(C::SpinCountdown, 2);
    set16(C::WallScrapeTimer, 2);
    set(C::Segment, 7);
    set(C::LineIndex, 3);
    set(C::Yaw, 0x1234);
    set(C::WallDirection, WallAngle);
    m.write8(Car0 + C::LaneFlags.off + 1, 0x20); // keeps to its driving line
    subframes(true);
    fixtures::run_tick([] {
        f_06030a06();
        f_06030ee0();
    });
    EXPECT_EQ(car16(C::SpinCountdown), 1) << "once a tick";
    EXPECT_EQ(car16(C::WallScrapeTimer), 1);
    EXPECT_EQ(car(C::WallDirection), WallAngle);
    fixtures::run_tick([] {
        f_06030a06();
        f_06030ee0();
    });
    EXPECT_EQ(car(C::WallDirection), -0x10000) << "the wall is forgotten at the spin's end";
    EXPECT_EQ(car(C::LineIndex), 7);
    EXPECT_EQ(car(C::Heading), 0x1234);
    fixtures::run_tick([] {
        f_06030a06();
        f_06030ee0();
    });
    EXPECT_EQ(car16(C::SpinCountdown), 0);
    EXPECT_EQ(car16(C::WallScrapeTimer), 0);
    set16(C::WallScrapeTimer, -3);
    f_06030ee0();
    EXPECT_EQ(car16(C::WallScrapeTimer), -3);
}

class GroundContact : public RaceTest {
  protected:
    fixtures::OvalOptions courseOptions() const override {
        fixtures::OvalOptions o;
        o.slope = true;
        return o;
    }
    void SetUp() override {
        RaceTest::SetUp();
        fixtures::write_hit_tables();
    }
    // The car at the centre of the cell of segment s's road, yaw y; then the ground contact.
    void contact_at(u32 segment, s32 yaw) {
        const u32 cell = fixtures::oval_cell(segment, 4);
        set(C::X, as_s32(cell % 64 * 0x200000u - 0x4000000u + 0x100000u));
        set(C::Z, as_s32(0x3FFFFFFu - cell / 64 * 0x200000u - 0x100000u));
        set(C::Y, 0);
        set(C::DrawnYaw, yaw);
        f_06005ecc();
    }
};

TEST_F(GroundContact, FlatRoadLevelAndSlopePitchesAndRolls) {
    const fixtures::StackMarks before = fixtures::stack_marks();
    contact_at(30, 0x1000);
    EXPECT_EQ(car(C::Y), 0);
    EXPECT_EQ(car(C::Pitch), 0);
    EXPECT_EQ(car(C::Roll), 0);
    EXPECT_EQ(fixtures::stack_marks(), before) << "port and matrix stacks balanced";
    // The slope rises along x: facing it pitches the nose, across it rolls.
    s32 pitch[4], roll[4];
    for (u32 q = 0; q < 4; ++q) {
        contact_at(fixtures::SlopeSegment, as_s32(0x4000 * q));
        pitch[q] = car(C::Pitch);
        roll[q] = car(C::Roll);
    }
    EXPECT_GT(std::abs(pitch[1]), 0x40);
    EXPECT_NEAR(pitch[3], -pitch[1], 2);
    EXPECT_NEAR(roll[1], 0, 2);
    EXPECT_NEAR(roll[3], 0, 2);
    EXPECT_GT(std::abs(roll[0]), 0x40);
    EXPECT_NEAR(roll[2], -roll[0], 2);
    EXPECT_NEAR(pitch[0], 0, 2);
    EXPECT_NEAR(pitch[2], 0, 2);
    EXPECT_EQ(fixtures::stack_marks(), before);
}

TEST_F(GroundContact, HeightPointsFromTheirCarSpaceOffsets) {
    contact_at(30, 0);
    const s32 w = fixtures::WheelHalfWidth, l = fixtures::WheelHalfLength;
    const s32 expect[4][2] = {{-w, l}, {w, l}, {-w, -l}, {w, -l}};
    for (u32 n = 0; n < 4; ++n) {
        const u32 p = race::HeightPoints + race::WheelContactSize * n;
        EXPECT_EQ(as_s32(m.read32(p + WheelContact::X)), car(C::X) + expect[n][0]) << n;
        EXPECT_EQ(as_s32(m.read32(p + WheelContact::Z)), car(C::Z) + expect[n][1]) << n;
    }
}

// On course 1 from segment 220 on the pitch comes from the four height points alone: the
// front pair against the rear pair over 0x2CCCC.
TEST_F(GroundContact, CourseOneFromSegment220PitchesByTheHeightPoints) {
    set(C::Segment, 220);
    contact_at(fixtures::SlopeSegment, 0x4000);
    const s32 by_centre = car(C::Pitch);
    s32 h[4];
    for (u32 n = 0; n < 4; ++n)
        h[n] = as_s32(m.read32(race::HeightPoints + race::WheelContactSize * n + WheelContact::Y));
    const s64 rise = ((h[0] + h[1]) >> 1) - ((h[2] + h[3]) >> 1);
    const s32 by_points = sext16(f_06027378(as_u32(static_cast<s32>((rise << 16) / 0x2CCCC))));
    ASSERT_NE(by_centre, by_points);
    m.write32(CourseNumber, 1);
    for (auto [segment, pitch] : {std::pair{219, by_centre}, std::pair{220, by_points}}) {
        set(C::Segment, segment);
        contact_at(fixtures::SlopeSegment, 0x4000);
        EXPECT_EQ(car(C::Pitch), pitch) << segment;
    }
}

TEST_F(GroundContact, ComputerCarContactPointsAtTheCarHeight) {
    const u32 c = CarTable + C::Size;
    m.write32(CurrentCar, c);
    set(C::X, 0x100000, c);
    set(C::Y, 0x7000, c);
    set(C::Z, 0x200000, c);
    set(C::Yaw, 0, c);
    f_060061c8();
    const s32 w = fixtures::WheelHalfWidth, l = fixtures::WheelHalfLength;
    const s32 expect[4][2] = {{-w, l}, {w, l}, {-w, -l}, {w, -l}};
    for (u32 n = 0; n < 4; ++n) {
        const u32 p = race::ContactPoints + race::WheelContactSize * n;
        EXPECT_EQ(as_s32(m.read32(p + WheelContact::X)), 0x100000 + expect[n][0]) << n;
        EXPECT_EQ(as_s32(m.read32(p + WheelContact::Y)), 0x7000) << n;
        EXPECT_EQ(as_s32(m.read32(p + WheelContact::Z)), 0x200000 + expect[n][1]) << n;
    }
}

TEST_F(GroundContact, InlineCellAndContactFlag) {
    EXPECT_EQ(m.call(0x06006838, 0xFC000000u, 0x3FFFFFF, 0), 0u);
    EXPECT_EQ(m.call(0x06006838, 0, 0, 0), 32u + 31u * 64u);
    m.call(0x06031340, 0xBFFF, 0, 0);
    EXPECT_EQ(m.read16(race::ContactFrontFlag), 1u);
    m.call(0x06031340, 0xC000, 0, 0);
    EXPECT_EQ(m.read16(race::ContactFrontFlag), 0u);
}

} // namespace
} // namespace kel::vtr::testing
