// Car sounds and cues of the viewed car: the words each routine posts, seen by the
// mailbox observer, and the state they keep while the sound is off.
#include "fixtures/race_rig.h"
#include "port/core/core_ram.h"
#include "port/modes/modes_ram.h"
#include "port/race/0602d08a_car_motion.h"
#include "port/race/0602efcc_controls_and_drivetrain.h"
#include "port/race/06033020_course_map.h"
#include "port/race/race_car.h"
#include "port/race/race_ram.h"
#include "port/race_rig_test.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace kel::vtr::testing {
namespace {

using Words = std::vector<u32>;

// Shared fixture for the sound tests. A test writes car and race state into the rig's memory, runs
// one routine, and compares the words that reached the observer. Taking the words also empties the
// observer, so each result holds just what was posted since the last take.
class RaceSoundsTest : public RaceTest {
  protected:
    void SetUp() override {
        RaceTest::SetUp();
        observer = std::make_unique<fixtures::MailboxObserver>();
        m.write32(CourseNumber, 2); // no start-area sound unless a test asks for course 0
        // A single car leaves the cars-ahead scan nothing to find, so tests about other cues stay
        // free of that word.
        m.write32(race::CarCount, 1);
        set(C::Segment, 40);
    }
    Words take() { return observer->take(); }
    // One tick of the cues; the words it posted.
    Words cue_tick() {
        // The words are taken straight after the routine, so nothing carries over into the next
        // tick's result, even when a test ignores the return value.
        f_0602f99c();
        return take();
    }
    Words channels() {
        f_0602f7ea();
        return take();
    }
    // A course table header of the current course: count entries at byte offset 0.
    void course_table(u32 headers, u32 count) {
        // A header is four bytes per course, a 16-bit count followed by a 16-bit offset. With
        // course 2 it lies at headers + 8. CourseNumber must therefore be set before this helper
        // is called.
        m.write16(headers + 4 * m.read32(CourseNumber), static_cast<u16>(count));
        m.write16(headers + 4 * m.read32(CourseNumber) + 2, 0);
    }
    void TearDown() override {
        // Taken down in the reverse order of SetUp: the observer goes first, while the rig it was
        // made on still stands.
        observer.reset();
        RaceTest::TearDown();
    }
    std::unique_ptr<fixtures::MailboxObserver> observer;
};

TEST_F(RaceSoundsTest, WallScrapeSequence) {
    // Counts 5, 4, 3, 2, 1, 0 over five ticks. The first tick posts the opening word, the fourth
    // (2 to 1) the spoken cue, the fifth (1 to 0) the closing word.
    m.write8(race::WallCountdownFirst, 5);
    std::vector<Words> got;
    for (int i = 0; i < 6; ++i) got.push_back(cue_tick());
    EXPECT_EQ(got, (std::vector<Words>{{0xAE1110FF}, {}, {}, {0xAE1137FF}, {0xAE1111FF}, {}}));
    // The spoken cue on the fourth tick set the hold to 60, and the two ticks after it brought it
    // down to 58.
    EXPECT_EQ(m.read16(modes::VoiceCueTimer), 58);

    // The second side counts only while the first is at rest.
    m.write8(race::WallCountdownFirst, 2);
    // The first side needs two ticks to run from 2 to 0. The second stays at 5 through both and
    // posts its opening word on the third. The spoken cue is missing here because the hold from
    // above is still running.
    m.write8(race::WallCountdownSecond, 5);
    cue_tick();
    EXPECT_EQ(m.read8(race::WallCountdownSecond), 5);
    cue_tick();
    EXPECT_EQ(cue_tick(), Words{0xAE1112FF});
}

TEST_F(RaceSoundsTest, ContactCountdowns) {
    // A running hold keeps spoken cues out of the way, so the expected words are those of the
    // contacts alone.
    m.write16(modes::VoiceCueTimer, 100);
    m.write8(race::CarSoundState[0], 3);
    EXPECT_EQ(cue_tick(), Words{0xAE1103FF});
    m.write8(race::CarSoundState[1], 3);
    m.write8(race::CarSoundState[2], 3);
    // Two countdowns started together each post their own word. Slots 1 and 2 share one word,
    // which differs from that of slot 0.
    EXPECT_EQ(cue_tick(), (Words{0xAE1104FF, 0xAE1104FF}));
    EXPECT_EQ(cue_tick(), Words{});
    EXPECT_EQ(cue_tick(), Words{});
    // Slots 1 and 2 have had exactly three ticks since they were set to 3, but slot 0 has had
    // four, so this also shows that a finished countdown rests at 0 and does not wrap to 255.
    for (u32 k = 0; k < 3; ++k) EXPECT_EQ(m.read8(race::CarSoundState[k]), 0) << k;
}

// With the voice hold up no spoken cue comes, but the contact and wall sounds do.
TEST_F(RaceSoundsTest, VoiceHoldKeepsCuesBack) {
    // A hold of 60 covers the whole loop below: the tick that brings it to 0 is still silent, and
    // the cue comes on the 61st call.
    m.write16(modes::VoiceCueTimer, 60);
    set(C::CrashTimer, 1);
    m.write8(race::WallCountdownFirst, 5);
    Words all;
    for (int i = 0; i < 60; ++i)
        for (u32 w : cue_tick()) all.push_back(w);
    // Compared with WallScrapeSequence the middle word, 0xAE1137FF, is gone. It is lost, not
    // postponed, as the next tick posts the crash cue instead.
    EXPECT_EQ(all, (Words{0xAE1110FF, 0xAE1111FF}));
    EXPECT_EQ(cue_tick(), Words{0xAE1132FF}); // the crash cue once the hold is over
    EXPECT_EQ(m.read16(modes::VoiceCueTimer), 60);
}

TEST_F(RaceSoundsTest, StartAreaOfCourseZero) {
    m.write32(CourseNumber, 0);
    // Long enough to outlast all the ticks of this test, so no spoken cue mixes with the area
    // sound.
    m.write16(modes::VoiceCueTimer, 1000);
    set(C::Segment, 5);
    std::vector<int> at;
    for (int tick = 0; tick < 43; ++tick)
        if (cue_tick() == Words{0xAE1119FF}) at.push_back(tick);
    // The word is repeated every 21 ticks for as long as the car stays in the area: 0, 21, 42.
    EXPECT_EQ(at, (std::vector<int>{0, 21, 42}));
    set(C::Segment, 31);
    // Leaving the area does not cut in at once. The last word went out on tick 42, so the closing
    // word waits for the same 21-tick count, and then it comes once.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(cue_tick(), Words{});
    EXPECT_EQ(cue_tick(), Words{0xAE111AFF});
    EXPECT_EQ(cue_tick(), Words{});
    // The other audio output setting selects another word for the same area, 0xAE113EFF in place
    // of 0xAE1119FF.
    m.write8(modes::AudioOutput, 1);
    set(C::Segment, 30);
    cue_tick();
    // These ticks only use up one repeat period, so that a word is due on the call checked below.
    // What they post is not compared.
    for (int i = 0; i < 20; ++i) cue_tick();
    set(C::Segment, 0);
    EXPECT_EQ(cue_tick(), Words{0xAE113EFF});
}

TEST_F(RaceSoundsTest, TwoCarsAheadCue) {
    m.write32(race::CarCount, 4);
    // Cars b and d get state words that count as ahead, while c between them is left alone. The
    // later speed changes are made to d, which shows that d is the second car found and the one
    // whose speed decides.
    const u32 b = race::SecondCar, c = race::SecondCar + C::Size, d = race::SecondCar + 2 * C::Size;
    set(C::State, 0x1800000, b);
    set(C::State, 0x1400000, d);
    set(C::Speed, 0x60000);
    set(C::Speed, 0x50000, d);
    (void)c;
    // The scan rests while this byte counts down. The cars already qualify, yet two ticks pass in
    // silence until it reaches 0.
    m.write8(race::CarSoundEngineByte, 2);
    EXPECT_EQ(cue_tick(), Words{});
    EXPECT_EQ(cue_tick(), Words{});
    EXPECT_EQ(m.read8(race::CarSoundEngineByte), 0);
    set(C::Speed, 0x70000, d); // the second car ahead is faster: nothing
    EXPECT_EQ(cue_tick(), Words{});
    set(C::Speed, 0x60000, d);
    // Equal speed is enough: the cue needs the second car to be no faster than the viewed one.
    // Speaking also restarts the rest count at 10 and the hold at 60.
    EXPECT_EQ(cue_tick(), Words{0xAE1135FF});
    EXPECT_EQ(m.read8(race::CarSoundEngineByte), 10);
    EXPECT_EQ(m.read16(modes::VoiceCueTimer), 60);
    // Without rivals there is no scan.
    m.write16(modes::VoiceCueTimer, 0);
    // Both counters are cleared so that the race kind alone can explain the silence.
    m.write8(race::CarSoundEngineByte, 0);
    m.write32(frame::RaceKind, 1);
    EXPECT_EQ(cue_tick(), Words{});
}

TEST_F(RaceSoundsTest, TheCarsAheadScanStopsAtTheTablesFortiethCar) {
    // A car count past the table: a second car ahead found after the table's 40th car is
    // none, so no cue; the table's own cars still count.
    m.write32(race::CarCount, 42);
    set(C::Speed, 0x60000);
    // Index CarCountMax - 1, the last record of the table. The record after it is still below the
    // car count of 42 but outside the table.
    const u32 last = Car0 + C::Size * (race::CarCountMax - 1);
    set(C::State, 0x1800000, last);
    set(C::State, 0x1800000, last + C::Size);
    // Two cars are marked, but just one of them lies in the table, and a single car ahead gives no
    // cue.
    EXPECT_EQ(cue_tick(), Words{});
    set(C::State, 0x1800000, last - C::Size);
    EXPECT_EQ(cue_tick(), Words{0xAE1135FF});
}

TEST_F(RaceSoundsTest, SegmentCues) {
    course_table(race::SegmentCues, 3);
    const u32 e = race::SegmentCueEntries;
    // Pairs of segment and kind, so segments 40, 41 and 42 trigger kinds 1, 2 and 3. The fixture's
    // segment 40 starts the test on kind 1.
    const u16 entries[] = {40, 1, 41, 2, 42, 3};
    for (u32 i = 0; i < 6; ++i) m.write16(e + 2 * i, entries[i]);
    // The table word that kind 1 reads on lap 3. Changing it further down changes what is posted.
    m.write32(race::CueWords[1], 0xAE1124FF);

    // Kind 1: spoken on odd laps with all four timers at rest, else nothing.
    set(C::Lap, 2);
    EXPECT_EQ(cue_tick(), Words{});
    set(C::Lap, 3);
    // One timer that is not at rest is enough to silence the cue, though the lap is odd.
    set16(C::WallScrapeTimer, 4);
    EXPECT_EQ(cue_tick(), Words{});
    set16(C::WallScrapeTimer, 0);
    EXPECT_EQ(cue_tick(), Words{0xAE1124FF});
    EXPECT_EQ(m.read16(modes::VoiceCueTimer), 60);
    // A word that is no sound command is not posted, but the hold is still taken.
    m.write16(modes::VoiceCueTimer, 0);
    m.write32(race::CueWords[1], 0x00001234);
    EXPECT_EQ(cue_tick(), Words{});
    // The hold proves that the cue was chosen and only the posting was dropped.
    EXPECT_EQ(m.read16(modes::VoiceCueTimer), 60);

    // Limits are inclusive. Kind 2 needs a shown speed of at least 200 together with a yaw rate of
    // at least 0x1800, and kind 3 just a shown speed of at least 240.
    struct Case {
        s32 segment, shown, yaw_rate;
        Words words;
    } cases[] = {
        {41, 200, 0x1800, {0xAE1136FF}}, {41, 199, 0x1800, {}}, {41, 250, 0x17FF, {}},
        {42, 240, 0, {0xAE112CFF}},      {42, 239, 0, {}},
    };
    for (const Case& c : cases) {
        // A case that spoke leaves the hold at 60, which would silence the next one.
        m.write16(modes::VoiceCueTimer, 0);
        set(C::Segment, c.segment);
        set(C::DisplaySpeed, c.shown);
        set(C::YawRate, c.yaw_rate);
        EXPECT_EQ(cue_tick(), c.words) << c.segment << " " << c.shown;
    }
}

TEST_F(RaceSoundsTest, WobbleAndCourseOneCues) {
    set(C::WobbleTimer, 1);
    set(C::Speed, 0x28001);
    // The speed must be above 0x28000. One unit more speaks, and the exact value below does not.
    EXPECT_EQ(cue_tick(), Words{0xAE1131FF});
    m.write16(modes::VoiceCueTimer, 0);
    set(C::Speed, 0x28000);
    EXPECT_EQ(cue_tick(), Words{});
    m.write32(CourseNumber, 1);
    set(C::WobbleTimer, 0);
    set(C::Segment, 225);
    set(C::Y, 0xA0001);
    EXPECT_EQ(cue_tick(), Words{0xAE112EFF});
    // With the hold cleared and the place unchanged, the wrong-way state is what silences the cue.
    m.write16(modes::VoiceCueTimer, 0);
    set(C::State, race::CarState::WrongWay);
    EXPECT_EQ(cue_tick(), Words{});
}

TEST_F(RaceSoundsTest, SoundOffKeepsTheState) {
    m.write32(SoundOffFlag, 1);
    m.write8(race::WallCountdownFirst, 5);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(cue_tick(), Words{});
    EXPECT_EQ(m.read8(race::WallCountdownFirst), 1);
    // The spoken cue of the fourth tick still takes its hold although no word left. Timing
    // therefore runs the same with sound on or off.
    EXPECT_EQ(m.read16(modes::VoiceCueTimer), 60);

    course_table(race::LocationRanges, 1);
    m.write16(race::LocationRangeEntries, 30);
    m.write16(race::LocationRangeEntries + 2, 50);
    set(C::Y, 0x100001);
    set(C::BrakeInUse, 255);
    set(C::Speed, 0x10000);
    EXPECT_EQ(channels(), Words{});
    // Segment 40 lies in the range 30 to 50 and the car is high enough, so the location flag is
    // set without its word being posted.
    EXPECT_EQ(m.read32(Car0 + C::State) & 0x4000, 0x4000u);
    EXPECT_EQ(m.read8(race::BrakeSqueal), 10);
}

TEST_F(RaceSoundsTest, EngineLevels) {
    // The levels fit a slope of about one per 41.4 above 1800, cut to a whole number and kept
    // within 1 to 127. For 2200 that is 400 / 41.4 = 9.66, which gives 9.
    struct Case {
        s32 engine;
        u32 level;
    } cases[] = {{0, 1},      {1800, 1},   {1900, 2}, {5000, 77}, {7058, 126}, {7059, 127},
                 {8500, 127}, {8501, 127}, {1801, 1}, {2200, 9},  {1799, 1}};
    for (const Case& c : cases) {
        // Several neighbouring cases share a level, and an unchanged level is not posted, so the
        // stored slot is cleared to force a word.
        m.write32(modes::SoundSlotEngine, 0);
        set(C::EngineValue, c.engine);
        const Words w = channels();
        ASSERT_FALSE(w.empty()) << c.engine;
        // The engine word comes first; the first call may also carry words of other channels.
        // Level 77 is 0x4D and gives 0xA0704DFF.
        EXPECT_EQ(w.front(), (c.level << 8) + 0xA07000FFu) << c.engine;
    }
    // The same level again posts nothing.
    EXPECT_EQ(channels(), Words{});
}

TEST_F(RaceSoundsTest, BrakeSquealAndTyreChannel) {
    // The first call posts the opening levels. Once they are stored, later results hold just the
    // change under test.
    channels(); // engine and tyre slots
    set(C::Speed, 0x30000);
    set(C::BrakeInUse, 201);
    EXPECT_EQ(channels(), Words{0xA27001FF});
    // The squeal is posted on its change, not repeated. Braking above 200 keeps renewing its count
    // of 10, so after 30 calls it still takes ten calls at 200 before the off word comes.
    for (int i = 0; i < 30; ++i) EXPECT_EQ(channels(), Words{});
    set(C::BrakeInUse, 200);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(channels(), Words{}) << i;
    EXPECT_EQ(channels(), Words{0xA27000FF});

    // The level is the size of the yaw rate divided by 0x400, at most 7, with the sign ignored:
    // -0x0C00 gives 3 and the word 0xA17003FF.
    struct Case {
        s32 yaw_rate;
        u32 level;
    } cases[] = {{0x3FF, 0}, {0x400, 1}, {-0x1C00, 7}, {0x7FFFFFFF, 7}, {-0x0C00, 3}};
    for (const Case& c : cases) {
        set(C::YawRate, c.yaw_rate);
        m.write32(modes::SoundSlotGroup1, 0);
        EXPECT_EQ(channels(), Words{(c.level << 8) + 0xA17000FFu}) << c.yaw_rate;
    }
}

TEST_F(RaceSoundsTest, SlideWobbleAndLocationSounds) {
    channels();
    // The slide sounds belong to counter values 10 and 3 and the wobble sound to 44; 4 and 43 give
    // nothing. A crash silences the slide sound but not the wobble sound. Audio output 1 picks the
    // second set of words.
    struct Case {
        u8 audio;
        s32 slide, wobble, crash;
        Words words;
    } cases[] = {
        {0, 10, 0, 0, {0xAE111EFF}}, {1, 10, 0, 0, {0xAE1142FF}}, {0, 3, 0, 0, {0xAE111CFF}},
        {1, 3, 0, 0, {0xAE1140FF}},  {0, 10, 0, 5, {}},           {0, 0, 44, 0, {0xAE111BFF}},
        {1, 0, 44, 9, {0xAE113FFF}}, {0, 4, 43, 0, {}},
    };
    for (const Case& c : cases) {
        m.write8(modes::AudioOutput, c.audio);
        set16(C::SlideCounter, c.slide);
        set(C::WobbleTimer, c.wobble);
        set(C::CrashTimer, c.crash);
        EXPECT_EQ(channels(), c.words) << c.slide << " " << c.wobble;
    }
    set16(C::SlideCounter, 0);
    set(C::WobbleTimer, 0);
    set(C::CrashTimer, 0);

    course_table(race::LocationRanges, 2);
    // Two inclusive ranges, 10 to 20 and 40 to 45. The car still stands at segment 40, the first
    // of the second range.
    const u16 ranges[] = {10, 20, 40, 45};
    for (u32 i = 0; i < 4; ++i) m.write16(race::LocationRangeEntries + 2 * i, ranges[i]);
    set(C::Y, 0x100000);
    EXPECT_EQ(channels(), Words{}); // not high enough
    set(C::Y, 0x100001);
    // Posted on entering only. The state flag 0x4000 remembers that the car is inside, which is
    // why the next call is silent and leaving posts the other word once.
    EXPECT_EQ(channels(), Words{0xAE0601FF});
    EXPECT_EQ(channels(), Words{});
    set(C::Segment, 46);
    EXPECT_EQ(channels(), Words{0xAE0600FF});
    EXPECT_EQ(m.read32(Car0 + C::State) & 0x4000, 0u);
}

TEST_F(RaceSoundsTest, AlternateVehicle) {
    set(C::WobbleTimer, 44);
    EXPECT_EQ(take(), Words{});
    f_06034900();
    // The second word is the tyre level 0, sent because nothing was stored yet. It is missing from
    // the next result since the level has not changed.
    EXPECT_EQ(take(), (Words{0xAE1128FF, 0xA17000FF}));
    set(C::WobbleTimer, 0);
    set(C::CrashTimer, 40);
    f_06034900();
    EXPECT_EQ(take(), Words{0xAE1128FF});
    set(C::CrashTimer, 41);
    f_06034900();
    EXPECT_EQ(take(), Words{});
}

TEST_F(RaceSoundsTest, IntegerSquareRootAndDistance) {
    // Roots are rounded down over the full unsigned range. 0xFFFE0001 is 0xFFFF squared, so all
    // larger inputs share its root.
    struct Root {
        u32 q, root;
    } roots[] = {{0, 0},
                 {1, 1},
                 {2, 1},
                 {3, 1},
                 {4, 2},
                 {15, 3},
                 {16, 4},
                 {17, 4},
                 {0x40000000, 0x8000},
                 {0xFFFE0001, 0xFFFF},
                 {0xFFFFFFFF, 0xFFFF}};
    for (const Root& r : roots) EXPECT_EQ(isqrt_bits(r.q), r.root) << r.q;
    // Distances are 16.16 fixed point, here 3, 4 and 5. The sum of squares is 25 * 0x10000, its
    // root 0x500, and a shift by 8 restores the scale: 0x50000.
    EXPECT_EQ(car_distance(0x30000, 0x40000), 0x50000);
    EXPECT_EQ(car_distance(-0x90000, 0xC0000), 0xF0000);
    // A sum of 2^31 or more is quartered first: 128.0 each way gives 181.0.
    EXPECT_EQ(car_distance(0x800000, 0x800000), 0xB50400);
    EXPECT_EQ(car_distance(-0x800000, 0), 0x800000);
}

// Overtaking: which side the other car is on, its speed difference, the mirror.
TEST_F(RaceSoundsTest, OvertakingCue) {
    const u32 o = race::SecondCar, x = race::SecondCar + C::Size, y = x + C::Size;
    set(C::Heading, 0);
    set(C::DisplaySpeed, 150);
    set(C::DisplaySpeed, 160, o);
    // Sets up one change of order and runs the routine. The copies hold the links of the tick
    // before, the car record those of now, and the routine finds a pass by comparing them. Both
    // copies must match the record afterwards, whether or not a word was posted.
    auto pass = [&](s32 dx, s32 dz, bool it_passes) {
        set(C::X, dx, o);
        set(C::Z, dz, o);
        if (it_passes) { // o was behind, is now ahead
            m.write32(race::CarAheadCopy, x);
            m.write32(race::CarBehindCopy, o);
            set(C::CarAhead, as_s32(o));
            set(C::CarBehind, as_s32(x));
        } else { // the viewed car passed o
            m.write32(race::CarAheadCopy, o);
            m.write32(race::CarBehindCopy, y);
            set(C::CarAhead, as_s32(x));
            set(C::CarBehind, as_s32(o));
        }
        f_0602e610();
        EXPECT_EQ(m.read32(race::CarAheadCopy), m.read32(Car0 + C::CarAhead));
        EXPECT_EQ(m.read32(race::CarBehindCopy), m.read32(Car0 + C::CarBehind));
        return take();
    };
    const Words right = pass(0x40000, 0, true), left = pass(-0x40000, 0, true);
    ASSERT_EQ(right.size(), 1u);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_NE(right, left);
    // Either word may belong to either side; what counts is that the sides differ. The checks
    // below are therefore relative to these two results.
    EXPECT_TRUE((right[0] == 0xAE1105FF && left[0] == 0xAE1106FF) ||
                (right[0] == 0xAE1106FF && left[0] == 0xAE1105FF));
    EXPECT_EQ(pass(0x40000, 0, false), right);
    m.write8(race::MirrorFlag, 1);
    EXPECT_EQ(pass(0x40000, 0, true), left);
    m.write8(race::MirrorFlag, 0);
    set(C::DisplaySpeed, 230, o); // 80 faster: the louder words
    // Adding 0x400 raises the cue number by four, so 0xAE1105FF becomes 0xAE1109FF. The size of
    // the speed difference matters, not its sign.
    EXPECT_EQ(pass(0x40000, 0, true), Words{right[0] + 0x400});
    set(C::DisplaySpeed, 70, o); // 80 slower
    EXPECT_EQ(pass(-0x40000, 0, false), Words{left[0] + 0x400});
    // 15.0 or more apart: silent, the links still stored.
    EXPECT_EQ(pass(0x90000, 0xC0000, true), Words{});
    // 9 and 12 give exactly 15.0, which is already silent. Taking 0x100 off one leg brings the
    // distance just under the limit.
    EXPECT_FALSE(pass(0x90000, 0xBFF00, true).empty());
    // No change of order: nothing.
    f_0602e610();
    EXPECT_EQ(take(), Words{});
}

} // namespace
} // namespace kel::vtr::testing
