// Race order and places, the course-order ring, level of detail, lap counting with its
// progress marker, checkpoints, crossing times and the wrong-way warning.
#include "port/modes/modes_ram.h"
#include "port/race/0600d266_race_order.h"
#include "port/race/race_ram.h"
#include "port/race_rig_test.h"

#include <gtest/gtest.h>

#include <vector>

namespace kel::vtr::testing {
namespace {

class Order : public RaceTest {
  protected:
    static u32 car_at(u32 i) { return CarTable + C::Size * i; }
    void cars(u32 n) {
        m.write32(race::CarCount, n);
        f_0600d280(); // slot j: car n - 1 - j
    }
    u32 slot(Table<u32> list, u32 j) const { return m.read32(list[j]); }
    std::vector<u32> list(Table<u32> base, u32 n) const {
        std::vector<u32> v;
        for (u32 j = 0; j < n; ++j) v.push_back((slot(base, j) - CarTable) / C::Size);
        return v;
    }
};

TEST_F(Order, DistancePassSinksAtOnceAndRisesOnePlace) {
    cars(1);
    f_0600d37c();
    EXPECT_EQ(m.read32(Car0 + C::Position), 0u) << "one car: place 0";

    cars(12); // slots hold cars 11, 10, ..., 0
    for (u32 i = 0; i < 12; ++i) set(C::Distance, 100 - static_cast<s32>(11 - i), car_at(i));
    set(C::Distance, 89, car_at(0));
    set(C::Distance, 89, car_at(1)); // a tie with car 0: the order stays
    f_0600d37c();
    EXPECT_EQ(list(race::RaceOrderByDistance, 12),
              (std::vector<u32>{11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}));
    for (u32 j = 0; j < 12; ++j)
        EXPECT_EQ(m.read32(slot(race::RaceOrderByDistance, j) + C::Position), j);

    set(C::Distance, 50, car_at(11)); // the leader drops back eleven places: one pass
    f_0600d37c();
    EXPECT_EQ(list(race::RaceOrderByDistance, 12).back(), 11u);
    EXPECT_EQ(m.read32(car_at(11) + C::Position), 11u);

    set(C::Distance, 200, car_at(11)); // and gains them back: one place a pass
    for (u32 pass = 1; pass <= 11; ++pass) {
        f_0600d37c();
        EXPECT_EQ(m.read32(car_at(11) + C::Position), 11 - pass);
    }
}

TEST_F(Order, RingMovesTheLineCrossersBeforeTheLastCar) {
    cars(1);
    f_0600d3c4();
    EXPECT_EQ(m.read32(Car0 + C::CarBehind), Car0) << "a single car is behind itself";
    EXPECT_EQ(m.read32(Car0 + C::CarAhead), 0u);

    cars(5); // ring: 4, 3, 2, 1, 0 by segments 50, 40, 30, 20, 10
    for (u32 i = 0; i < 5; ++i) set(C::Segment, static_cast<s32>(10 * (i + 1)), car_at(i));
    f_0600d3c4();
    EXPECT_EQ(list(race::RaceOrderByProgress, 5), (std::vector<u32>{4, 3, 2, 1, 0}));
    EXPECT_EQ(m.read32(race::RingTailSegment), 10u);
    set(C::Segment, 2, car_at(4)); // the leader crosses the line
    f_0600d3c4();
    EXPECT_EQ(list(race::RaceOrderByProgress, 5), (std::vector<u32>{3, 2, 1, 4, 0}))
        << "just before the last car, without a sorting pass";
    f_0600d3c4();
    EXPECT_EQ(list(race::RaceOrderByProgress, 5), (std::vector<u32>{3, 2, 1, 0, 4}));
    // Links: the leader's car ahead is the last car, the last car's car behind the leader.
    EXPECT_EQ(m.read32(car_at(3) + C::CarAhead), car_at(4));
    EXPECT_EQ(m.read32(car_at(3) + C::CarBehind), car_at(2));
    EXPECT_EQ(m.read32(car_at(4) + C::CarAhead), car_at(0));
    EXPECT_EQ(m.read32(car_at(4) + C::CarBehind), car_at(3));

    // Three crossers at once move together; a fourth is not taken.
    for (u32 i = 0; i < 5; ++i) set(C::Segment, 1, car_at(i));
    m.write32(race::RingTailSegment, 5);
    f_0600d3c4();
    EXPECT_EQ(list(race::RaceOrderByProgress, 5), (std::vector<u32>{0, 3, 2, 1, 4}));
}

TEST_F(Order, LevelOfDetailThresholdsAndQuotas) {
    m.write32(GameStateMask, 1u << 17);
    // The viewed car 5.0 behind the origin, heading 0: the reference point is the origin.
    set(C::Z, -0x50000);
    set(C::DrawnYaw, 0);
    struct Case {
        s32 distance;
        u32 bits;
    };
    using namespace race::CarState;
    // Ring order ahead of the viewed car: cars 1, 2, ... in turn.
    const Case cases[] = {
        {0xBFFFF, Near},    {0x60000, Near},    {0x10000, Near},    {0x10000, Middle},
        {0xC0000, Middle},  {0x22FFFF, Middle}, {0x100000, Middle}, {0x100000, Middle},
        {0x100000, Middle}, {0x100000, Middle}, {0x100000, Far},    {0x230000, Far},
        {0x77FFFF, Far},    {0x780000, 0},      {0x200000, Far},
    };
    const u32 n = static_cast<u32>(std::size(cases)) + 1;
    m.write32(race::CarCount, n);
    for (u32 i = 0; i < n; ++i) {
        m.write32(race::RaceOrderByDistance[i], car_at(i));
        m.write32(car_at(i) + C::CarAhead, car_at((i + 1) % n));
        m.write32(car_at(i) + C::CarBehind, car_at((i + n - 1) % n));
        if (i > 0) {
            set(C::X, cases[i - 1].distance / 2, car_at(i));
            set(C::Z, -(cases[i - 1].distance - cases[i - 1].distance / 2), car_at(i));
        }
        m.write32(car_at(i) + C::State, 0x03E00000);
    }
    m.write32(race::LineTargetCount, 9);
    f_0600d50c();
    EXPECT_EQ(m.read32(race::LineTargetCount), 0u);
    EXPECT_EQ(m.read32(Car0 + C::State), Near) << "the viewed car is near whatever the distance";
    for (u32 i = 1; i < n; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(m.read32(car_at(i) + C::State) & AnyDetail, cases[i - 1].bits);
        const u32 around = std::min(i, n - i);
        EXPECT_EQ(m.read32(car_at(i) + C::NearPlace), around + 1);
    }
}

TEST_F(Order, LevelOfDetailNearEndsBelow0xC0000) {
    m.write32(GameStateMask, 1u << 17);
    set(C::Z, -0x50000);
    set(C::DrawnYaw, 0);
    // Cars 1 and 2 ahead in the ring: at 0xC0000 and 0xBFFFF from the reference point.
    const s32 distances[] = {0xC0000, 0xBFFFF};
    m.write32(race::CarCount, 3);
    for (u32 i = 0; i < 3; ++i) {
        m.write32(race::RaceOrderByDistance[i], car_at(i));
        m.write32(car_at(i) + C::CarAhead, car_at((i + 1) % 3));
        m.write32(car_at(i) + C::CarBehind, car_at((i + 2) % 3));
        if (i > 0) set(C::X, distances[i - 1], car_at(i));
    }
    f_0600d50c();
    using namespace race::CarState;
    EXPECT_EQ(m.read32(car_at(1) + C::State) & AnyDetail, Middle);
    EXPECT_EQ(m.read32(car_at(2) + C::State) & AnyDetail, Near);
}

TEST_F(Order, LevelOfDetailOfOneCarAndTheSegmentBits) {
    cars(1);
    f_0600d3c4();
    f_0600d50c();
    EXPECT_EQ(m.read32(Car0 + C::State) & race::CarState::AnyDetail, race::CarState::Near);
    cars(6);
    f_0600d3c4();
    set(C::Segment, 10);
    const s32 segs[5] = {11, 12, 13, 10, 9};
    for (u32 i = 1; i < 6; ++i) set(C::Segment, segs[i - 1], car_at(i));
    f_0600d50c();
    const u32 expect[5] = {race::CarState::AheadOfViewed, race::CarState::AheadOfViewed, 0,
                           race::CarState::BesideViewed, race::CarState::BesideViewed};
    for (u32 i = 1; i < 6; ++i)
        EXPECT_EQ(m.read32(car_at(i) + C::State) & 0x03000000, expect[i - 1]) << i;
}

class Laps : public Order {
  protected:
    void SetUp() override {
        Order::SetUp();
        m.write32(race::SegmentsPerLap, 64);
        m.write32(Car0 + C::DrivingLine, m.read32(race::DrivingLineTable[0]));
        set(C::Speed, 0x10000);
        m.write32(race::RaceTime, 1000);
    }
    void step(s32 from, s32 to, u32 skip = 0) {
        set(C::PreviousSegment, from);
        set(C::Segment, to);
        f_0600d780(skip);
    }
};

TEST_F(Laps, ProgressMarkerFollowsSingleStepsAndTheHalfLapGate) {
    struct Case {
        s32 marker, segment;
        s32 after;
    };
    for (const Case k : {Case{10, 11, 11}, Case{10, 25, 25}, Case{10, 26, 10}, Case{10, 10, 10},
                         Case{10, 32, 32}, Case{10, 34, 34}, Case{10, 33, 10}, Case{40, 39, 40}}) {
        SCOPED_TRACE(k.segment);
        set(C::Progress, k.marker);
        set(C::Segment, k.segment);
        set(C::Lap, 7);
        m.write32(race::LapMarker, 0);
        f_0600d84c();
        EXPECT_EQ(car(C::Progress), k.after);
        const bool gate = k.segment == 32 || k.segment == 34;
        EXPECT_EQ(m.read32(race::LapMarker), gate ? 7u : 0u);
    }
}

TEST_F(Laps, LineCrossingsCountAndCompleteByTheMarker) {
    // A step of two or more away from the line counts, but completes nothing.
    set(C::Progress, 20);
    step(20, 18);
    EXPECT_EQ(car(C::Lap), 1);
    step(18, 20);
    EXPECT_EQ(car(C::Lap), 0);
    EXPECT_EQ(m.read32(race::LapsCounted), 0u);
    // Forwards over the line with the marker at SegmentsPerLap: a lap.
    set(C::Progress, 64);
    step(63, 0);
    EXPECT_EQ(car(C::Lap), 1);
    EXPECT_EQ(car(C::Progress), 0);
    EXPECT_EQ(m.read32(race::LapsCounted), 1u);
    EXPECT_EQ(m.read32(Car0 + C::LapsDone), 1u);
    EXPECT_EQ(m.read32(race::CheckpointPassed), 1u) << "cleared, then the line's pass";
    EXPECT_EQ(m.read8(race::ReverseLapFlag), 0);
    EXPECT_EQ(m.read32(race::LapDisplayTimer), 40u);
    EXPECT_NE(m.read32(Car0 + C::State) & race::CarState::PassEvent, 0u);
    EXPECT_EQ(car(C::LastLapTime), car(C::LapStartTime));
    EXPECT_EQ(car(C::BestLap), car(C::LastLapTime));
    // Backwards over the line after the half-lap segment: a lap with the reverse flag.
    set(C::Progress, 32);
    m.write32(race::CheckpointPassed, 1);
    step(0, 63);
    EXPECT_EQ(car(C::Lap), 0);
    EXPECT_EQ(m.read32(race::LapsCounted), 2u);
    EXPECT_EQ(m.read8(race::ReverseLapFlag), 1);
    // The skip flag counts the crossing but commits nothing.
    set(C::Progress, 64);
    step(63, 0, 1);
    EXPECT_EQ(car(C::Lap), 1);
    EXPECT_EQ(m.read32(race::LapsCounted), 2u);
}

TEST_F(Laps, CheckpointsAndTheFinalLap) {
    m.write32(race::LapsToRun, 1);
    set(C::Progress, 20);
    step(20, 21); // checkpoint 1 at segment 21
    EXPECT_EQ(m.read32(race::CheckpointPassed), 3u);
    EXPECT_EQ(m.read32(Car0 + C::Checkpoints), 1u);
    step(21, 22);
    step(21, 21 + 0); // no step: nothing
    EXPECT_EQ(m.read32(Car0 + C::Checkpoints), 1u);
    m.write32(Car0 + C::State, race::CarState::WrongWay);
    set(C::Progress, 41);
    step(41, 42);
    EXPECT_EQ(m.read32(race::WrongWayAtCheckpoint), 1u);
    m.write32(Car0 + C::State, 0);
    // The final lap: finished, the passed bits stay full.
    set(C::Progress, 64);
    step(63, 0);
    EXPECT_EQ(m.read32(race::RaceFinished), 3u);
    EXPECT_EQ(m.read32(race::CheckpointPassed), 7u);
    EXPECT_EQ(m.read32(Car0 + C::Checkpoints), 3u)
        << "two checkpoints and the finish, no line pass";
    EXPECT_EQ(m.read32(Car0 + C::State) & race::CarState::PassEvent, 0u)
        << "no extension at the finish";
    EXPECT_EQ(static_cast<s32>(m.read32(race::RaceFinished.addr + 4)), car(C::LastLapTime));
}

TEST_F(Laps, FinishedOnlyPastTheLapsToRun) {
    m.write32(race::LapsToRun, 3);
    for (const auto& [done, finished] : {std::pair{2u, 0u}, std::pair{3u, 3u}}) {
        m.write32(race::RaceFinished, 0);
        m.write32(Car0 + C::LapsDone, done);
        f_0600d92c();
        EXPECT_EQ(m.read32(race::RaceFinished), finished) << done;
    }
}

TEST_F(Laps, CrossingTimeAtTheLine) {
    const u32 line = m.read32(race::DrivingLineTable[0]);
    const u32 last = line + race::DrivingLinePoint::Size * 64;
    set(C::X, race::get32(last, 0) + 0x30000);
    set(C::Z, race::get32(last, 4) - 0x10000);
    set(C::Speed, 0x20000);
    m.write32(race::CourseNumber, 1);
    m.write32(race::PreviousCrossingTime, 4000);
    EXPECT_EQ(f_0600dcc8(), 1u);
    EXPECT_EQ(static_cast<s32>(m.read32(race::TicksSinceTiming)), 2);
    EXPECT_EQ(static_cast<s32>(m.read32(race::CrossingTime)), 4998);
    EXPECT_EQ(static_cast<s32>(m.read32(race::SectionTime)), 998);
    EXPECT_EQ(m.read32(race::PreviousCrossingTime), 4998u);
    // A standing or rolling-back car: no time from its speed, never a negative lap time.
    for (s32 speed : {0, -1, -0x10000}) {
        set(C::Speed, speed);
        f_0600dcc8();
        EXPECT_EQ(static_cast<s32>(m.read32(race::TicksSinceTiming)), 0) << speed;
        EXPECT_EQ(static_cast<s32>(m.read32(race::CrossingTime)), 5000) << speed;
    }
    set(C::LapStartTime, 1000);
    set(C::BestLap, 0);
    set(C::Speed, 0);
    m.write32(Car0 + C::LapsDone, 1);
    f_0600d92c();
    EXPECT_EQ(car(C::BestLap), 4000);
}

TEST_F(Laps, TimeExtensionPaysOutAPass) {
    // The voice cue of the untimed variant away from the final lap: 0xAE1146FF.
    fixtures::MailboxObserver mailbox;
    m.write8(modes::RaceVariant, 1);
    m.write32(race::LapsToRun, 3);
    m.write32(Car0 + C::State, race::CarState::PassEvent);
    m.write32(race::TimeLeft, 100);
    m.write32(race::TimeExtension, 30);
    m.write32(CurrentCar, Car0);
    f_0600db64();
    EXPECT_EQ(m.read32(Car0 + C::State), 0u);
    EXPECT_EQ(m.read32(race::TimeLeft), 130u);
    EXPECT_EQ(m.read32(Car0 + C::TimeExtensions), 1u);
    EXPECT_EQ(m.read32(race::ExtensionDisplayTimer), 40u);
    EXPECT_EQ(mailbox.take(), std::vector<u32>{0xAE1146FFu}) << "the voice cue";
    f_0600db64();
    EXPECT_EQ(m.read32(race::TimeLeft), 130u) << "once per pass";
    EXPECT_TRUE(mailbox.take().empty());
}

TEST_F(Laps, WrongWayFromBothHeadingsAndItsMessage) {
    fixtures::MailboxObserver mailbox;
    set(C::LineIndex, 0); // point 0 of the oval: direction 0
    struct Case {
        s32 travel, heading;
        bool wrong;
    };
    for (const Case k : {Case{0x4000, 0x4000, true}, Case{0xC000, 0x8000, true},
                         Case{0x3FFF, 0x8000, false}, Case{0x8000, 0xC001, false}}) {
        SCOPED_TRACE(k.travel);
        set(C::Heading, k.travel);
        set(C::DrawnYaw, k.heading);
        f_0600da7c();
        EXPECT_EQ((m.read32(Car0 + C::State) & race::CarState::WrongWay) != 0, k.wrong);
        EXPECT_EQ(m.read16(race::WrongWayWarning), k.wrong ? 1 : 0);
    }
    // Wrong way from a standing start: the message blinks 4 of 8 ticks, the voice posts at
    // each 64th tick; the seventh goes through the sound request (type 0, the word), so it
    // posts too.
    set(C::Heading, 0x8000);
    set(C::DrawnYaw, 0x8000);
    m.write16(race::WrongWayBlink, 0xFFFF);
    std::vector<u32> posts;
    u32 shown = 0;
    for (u32 t = 0; t < 7 * 64; ++t) {
        m.write16(fixtures::WrongWayMap + 0xB3C, 0);
        f_0600da7c();
        if (m.read16(fixtures::WrongWayMap + 0xB3C) == 0x4001) ++shown;
        for (u32 w : mailbox.take()) posts.push_back(w);
    }
    EXPECT_EQ(shown, 7u * 32u);
    EXPECT_EQ(posts, std::vector<u32>(7, 0xAE1138FFu));
    EXPECT_EQ(m.read32(race::WrongWayVoiceCount), 0u);
    EXPECT_EQ(m.read16(race::VoiceCueTimer), 40);
    // Back on course: the rows are blanked and the warning ends.
    set(C::Heading, 0);
    set(C::DrawnYaw, 0);
    f_0600da7c();
    EXPECT_EQ(m.read16(race::WrongWayWarning), 0);
    EXPECT_EQ(m.read16(race::WrongWayBlink), 0);
}

} // namespace
} // namespace kel::vtr::testing
