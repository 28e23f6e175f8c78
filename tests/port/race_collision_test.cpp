// Car-to-car collision: the sweep's pair selection, the octagonal distance and the radius
// look-up, and the response of two computer cars: hard hits, the speed exchange once per
// tick in sub-frame mode, and the push apart.
#include "port/mod_0600a474.h"
#include "port/mod_0603136e.h"
#include "race_rig_test.h"

#include <gtest/gtest.h>

namespace kel::vtr::testing {
namespace {

constexpr u32 PlayerContact = 0x06030FC0;

class Collision : public RaceTest {
  protected:
    static u32 car_at(u32 i) { return CarTable + C::Size * i; }
    void SetUp() override {
        RaceTest::SetUp();
        fixtures::spy_on<PlayerContact>();
        // Every direction: radius 0x20000.
        for (u32 k = 0; k < 64; ++k) m.write32(race::CarRadiusTable + 4 * k, 0x20000);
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
    size_t calls_to(u32 address) const {
        size_t n = 0;
        for (const auto& c : fixtures::stand_in_calls()) n += c.first == address;
        return n;
    }
};

TEST_F(Collision, OctagonalDistanceAndRadiusLookUp) {
    place(1, 0, 0, 0, 0);
    place(2, 0x30000, -0x10001, 0, 0);
    EXPECT_EQ(race::octagonal_distance(car_at(1), car_at(2)), 0x30000 + (0x10001 >> 2));
    for (u32 k = 0; k < 64; ++k) m.write32(race::CarRadiusTable + 4 * k, k);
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
    fixtures::stand_in_calls().clear();
    set(C::Segment, 30, car_at(2)); // 20 segments: tested
    set(C::Z, 0x4B332, car_at(3));
    m.write32(car_at(1) + C::State, 0); // not visible: never the first car of a pair
    mark();
    f_0600a914();
    EXPECT_FALSE(pushed(1));
    EXPECT_TRUE(pushed(2)) << "car 2 with car 3";
    EXPECT_TRUE(pushed(3));
    EXPECT_EQ(calls_to(PlayerContact), 1u) << "the player with car 4";
    EXPECT_EQ(m.read32(CurrentCar), Car0);
    fixtures::stand_in_calls().clear();
    set(C::Lift, 0x10000, car_at(4));
    m.write32(race::RaceKind, 0);
    f_0600a914();
    EXPECT_EQ(calls_to(PlayerContact), 0u) << "a lifted car is not touched";
    m.write32(race::RaceKind, 1);
    fixtures::stand_in_calls().clear();
    f_0600a914();
    EXPECT_TRUE(fixtures::stand_in_calls().empty()) << "a race without rivals";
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

} // namespace
} // namespace kel::vtr::testing
