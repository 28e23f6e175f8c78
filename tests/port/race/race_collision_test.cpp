// Car-to-car collision: the sweep's pair selection, the octagonal distance and the radius
// look-up, and the response of two computer cars: hard hits, the speed exchange once per
// tick in sub-frame mode, and the push apart.
#include "fixtures/write_order.h"
#include "port/core/0603136e_collision_and_models.h"
#include "port/race/0600a474_car_drawing.h"
#include "port/race/0603053c_walls.h"
#include "port/race/race_ram.h"
#include "port/race_rig_test.h"

#include <gtest/gtest.h>

namespace kel::vtr::testing {
namespace {

class Collision : public RaceTest {
  protected:
    static u32 car_at(u32 i) { return CarTable + C::Size * i; }
    void SetUp() override {
        RaceTest::SetUp();
        // Every direction: radius 0x20000.
        for (u32 k = 0; k < 64; ++k) m.write32(race::CarRadiusTable[k], 0x20000);
    }
    // Car i at (x, z), heading and yaw h, speed v, drawn.
    void place(u32 i, s32 x, s32 z, s32 h, s32 v) {
        const u32 c = car_at(i);
        set(C::X, x, c);
        set(C::Z, z, c);
        set(C::Heading, h, c);
        set(C::DrawnYaw, h, c);
        set(C::Speed, v, c);
        m.write32(c + C::State, race::CarState::Near);
    }
    // Pushed since the last mark (a push keeps the position before it).
    void mark() {
        for (u32 i = 0; i < 5; ++i) set(C::LastZ, 0x7777, car_at(i));
    }
    bool pushed(u32 i) const { return car(C::LastZ, car_at(i)) != 0x7777; }
    // Whether the player contact touched the pair of car 0 and car i: a store into either
    // record while the sweep runs (no other pair reaches them here).
    static fixtures::WriteOrder player_pair(u32 i) {
        return fixtures::WriteOrder({{"player", Car0, C::Size}, {"rival", car_at(i), C::Size}});
    }
};

TEST_F(Collision, OctagonalDistanceAndRadiusLookUp) {
    place(1, 0, 0, 0, 0);
    place(2, 0x30000, -0x10001, 0, 0);
    EXPECT_EQ(race::octagonal_distance(car_at(1), car_at(2)), 0x30000 + (0x10001 >> 2));
    for (u32 k = 0; k < 64; ++k) m.write32(race::CarRadiusTable[k], k);
    set(C::DrawnYaw, 0x1200, car_at(1));
    EXPECT_EQ(race::car_radius(car_at(1), C::DrawnYaw, 0x0200), 0x1000 >> 9);
    EXPECT_EQ(race::car_radius(car_at(1), C::DrawnYaw, 0x9200), 0x8000 - 0x8000) << "folded";
    EXPECT_EQ(race::car_radius(car_at(1), C::DrawnYaw, 0x1201), 0x7FFF >> 9);
}

TEST_F(Collision, SweepSelectsNearPairsOfVisibleFirstCars) {
    m.write32(race::CarCount, 5);
    place(0, 0, 0, 0, 0);
    place(1, 0x1000000, 0, 0, 0x30000);
    place(2, 0x1000000, 0x40000, 0, 0x20000);
    place(3, 0x1000000, 0x4B333, 0, 0x20000); // exactly at the limit from car 1: not tested
    place(4, 0x40000, 0, 0, 0x10000);
    for (u32 i = 0; i < 5; ++i) set(C::Segment, 10, car_at(i));
    set(C::Segment, 31, car_at(2)); // 21 segments away
    mark();
    f_0600a914();
    for (u32 i = 1; i < 4; ++i) EXPECT_FALSE(pushed(i)) << "21 segments apart, or at 0x4B333";
    set(C::Segment, 30, car_at(2)); // 20 segments: tested
    set(C::Z, 0x4B332, car_at(3));
    m.write32(car_at(1) + C::State, 0); // not visible: never the first car of a pair
    mark();
    {
        fixtures::WriteOrder touched = player_pair(4);
        f_0600a914();
        EXPECT_TRUE(touched.written("rival")) << "the player with car 4";
    }
    EXPECT_FALSE(pushed(1));
    EXPECT_TRUE(pushed(2)) << "car 2 with car 3";
    EXPECT_TRUE(pushed(3));
    EXPECT_EQ(m.read32(CurrentCar), Car0);
    set(C::Lift, 0x10000, car_at(4));
    m.write32(race::RaceKind, 0);
    {
        fixtures::WriteOrder touched = player_pair(4);
        f_0600a914();
        EXPECT_TRUE(touched.order().empty()) << "a lifted car is not touched";
    }
    m.write32(race::RaceKind, 1);
    mark();
    m.write32(CurrentCar, 0);
    f_0600a914();
    for (u32 i = 1; i < 5; ++i) EXPECT_FALSE(pushed(i)) << "a race without rivals " << i;
    EXPECT_EQ(m.read32(CurrentCar), 0u);
    // Three cars: cars 1 and 2, the last possible pair, are still tested.
    m.write32(race::RaceKind, 0);
    m.write32(race::CarCount, 3);
    place(1, 0x1000000, 0, 0, 0x30000);
    place(2, 0x1000000, 0xB332, 0, 0x20000);
    set(C::Segment, 10, car_at(2));
    mark();
    f_0600a914();
    EXPECT_TRUE(pushed(1));
    EXPECT_TRUE(pushed(2));
}

TEST_F(Collision, FasterCarPassesSpeedAndBothArePushedApart) {
    // Car 1 behind car 2 on the same heading (+z), faster: it hands speed over.
    place(1, 0, 0, 0, 0x30000);
    place(2, 0, 0x30000, 0, 0x20000);
    set(C::DrawnYaw, 0x100, car_at(1));
    f_060316c4(car_at(1), car_at(2), 0x30000);
    const s32 x = fixmul(0x10000, race::cosine(0));
    EXPECT_EQ(car(C::Speed, car_at(2)), 0x20000 + x);
    EXPECT_EQ(car(C::Speed, car_at(1)), 0x30000 - x);
    EXPECT_EQ(car(C::DrawnYaw, car_at(2)), 0x100) << "the hit car takes the hitter's yaw";
    EXPECT_EQ(m.read32(car_at(2) + C::State) & race::CarState::CrashEvent, 0u);
    // Overlap 0x10000: each moves half along the line between them.
    EXPECT_EQ(car(C::Z, car_at(2)), 0x30000 + fixmul(0x8000, race::cosine(0)));
    EXPECT_EQ(car(C::Z, car_at(1)), fixmul(0x8000, race::cosine(0x8000)));
    EXPECT_EQ(car(C::LastZ, car_at(2)), 0x30000);
    // Not touching: nothing.
    place(2, 0, 0x50000, 0, 0x20000);
    f_060316c4(car_at(1), car_at(2), 0x40000);
    EXPECT_EQ(car(C::Z, car_at(2)), 0x50000);
}

TEST_F(Collision, HardHitsAndTheEqualSpeedBranch) {
    struct Case {
        const char* what;
        s32 va, vb, hb;
        bool crashA, crashB;
    };
    const Case cases[] = {
        {"faster by the limit", 0x1638E + 0x10000, 0x10000, 0, false, false},
        {"faster beyond it", 0x1638F + 0x10000, 0x10000, 0, false, true},
        {"head-on", 0xB1C7, 0xB1C8, 0x8000, true, true},
        {"head-on, slow", 0xB1C7, 0xB1C7, 0x8000, false, false},
        {"equal speeds: both", 0x30000, 0x30000, 0x8000, true, true},
        {"second faster by the limit", 0x10000, 0x1638E + 0x10000, 0, false, false},
        {"second faster beyond it", 0x10000, 0x1638F + 0x10000, 0, true, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        place(1, 0, 0, 0, k.va);
        place(2, 0, 0x30000, k.hb, k.vb);
        f_060316c4(car_at(1), car_at(2), 0x30000);
        EXPECT_EQ((m.read32(car_at(1) + C::State) & race::CarState::CrashEvent) != 0, k.crashA);
        EXPECT_EQ((m.read32(car_at(2) + C::State) & race::CarState::CrashEvent) != 0, k.crashB);
    }
}

TEST_F(Collision, EqualSpeedsArePushedApart) {
    // At equal speeds the second car counts as the faster: the bearing runs from it to the
    // first, and each car moves half the overlap away from the other.
    place(1, 0, 0, 0, 0x20000);
    place(2, 0, 0x30000, 0, 0x20000);
    f_060316c4(car_at(1), car_at(2), 0x30000);
    EXPECT_EQ(car(C::Z, car_at(1)), fixmul(0x8000, race::cosine(0x8000)));
    EXPECT_EQ(car(C::Z, car_at(2)), 0x30000 + fixmul(0x8000, race::cosine(0)));
}

TEST_F(Collision, SpeedExchangeOncePerTickInSubframeMode) {
    subframes(true);
    // The same overlap on every sub-frame: the exchange only on the first, the push on all.
    std::vector<s32> speeds, pushes;
    const auto pass = [&] {
        place(1, 0, 0, 0, 0x30000);
        place(2, 0, 0x38000, 0, 0x20000);
        f_060316c4(car_at(1), car_at(2), 0x38000);
        speeds.push_back(car(C::Speed, car_at(2)));
        pushes.push_back(car(C::Z, car_at(2)) - 0x38000);
    };
    fixtures::run_tick(pass);
    EXPECT_EQ(speeds, (std::vector<s32>{0x30000, 0x20000, 0x20000}));
    EXPECT_EQ(pushes, (std::vector<s32>(3, fixmul(0x4000, race::cosine(0)))));
    speeds.clear();
    fixtures::run_tick(pass);
    EXPECT_EQ(speeds.front(), 0x30000) << "the next tick exchanges again";
    // At the console rate every call exchanges.
    subframes(false);
    speeds.clear();
    pass();
    pass();
    EXPECT_EQ(speeds, (std::vector<s32>{0x30000, 0x30000}));
}

// The player's car (car 0) and car 1: positions and speeds, the last positions equal.
class PlayerCollision : public Collision {
  protected:
    void SetUp() override {
        Collision::SetUp();
        fixtures::write_hit_tables();
    }
    void pair(s32 ax, s32 az, s32 va, s32 bx, s32 bz, s32 vb) {
        place(0, ax, az, 0, va);
        place(1, bx, bz, 0, vb);
        for (u32 i = 0; i < 2; ++i) {
            set(C::Yaw, 0, car_at(i));
            set(C::LastX, car(C::X, car_at(i)), car_at(i));
            set(C::LastZ, car(C::Z, car_at(i)), car_at(i));
        }
    }
    s32 moved_z(u32 i) const { return car(C::Z, car_at(i)) - car(C::LastZ, car_at(i)); }
    static s32 along(s32 d) { return fixmul(d, race::cosine(0)); }
};

TEST_F(PlayerCollision, ModelSplitsThePushOfASlowerCar) {
    // The player behind a slower car, overlap 0x10000 straight ahead.
    struct Case {
        s32 model, own, other;
    };
    const Case cases[] = {{0, 0x4000, 0xC000}, {5, 0x4000, 0xC000}, {6, 0, 0x10000},
                          {7, 0, 0x10000},     {8, 0x10000, 0},     {11, 0x10000, 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.model);
        pair(0, 0, 0x30000, 0, 0x30000, 0x20000);
        set16(C::Model, k.model);
        m.write8(race::CarContactSound, 0);
        f_06030fc0(car_at(0), car_at(1), 0x30000);
        EXPECT_EQ(moved_z(0), -along(k.own));
        EXPECT_EQ(moved_z(1), along(k.other));
        EXPECT_EQ(m.read8(race::CarContactSound), 3u);
    }
}

TEST_F(PlayerCollision, ModelSplitsThePushOfAFasterCar) {
    // A faster car from behind: the player pushed on, the other car back.
    struct Case {
        s32 model, own, other;
    };
    const Case cases[] = {{0, 0x4000, 0x12000}, {6, 0, 0x18000}, {7, 0, 0x18000}, {8, 0x10000, 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.model);
        pair(0, 0x30000, 0x10000, 0, 0, 0x20000);
        set16(C::Model, k.model);
        f_06030fc0(car_at(0), car_at(1), 0x30000);
        EXPECT_EQ(moved_z(0), along(k.own));
        EXPECT_EQ(moved_z(1), -along(k.other));
    }
}

TEST_F(PlayerCollision, SpeedExchangeAndSideEvents) {
    // Slower car ahead: a small gap gives speed to its target, half a quarter of it.
    pair(0, 0, 0x30000, 0, 0x30000, 0x20000);
    f_06030fc0(car_at(0), car_at(1), 0x30000);
    const s32 x = asr32(fixmul(0x10000 >> 2, race::cosine(0)), 1);
    EXPECT_EQ(car(C::TargetSpeed, car_at(1)), 0x20000 + x);
    EXPECT_EQ(car(C::Speed, car_at(0)), 0x30000 - x);
    // A gap of half the hard-hit speed or more: the player's side event instead.
    pair(0, 0, 0x50000, 0, 0x30000, 0x10000);
    set(C::TargetSpeed, 0, car_at(1));
    f_06030fc0(car_at(0), car_at(1), 0x30000);
    EXPECT_EQ(car(C::TargetSpeed, car_at(1)), 0);
    EXPECT_NE(m.read32(Car0 + C::State) & race::CarState::SideEventB, 0u);
    // The edge: a gap of exactly half the hard-hit speed is a side event, one less an
    // exchange.
    pair(0, 0, 0x10000 + 0x21555, 0, 0x30000, 0x10000);
    f_06030fc0(car_at(0), car_at(1), 0x30000);
    EXPECT_NE(m.read32(Car0 + C::State) & race::CarState::SideEventB, 0u);
    EXPECT_EQ(car(C::Speed, car_at(0)), 0x10000 + 0x21555);
    pair(0, 0, 0x10000 + 0x21554, 0, 0x30000, 0x10000);
    f_06030fc0(car_at(0), car_at(1), 0x30000);
    EXPECT_EQ(m.read32(Car0 + C::State) & race::CarState::SideEventB, 0u);
    const s32 z = asr32(fixmul(0x21554 >> 2, race::cosine(0)), 1);
    EXPECT_EQ(car(C::Speed, car_at(0)), 0x10000 + 0x21554 - z);
    // Equal speeds go to the faster-car routine: the player takes speed from its target.
    pair(0, 0x30000, 0x20000, 0, 0, 0x20000);
    f_06030fc0(car_at(0), car_at(1), 0x30000);
    EXPECT_EQ(car(C::Speed, car_at(0)), 0x20000);
    EXPECT_EQ(car(C::TargetSpeed, car_at(1)), 0x20000);
    pair(0, 0x30000, 0x10000, 0, 0, 0x20000);
    f_06030fc0(car_at(0), car_at(1), 0x30000);
    const s32 y = asr32(fixmul(0x10000, race::cosine(0)), 1);
    EXPECT_EQ(car(C::Speed, car_at(0)), 0x10000 + y);
    EXPECT_EQ(car(C::TargetSpeed, car_at(1)), 0x20000 - y);
    // Faster by 0x21555 or more from behind: the other car's side event.
    pair(0, 0x30000, 0x10000, 0, 0, 0x10000 + 0x21555);
    f_06030fc0(car_at(0), car_at(1), 0x30000);
    EXPECT_NE(m.read32(car_at(1) + C::State) & race::CarState::SideEventB, 0u);
    EXPECT_EQ(car(C::Speed, car_at(0)), 0x10000);
}

TEST_F(PlayerCollision, HardHitWrecksThePlayerAndItsResultIsTheThreshold) {
    // 0x50000 faster than the car ahead: the other car crashes, the player is wrecked, and
    // what the wreck gives is the threshold of the side event that follows.
    struct Case {
        const char* what;
        u32 state;
        s32 crashTimer;
        bool sideEvent;
    };
    const Case cases[] = {
        {"race frame: the crash camera's word, far above the gap", 17, 0, false},
        {"another state: 0x20000", 15, 0, true},
        {"a crash running: the hard-hit speed", 17, 5, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        SetUp();
        fixtures::MailboxObserver mailbox;
        m.write32(GameState, k.state);
        pair(0, 0, 0x60000, 0, 0x30000, 0x10000);
        set(C::CrashTimer, k.crashTimer);
        f_06030fc0(car_at(0), car_at(1), 0x30000);
        EXPECT_NE(m.read32(car_at(1) + C::State) & race::CarState::CrashEvent, 0u);
        EXPECT_EQ(m.read32(Car0 + C::Damage), race::WreckDamage);
        EXPECT_EQ((m.read32(Car0 + C::State) & race::CarState::SideEventB) != 0, k.sideEvent);
        EXPECT_EQ(car(C::TargetSpeed, car_at(1)) != 0, !k.sideEvent) << "or the exchange";
    }
    // In sub-frame mode the wreck and the exchange are granted once a tick.
    SetUp();
    fixtures::MailboxObserver mailbox;
    subframes(true);
    std::vector<s32> crash;
    fixtures::run_tick([&] {
        pair(0, 0, 0x60000, 0, 0x30000, 0x10000);
        set(C::CrashTimer, 0);
        f_06030fc0(car_at(0), car_at(1), 0x30000);
        crash.push_back(car(C::CrashTimer));
    });
    EXPECT_GT(crash[0], 0);
    EXPECT_EQ(crash[1], 0);
    EXPECT_EQ(crash[2], 0);
}

TEST_F(PlayerCollision, TheSideZoneRunsFromStepElevenToStepFiftyFour) {
    // The player straight ahead of a car as fast (bearing 0), the other car's yaw turned so
    // that the angle between them is m: its fold's step k = fold(m) >> 9 is in the side zone
    // for 11 <= k <= 54, where the other car keeps off its lane; outside it the contact
    // sound is the plain one.
    struct Case {
        u32 m;
        bool zone;
    };
    const Case cases[] = {{0x15FF, false}, {0x1600, true},          {0x6DFF, true},
                          {0x6E00, false}, {0x8000 + 0x1600, true}, {0x8000 + 0x6E00, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.m);
        pair(0, 0x30000, 0x20000, 0, 0, 0x20000);
        set(C::Yaw, -as_s32(k.m), car_at(1));
        set(C::LaneCountdown, 0, car_at(1));
        m.write8(race::CarContactSound, 0);
        f_06030fc0(car_at(0), car_at(1), 0x30000);
        EXPECT_EQ(car(C::LaneCountdown, car_at(1)), k.zone ? 8 : 0);
        EXPECT_EQ(m.read8(race::CarContactSound), k.zone ? 0u : 3u);
    }
}

TEST_F(PlayerCollision, PassingThroughTheSideStillPushes) {
    // The other car was on the player's right and is now on its left, 0x40000 away: the
    // radii no longer overlap, yet the crossing pushes both cars apart.
    for (bool crossed : {true, false}) {
        SCOPED_TRACE(crossed);
        pair(0, 0, 0x20000, -0x40000, 0, 0x10000);
        set(C::LastX, crossed ? 0x40000 : -0x40000, car_at(1));
        m.write32(Car0 + C::State, 0);
        m.write8(race::SideContactSoundB, 0);
        f_06030fc0(car_at(0), car_at(1), 0x40000);
        const s32 dx = car(C::X, car_at(1)) - car(C::LastX, car_at(1));
        EXPECT_EQ(dx != 0, crossed);
        if (!crossed) continue;
        EXPECT_EQ(m.read32(Car0 + C::State) & race::CarState::ContactBits, 0x200u);
        EXPECT_EQ(m.read8(race::SideContactSoundB), 3u);
        // p = dist x sin(a quarter turn) + 0xD999, three quarters of it for the other car.
        const u32 p = as_u32(fixmul(0x40000, race::sine(0x4000)) + 0xD999);
        EXPECT_EQ(dx, fixmul(as_s32((p >> 1) + (p >> 2)), race::sine(-0xC000)));
        EXPECT_EQ(car(C::LaneCountdown, car_at(1)), 8)
            << "side zone: the other car keeps off its lane";
    }
}

} // namespace
} // namespace kel::vtr::testing
