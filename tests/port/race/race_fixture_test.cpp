// The race test rig itself: what a reset clears, the sub-frame runner, the stand-ins and
// the mailbox observer.
#include "port/core/060190b8_sound_upload.h"
#include "port/core/06026ce0_fixed_point_maths.h"
#include "port/core/core_ram.h"
#include "port/race/race_ram.h"
#include "port/race_rig_test.h"

#include <gtest/gtest.h>

namespace kel::vtr::testing {
namespace {

using RaceRig = RaceTest;

// Every value is first moved off its reset state, so a field the reset skipped would still show
// its old value and fail the check.
TEST_F(RaceRig, ResetClearsMachineHostStateAndSwitches) {
    m.speedCarry = 5;
    m.subframeInputs.push_back(1);
    m.subframeInputEntry = 3;
    // Leaves the port stack 16 bytes down, as an unbalanced push would; the reset has to put the
    // pointer back to kPortStackTop.
    m.portStackPointer -= 16;
    precise_trig = true;
    capture_scene = true;
    precise_trig_scope = 2;
    fixtures::reset_race_machine();
    Machine& fresh = *machine();
    EXPECT_EQ(fresh.speedCarry, 0);
    EXPECT_TRUE(fresh.subframeInputs.empty());
    EXPECT_EQ(fresh.subframeInputEntry, 0u);
    EXPECT_EQ(fresh.portStackPointer, kPortStackTop);
    EXPECT_FALSE(precise_trig);
    EXPECT_FALSE(capture_scene);
    EXPECT_EQ(precise_trig_scope, 0);
    EXPECT_EQ(fresh.read32(race::CarCount), 0u) << "work RAM from power-on";
}

TEST_F(RaceRig, SubframeRunnerStepsThreeSubframesOfATick) {
    std::vector<u8> seen;
    fixtures::run_tick([&] { seen.push_back(m.subframeIndex); });
    EXPECT_EQ(seen, std::vector<u8>{0}) << "one pass at the console rate";
    subframes(true);
    seen.clear();
    // The passes only record the sub-frame index and leave the masks alone, so the 7 can only
    // disappear through the runner itself.
    m.carPairMasks[3] = 7;
    fixtures::run_tick([&] { seen.push_back(m.subframeIndex); });
    EXPECT_EQ(seen, (std::vector<u8>{0, 1, 2}));
    EXPECT_EQ(m.subframeIndex, 0);
    EXPECT_EQ(m.carPairMasks[3], 0u) << "the masks start empty each tick";
}

TEST_F(RaceRig, StandInsOnlyWherePending) {
    for (const RoutineInfo& r : routine_table()) {
        for (u32 a : fixtures::RaceCallees) {
            if (r.address != a) continue;
            if (r.pending)
                EXPECT_STREQ(m.ports[a].name.c_str(), "stand-in") << std::hex << a;
            else
                EXPECT_EQ(m.ports[a].name, r.name) << "a built body stays in place";
        }
    }
    // A spy records the call of a built routine and lets its body run.
    set(C::WobbleTimer, 2);
    // Speed and name are taken before the spy goes in, as the values to compare with afterwards.
    // The wobble timer starts at 2, so a reading of 1 shows that the body ran, while 2 would mean
    // the spy had swallowed the call.
    const s32 speed = car(C::Speed);
    const std::string name = m.ports[0x060081F4].name;
    fixtures::spy_on(0x060081F4);
    EXPECT_NO_FATAL_FAILURE(m.call(0x060081F4, 9, 0, 0));
    ASSERT_EQ(fixtures::recorded_calls().size(), 1u);
    EXPECT_EQ(fixtures::recorded_calls()[0].address, 0x060081F4u);
    EXPECT_EQ(fixtures::recorded_calls()[0].r4, 9u);
    EXPECT_EQ(car(C::WobbleTimer), 1) << "the real body ran";
    EXPECT_LT(car(C::Speed), speed);
    EXPECT_EQ(m.ports[0x060081F4].name, name) << "the spy keeps the routine's name";
}

TEST_F(RaceRig, OvalGroundUnderTheCourseLine) {
    fixtures::write_oval_course({.wall = true, .pitEntry = true, .slope = true});
    const u32 wheel = race::ContactPoints;
    // Puts the contact record at a ground position, runs the ground lookup on it and returns the
    // surface word the lookup leaves there.
    auto sample = [&](s32 x, s32 z) {
        m.write32(wheel + WheelContact::X, as_u32(x));
        m.write32(wheel + WheelContact::Z, as_u32(z));
        f_06027ca4(wheel, 0);
        return m.read16(wheel + WheelContact::Surface);
    };
    for (u32 s = 0; s < fixtures::OvalSegments; ++s) {
        for (u32 k = 0; k < 8; ++k) {
            const fixtures::OvalPoint p = fixtures::oval_point(s, k);
            const u32 cell = fixtures::oval_cell(s, k);
            // The pit entry is matched by cell and not by segment: any sampled point that falls in
            // the cell of point 4 of PitEntrySegment expects 0x41, which is the road's 0x01 with
            // bit 0x40 added.
            const u16 expect =
                cell == fixtures::oval_cell(fixtures::PitEntrySegment, 4) ? 0x41 : 0x01;
            EXPECT_EQ(sample(p.x, p.z), expect) << s << " " << k;
        }
    }
    const fixtures::OvalPoint out = fixtures::oval_point(0, 7);
    EXPECT_EQ(sample(out.x + 0x300000, out.z), 0x80) << "the wall outside the road";
    EXPECT_EQ(sample(0, 0), 0) << "no ground in the middle of the oval";
    // Course-line points: x, z and the road direction of the oval.
    const u32 point = race::CourseLineTable + race::CourseLineSegment::Size * 16 +
                      race::CourseLineSegment::PointSize * 3;
    EXPECT_EQ(as_s32(m.read32(point)), fixtures::oval_point(16, 3).x);
    // The table holds a quarter of the yaw, so the stored word here has to be 0x1000: 4 * 0x1000 =
    // 0x4000. The product is not wrapped to 16 bits.
    EXPECT_EQ(4 * sext16(m.read16(point + race::CourseLineSegment::QuarterYaw)), 0x4000);
}

TEST_F(RaceRig, MailboxObserverTakesEveryPost) {
    fixtures::MailboxObserver observer;
    m.write32(SoundOffFlag, 0);
    f_060192ca(); // the real mailbox wait finds every post taken
    EXPECT_EQ(observer.take(), (std::vector<u32>{0xA07000FF, 0xA27000FF, 0xA17000FF}));
    EXPECT_EQ(m.read32(SoundMailboxWord), 0u) << "the mailbox reads empty again";
    // The copy keeps the last of the three posts although the mailbox word itself already reads 0.
    EXPECT_EQ(m.read32(SoundMailboxCopy), 0xA17000FFu);
    m.write32(0x25A02C24, 0x12345678);
    EXPECT_EQ(m.read32(0x25A02C24), 0x12345678u) << "the rest of the page is sound RAM";
    // Memory is big-endian, so the lowest byte of the word at offset 0x2C24 lies three bytes on,
    // at 0x2C27.
    EXPECT_EQ(m.soundRam[0x2C27], 0x78);
    // Empty for two reasons: the first take removed the three posts, and a write elsewhere in the
    // page does not count as one.
    EXPECT_TRUE(observer.take().empty());
}

} // namespace
} // namespace kel::vtr::testing
