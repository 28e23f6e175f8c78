// Car drawing: the viewed car's models and wheels, the wheel effects, the animation
// counter, the alternate vehicle, the rivals' model choice by level of detail with their
// shadows and capture calls, the model-by-index drawers, the view buttons and the car frame
// of the key-framed paths.
#include "port/capture_hooks.h"
#include "port/core/06026ce0_fixed_point_maths.h"
#include "port/core/core_ram.h"
#include "port/modes/0601c3e4_logo_and_title.h"
#include "port/modes/modes_ram.h"
#include "port/race/06005174_view_and_hud.h"
#include "port/race/0600a474_car_drawing.h"
#include "port/race/0600c302_computer_cars.h"
#include "port/race/race_ram.h"
#include "port/race_rig_test.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace kel::vtr::testing {
namespace {

using fixtures::CarModelTexture;
using fixtures::CourseModelTexture;
using fixtures::ObjectModelTexture;

// A drawn polygon: its texture id (which names the model) and its bank.
struct Drawn {
    u32 texture, bank;
    bool operator==(const Drawn&) const = default;
};
// The test framework prints failed comparisons through this. The texture is shown in hex so that
// the model offset can be read off it, and the stream is put back to decimal before the bank.
std::ostream& operator<<(std::ostream& o, const Drawn& d) {
    return o << "{0x" << std::hex << d.texture << std::dec << ", " << d.bank << "}";
}
Drawn car_model(u32 k, u32 bank) {
    return {CarModelTexture + k, bank};
}

constexpr u32 Ahead = 0xA0000; // ten units in front of an identity view

class CarDrawing : public RaceTest {
  protected:
    // Defaults for the drawing tests: the outside view (start flag 1) and both camera mode words
    // at 2. Tests of other views overwrite these words after this has run.
    void SetUp() override {
        RaceTest::SetUp();
        fixtures::write_car_models();
        f_06026e02();
        f_060270c6();
        clear_sort_list();
        m.write32(NearLimit, 0x8000);
        m.write32(NearLimitOneVertex, 0x8000);
        set(C::Z, Ahead);
        m.write32(race::CameraMode, 2);
        m.write32(race::CameraTargetMode, 2);
        m.write32(race::CameraStartFlag, 1);
    }
    // The two halves are bounded differently: the first has a count from 0, the second an absolute
    // index that starts at SlaveSortFirst. Old entries stay in memory and are merely put out of
    // bounds, so nothing may read an entry without checking the bounds first.
    void clear_sort_list() {
        m.write32(MasterSortCount, 0);
        m.write32(SlaveSortCursor, SlaveSortFirst);
    }
    // The polygons entered into one half of the sort list, in drawing order.
    std::vector<Drawn> drawn(bool second) const {
        const u32 first = second ? SlaveSortFirst : 0;
        // The second half's cursor is already an index into the whole entry table, so it serves as
        // the end without adding first. A cursor equal to SlaveSortFirst gives an empty list.
        const u32 end = second ? m.read32(SlaveSortCursor) : m.read32(MasterSortCount);
        std::vector<Drawn> v;
        for (u32 i = first; i < end; ++i) {
            const u32 e = PolygonSortEntries + PolygonSortEntry::Size * i;
            v.push_back(
                {m.read16(e + PolygonSortEntry::TextureId), m.read8(e + PolygonSortEntry::Bank)});
        }
        return v;
    }
    static u32 car_at(u32 i) { return CarTable + C::Size * i; }
};

// ---- The viewed car ----

TEST_F(CarDrawing, ViewedCarModelsByOutsideViewDamageAndHiddenWheels) {
    struct Case {
        const char* name;
        u32 outside;
        u8 damaged, hidden;
        // The whole list is compared, order included. Damage replaces the body, model 0, with
        // model 13 in the same last place; hiding the wheels removes the three models of bank 3.
        std::vector<Drawn> want;
    } cases[] = {
        {"outside view",
         1,
         0,
         0,
         {car_model(4, 0), car_model(2, 3), car_model(3, 3), car_model(5, 3), car_model(0, 0)}},
        {"damaged body",
         1,
         1,
         0,
         {car_model(4, 0), car_model(2, 3), car_model(3, 3), car_model(5, 3), car_model(13, 0)}},
        {"wheels hidden", 1, 0, 2, {car_model(4, 0), car_model(0, 0)}},
        {"in-car view", 0, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Entries would otherwise pile up: the second case would read the first case's five
        // polygons ahead of its own five.
        clear_sort_list();
        m.write32(race::CameraStartFlag, c.outside);
        m.write8(Car0 + 1, c.damaged);
        m.write8(race::FigureFlags, c.hidden);
        // The matrix stacks must be level again after the drawer in each case, including the
        // in-car one, which draws nothing.
        const fixtures::StackMarks before = fixtures::stack_marks();
        f_0600afb2();
        EXPECT_EQ(fixtures::stack_marks(), before);
        EXPECT_EQ(drawn(true), c.want);
        EXPECT_TRUE(drawn(false).empty());
        EXPECT_EQ(m.read32(CurrentCar), Car0);
    }
}

TEST_F(CarDrawing, InCarViewDrawsOnlyTheWheelEffects) {
    m.write32(race::CameraStartFlag, 0);
    // The in-car case of the previous test draws nothing. With this mask and event bit 0x40 added,
    // the same call must give one effect polygon, model 18 in bank 56, and still no body or
    // wheels.
    m.write32(GameStateMask, 1u << 17);
    m.write32(Car0 + C::State, 0x40);
    f_0600afb2();
    EXPECT_EQ(drawn(true), (std::vector<Drawn>{car_model(18, 56)}));
}

// ---- Wheel effects ----

class WheelEffects : public CarDrawing {
  protected:
    // These tests call f_0601c3e4 directly, without f_0600afb2 before it, so the frame the effects
    // are placed in has to be made here.
    void SetUp() override {
        CarDrawing::SetUp();
        f_060270f2(0, 0, Ahead); // the viewed car's frame, as its drawer leaves it
    }
    // The effect models drawn by each of n frames.
    std::vector<u32> frames(int n) {
        // One number per frame, with the texture base taken off again: CarModelTexture + 18
        // becomes 18. A frame without an effect gives 0, which cannot be confused with the effect
        // models expected here, 14 to 20.
        std::vector<u32> models;
        for (int t = 0; t < n; ++t) {
            clear_sort_list();
            f_0601c3e4();
            const std::vector<Drawn> d = drawn(true);
            models.push_back(d.empty() ? 0 : d[0].texture - CarModelTexture);
            // Since just the first polygon is recorded, a second one in the same frame would go
            // unnoticed without this check.
            EXPECT_LE(d.size(), 1u);
        }
        return models;
    }
    u32 counter(u32 k) const { return m.read16(race::WheelEffectCounters[k]); }
};

TEST_F(WheelEffects, TwoEventsInOneFrameRunOneAfterTheOther) {
    m.write32(race::CameraStartFlag, 0);
    // Bits 0x40 and 0x100 are the two events. Bit 0x1000 is not an event and is there to show that
    // taking the events leaves the rest of the state word alone.
    m.write32(Car0 + C::State, 0x40 | 0x100 | 0x1000);
    // Eight frames per event make sixteen, and the seventeenth must be empty. The first effect
    // ends on 18, 19, so the ninth frame shows 20; a second effect that began its own cycle would
    // show 18 there.
    const std::vector<u32> got = frames(17);
    EXPECT_EQ(m.read32(Car0 + C::State), 0x1000u) << "the event bits are taken";
    // Both effects at +x share one frame byte: the second starts where the first left it.
    const std::vector<u32> want = {18, 19, 20, 18, 19, 20, 18, 19, 20,
                                   18, 19, 20, 18, 19, 20, 18, 0};
    EXPECT_EQ(got, want);
    for (u32 k = 0; k < 4; ++k) EXPECT_EQ(counter(k), 0u) << k;
}

TEST_F(WheelEffects, OnlyTheInCarViewOnBothWordsShrinksTheFrontEffect) {
    m.write32(race::CameraStartFlag, 0);
    // The screen points of the effect of event 0x40 under the two camera mode words.
    auto points = [&](u32 mode, u32 target) {
        m.write32(race::CameraMode, mode);
        m.write32(race::CameraTargetMode, target);
        // The event bit is taken by each call, so it has to be set again before the next one.
        m.write32(Car0 + C::State, 0x40);
        clear_sort_list();
        f_0601c3e4();
        std::vector<u16> p;
        // With nothing entered, the entry at SlaveSortFirst would still hold the points of an
        // earlier call. The empty result lets the assertions below tell that apart from a real
        // drawing.
        if (m.read32(SlaveSortCursor) == SlaveSortFirst) return p;
        const u32 e = PolygonSortEntries + PolygonSortEntry::Size * SlaveSortFirst;
        for (u32 k = 0; k < 8; ++k) p.push_back(m.read16(e + PolygonSortEntry::Points + 2 * k));
        return p;
    };
    const std::vector<u16> plain = points(2, 2);
    ASSERT_FALSE(plain.empty());
    EXPECT_EQ(points(1, 2), plain);
    EXPECT_EQ(points(2, 1), plain);
    const std::vector<u16> in_car = points(1, 1);
    // An empty list would also differ from plain, so the inequality below proves something only
    // after this check.
    ASSERT_FALSE(in_car.empty());
    EXPECT_NE(in_car, plain);
}

TEST_F(WheelEffects, ViewZeroDropsTheEvents) {
    m.write32(race::CameraTargetMode, 0);
    // 0x3C0 is the four event bits 0x40, 0x80, 0x100 and 0x200 together. Bit 0x1 is outside them
    // and must survive, while the events are cleared without starting a counter.
    m.write32(Car0 + C::State, 0x3C0 | 0x1);
    EXPECT_EQ(frames(1), std::vector<u32>{0});
    EXPECT_EQ(m.read32(Car0 + C::State), 0x1u);
    for (u32 k = 0; k < 4; ++k) EXPECT_EQ(counter(k), 0u) << k;
}

TEST_F(WheelEffects, FramesAdvanceOncePerTickInSubframeMode) {
    subframes(true);
    m.write32(race::CameraStartFlag, 0);
    m.write32(Car0 + C::State, 0x80);
    std::vector<u32> models;
    // The tick runs this body three times. The first pass draws model 18 and then steps, taking
    // the frame byte from 0 to 1, so the other two passes both draw 19 and leave the counter at 7.
    fixtures::run_tick([&] {
        clear_sort_list();
        f_0601c3e4();
        models.push_back(drawn(true).at(0).texture - CarModelTexture);
    });
    EXPECT_EQ(models, (std::vector<u32>{18, 19, 19})) << "stepped after the first sub-frame only";
    EXPECT_EQ(counter(1), 7u);
    EXPECT_EQ(m.read8(race::WheelEffectFrames[1]), 1u);
}

TEST_F(WheelEffects, RearEffectCyclesWhileTheCarSlides) {
    // Each frame maps to its own number, so frame f draws car model 14 + f and the cycle can be
    // read straight from the results.
    for (u32 f = 0; f < 4; ++f) m.write16(race::RearEffectModels[f], static_cast<u16>(f));
    set16(C::SkidTimer, 3);
    // Five frames are drawn from a timer of 3, and the fifth wraps to 14: the drawer tests the
    // timer for being set and does not use it as a length.
    EXPECT_EQ(frames(5), (std::vector<u32>{14, 15, 16, 17, 14}));
    set16(C::SkidTimer, 0);
    set16(C::SlideCounter, 1);
    // The slide counter takes over with no idle frame between, so the cycle goes on at 15 instead
    // of starting again at 14.
    EXPECT_EQ(frames(1), std::vector<u32>{15});
    set16(C::SlideCounter, 0);
    EXPECT_EQ(frames(1), std::vector<u32>{0});
    EXPECT_EQ(m.read16(race::RearEffectFrame), 0u) << "restarts with the next slide";
}

// ---- Animation counter ----

TEST_F(CarDrawing, AnimationCounterStepsBySpeed) {
    // Speed matters only as zero or not: zero resets the counter, and -5 still steps it. The shown
    // speed picks the step: 1 below 100, 2 from 100 to 199, 4 from 200. The counter wraps at 16,
    // so 15 + 2 gives 1 and 13 + 4 gives 1.
    struct Case {
        s32 speed, shown;
        u16 before, after;
    } cases[] = {
        {0, 150, 7, 0},  {1, 99, 15, 0},  {1, 100, 3, 5},
        {1, 199, 15, 1}, {1, 200, 13, 1}, {-5, 300, 0, 4},
    };
    for (const Case& c : cases) {
        set(C::Speed, c.speed);
        set(C::DisplaySpeed, c.shown);
        m.write16(race::CameraAnimation, c.before);
        f_0600a8bc();
        EXPECT_EQ(m.read16(race::CameraAnimation), c.after) << c.speed << " " << c.shown;
    }
}

// ---- Alternate vehicle ----

constexpr u32 Record = 0x060E3000;

class AlternateVehicle : public CarDrawing {
  protected:
    void SetUp() override {
        CarDrawing::SetUp();
        m.write8(race::AlternateVehicle, 1);
        m.write32(race::AlternateAnimation, Record);
        // The clearing has to come before the field writes, as it would wipe those that lie in
        // these sixteen bytes.
        for (u32 o = 0; o < 16; o += 4) m.write32(Record + o, 0);
        m.write8(Record + race::AlternateAnimationRecord::Attachment1, 1);
        m.write8(Record + race::AlternateAnimationRecord::Show1, 1);
        m.write8(Record + race::AlternateAnimationRecord::Attachment2, 2);
        m.write8(Record + race::AlternateAnimationRecord::Show2, 1);
        // This frame number is the offset of the second course model in the expected lists,
        // CourseModelTexture + 3. The attachment numbers 1 and 2 likewise appear there as car
        // models 15 and 16.
        m.write32(Record + race::AlternateAnimationRecord::Frame, 3);
        m.write32(CourseNumber, 1);
    }
};

TEST_F(AlternateVehicle, BodyFrameAndAttachments) {
    const Drawn base{CourseModelTexture + 6, 54}, frame{CourseModelTexture + 3, 54};
    const Drawn first{CarModelTexture + 15, 56}, second{CarModelTexture + 16, 56};
    struct Case {
        const char* name;
        u32 course;
        // Show2 stays 1 from the setup, so clearing Show1 must remove the first attachment and
        // leave the second in place.
        u8 show1;
        std::vector<Drawn> want;
    } cases[] = {
        {"both attachments", 1, 1, {base, frame, first, second}},
        {"the second only", 2, 0, {base, frame, second}},
        {"a course without vehicle models", 3, 1, {first, second}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clear_sort_list();
        m.write32(CourseNumber, c.course);
        m.write8(Record + race::AlternateAnimationRecord::Show1, c.show1);
        const fixtures::StackMarks before = fixtures::stack_marks();
        f_0600b340();
        EXPECT_EQ(fixtures::stack_marks(), before);
        EXPECT_EQ(drawn(true), c.want);
    }
    clear_sort_list();
    m.write32(race::CameraStartFlag, 0);
    f_0600b340();
    EXPECT_TRUE(drawn(true).empty()) << "in-car: nothing of the vehicle";
}

TEST_F(AlternateVehicle, FollowerClosesHalfTheGapTruncating) {
    m.write8(race::FollowerShown, 1);
    set(C::X, 0x10001);
    set(C::Y, -3);
    set(C::Z, Ahead);
    // Starting from zero makes each result half of the target itself. The target lies 0x8000
    // beyond the car in x and 0x8000 short of it in z: 0x18001 / 2 gives 0xC000, and 0x98000 / 2
    // gives 0x4C000. For y, -3 / 2 must give -1, where an arithmetic shift would give -2.
    for (u32 k = 0; k < 3; ++k) m.write32(race::FollowerPosition[k], 0);
    const fixtures::StackMarks before = fixtures::stack_marks();
    f_0600b340();
    EXPECT_EQ(fixtures::stack_marks(), before);
    EXPECT_EQ(static_cast<s32>(m.read32(race::FollowerPosition[0])), 0xC000);
    EXPECT_EQ(static_cast<s32>(m.read32(race::FollowerPosition[1])), -1) << "toward zero";
    EXPECT_EQ(static_cast<s32>(m.read32(race::FollowerPosition[2])), (Ahead - 0x8000) / 2);
    const std::vector<Drawn> d = drawn(true);
    ASSERT_EQ(d.size(), 6u) << "the vehicle, its attachments, then the follower's two models";
    EXPECT_EQ(d[4], (Drawn{CourseModelTexture + 6, 54}));
    EXPECT_EQ(d[5], (Drawn{CourseModelTexture + 3, 54}));
}

// ---- Rivals ----

struct Recorder : capture::CaptureRecorder {
    struct Car {
        u8 view;
        u32 car;
        u8 skip;
        bool operator==(const Car&) const = default;
    };
    std::vector<Car> cars;
    std::vector<std::pair<u32, u32>> wheels; // model, bank
    std::vector<bool> members;               // each polygon: taken for the car's mesh
    void carModel(u8 view, u32 car, u8 skip) override { cars.push_back({view, car, skip}); }
    void objectModel(u8, u32 model, u16 bank) override { wheels.push_back({model, bank}); }
    // The flag is copied at the moment of each call, because it changes between a car's shadow and
    // its body. Reading it after the drawer has returned would show just the final state.
    void corners(u8, u32) override { members.push_back(capture::car_polygons); }
};

class Rivals : public CarDrawing {
  protected:
    static constexpr u32 Near = 0x800000, Middle = 0x400000, Far = 0x200000;
    void SetUp() override {
        CarDrawing::SetUp();
        capture_scene = true;
        capture::capture_recorder = &recorder;
        m.write32(race::CarCount, 5);
        // One rival for each level of detail. Entry 0 stands for the player's car and is not used,
        // and car 4 has no level bit, so it must not be drawn.
        const u32 detail[5] = {0, Near, Middle, Far, 0};
        // The cars stand side by side at x = -0xC000, -0x4000, 0x4000 and 0xC000, all at the same
        // depth.
        for (u32 i = 1; i < 5; ++i) {
            set(C::State, static_cast<s32>(detail[i]), car_at(i));
            set(C::X, static_cast<s32>(i) * 0x8000 - 0x14000, car_at(i));
            set(C::Z, Ahead, car_at(i));
        }
        // The first drawer takes the cars below this index, 1 and 2, and the second takes cars 3
        // and 4.
        m.write16(race::SecondFirstCar, 3);
    }
    void TearDown() override {
        // The hook holds a plain pointer to a member of this fixture, so it must be cleared before
        // the fixture is destroyed.
        capture::capture_recorder = nullptr;
        CarDrawing::TearDown();
    }
    // Both processors' rivals; the stacks are checked after each drawer.
    void draw_both() {
        const fixtures::StackMarks before = fixtures::stack_marks();
        f_0600b6a0();
        EXPECT_EQ(fixtures::stack_marks(), before);
        f_0600b914();
        EXPECT_EQ(fixtures::stack_marks(), before);
        // Mesh -1 and a cleared flag mean that no car is left open in the capture state, so
        // polygons drawn later are not counted as part of the last rival.
        EXPECT_EQ(capture::current_mesh, -1);
        EXPECT_FALSE(capture::car_polygons);
    }
    Recorder recorder;
};

TEST_F(Rivals, ModelByLevelOfDetailWithShadowsAndCaptureCalls) {
    draw_both();
    // The shadow uses bank 2 for each car, whereas a body's bank is 5 plus the car's index: 6, 7
    // and 8 for cars 1 to 3. The near car also has three wheel models in bank 4, drawn before its
    // body.
    const Drawn shadow = car_model(10, 2);
    EXPECT_EQ(drawn(false),
              (std::vector<Drawn>{shadow, car_model(7, 4), car_model(8, 4), car_model(9, 4),
                                  car_model(6, 6), shadow, car_model(11, 7)}))
        << "car 1 near, car 2 middle on the first processor";
    EXPECT_EQ(drawn(true), (std::vector<Drawn>{car_model(12, 8)})) << "car 3 far; car 4 not drawn";
    EXPECT_EQ(recorder.cars, (std::vector<Recorder::Car>{
                                 {0, car_at(1), 1}, {0, car_at(2), 0}, {1, car_at(3), 0}}));
    EXPECT_EQ(recorder.wheels, (std::vector<std::pair<u32, u32>>{{7, 4}, {8, 4}, {9, 4}}));
    // In drawing order: the near car's shadow, its three wheels and its body, the middle car's
    // shadow and body, then the far car, which has no shadow.
    EXPECT_EQ(recorder.members,
              (std::vector<bool>{false, true, true, true, true, false, true, true}))
        << "shadow polygons are never the car's";
}

TEST_F(Rivals, InCarViewDrawsTheMiddleBodyWithAShadow) {
    m.write32(race::CameraMode, 4);
    m.write32(race::CameraTargetMode, 4);
    // The level bits no longer choose the model: near, middle and far cars all get model 11 with a
    // shadow. Car 4, with no level bit, is still left out.
    draw_both();
    const Drawn shadow = car_model(10, 2);
    EXPECT_EQ(drawn(false),
              (std::vector<Drawn>{shadow, car_model(11, 6), shadow, car_model(11, 7)}));
    EXPECT_EQ(drawn(true), (std::vector<Drawn>{shadow, car_model(11, 8)}));
    for (const Recorder::Car& c : recorder.cars) EXPECT_EQ(c.skip, 0) << c.car;
}

TEST_F(Rivals, NoShadowDuringTheCrashMotion) {
    set(C::CrashTimer, 5, car_at(1));
    set(C::CrashTimer, -1, car_at(2));
    // Only a positive timer counts as the crash motion: car 1 with 5 loses its shadow, while car 2
    // with -1 keeps it.
    draw_both();
    EXPECT_EQ(drawn(false),
              (std::vector<Drawn>{car_model(7, 4), car_model(8, 4), car_model(9, 4),
                                  car_model(6, 6), car_model(10, 2), car_model(11, 7)}));
}

TEST_F(Rivals, SplitIndexSharesTheCarsOut) {
    struct Case {
        u16 split;
        // The near car gives 5 polygons, the middle one 2 and the far one 1, 8 in all. A split at
        // 3 therefore gives 5 + 2 = 7 and 1. Drawing the player's car as a rival would raise these
        // sums.
        size_t first, second; // polygons of each half
    } cases[] = {{1, 0, 8}, {5, 8, 0}, {3, 7, 1}};
    set(C::State, static_cast<s32>(Near), car_at(0)); // the player car is never a rival
    for (const Case& c : cases) {
        clear_sort_list();
        m.write16(race::SecondFirstCar, c.split);
        draw_both();
        EXPECT_EQ(drawn(false).size(), c.first) << c.split;
        EXPECT_EQ(drawn(true).size(), c.second) << c.split;
    }
    // Counts above the table's 40 places draw only the table's cars.
    clear_sort_list();
    m.write32(race::CarCount, 1000);
    m.write16(race::SecondFirstCar, 1000);
    draw_both();
    EXPECT_EQ(drawn(false).size(), 8u);
    EXPECT_TRUE(drawn(true).empty());
    // The same oversized count is now given to the second drawer, which has to stop at the end of
    // the table as well.
    m.write16(race::SecondFirstCar, 1);
    clear_sort_list();
    draw_both();
    EXPECT_EQ(drawn(true).size(), 8u);
    m.write32(race::CarCount, 5);
    clear_sort_list();
    m.write32(race::RaceKind, 1);
    draw_both();
    EXPECT_TRUE(drawn(false).empty() && drawn(true).empty()) << "a race without rivals";
}

// ---- Model-by-index drawers ----

TEST_F(CarDrawing, ModelsByIndexOnTheMainStack) {
    f_06026e2e(0, 0, Ahead);
    const fixtures::StackMarks before = fixtures::stack_marks();
    f_0600a474(5);
    f_0600a4aa();
    EXPECT_EQ(fixtures::stack_marks(), before) << "the callers pop";
    // Both drawers enter their polygon in the first half of the list. The index 5 becomes the
    // offset from ObjectModelTexture, while the second drawer takes no index and draws car model
    // 1.
    EXPECT_EQ(drawn(false), (std::vector<Drawn>{{ObjectModelTexture + 5, 57}, car_model(1, 0)}));
}

// ---- View buttons ----

TEST_F(CarDrawing, ViewButtons) {
    // Button bit k selects view k. The previous and next buttons use bits 0x10 and 0x20, clear of
    // these four, so a press cannot be read both ways.
    for (u32 k = 0; k < 4; ++k) m.write16(modes::ViewMasks[k], static_cast<u16>(1u << k));
    constexpr u16 Previous = 0x10, Next = 0x20;
    m.write16(race::NextViewMask, Next);
    struct Case {
        bool direct, alternate;
        // Signed here so that the table can say -1, which is stored as the byte 255. Compared
        // unsigned, that lets view 3 step on to 4; a signed comparison would block it.
        s8 highest;
        u32 target;
        u16 pressed;
        u32 want;
    } cases[] = {
        {true, false, 3, 3, 0x3, 0}, // the first mask that matches decides
        {true, false, 3, 3, 0x2, 1}, //
        {true, true, 3, 3, 0x6, 3},  // view 1 skipped: no change at all
        {true, false, 3, 0, 0x8, 3}, //
        {true, false, 3, 2, 0x0, 2}, //
        {false, false, 3, 2, Previous, 1},
        {false, false, 3, 0, Previous, 0},
        {false, true, 3, 2, Previous, 0}, // over view 1
        {false, false, 3, 0, Next, 1},
        {false, true, 3, 0, Next, 2},
        {false, false, 3, 3, Next, 3},  // the highest view
        {false, false, -1, 3, Next, 4}, // compared unsigned
        {false, false, 3, 1, Previous | Next, 0},
    };
    for (const Case& c : cases) {
        // This word has two uses: 0x8000 selects the direct buttons, and otherwise its value is
        // itself the mask of the previous-view button. With both step buttons pressed, previous
        // wins, so view 1 goes to 0.
        m.write16(modes::ViewLayoutMark, c.direct ? 0x8000 : Previous);
        m.write8(race::AlternateVehicle, c.alternate ? 1 : 0);
        m.write8(modes::HighestView, static_cast<u8>(c.highest));
        m.write32(race::CameraTargetMode, c.target);
        f_0600c3a8(c.pressed);
        EXPECT_EQ(m.read32(race::CameraTargetMode), c.want)
            << c.direct << c.alternate << " from " << c.target << " with " << c.pressed;
    }
    // During a playback the drawing mode follows the two modes.
    m.write16(frame::FirstCommandIndex, 7);
    m.write32(race::CameraTargetMode, 3);
    m.write32(race::CameraMode, 3);
    f_0600c3a8(0);
    // The 7 written beforehand differs from both values expected below, so an unwanted write in
    // live play would show.
    EXPECT_EQ(m.read16(frame::FirstCommandIndex), 7u) << "live: untouched";
    m.write16(race::InputSource, 1);
    f_0600c3a8(0);
    // Modes 3 and 3 give 4 here. Below, with the camera mode at 4 and the target still 3, the
    // result is 3, so the index is worked out again on each call.
    EXPECT_EQ(m.read16(frame::FirstCommandIndex), 4u);
    m.write32(race::CameraMode, 4);
    f_0600c3a8(0);
    EXPECT_EQ(m.read16(frame::FirstCommandIndex), 3u);
}

// ---- Car frame of the key-framed paths ----

TEST_F(CarDrawing, CarFrameOfAKey) {
    const u32 bytes = 0x060E3100;
    // Each key byte names a car by its index: two keys for car 1, then 255, which stands for no
    // car.
    m.write8(bytes + 0, 1);
    m.write8(bytes + 1, 1);
    m.write8(bytes + 2, 255);
    set(C::X, 0x30000, car_at(1));
    set(C::Y, 0x20000, car_at(1));
    set(C::Z, -0x50000, car_at(1));
    // The address is read once because the calls rewrite the top matrix in place. Words 9 to 11
    // are its position, and words 0, 4 and 8 its diagonal.
    const u32 top = m.read32(MainMatrixTop);
    const auto word = [&](u32 k) { return static_cast<s32>(m.read32(top + 4 * k)); };
    f_0600553c(bytes, 0);
    EXPECT_EQ(word(9), 0x30000);
    EXPECT_EQ(word(10), 0x20000);
    EXPECT_EQ(word(11), -0x50000);
    // A marker in place of the x position: a rebuilt frame would put 0x30000 back here.
    m.write32(top + 4 * 9, 0x1234);
    f_0600553c(bytes + 1, bytes);
    EXPECT_EQ(word(9), 0x1234) << "the same car: the frame is kept";
    // The key changes from car 1 to 255, so the frame is written again, this time as the identity,
    // with 0x10000 as one. This also removes the marker from word 9.
    f_0600553c(bytes + 2, bytes);
    for (u32 k = 0; k < 12; ++k) EXPECT_EQ(word(k), k == 0 || k == 4 || k == 8 ? 0x10000 : 0) << k;
}

} // namespace
} // namespace kel::vtr::testing
