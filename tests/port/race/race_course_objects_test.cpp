// Course-side animated objects of course 2: the set-up, the groups switched by the viewed
// car's segment and the last group's timer stages, motion by kind, the closeness test and
// running off, animation frames, drawing by kind, and the alternate vehicle's speed-driven
// animation with its posts.
#include "fixtures/race_rig.h"
#include "port/core/06026ce0_fixed_point_maths.h"
#include "port/core/0603136e_collision_and_models.h"
#include "port/core/core_ram.h"
#include "port/race/0600a474_car_drawing.h"
#include "port/race/06033020_course_map.h"
#include "port/race/race_car.h"
#include "port/race/race_ram.h"
#include "port/race_rig_test.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>
#include <set>
#include <tuple>
#include <vector>

namespace kel::vtr::testing {
namespace {

using race::CourseObject;
using race::CourseObjectStart;
using race::SpeedAnimRecord;
using Words = std::vector<u32>;

constexpr s32 CarX = 0x2000000; // on the oval's road at segment 0
constexpr u32 Models = 0x060E8000;

class CourseObjectsTest : public RaceTest {
  protected:
    void SetUp() override {
        RaceTest::SetUp();
        m.write32(CourseNumber, 2);
        // Model k of the course set has one vertex at (1, 0, k), of the objects-B set at
        // (0, 0, k): where the last model went tells which set and which model was drawn.
        for (u32 k = 0; k < 7; ++k) {
            const u32 course = Models + 24 * k, common = course + 12;
            m.write32(course, 0x10000);
            m.write32(course + 4, 0);
            m.write32(course + 8, 0x10000 * k);
            m.write32(common, 0);
            m.write32(common + 4, 0);
            m.write32(common + 8, 0x10000 * k);
            m.write32(race::CourseModels.vertices + race::CourseModelStride * 2 + 4 * k, course);
            m.write32(race::CourseModels.vertexCounts + 4 * k, 1);
            m.write32(race::CourseModels.polygonCounts + 4 * k, 0);
            if (k < 3) {
                m.write32(race::ObjectModelVertexLists + 4 * k, common);
                m.write32(race::ObjectModelVertexCounts + 4 * k, 1);
                m.write32(race::ObjectModelPolygonCounts + 4 * k, 0);
            }
        }
        f_06026e02();
        // Every object a flat circle of radius 1 about (n, 0, 0), stepping 0x100 a tick.
        for (u32 n = 0; n < race::CourseObjectCount; ++n)
            start(n, {static_cast<s16>(n), 0, 0, 1, 0, 0x100, 0, 1});
        m.write32(race::SpeedAnimHolders[0], race::AlternateAnimation.addr);
        m.write32(race::SpeedAnimHolders[1], Holder2);
        f_06033aac();
        set(C::X, CarX);
        set(C::Z, 0);
    }
    struct Start {
        s16 x, y, z, radius;
        u16 angle;
        s16 step;
        s8 tilt;
        u8 kind;
    };
    void start(u32 n, const Start& s) {
        const u32 r = race::CourseObjectStarts + CourseObjectStart::Size * n;
        m.write16(r + CourseObjectStart::BaseX, static_cast<u16>(s.x));
        m.write16(r + CourseObjectStart::BaseY, static_cast<u16>(s.y));
        m.write16(r + CourseObjectStart::BaseZ, static_cast<u16>(s.z));
        m.write16(r + CourseObjectStart::Radius, static_cast<u16>(s.radius));
        m.write16(r + CourseObjectStart::Angle, s.angle);
        m.write16(r + CourseObjectStart::Step, static_cast<u16>(s.step));
        m.write8(r + CourseObjectStart::Tilt, static_cast<u8>(s.tilt));
        m.write8(r + CourseObjectStart::Kind, s.kind);
    }
    static u32 object(u32 n) { return race::CourseObjects + CourseObject::Size * n; }
    s32 field(u32 n, u32 off) const { return as_s32(m.read32(object(n) + off)); }
    void put(u32 n, u32 off, s32 v) { m.write32(object(n) + off, as_u32(v)); }
    // Objects whose angle moved off 0 since the angles were cleared.
    std::set<u32> moved() const {
        std::set<u32> s;
        for (u32 n = 0; n < race::CourseObjectCount; ++n)
            if (m.read16(object(n) + CourseObject::Angle) != 0) s.insert(n);
        return s;
    }
    void clear_angles() {
        for (u32 n = 0; n < race::CourseObjectCount; ++n)
            m.write16(object(n) + CourseObject::Angle, 0);
    }
    std::set<u32> run_at(s32 segment) {
        set(C::Segment, segment);
        clear_angles();
        EXPECT_EQ(f_06033bc8(), 0u);
        return moved();
    }
    static std::set<u32> range(u32 first, u32 last) {
        std::set<u32> s;
        for (u32 n = first; n <= last; ++n) s.insert(n);
        return s;
    }
    // Where the last model drawn went (the identity view: the model's vertex plus the
    // place it was drawn at).
    std::array<s32, 3> last_model() const {
        return {as_s32(m.read32(MainModelVertices)), as_s32(m.read32(MainModelVertices + 4)),
                as_s32(m.read32(MainModelVertices + 8))};
    }
    static constexpr u32 Holder2 = 0x060E8400;
};

TEST_F(CourseObjectsTest, SetUpTakesTheStartRecords) {
    m.write8(object(7) + CourseObject::Mode, 2);
    m.write8(object(7) + CourseObject::Frame, 3);
    m.write8(object(7) + CourseObject::TickCounter, 9);
    m.write32(race::CourseObjectTimer, 77);
    m.write8(race::CourseObjectTimerByte, 5);
    start(7, {-3, 2, -0x8000, 5, 0xC000, -9, -1, 2});
    f_06033aac();
    const u32 o = object(7);
    EXPECT_EQ(m.read8(o + CourseObject::Index), 7);
    EXPECT_EQ(m.read8(o + CourseObject::Kind), 2);
    EXPECT_EQ(field(7, CourseObject::BaseX.off), -0x30000);
    EXPECT_EQ(field(7, CourseObject::BaseY.off), 0x20000);
    EXPECT_EQ(m.read32(o + CourseObject::BaseZ), 0x80000000u);
    EXPECT_EQ(field(7, CourseObject::Radius.off), 0x50000);
    EXPECT_EQ(m.read16(o + CourseObject::Angle), 0xC000);
    EXPECT_EQ(m.read16(o + CourseObject::Step), 0xFFF7);
    EXPECT_EQ(m.read16(o + CourseObject::Tilt), 0xFF00) << "the signed byte x 256";
    EXPECT_EQ(m.read8(o + CourseObject::Mode), 0);
    EXPECT_EQ(m.read8(o + CourseObject::Frame), 0);
    EXPECT_EQ(m.read8(o + CourseObject::TickCounter), 0);
    EXPECT_EQ(m.read32(race::CourseObjectTimer), 0u);
    EXPECT_EQ(m.read8(race::CourseObjectTimerByte), 0);
    for (u32 j = 0; j < 2; ++j) {
        const u32 record = race::SpeedAnimRecords + SpeedAnimRecord::Size * j;
        EXPECT_EQ(m.read8(record + SpeedAnimRecord::Number), j);
    }
    EXPECT_EQ(m.read32(race::AlternateAnimation), race::SpeedAnimRecords);
    EXPECT_EQ(m.read32(Holder2), race::SpeedAnimRecords + SpeedAnimRecord::Size);
}

TEST_F(CourseObjectsTest, GroupsBySegment) {
    m.write32(race::RaceKind, 1);
    struct Case {
        s32 segment;
        std::set<u32> moved;
        bool modesReset;
    };
    const Case cases[] = {
        {219, {}, true},
        {220, range(0, 2), false},
        {236, range(0, 2), false},
        {237, range(5, 24), true},
        {260, range(5, 24), true},
        {261, {}, true},
        {439, {}, true},
        {440, {25}, true},
        {480, {25}, true},
        {481, {}, true},
        {-1, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.segment);
        for (u32 n = 0; n < 5; ++n) m.write8(object(n) + CourseObject::Mode, 3);
        EXPECT_EQ(run_at(c.segment), c.moved);
        for (u32 n = 0; n < 5; ++n)
            EXPECT_EQ(m.read8(object(n) + CourseObject::Mode), c.modesReset ? 0 : 3) << n;
    }
}

TEST_F(CourseObjectsTest, LastGroupComesInThreeTimerStages) {
    m.write32(race::RaceKind, 1);
    struct Stage {
        u32 before;
        std::set<u32> moved, movedNext;
    };
    const Stage stages[] = {
        {314, {25}, range(25, 29)},
        {629, range(25, 29), range(25, 34)},
        {944, range(25, 34), range(25, 44)},
    };
    for (const Stage& s : stages) {
        SCOPED_TRACE(s.before);
        m.write32(race::CourseObjectTimer, s.before);
        EXPECT_EQ(run_at(450), s.moved);
        EXPECT_EQ(m.read32(race::CourseObjectTimer), s.before + 1);
        EXPECT_EQ(run_at(450), s.movedNext) << "the frame after the count is reached";
    }
    m.write32(race::CourseObjectTimer, 3780);
    run_at(450);
    EXPECT_EQ(m.read32(race::CourseObjectTimer), 3780u) << "at most 3780";

    // Only real ticks count.
    subframes(true);
    m.write32(race::CourseObjectTimer, 10);
    on_subframe(1, [&] { run_at(450); });
    EXPECT_EQ(m.read32(race::CourseObjectTimer), 10u);
    on_subframe(0, [&] { run_at(450); });
    EXPECT_EQ(m.read32(race::CourseObjectTimer), 11u);

    // Leaving the stretch starts the timer again.
    EXPECT_EQ(run_at(481), (std::set<u32>{}));
    EXPECT_EQ(m.read32(race::CourseObjectTimer), 0u);
}

TEST_F(CourseObjectsTest, RaceWithRivalsKeepsTheLastGroupStill) {
    m.write32(race::RaceKind, 0);
    m.write32(race::CourseObjectTimer, 1000);
    EXPECT_EQ(run_at(450), (std::set<u32>{}));
    EXPECT_EQ(m.read32(race::CourseObjectTimer), 1000u) << "kept inside the stretch";
}

TEST_F(CourseObjectsTest, MotionByKind) {
    // Circling flat: a quarter turn from angle 0 puts it at (base x, base z + radius).
    start(5, {10, 3, 20, 2, 0, 0x4000, 0, 1});
    // Tilted by 45 degrees at angle 0: raised by radius x tan 45.
    start(6, {0, 3, 0, 2, 0, 0, 32, 4});
    // Along its base z.
    start(7, {0, 0, 5, 0, 0, -7, 0, 3});
    f_06033aac();
    const u32 car = CarTable;
    f_06034000(object(5), car);
    EXPECT_EQ(field(5, CourseObject::X.off), 0xA0000);
    EXPECT_EQ(field(5, CourseObject::Z.off), 0x140000 + 0x20000);
    EXPECT_EQ(field(5, CourseObject::Y.off), 0x30000);
    f_06034000(object(6), car);
    EXPECT_EQ(field(6, CourseObject::Y.off), 0x30000 + 0x20000);
    f_06034000(object(7), car);
    EXPECT_EQ(field(7, CourseObject::BaseZ.off), 0x50000 - 7);

    // In sub-frame mode the step comes in signed thirds that add up to it.
    subframes(true);
    std::vector<s32> z;
    fixtures::run_tick([&] {
        f_06034000(object(7), car);
        z.push_back(field(7, CourseObject::BaseZ.off));
    });
    EXPECT_EQ(z, (std::vector<s32>{0x50000 - 9, 0x50000 - 11, 0x50000 - 14}));
}

TEST_F(CourseObjectsTest, CloseKindTwoRunsOffInTheCarsDirection) {
    for (auto [distance, runs] : {std::pair{0x80000, false}, std::pair{0x7FF00, true}}) {
        SCOPED_TRACE(distance);
        start(5, {0x200, 0, 0, 0, 0, 0, 0, 2}); // x = 512: on the road
        f_06033aac();
        put(5, CourseObject::X.off, CarX); // the test looks before the motion places it
        set(C::X, CarX - distance);
        f_06033f54(5);
        EXPECT_EQ(m.read8(object(5) + CourseObject::Mode), runs ? 1 : 0);
        EXPECT_EQ(field(5, CourseObject::X.off), CarX);
    }
    // Heading 0xC000: running toward +x at twice the car's speed, on the ground.
    set(C::Heading, 0xC000);
    set(C::Speed, 0x10000);
    put(5, CourseObject::Y.off, 0x1234);
    std::vector<u8> modes;
    std::vector<s32> xs;
    for (int f = 0; f < 3; ++f) {
        f_06033f54(5);
        modes.push_back(m.read8(object(5) + CourseObject::Mode));
        xs.push_back(field(5, CourseObject::X.off));
    }
    EXPECT_EQ(m.read16(object(5) + CourseObject::Angle), 0xC000);
    EXPECT_EQ(field(5, CourseObject::RunSpeed.off), 0x20000);
    // Still close after the start: the test sets it starting again once more.
    EXPECT_EQ(modes, (std::vector<u8>{1, 2, 2}));
    EXPECT_EQ(xs, (std::vector<s32>{CarX + 0x20000, CarX + 0x40000, CarX + 0x60000}));
    EXPECT_EQ(field(5, CourseObject::Y.off), 0) << "the ground under it";
    EXPECT_EQ(field(5, CourseObject::Z.off), 0);
}

TEST_F(CourseObjectsTest, AnimationFramesCountRealTicks) {
    m.write8(race::CourseObjectTicksPerFrame[1], 2);
    m.write8(race::CourseObjectFrameCounts[1], 3);
    std::vector<s32> frames;
    for (int t = 0; t < 6; ++t) {
        f_060346c0(object(5));
        frames.push_back(as_s32(static_cast<s8>(m.read8(object(5) + CourseObject::Frame))));
    }
    EXPECT_EQ(frames, (std::vector<s32>{0, 1, 1, 2, 2, 0}));
    subframes(true);
    for (u8 k : {1, 2}) on_subframe(k, [&] { f_060346c0(object(5)); });
    EXPECT_EQ(m.read8(object(5) + CourseObject::TickCounter), 0);
    on_subframe(0, [&] { f_060346c0(object(5)); });
    EXPECT_EQ(m.read8(object(5) + CourseObject::TickCounter), 1);
}

TEST_F(CourseObjectsTest, DrawByKind) {
    const fixtures::StackMarks before = fixtures::stack_marks();
    const auto drawn = [&](u32 kind, u32 timer) -> std::optional<std::array<s32, 3>> {
        const u32 o = object(5);
        m.write8(o + CourseObject::Kind, static_cast<u8>(kind));
        m.write8(o + CourseObject::Frame, 2);
        put(5, CourseObject::X.off, 0x100000);
        put(5, CourseObject::Y.off, 0x200000);
        put(5, CourseObject::Z.off, 0x300000);
        put(5, CourseObject::BaseX.off, 0x400000);
        put(5, CourseObject::BaseY.off, 0x500000);
        put(5, CourseObject::BaseZ.off, 0x600000);
        m.write16(o + CourseObject::Angle, 0x8000);
        m.write32(race::CourseObjectTimer, timer);
        m.write32(MainModelVertices, 0x7EADBEEF);
        f_06034168(o);
        if (m.read32(MainModelVertices) == 0x7EADBEEF) return std::nullopt;
        return last_model();
    };
    using P = std::array<s32, 3>;
    // Objects-B model 2 turned half way: its vertex (0, 0, 2) lands at z - 2.
    EXPECT_EQ(drawn(1, 0), (P{0x100000, 0x200000, 0x300000 - 0x20000}));
    // Course model 2 turned back to angle 0: (1, 0, 2) on top of the place.
    EXPECT_EQ(drawn(2, 0), (P{0x110000, 0x200000, 0x320000}));
    // At the base point, turned half way: (1, 0, 2) lands at (x - 1, z - 2).
    EXPECT_EQ(drawn(3, 0), (P{0x3F0000, 0x500000, 0x5E0000}));
    EXPECT_EQ(drawn(4, 1259), (P{0x100000, 0x200000, 0x2E0000}));
    EXPECT_EQ(drawn(4, 1260), (P{0x100000 - 0x280000, 0x200000, 0x2E0000 - 0x3E0000}))
        << "a second copy";
    EXPECT_EQ(drawn(4, 1575), (P{0x100000 - 0x190000, 0x200000, 0x2E0000 - 0x1C0000}))
        << "and a third";
    EXPECT_EQ(drawn(5, 0), std::nullopt);
    EXPECT_EQ(fixtures::stack_marks(), before);
    // Beyond course 2 the course models draw nothing.
    m.write32(CourseNumber, 3);
    EXPECT_EQ(drawn(2, 0), std::nullopt);
}

// ---- The alternate vehicle's speed-driven animation ----

class SpeedAnimationTest : public RaceTest {
  protected:
    static constexpr u32 R = race::SpeedAnimRecords;
    void SetUp() override {
        RaceTest::SetUp();
        observer = std::make_unique<fixtures::MailboxObserver>();
        m.write8(race::AlternateVehicle, 1);
        m.write32(GameStateMask, 1u << 17);
    }
    void TearDown() override {
        observer.reset();
        RaceTest::TearDown();
    }
    // The posts of each of n ticks at a display speed.
    std::vector<Words> ticks(int n, s32 speed) {
        set(C::DisplaySpeed, speed);
        std::vector<Words> posts;
        for (int t = 0; t < n; ++t) {
            f_06034708(R);
            posts.push_back(observer->take());
        }
        return posts;
    }
    s32 frame() const { return as_s32(m.read32(R + SpeedAnimRecord::Frame)); }
    std::unique_ptr<fixtures::MailboxObserver> observer;
};

TEST_F(SpeedAnimationTest, FramesByDisplaySpeedAndTheirPosts) {
    constexpr u32 Hoof = 0xAE113DFF, Low = 0xAE113BFF, High = 0xAE113CFF;
    // 150 km/h: half a frame a tick; frame 5 posts below 260 km/h.
    EXPECT_EQ(ticks(12, 150),
              (std::vector<Words>{{}, {}, {}, {}, {}, {Low}, {}, {High}, {}, {Hoof}, {}, {Hoof}}));
    EXPECT_EQ(m.read32(R + SpeedAnimRecord::Phase), 0u) << "0x60000 wraps to 0";
    // 300 km/h: a frame a tick; frame 5 silent at 260 and above.
    EXPECT_EQ(ticks(6, 300), (std::vector<Words>{{}, {}, {Low}, {High}, {}, {Hoof}}));
    // At rest the frame stays and nothing is posted.
    ticks(2, 300);
    EXPECT_EQ(frame(), 2);
    EXPECT_EQ(ticks(5, 0), (std::vector<Words>(5)));
    EXPECT_EQ(frame(), 2);
    EXPECT_EQ(m.read32(R + SpeedAnimRecord::PreviousFrame), 2u);
    // Entering frame 5 at 259 km/h posts, at 260 not.
    for (auto [speed, posts] : {std::pair{259, Words{Hoof}}, std::pair{260, Words{}}}) {
        m.write32(R + SpeedAnimRecord::Phase, 0x48000);
        m.write32(R + SpeedAnimRecord::Frame, 4);
        EXPECT_EQ(ticks(1, speed), (std::vector<Words>{posts})) << speed;
        EXPECT_EQ(frame(), 5);
    }
}

TEST_F(SpeedAnimationTest, PostsOnlyInTheRaceStatesWithTheVehicleAndSound) {
    for (auto [mask, vehicle, off] :
         {std::tuple{1u << 21, 1, 0}, std::tuple{1u << 15, 0, 0}, std::tuple{1u << 15, 1, 1}}) {
        m.write32(GameStateMask, mask);
        m.write8(race::AlternateVehicle, static_cast<u8>(vehicle));
        m.write32(SoundOffFlag, static_cast<u32>(off));
        m.write32(R + SpeedAnimRecord::Phase, 0);
        m.write32(R + SpeedAnimRecord::Frame, 0);
        EXPECT_EQ(ticks(6, 300), (std::vector<Words>(6))) << mask << " " << vehicle << " " << off;
        EXPECT_EQ(frame(), 0) << "the frames still run";
    }
    m.write32(SoundOffFlag, 0);
    m.write32(GameStateMask, 1u << 15);
    m.write8(race::AlternateVehicle, 1);
    EXPECT_EQ(ticks(3, 300), (std::vector<Words>{{}, {}, {0xAE113BFF}}));
}

TEST_F(SpeedAnimationTest, AttachmentsShowAtTheirFramesAndHideAfterThreeTicks) {
    struct Seen {
        u8 model, shown, counter;
        bool operator==(const Seen&) const = default;
    };
    const auto first = [&] { return Seen{m.read8(R), m.read8(R + 1), m.read8(R + 2)}; };
    const auto second = [&] { return Seen{m.read8(R + 3), m.read8(R + 4), m.read8(R + 5)}; };
    ticks(1, 300); // frame 1
    EXPECT_EQ(first(), (Seen{1, 255, 1}));
    ticks(1, 300);
    EXPECT_EQ(first(), (Seen{2, 255, 2}));
    ticks(1, 300);
    EXPECT_EQ(first(), (Seen{3, 0, 3})) << "hidden at model 3";
    EXPECT_EQ(second().shown, 0);
    ticks(2, 300); // frame 5
    EXPECT_EQ(second(), (Seen{1, 255, 1}));
    // On sub-frames 1 and 2 the counters stand.
    subframes(true);
    on_subframe(1, [&] { f_06034708(R); });
    EXPECT_EQ(second(), (Seen{1, 255, 1}));
}

} // namespace
} // namespace kel::vtr::testing
