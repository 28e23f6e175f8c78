// The whole race on the synthetic oval: eight cars (the player and seven computer cars)
// between walls, 3,000 ticks of the race frame's own handler at both logic rates, with the
// camera, the world step with the course and car drawing, the HUD fields, the car sounds
// and cues and the frame end's sort and command emission; the frame end's wait is served
// by a V-blank handler that ends the frame at once.
#include "fixtures/screen_memory.h"
#include "gfx/capture.h"
#include "port/mod_06005ecc.h"
#include "port/mod_060088cc.h"
#include "port/mod_06026ce0.h"
#include "race_rig_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace kel::vtr::testing {
namespace {

constexpr u32 Cars = 8;
constexpr int Ticks = 3000;
// A free work-RAM word for the test's V-blank-OUT handler.
constexpr u32 FieldEndHandler = 0x060FFF00;

uint32_t end_of_field(uint32_t, uint32_t, uint32_t, uint32_t) {
    Machine& m = *machine();
    m.write32(frame::VblanksThisFrame, m.read32(frame::VblanksThisFrame) + 1);
    m.write32(frame::FrameReady, 0);
    return 0;
}

struct FullRun {
    std::vector<u8> workRamHigh, workRamLow;
    u32 laps[Cars] = {};
    std::vector<u32> states;
    std::vector<u32> badPosts;
    u32 posts = 0;
    bool placesPermutation = true, lapsAtTheLine = true;
    fixtures::StackMarks before{}, after{};
    // With the scene capture on: the frames it queued, those without every polygon's
    // corners, and the largest draw list.
    u32 capturedFrames = 0, incompleteFrames = 0;
    size_t mostItems = 0;
};

class WholeRace : public RaceTest {
  protected:
    fixtures::OvalOptions courseOptions() const override {
        fixtures::OvalOptions o;
        o.wall = true;
        return o;
    }
    static u32 car_at(u32 i) { return CarTable + C::Size * i; }

    void set_up_race(bool sub) {
        SetUp();
        fixtures::write_hit_tables();
        fixtures::write_car_models();
        fixtures::write_screen_data(); // the map planes and graphic blocks of the HUD
        fixtures::write_course_cells();
        m.mapDevices();
        subframes(sub);
        m.write32(GameStateMask, 1u << fixtures::RaceFrameState);
        m.write32(race::CourseNumber, 1);
        m.write32(race::CarCount, Cars);
        m.write8(race::PlayerPhysicsCars, 1);
        m.write32(race::TimeLeft, 100000);
        m.write8(modes::CameraControl, 1);
        const u32 views[4] = {0, 0x58000, 0x78000, 0xF8000};
        for (u32 k = 0; k < 4; ++k) m.write32(race::ViewDistances + 4 * k, views[k]);
        for (u32 t = 0; t < Cars; ++t)
            m.write16(race::StartRecords + race::StartRecord::Size * t + race::StartRecord::Segment,
                      static_cast<u16>(48 + 2 * t));
        f_0600629c();
        m.registerRoutine(FieldEndHandler, &end_of_field, "field end");
        m.vectors[0x41] = FieldEndHandler;
        m.interruptMask = 0;
        m.inDisplay = true;
        // The start-up's command table in ZRA1 memory; both sort halves empty, as the
        // frame end leaves them.
        m.write32(CommandTableBase, 0x25C00000);
        m.write32(MasterSortCount, 0);
        m.write32(SlaveSortCursor, SlaveSortFirst);
    }

    FullRun run(bool sub, bool capture = false) {
        set_up_race(sub);
        if (capture) {
            gfx::reset_capture();
            capture_scene = true;
            draw_distance_cells = 63;
            draw_distance_full = true;
            wide_extra_width = 40;
        }
        fixtures::MailboxObserver mailbox;
        FullRun r;
        r.before = fixtures::stack_marks();
        s32 lastSegment[Cars], firstLap[Cars];
        u32 crossings[Cars] = {};
        for (u32 i = 0; i < Cars; ++i) {
            lastSegment[i] = car(C::Segment, car_at(i));
            firstLap[i] = car(C::Lap, car_at(i));
        }
        for (int tick = 0; tick < Ticks; ++tick) {
            fixtures::run_tick([&] {
                m.write16(race::PadHeldWord,
                          static_cast<u16>(fixtures::PadAccelerate |
                                           (tick % 4 == 0 ? fixtures::PadLeft : 0)));
                m.write16(race::PadPressedWord, 0);
                f_060092d0();
                u32 seen = 0;
                for (u32 i = 0; i < Cars; ++i) {
                    const u32 place = m.read32(car_at(i) + C::Position);
                    if (place >= Cars || (seen & 1u << place) != 0) r.placesPermutation = false;
                    seen |= 1u << (place & 31);
                }
            });
            for (const gfx::CaptureFrame& f : gfx::capture_queue) {
                if (f.serial <= r.capturedFrames) continue;
                r.capturedFrames = static_cast<u32>(f.serial);
                if (f.cornersComplete == 0) ++r.incompleteFrames;
                r.mostItems = std::max(r.mostItems, f.items.size());
            }
            if (r.states.empty() || r.states.back() != m.read32(GameState))
                r.states.push_back(m.read32(GameState));
            for (u32 w : mailbox.take()) {
                ++r.posts;
                if ((w & 0xA0000000u) != 0xA0000000u) r.badPosts.push_back(w);
            }
            for (u32 i = 1; i < Cars; ++i) {
                const s32 seg = car(C::Segment, car_at(i));
                if (lastSegment[i] - seg > s32(fixtures::OvalSegments) - 16) ++crossings[i];
                lastSegment[i] = seg;
                if (car(C::Lap, car_at(i)) - firstLap[i] != s32(crossings[i]))
                    r.lapsAtTheLine = false;
            }
        }
        for (u32 i = 0; i < Cars; ++i) r.laps[i] = as_u32(car(C::Lap, car_at(i)) - firstLap[i]);
        r.after = fixtures::stack_marks();
        r.workRamHigh.assign(m.workRamHigh.begin(), m.workRamHigh.end());
        r.workRamLow.assign(m.workRamLow.begin(), m.workRamLow.end());
        return r;
    }
};

TEST_F(WholeRace, ThreeThousandTicksAtBothRates) {
    for (bool sub : {false, true}) {
        SCOPED_TRACE(sub ? "sub-frame mode" : "console rate");
        const FullRun a = run(sub);
        EXPECT_EQ(a.states, (std::vector<u32>{fixtures::RaceFrameState}));
        EXPECT_TRUE(fixtures::stand_in_calls().empty()) << "no stand-in reached";
        for (const RoutineInfo& info : routine_table())
            for (u32 callee : fixtures::RaceCallees)
                EXPECT_FALSE(info.address == callee && info.pending) << std::hex << callee;
        EXPECT_TRUE(a.placesPermutation) << "places 0..7, each once";
        EXPECT_TRUE(a.lapsAtTheLine) << "a computer car's lap counts when it crosses the line";
        for (u32 i = 0; i < Cars; ++i) EXPECT_GE(a.laps[i], 1u) << "car " << i;
        EXPECT_GT(a.posts, 0u);
        EXPECT_TRUE(a.badPosts.empty())
            << std::hex << (a.badPosts.empty() ? 0u : a.badPosts.front());
        EXPECT_EQ(a.after, a.before) << "stacks balanced";
        const FullRun b = run(sub);
        EXPECT_TRUE(a.workRamHigh == b.workRamHigh) << "work RAM high differs";
        EXPECT_TRUE(a.workRamLow == b.workRamLow) << "work RAM low differs";
    }
}

// The scene capture on: every drawing frame is queued with the corners of all its polygons
// and the capture never changes the game; at the console rate the race is the same to the
// byte (in sub-frame mode the cars' drawing heights follow the drawn ground).
TEST_F(WholeRace, TheSceneCaptureTakesEveryFrameWholeAndLeavesTheRace) {
    const FullRun plain = run(false);
    for (bool sub : {false, true}) {
        SCOPED_TRACE(sub ? "sub-frame mode" : "console rate");
        const FullRun c = run(sub, true);
        EXPECT_EQ(c.states, (std::vector<u32>{fixtures::RaceFrameState}));
        EXPECT_GE(c.capturedFrames, u32(sub ? 3 * Ticks : Ticks));
        EXPECT_EQ(c.incompleteFrames, 0u);
        EXPECT_GT(c.mostItems, 0u);
        EXPECT_EQ(c.after, c.before) << "stacks balanced";
        if (!sub) {
            EXPECT_TRUE(c.workRamHigh == plain.workRamHigh) << "work RAM high differs";
            EXPECT_TRUE(c.workRamLow == plain.workRamLow) << "work RAM low differs";
        }
    }
    gfx::reset_capture();
}

} // namespace
} // namespace kel::vtr::testing
