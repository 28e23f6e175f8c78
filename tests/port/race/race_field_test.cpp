// The milestone: four cars on the synthetic oval, placed by the start grid, run 600 ticks
// through the race frame, the car-to-car sweep and the race order step at both rates; and a
// snapshot taken in sub-frame mode that continues exactly as the original run.
#include "port/core/core_ram.h"
#include "port/race/06005ecc_race_set_up.h"
#include "port/race/0600a474_car_drawing.h"
#include "port/race/0600c302_computer_cars.h"
#include "port/race/0600d266_race_order.h"
#include "port/race/race_ram.h"
#include "port/race_rig_test.h"
#include "vtr/snapshot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace kel::vtr::testing {
namespace {

constexpr u32 Cars = 4;

struct FieldRun {
    std::vector<u8> workRamHigh, workRamLow;
    std::vector<s32> laps;
    s32 worstLineOffset = 0; // farthest a computer car got from its driving line's radius
    bool placesPermutation = true;
};

class RaceField : public RaceTest {
  protected:
    static u32 car_at(u32 i) { return CarTable + C::Size * i; }
    // Course 1 (standing start) with the grid just before the line: the computer cars
    // cross it within the run.
    void start(bool sub) {
        SetUp();
        subframes(sub);
        m.write32(race::CourseNumber, 1);
        m.write16(race::StartSegmentOffsets[1], 54);
        m.write32(race::CarCount, Cars);
        m.write8(race::PlayerPhysicsCars, 1);
        m.write32(MainMatrixTop, MainMatrixFirst);
        m.write32(SecondMatrixTop, SecondMatrixFirst);
        m.write32(GameStateMask, 1u << fixtures::RaceFrameState);
        f_0600629c();
        for (u32 k = 0; k < 4; ++k) {
            m.write32(race::ContactPoints + race::WheelContactSize * k + WheelContact::X,
                      static_cast<u32>(car(C::X)));
            m.write32(race::ContactPoints + race::WheelContactSize * k + WheelContact::Z,
                      static_cast<u32>(car(C::Z)));
        }
    }
    // One tick: every pass a field, with the race frame and the race order step.
    void tick() {
        fixtures::run_tick([&] {
            ++m.fieldCounter;
            m.write32(race::RaceTime, m.read32(race::RaceTime) + (is_real_tick() ? 1 : 0));
            m.write16(race::PadHeldWord, fixtures::PadAccelerate);
            m.write16(race::PadPressedWord, 0);
            f_0600de70();
            f_0600a914();
            f_0600d31c(0, 0, 0, 0);
        });
    }
    void observe(FieldRun& r) {
        std::vector<u32> places;
        for (u32 i = 0; i < Cars; ++i) places.push_back(m.read32(car_at(i) + C::Position));
        std::sort(places.begin(), places.end());
        for (u32 i = 0; i < Cars; ++i) r.placesPermutation &= places[i] == i;
        for (u32 i = 1; i < Cars; ++i) {
            const double radius = std::hypot(static_cast<double>(car(C::X, car_at(i))),
                                             static_cast<double>(car(C::Z, car_at(i))));
            const double line =
                fixtures::OvalRadius +
                (car(C::LateralTarget, car_at(i)) / 256.0 - 3.5) * fixtures::OvalLaneWidth;
            r.worstLineOffset =
                std::max(r.worstLineOffset, static_cast<s32>(std::fabs(radius - line)));
        }
    }
    FieldRun run(bool sub, u32 ticks = 600) {
        start(sub);
        const fixtures::StackMarks before = fixtures::stack_marks();
        FieldRun r;
        for (u32 t = 0; t < ticks; ++t) {
            tick();
            observe(r);
        }
        EXPECT_EQ(fixtures::stack_marks(), before) << "stacks balanced";
        finish(r);
        return r;
    }
    void finish(FieldRun& r) {
        for (u32 i = 0; i < Cars; ++i) r.laps.push_back(car(C::Lap, car_at(i)));
        r.workRamHigh.assign(m.workRamHigh.begin(), m.workRamHigh.end());
        r.workRamLow.assign(m.workRamLow.begin(), m.workRamLow.end());
    }
};

TEST_F(RaceField, ComputerCarsKeepTheirLinesAndCountTheirLaps) {
    for (bool sub : {false, true}) {
        SCOPED_TRACE(sub ? "sub-frame mode" : "console rate");
        const FieldRun r = run(sub);
        EXPECT_TRUE(r.placesPermutation) << "places stay a permutation of 0..3";
        // After the lap line a car heads for point 0 once more (the same place as the last
        // point, now behind it) and swings for some ticks under the turn limit; it stays on
        // the oval's road cells, 1.5 cells either side of the middle.
        EXPECT_LT(r.worstLineOffset, 0x300000) << "on the road";
        for (u32 i = 1; i < Cars; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(r.laps[i], 0) << "started in the second half (-1), crossed the line once";
            EXPECT_GT(car(C::LapStartTime, car_at(i)), 0) << "the lap started at the crossing";
            EXPECT_GT(car(C::Speed, car_at(i)), 0x40000);
        }
    }
}

TEST_F(RaceField, RunsRepeatByteForByte) {
    for (bool sub : {false, true}) {
        SCOPED_TRACE(sub ? "sub-frame mode" : "console rate");
        const FieldRun a = run(sub);
        const FieldRun b = run(sub);
        EXPECT_EQ(a.laps, b.laps);
        EXPECT_TRUE(a.workRamHigh == b.workRamHigh) << "work RAM high differs";
        EXPECT_TRUE(a.workRamLow == b.workRamLow) << "work RAM low differs";
    }
}

TEST_F(RaceField, SnapshotInSubframeModeContinuesExactly) {
    start(true);
    for (u32 t = 0; t < 200; ++t) tick();
    const Snapshot snap = capture_snapshot(m);
    const RivalDriveState kept = m.rivalDrive;
    for (u32 t = 0; t < 200; ++t) tick();
    FieldRun original;
    finish(original);
    const RivalDriveState originalCaches = m.rivalDrive;

    m.rivalDrive = RivalDriveState{}; // what a restore must bring back
    restore_snapshot(m, snap);
    EXPECT_EQ(m.rivalDrive.targetSource, kept.targetSource);
    EXPECT_EQ(m.rivalDrive.rivalHeading[2].estimate, kept.rivalHeading[2].estimate);
    for (u32 t = 0; t < 200; ++t) tick();
    FieldRun again;
    finish(again);
    EXPECT_TRUE(original.workRamHigh == again.workRamHigh) << "work RAM high differs";
    EXPECT_TRUE(original.workRamLow == again.workRamLow) << "work RAM low differs";
    for (u32 i = 0; i < race::CarCountMax; ++i) {
        EXPECT_EQ(m.rivalDrive.rivalHeading[i].field, originalCaches.rivalHeading[i].field);
        EXPECT_EQ(m.rivalDrive.rivalHeading[i].estimate, originalCaches.rivalHeading[i].estimate);
    }
    EXPECT_EQ(m.rivalDrive.curveFactor, originalCaches.curveFactor);
}

} // namespace
} // namespace kel::vtr::testing
