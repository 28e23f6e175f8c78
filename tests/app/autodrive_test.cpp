// The automatic driver: its option text, and its decisions on synthetic
// courses in work RAM: a straight one for the single rules, a ring of 256
// segments on which it must drive lap after lap on its lane.
#include "app/autodrive.h"

#include "fixtures/temp_dir.h"
#include "port/race/race_ram.h"
#include "vtr/machine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>
#include <sstream>

namespace kel::app {
namespace {

namespace race = vtr::race;

TEST(ParseAutodrive, TextsAndValues) {
    AutodriveParams p;
    std::string error;
    ASSERT_TRUE(parse_autodrive("lane=3,,kd=0,look=abc,vlift=1e5,lstep=0.3,lstep=0.5", p, error));
    EXPECT_EQ(p.lane, 3.0);
    EXPECT_EQ(p.kd, 0.0);
    EXPECT_EQ(p.look, 0.0); // no number reads as 0
    EXPECT_EQ(p.vlift, 100000.0);
    EXPECT_EQ(p.lstep, 0.5); // later items win
    EXPECT_EQ(p.dead, AutodriveParams{}.dead);
    EXPECT_EQ(p.back, 300000.0);

    const std::pair<const char*, const char*> failures[] = {
        {"lane", "autodrive: 'lane' is not key=value"},
        {"lane=2,1", "autodrive: '1' is not key=value"},
        {"speed=1", "autodrive: unknown key 'speed'"},
        {"=1", "autodrive: unknown key ''"},
        {"Lane=1", "autodrive: unknown key 'Lane'"},
    };
    for (const auto& [text, message] : failures) {
        AutodriveParams q;
        EXPECT_FALSE(parse_autodrive(text, q, error)) << text;
        EXPECT_EQ(error, message);
    }
}

constexpr uint32_t kTable = 0x06070000;
constexpr uint32_t kPlayer = vtr::CarTable;

class AutodriveTest : public ::testing::Test {
  protected:
    void SetUp() override {
        vtr::Machine::resetForTest();
        state.enabled = true;
        m.write32(vtr::GameState, 17);
        m.write32(vtr::ViewedCar, kPlayer);
        m.write32(race::CarCount, 1);
        m.write32(race::CourseLinePointer, kTable);
    }
    void TearDown() override { vtr::Machine::resetForTest(); }

    void point(uint32_t segment, int k, double x, double z) {
        const uint32_t at = kTable + segment * race::CourseLineSegment::Size +
                            k * race::CourseLineSegment::PointSize;
        m.write32(at, static_cast<uint32_t>(static_cast<int32_t>(std::lround(x))));
        m.write32(at + 4, static_cast<uint32_t>(static_cast<int32_t>(std::lround(z))));
    }
    // n segments along +z, 1000 apart; lateral point k at x = (k - 3.5) * 100.
    void straight(uint32_t n) {
        m.write32(race::SegmentsPerLap, n - 1);
        for (uint32_t s = 0; s < n; ++s)
            for (int k = 0; k < 8; ++k) point(s, k, (k - 3.5) * 100, s * 1000.0);
    }
    void car(uint32_t address, double x, double z, double heading, int32_t segment,
             int32_t speed = 1000) {
        m.write32(address + race::CarRecord::X, static_cast<uint32_t>(static_cast<int32_t>(x)));
        m.write32(address + race::CarRecord::Z, static_cast<uint32_t>(static_cast<int32_t>(z)));
        // Heading as (x, z) of a unit vector, 16.16; 0 is +z, positive turns to +x.
        m.write32(address + race::CarRecord::StepX,
                  static_cast<uint32_t>(static_cast<int32_t>(std::sin(heading) * 65536)));
        m.write32(address + race::CarRecord::StepZ,
                  static_cast<uint32_t>(static_cast<int32_t>(std::cos(heading) * 65536)));
        m.write32(address + vtr::CarRecord::Segment, static_cast<uint32_t>(segment));
        m.write32(address + race::CarRecord::Speed, static_cast<uint32_t>(speed));
    }
    uint16_t step() {
        m.write32(race::RaceTime, ++time);
        uint16_t word = 0xFFFF;
        EXPECT_TRUE(autodrive_step(state, m, word));
        return word;
    }

    vtr::Machine& m = vtr::Machine::instance();
    AutodriveState state;
    uint32_t time = 100;
};

TEST_F(AutodriveTest, OutsideTheRaceTheDriverLeavesThePad) {
    straight(16);
    car(kPlayer, 0, 0, 0, 0);
    m.write32(vtr::GameState, 16);
    uint16_t word = 0x1234;
    EXPECT_FALSE(autodrive_step(state, m, word));
    EXPECT_EQ(word, 0x1234);
    EXPECT_FALSE(state.active);
}

TEST_F(AutodriveTest, SteersToItsLaneAndRepeatsWithinATick) {
    straight(16);
    // Lane 2 lies at x = -150: from x = 0 heading +z the aim is to the left.
    car(kPlayer, 0, 0, 0, 0);
    EXPECT_EQ(step(), kPadLeft | kPadC);
    // The same race time: the same word, whatever the car does.
    car(kPlayer, -1000, 0, 0, 0);
    uint16_t again = 0;
    EXPECT_TRUE(autodrive_step(state, m, again));
    EXPECT_EQ(again, kPadLeft | kPadC);
    // Far to the left: right. On the lane and heading along it: C alone.
    EXPECT_EQ(step(), kPadRight | kPadC);
    state.hasPrevious = false;
    car(kPlayer, -150, 0, 0, 0);
    EXPECT_EQ(step(), kPadC);
    // No heading: C alone.
    m.write32(kPlayer + race::CarRecord::StepX, 0);
    m.write32(kPlayer + race::CarRecord::StepZ, 0);
    EXPECT_EQ(step(), kPadC);
    // Aim far off the heading (more than "lift"): steering without C.
    car(kPlayer, -150, 0, 1.2, 0);
    EXPECT_EQ(step(), kPadLeft);
    // No segments: the driver does not drive.
    m.write32(race::SegmentsPerLap, 0xFFFFFFFF);
    uint16_t word = 0;
    EXPECT_FALSE(autodrive_step(state, m, (m.write32(race::RaceTime, ++time), word)));
}

TEST_F(AutodriveTest, LaneChoiceAroundACarAhead) {
    straight(64);
    car(kPlayer, -150, 0, 0, 0);
    m.write32(race::CarCount, 2);
    // A car ahead at lateral position 2.0 (x = -150 at the aim segment's axis).
    car(kPlayer + vtr::CarRecord::Size, -150, 5000, 0, 5);
    step();
    EXPECT_DOUBLE_EQ(state.lane, 2.15); // towards 4.0 by lstep
    for (int i = 0; i < 20; ++i) step();
    EXPECT_DOUBLE_EQ(state.lane, 4.0);
    // The car behind beyond "back": no car in the window, back to lane 2 by lstep.
    car(kPlayer + vtr::CarRecord::Size, -150, -400000, 0, 0);
    step();
    EXPECT_DOUBLE_EQ(state.lane, 3.85);
    for (int i = 0; i < 20; ++i) step();
    EXPECT_DOUBLE_EQ(state.lane, 2.0);
}

TEST_F(AutodriveTest, ALaneBeyondSevenAimsAtPointSeven) {
    fixtures::TempDir tmp;
    straight(16);
    state.params.lane = 7.4;
    state.file = open_text_file((tmp / "autodrive.tsv").string());
    // Point 7 of the aim segment (3) is at (350, 3000); from (350, 0) straight ahead.
    car(kPlayer, 350, 0, 0, 0);
    EXPECT_EQ(step(), kPadC);
    state.file.reset();
    std::ifstream in(tmp / "autodrive.tsv");
    std::string row;
    std::getline(in, row);
    EXPECT_EQ(row, "101\t0\t0\t1000\t0.000\t0.00\t-\t0\t7.40\t0\t-C");
}

TEST_F(AutodriveTest, BrakesBeforeASharpBend) {
    // Straight along +z, then from segment 8 on along +x: a right angle.
    m.write32(race::SegmentsPerLap, 31);
    for (uint32_t s = 0; s < 32; ++s)
        for (int k = 0; k < 8; ++k) {
            const double lateral = (k - 3.5) * 100;
            if (s <= 8)
                point(s, k, lateral, s * 1000.0);
            else
                point(s, k, (s - 8) * 1000.0, 8000 - lateral);
        }
    car(kPlayer, -150, 1000, 0, 1, 260000); // fast: above vlift, below vbrake
    EXPECT_EQ(step() & (kPadC | kPadB), 0);
    car(kPlayer, -150, 1000, 0, 1, 400000); // above vbrake
    EXPECT_EQ(step() & (kPadC | kPadB), kPadB);
    car(kPlayer, -150, 1000, 0, 1, 100000); // slow enough: C
    EXPECT_EQ(step() & (kPadC | kPadB), kPadC);
}

TEST_F(AutodriveTest, KeepsTheCarOnItsLaneLapAfterLap) {
    // A ring of radius 20000, 256 segments; lateral point k at radius
    // 20000 + (k - 3.5) * 200, so lane 2 runs at 19700.
    constexpr uint32_t n = 256;
    constexpr double radius = 20000, pi = std::numbers::pi;
    m.write32(race::SegmentsPerLap, n - 1);
    for (uint32_t s = 0; s < n; ++s)
        for (int k = 0; k < 8; ++k) {
            const double phi = 2 * pi * s / n, r = radius + (k - 3.5) * 200;
            point(s, k, r * std::cos(phi), r * std::sin(phi));
        }
    // The car starts on the outer edge, heading along the ring (counter-clockwise).
    double x = radius + 350, z = 0, heading = 0;
    double worst = 0, travelled = 0;
    for (int tick = 0; tick < 3000; ++tick) {
        double phi = std::atan2(z, x);
        if (phi < 0) phi += 2 * pi;
        const int32_t segment = static_cast<int32_t>(phi / (2 * pi / n)) % n;
        car(kPlayer, x, z, heading, segment, 1000);
        const uint16_t pad = step();
        if (pad & kPadRight) heading += 0.02;
        if (pad & kPadLeft) heading -= 0.02;
        const double v = (pad & kPadC) ? 150 : 75;
        x += v * std::sin(heading);
        z += v * std::cos(heading);
        travelled += v;
        if (tick >= 300) worst = std::max(worst, std::abs(std::hypot(x, z) - (radius - 300)));
    }
    EXPECT_GT(travelled, 3 * 2 * pi * radius); // three laps and more
    EXPECT_LT(worst, 50.0);                    // a quarter of the lateral spacing
}

} // namespace
} // namespace kel::app
