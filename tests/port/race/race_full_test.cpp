// The whole race on the synthetic oval: eight cars (the player and seven computer cars)
// between walls, 3,000 ticks at both logic rates, with the camera, the world step with the
// course and car drawing, the HUD fields, the car sounds and cues and the frame end's sort
// and command emission; the frame end's wait is served by a V-blank handler that ends the
// frame at once. The player drives into the pit lane on the first lap: the game states of
// the race frame (17), the pit entry (28) and the pit stop (29) run by their own handlers,
// switched as the main loop switches them.
#include "fixtures/race_pit.h"
#include "fixtures/screen_memory.h"
#include "gfx/capture.h"
#include "port/core/06026ce0_fixed_point_maths.h"
#include "port/core/core_ram.h"
#include "port/figure_rig.h"
#include "port/modes/060088cc_game_states.h"
#include "port/modes/modes_ram.h"
#include "port/race/06005ecc_race_set_up.h"
#include "port/race/race_ram.h"
#include "port/race_rig_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace kel::vtr::testing {
namespace {

constexpr u32 Cars = 8;
constexpr int Ticks = 3000;
// A free work-RAM word for the test's V-blank-OUT handler.
constexpr u32 FieldEndHandler = 0x060FFF00;
constexpr u32 PitEntryState = 28, PitStopState = 29;

// The pit lane of course 1: the entry across the road from segment 40 to 42, where the
// player passes below z = -256 (the course's entry condition) on every lap; the car slows
// toward the first target, stops past it (the second asks for 0 km/h) and leaves at the
// end of the camera steps, which outlast the repair 160 ticks after the entry.
constexpr u32 PitEntryFrom = 40, PitEntryTo = 42;
const std::vector<fixtures::PitLaneTarget> LaneTargets = {
    {43, 80}, {44, 0}, {45, 120}, {46, 120}, {47, 160}, {48, 160}, {49, 200}};
// The camera steps: 20 ticks, one without ticks (its values jump), 150 ticks.
const std::vector<fixtures::PitCameraStepData> CameraSteps = {
    {race::PitStepBit::Pitch | race::PitStepBit::Distance, 20, 0, 0, 0x800, 0, 0x40000},
    {race::PitStepBit::EyeX | race::PitStepBit::EyeZ, 0, 0x30000, -0x20000, 0, 0, 0},
    {race::PitStepBit::Yaw, 150, 0x30000, -0x20000, 0x800, 0x5000, 0x40000}};

void note_change(std::vector<u32>& seen, u32 value) {
    if (seen.empty() || seen.back() != value) seen.push_back(value);
}

uint32_t end_of_field(uint32_t, uint32_t, uint32_t, uint32_t) {
    Machine& m = *machine();
    m.write32(frame::VblanksThisFrame, m.read32(frame::VblanksThisFrame) + 1);
    m.write32(frame::FrameReady, 0);
    return 0;
}

// The player's first pit stop, by tick from the pit entry's pass.
struct PitStop {
    int entry = -1, repair = -1, exit = -1;
    std::vector<u32> flags;     // each change of the pit flag up to the exit
    std::vector<u32> pitStates; // each change from the entry to the exit
    std::vector<u32> viewKinds; // the same for the pit view (the crew's drawing)
    u32 damageAtEntry = 0, damageAfter = 0, figureFlags = 0;
    s32 lapAtExit = 0, lapAtEnd = 0;
    s32 speedAfterExit = 0; // 100 ticks after the exit
    u32 surfacesAfterExit = 0;
};

struct FullRun {
    std::vector<u8> workRamHigh, workRamLow;
    u32 laps[Cars] = {};
    std::vector<u32> states;
    std::vector<u32> badPosts;
    u32 posts = 0;
    bool placesPermutation = true, lapsAtTheLine = true, knownStates = true;
    PitStop pit;
    fixtures::StackMarks before{}, after{};
    // With the scene capture on: the frames it queued, those without every polygon's
    // corners, and the largest draw list.
    u32 capturedFrames = 0, incompleteFrames = 0;
    size_t mostItems = 0;
    u32 passes = 0; // main-loop passes, one drawing frame each
};

class WholeRace : public RaceTest {
  protected:
    fixtures::OvalOptions courseOptions() const override {
        fixtures::OvalOptions o;
        o.wall = true;
        o.pitEntryFrom = PitEntryFrom;
        o.pitEntryTo = PitEntryTo;
        return o;
    }
    static u32 car_at(u32 i) { return CarTable + C::Size * i; }

    // The pit crew at the box of course 1, where the car stands short of the second
    // target. Their part numbers index the object models, whose tables hold 21: the parts
    // are models 8..20.
    void write_pit_crew() {
        figures.write(); // course 0's words, and the main matrix stack reset
        for (u32 i = 0; i < race::FigureCount; ++i)
            for (u32 k = 0; k < race::FigureParts; ++k)
                m.write8(FigureRig::Models + 16 * i + k, static_cast<u8>(8 + k));
        m.write32(race::FigureStartPoses[1], FigureRig::Poses);
        s32 x = 0, z = 0;
        fixtures::oval_middle(LaneTargets[1].segment, x, z);
        const s32 at[3] = {x, 0, z};
        for (u32 k = 0; k < 3; ++k)
            m.write32(race::FigureCourseOffsets[3 + k], static_cast<u32>(at[k]));
        // Lift the car, lower it, and the work is done.
        FigureRig::script(0, {{0, 8, 0}, {30, 9, 0}, {60, 12, 0}});
    }

    void set_up_race(bool sub) {
        SetUp();
        fixtures::write_hit_tables();
        fixtures::write_car_models();
        fixtures::write_screen_data(); // the map planes and graphic blocks of the HUD
        fixtures::write_course_cells();
        write_pit_crew();
        fixtures::write_pit_data(1, 0x4000, CameraSteps, LaneTargets);
        m.mapDevices();
        subframes(sub);
        for (u32 s : {PitEntryState, PitStopState}) m.write8(frame::VblanksPerFrame[s], 3);
        m.write32(GameStateMask, 1u << fixtures::RaceFrameState);
        m.write32(PreviousGameState, fixtures::RaceFrameState);
        m.write32(race::CourseNumber, 1);
        m.write32(race::CarCount, Cars);
        m.write8(race::PlayerPhysicsCars, 1);
        m.write32(race::TimeLeft, 100000);
        m.write8(modes::CameraControl, 1);
        const u32 views[4] = {0, 0x58000, 0x78000, 0xF8000};
        for (u32 k = 0; k < 4; ++k) m.write32(race::ViewDistances[k], views[k]);
        for (u32 t = 0; t < Cars; ++t)
            m.write16(race::StartRecords + race::StartRecord::Size * t + race::StartRecord::Segment,
                      static_cast<u16>(48 + 2 * t));
        f_0600629c();
        // The pit stop's damage picture: graphic block 5 of the screen data.
        m.write32(modes::DamagePictureBlock, 0x060CC000 + 8 * 5);
        m.write32(modes::DamagePictureCells, 0x10);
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

    // One pass of the main loop: the handler of the game state; a new state starts on
    // sub-frame 0 of the next pass, otherwise the sub-frames go round.
    bool pass() {
        const u32 state = m.read32(GameState);
        m.write32(PreviousGameState, state);
        m.write32(GameStateMask, 1u << state);
        switch (state) {
        case fixtures::RaceFrameState: f_060092d0(); break;
        case PitEntryState: f_06009508(); break;
        case PitStopState: f_0600955e(); break;
        default: return false;
        }
        if (m.read32(GameState) != state) {
            finish_subframes();
            m.subframeIndex = 0;
            reset_car_masks(0);
        } else if (subframe_active()) {
            m.subframeIndex = static_cast<u8>((m.subframeIndex + 1) % 3);
            if (m.subframeIndex == 0) reset_car_masks(0);
        }
        return true;
    }

    FullRun run(bool sub, bool capture = false) {
        set_up_race(sub);
        std::optional<gfx::SceneCapture> scene; // the renderer's capture, for the capture runs
        if (capture) {
            scene.emplace();
            gfx::reset_capture();
            capture_scene = true;
            draw_distance_cells = 63;
            draw_distance_full = true;
            wide_extra_width = 40;
        }
        fixtures::MailboxObserver mailbox;
        FullRun r;
        PitStop& pit = r.pit;
        r.before = fixtures::stack_marks();
        s32 lastSegment[Cars], firstLap[Cars];
        u32 crossings[Cars] = {};
        for (u32 i = 0; i < Cars; ++i) {
            lastSegment[i] = car(C::Segment, car_at(i));
            firstLap[i] = car(C::Lap, car_at(i));
        }
        const u32 player = car_at(0);
        for (int tick = 0; tick < Ticks; ++tick) {
            // The passes of one tick: from sub-frame 0 until the next one starts again.
            do {
                m.write16(race::PadHeldWord,
                          static_cast<u16>(fixtures::PadAccelerate |
                                           (tick % 4 == 0 ? fixtures::PadLeft : 0)));
                m.write16(race::PadPressedWord, 0);
                ++r.passes;
                if (!pass()) {
                    r.knownStates = false;
                    break;
                }
                u32 seen = 0;
                for (u32 i = 0; i < Cars; ++i) {
                    const u32 place = m.read32(car_at(i) + C::Position);
                    if (place >= Cars || (seen & 1u << place) != 0) r.placesPermutation = false;
                    seen |= 1u << (place & 31);
                }
            } while (m.subframeIndex != 0);
            if (!r.knownStates) break;
            for (const gfx::CaptureFrame& f : gfx::capture_queue) {
                if (f.serial <= r.capturedFrames) continue;
                r.capturedFrames = static_cast<u32>(f.serial);
                if (f.cornersComplete == 0) ++r.incompleteFrames;
                r.mostItems = std::max(r.mostItems, f.items.size());
            }
            note_change(r.states, m.read32(GameState));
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
            // The first pit stop.
            const u32 flag = m.read32(race::PitFlag);
            if (pit.exit < 0) note_change(pit.flags, flag);
            if (pit.entry < 0 && flag == 2) {
                pit.entry = tick;
                pit.damageAtEntry = m.read32(player + C::Damage);
            }
            if (pit.entry >= 0 && pit.exit < 0) {
                note_change(pit.pitStates, m.read32(race::PitState));
                note_change(pit.viewKinds, m.read8(race::PitViewKind));
                if (pit.repair < 0 && (m.read32(player + C::Damage) & 0xFF) == 0) pit.repair = tick;
                if (flag == 0) {
                    pit.exit = tick;
                    pit.damageAfter = m.read32(player + C::Damage);
                    pit.figureFlags = m.read8(race::FigureFlags);
                    pit.lapAtExit = car(C::Lap, player);
                }
            }
            if (pit.exit >= 0 && tick == pit.exit + 100) {
                pit.speedAfterExit = car(C::DisplaySpeed, player);
                pit.surfacesAfterExit = 0;
                for (u32 k = 0; k < 4; ++k)
                    pit.surfacesAfterExit |= m.read32(player + C::Surfaces.off + 4 * k);
            }
        }
        pit.lapAtEnd = car(C::Lap, player);
        for (u32 i = 0; i < Cars; ++i) r.laps[i] = as_u32(car(C::Lap, car_at(i)) - firstLap[i]);
        r.after = fixtures::stack_marks();
        r.workRamHigh.assign(m.workRamHigh.begin(), m.workRamHigh.end());
        r.workRamLow.assign(m.workRamLow.begin(), m.workRamLow.end());
        return r;
    }

    FigureRig figures;
};

TEST_F(WholeRace, ThreeThousandTicksAtBothRates) {
    for (bool sub : {false, true}) {
        SCOPED_TRACE(sub ? "sub-frame mode" : "console rate");
        const FullRun a = run(sub);
        EXPECT_TRUE(a.knownStates) << "a state other than the race frame and the pit";
        // The stop on the first lap, and the second lap's entry, whose stop the run ends in
        // (the last lap has none).
        EXPECT_EQ(a.states,
                  (std::vector<u32>{fixtures::RaceFrameState, PitEntryState, PitStopState,
                                    fixtures::RaceFrameState, PitEntryState, PitStopState}));
        EXPECT_TRUE(fixtures::recorded_calls().empty()) << "no stand-in reached";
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

        // The pit stop: the approach, the stand and the camera steps, the finish and the
        // end; the repair on the tick the lane timer reaches 40; then the car drives on.
        const PitStop& p = a.pit;
        ASSERT_GE(p.entry, 0) << "the player entered the pit";
        ASSERT_GT(p.exit, p.entry);
        EXPECT_EQ(p.flags, (std::vector<u32>{0, 1, 2, 0}));
        EXPECT_EQ(p.pitStates, (std::vector<u32>{0, 1, 2, 3, 4, 0}));
        EXPECT_EQ(p.repair - p.entry, 159) << "200 at the entry, 199 after its own tick";
        EXPECT_NE(p.damageAtEntry & 0xFF, 0u) << "the first lap's wrecks left damage";
        EXPECT_EQ(p.damageAfter, p.damageAtEntry & ~0xFFu);
        // The crew starts 40 ticks after the entry, is seen working while the car stands
        // and has finished when it leaves.
        EXPECT_EQ(p.viewKinds, (std::vector<u32>{0, 1, 2, 0}));
        EXPECT_NE(p.figureFlags & race::FigureFlag::Finished, 0u);
        EXPECT_GT(p.speedAfterExit, 50) << "driving again";
        EXPECT_EQ(p.surfacesAfterExit & ~0x01u, 0u) << "on the road";
        EXPECT_GT(p.lapAtEnd, p.lapAtExit) << "the race goes on";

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
        EXPECT_EQ(c.states, plain.states) << "the race and its pit stops as without the capture";
        EXPECT_EQ(c.capturedFrames, c.passes) << "one captured frame a pass";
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
