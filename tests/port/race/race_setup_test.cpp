// Race and course set-up: the race words and their formulas from synthetic course tables,
// the CD music rule, the restart skip, a course loader, the extra words, the course-1 pad
// sequence and the course-2 extras with the course-side object.
#include "fixtures/brume_image.h"
#include "fixtures/screen_memory.h"
#include "port/attached_disc.h"
#include "port/core/06026ce0_fixed_point_maths.h"
#include "port/core/core_ram.h"
#include "port/modes/06018166_race_init.h"
#include "port/modes/modes_ram.h"
#include "port/modes_rig.h"
#include "port/race/race_ram.h"

#include <algorithm>

namespace kel::vtr::testing {
namespace {

using namespace modes;

constexpr uint32_t kLoaderStandIn = 0x07000100;
constexpr uint32_t kSecondSetUpStandIn = 0x07000110;
constexpr uint32_t kColours = 0x060D4000;

// Holds the state shared by the set-up tests. Course 1 is selected by default, and the numbers in
// SetUp are the inputs behind the expected values in the test bodies, so changing one here changes
// several expectations below.
class RaceSetUpTest : public ModesTest {
  protected:
    void SetUp() override {
        ModesTest::SetUp();
        const std::vector<uint8_t> b = fixtures::brume_bank();
        // Each course file is filled with its own letter, so a loaded area shows which file
        // reached it: four 'c' bytes read back as 0x63636363, which means C1C.BIN.
        disc.attach(m, {{"START.BNK", std::string(b.begin(), b.end())},
                        {"C1A.BIN", std::string(64, 'a')},
                        {"C1B.BIN", std::string(64, 'b')},
                        {"C1C.BIN", std::string(64, 'c')},
                        {"COMMON.BIN", std::string(64, 'd')},
                        {"C1TEX.BIN", std::string(64, 'e')},
                        {"C2TEX.BIN", std::string(64, 'f')},
                        {"FIXED.BIN", std::string(2048, '\0')}});
        fixtures::write_screen_text(NameEntryFileName, "FIXED.BIN"); // the fixed textures
        fixtures::write_screen_text(StartupBankName, "START.BNK");
        fixtures::write_screen_text(FirstCourseFileNames[1], "C1A.BIN");
        fixtures::write_screen_text(SecondCourseFileNames[1], "C1B.BIN");
        fixtures::write_screen_text(ThirdCourseFileNames[1], "C1C.BIN");
        fixtures::write_screen_text(CommonFileName, "COMMON.BIN");
        fixtures::write_screen_text(CourseTextureFileNames[1], "C1TEX.BIN");
        // Course 2's texture name is needed although course 1 is the default, because the loader
        // test runs course 1's loader with CourseNumber 2.
        fixtures::write_screen_text(CourseTextureFileNames[2], "C2TEX.BIN");
        enableVblanks();
        start_sound_side(m);
        fixtures::write_screen_data();
        m.registerRoutine(kLoaderStandIn, &fixtures::recording_stand_in, "stand-in");
        m.registerRoutine(kSecondSetUpStandIn, &fixtures::recording_stand_in, "stand-in");
        m.write32(CommandTableBase, 0x25C00000);
        m.write32(SlaveSortCursor, 600);
        for (uint32_t c = 0; c < 3; ++c) {
            m.write32(CourseLoaders[c], kLoaderStandIn);
            m.write32(CourseSecondSetUps[c], kSecondSetUpStandIn);
        }
        for (uint32_t k = 0; k < 24; ++k) m.write32(RegionCarColours[k], kColours);
        // Course 1, mode 1, time setting 2: 3 laps of 1000 after a base of 500.
        m.write32(CourseNumber, 1);
        m.write32(ModeIndex, 1);
        m.write32(TimeSetting, 2);
        m.write32(GameStateMask, 1u << 14);
        // The tables have three halfwords to a row, one for each course. The row is the mode for
        // laps and base times but the time setting for the per-lap times, hence 3 * 1 + 1 here and
        // 3 * 2 + 1 on the next line.
        m.write16(LapsTable[3 * 1 + 1], 3);
        m.write16(PerLapTimes[3 * 2 + 1], 1000);
        m.write16(BaseTimes[3 * 1 + 1], 500);
        m.write16(SegmentsTable[1], 180);
        m.write16(CarCounts[1], 8);
        m.write16(TimeExtensions[1], 2400);
        m.write32(CheckpointEntries + CheckpointEntry::Size + CheckpointEntry::Count, 2);
        // Track n starts at 1000 * n and ends at 1000 * n + 900, so an end position names its
        // track: 9900 can only be the end of track 9.
        for (uint32_t n = 1; n <= 20; ++n) m.cd.toc.entries[n] = {1000 * n, 1000 * n + 900};
        f_06026e02();
    }
    // Bank switches taken by the driver: each begins with the driver told to get ready.
    size_t bank_switches() {
        // The count covers the requests taken so far, so a test that wants the switches of one
        // call takes the difference between the counts before and after it.
        const std::vector<uint32_t> t = taken_requests(m);
        return static_cast<size_t>(std::count(t.begin(), t.end(), 0xAE0005FFu));
    }
    // A member rather than a local of SetUp, because the files are read later, when the test
    // bodies call the loading routines.
    AttachedDisc disc;
};

// Runs the restart path, which skips the file loads, and checks the words it derives from the
// tables. Later parts reuse the same state and change one input at a time.
TEST_F(RaceSetUpTest, RaceWordsFromTheCourseTables) {
    m.write32(RaceRestartFlag, 1);
    // These words start with stale non-zero values so that the zeros expected after the call prove
    // they were cleared, not just never written.
    m.write32(WrongWayAtCheckpoint, 1);
    m.write32(FinalLapFlag, 1);
    m.write32(ViewedCar, 0);
    m.write8(ShakeCounter, 5); // cleared by the line-scroll variant 1 after the second set-up
    m.write8(HardHitEvent, 1);
    m.write32(DamageShown, 1);
    f_06018a3c();
    EXPECT_EQ(m.read32(race::SegmentsPerLap), 180u);
    EXPECT_EQ(m.read32(race::CourseLineIndexPointer), 0x060D5840u);
    EXPECT_EQ(m.read32(race::CourseLinePointer), 0x060C6000u);
    // Course 1 uses the second checkpoint entry, 8 bytes after the first.
    EXPECT_EQ(m.read32(race::CheckpointTablePointer), CheckpointEntries + 8);
    // The mask has one bit more than the checkpoint count: 2 checkpoints give bits 0 to 2, which
    // is 7.
    EXPECT_EQ(m.read32(race::CheckpointFullMask), 7u);
    // Bit 0 counts as passed from the start, so only the bits of the two checkpoints are still to
    // be collected.
    EXPECT_EQ(m.read32(race::CheckpointPassed), 1u);
    EXPECT_EQ(m.read32(WrongWayAtCheckpoint), 0u);
    EXPECT_EQ(m.read32(FinalLapFlag), 0u);
    EXPECT_EQ(m.read32(LapsToRun), 3u);
    EXPECT_EQ(m.read32(race::CarCount), 8u);
    EXPECT_EQ(m.read32(race::TimeExtension), 2400u);
    // Base time plus laps times the per-lap time: 500 + 3 * 1000 = 3500.
    EXPECT_EQ(m.read32(TimeLeft), 3500u);
    EXPECT_EQ(m.read32(RaceRestartFlag), 0u);
    EXPECT_EQ(m.read32(ViewedCar), CarTable);
    EXPECT_EQ(m.read16(zra2::Image) & 0x8000, 0u) << "the display stays off";
    // Only the second set-up is recorded, since a restart does not run the course loader.
    EXPECT_EQ(fixtures::recorded_addresses(), (std::vector<uint32_t>{kSecondSetUpStandIn}));
    EXPECT_EQ(m.read8(ShakeCounter), 0u);
    EXPECT_EQ(m.read8(HardHitEvent), 0u);
    EXPECT_EQ(m.read32(DamageShown), 0u);

    // The passed-bit mask over checkpoint counts; the car-choice flags.
    struct Case {
        uint32_t checkpoints, mask;
    };
    // The mask is count + 1 one-bits, so 30 gives 31 bits and 31 fills the word. When count + 1 is
    // not positive as a signed 32-bit number the mask is 0: 0x7FFFFFFF wraps to a negative number,
    // 0xFFFFFFFF gives 0 and 0xFFFFFFFE gives -1.
    for (const Case& c : {Case{0, 1}, Case{30, 0x7FFFFFFF}, Case{31, 0xFFFFFFFF},
                          Case{0x7FFFFFFF, 0}, Case{0xFFFFFFFF, 0}, Case{0xFFFFFFFE, 0}}) {
        m.write32(CheckpointEntries + CheckpointEntry::Size + CheckpointEntry::Count,
                  c.checkpoints);
        // The call clears the restart flag, so it has to be set again before each run or the next
        // one would take the first-start path.
        m.write32(RaceRestartFlag, 1);
        f_06018a3c();
        EXPECT_EQ(m.read32(race::CheckpointFullMask), c.mask) << c.checkpoints;
    }
    // The 6-byte row offset is formed in 8 bits and sign-extended: mode setting 22 reads
    // 132 - 256 = 124 bytes before the tables.
    m.write32(CheckpointEntries + CheckpointEntry::Size + CheckpointEntry::Count, 2);
    // The offset is 22 * 6 = 132, which as a signed byte is -124; the extra 2 bytes select course
    // 1's halfword in the row.
    m.write16(0x0604805A - 124 + 2, 5);
    m.write16(0x0604802A - 124 + 2, 77);
    m.write32(ModeIndex, 22);
    m.write32(RaceRestartFlag, 1);
    f_06018a3c();
    EXPECT_EQ(m.read32(LapsToRun), 5u);
    // 77 + 5 * 1000. The per-lap time is still 1000 because its row comes from the time setting,
    // not from the mode.
    EXPECT_EQ(m.read32(TimeLeft), 5077u);
    m.write32(ModeIndex, 1);
    // The values sit on both sides of two thresholds: the alternate vehicle starts at choice 10
    // and the follower at 12, so 12 sets both flags.
    for (uint32_t choice : {9u, 10u, 11u, 12u}) {
        m.write32(CarChoice, choice);
        m.write32(RaceRestartFlag, 1);
        f_06018a3c();
        EXPECT_EQ(m.read8(AlternateVehicle), choice >= 10 ? 1u : 0u) << choice;
        EXPECT_EQ(m.read8(FollowerShown), choice >= 12 ? 1u : 0u) << choice;
    }
}

// Checks which source decides the CD track when several apply, and that the end position and
// repeat count go with it.
TEST_F(RaceSetUpTest, MusicRule) {
    struct Case {
        const char* what;
        uint32_t mask;
        uint8_t text_flag;
        uint32_t mode;
        uint8_t track, last, repeat;
    };
    m.write8(MusicChoice, 2);
    m.write8(CourseTextTracks[2], 13);
    // The cases run in order of precedence. The demo state wins although the text flag and mode 2
    // are also set, the text flag wins over mode 2, and mode 2 ignores the music choice. Only the
    // last case reaches the choice, where 2 gives track 8.
    for (const Case& c : {Case{"attract demo", 1u << 2, 1, 2, 3, 3, 0},
                          Case{"course text", 1u << 14, 1, 2, 13, 13, 15},
                          Case{"mode 2: tracks 6 to 9", 1u << 14, 0, 2, 6, 9, 15},
                          Case{"music choice", 1u << 14, 0, 1, 8, 8, 15}}) {
        m.write32(GameStateMask, c.mask);
        m.write8(CourseTextFlag, c.text_flag);
        m.write32(ModeIndex, c.mode);
        m.write32(RaceRestartFlag, 1);
        f_06018a3c();
        EXPECT_EQ(m.cd.track, c.track) << c.what;
        // The end comes from the last track's entry, so mode 2 starts on track 6 but stops at
        // 9900, the end of track 9.
        EXPECT_EQ(m.cd.end, 1000u * c.last + 900) << c.what;
        EXPECT_EQ(m.cd.repeat, c.repeat) << c.what;
        EXPECT_EQ(m.cd.status, 3u) << c.what;
    }
}

// Separates two decisions: files are loaded only when the restart flag is clear, while the sound
// bank is switched on a first start or whenever the input comes from playback.
TEST_F(RaceSetUpTest, RestartSkipsTheLoadsAndTheBankSwitchUnlessReplayed) {
    struct Case {
        const char* what;
        uint32_t restart;
        uint16_t playback;
        bool loads;
        size_t switches;
    };
    // The first start has to stay first, because it loads the file data that the later restart
    // cases expect to find still in memory.
    for (const Case& c : {Case{"first start", 0, 0, true, 1}, Case{"restart", 1, 0, false, 0},
                          Case{"replay of a restart", 1, 1, false, 1},
                          Case{"first start of a replay", 0, 1, true, 1}}) {
        fixtures::recorded_calls().clear();
        m.write32(SoundOffFlag, 0);
        const size_t before = bank_switches();
        // The marker is put back before each case; if it survives the call, the area was not
        // loaded.
        m.write32(CommonArea, 0x12345678);
        m.write32(CourseFileArea, 0x12345678);
        m.write32(RaceRestartFlag, c.restart);
        m.write16(race::InputSource, c.playback);
        f_06018a3c();
        EXPECT_EQ(fixtures::was_called(kLoaderStandIn), c.loads) << c.what;
        EXPECT_EQ(m.read32(CourseFileArea), c.loads ? 0x63636363u : 0x12345678u) << c.what;
        EXPECT_EQ(m.read32(CommonArea), c.loads ? 0x64646464u : 0x12345678u) << c.what;
        // This area gets no marker, so after the first case has loaded C1B.BIN its 'b' bytes must
        // still be there in the cases that skip the loads.
        EXPECT_EQ(m.read32(SecondCourseFileArea), 0x62626262u) << c.what;
        EXPECT_EQ(bank_switches() - before, c.switches) << c.what;
        EXPECT_EQ(m.read32(TimeLeft), 3500u) << c.what << ": the words are written all the same";
        EXPECT_EQ(m.read32(RaceRestartFlag), 0u) << c.what;
    }
}

TEST_F(RaceSetUpTest, CourseLoaderCopiesTheAreasAndTakesTheTextureFileByCourse) {
    // Course 1's loader with CourseNumber 2: the areas and driving lines are course 1's, the
    // texture file is the one of CourseNumber.
    for (uint32_t k = 0; k < 0x62000; k += 4) m.write32(0x00200000 + k, 0x00200000 + k);
    // Eight offsets per course, so course 1's begin at index 8. Multiples of 0x100 make each entry
    // recognisable in the resulting table.
    for (uint32_t i = 0; i < 8; ++i) m.write32(DrivingLineOffsets[8 + i], 0x100 * i);
    m.write32(CourseNumber, 2);
    f_06018834();
    struct Area {
        uint32_t dest, bytes, source;
    };
    // The source was filled with its own addresses, so every copied word tells where it came from.
    // The first three blocks are read one after the other: 0x00200000 + 0xCC8 = 0x00200CC8, and
    // adding 0x7A00 gives 0x002086C8.
    for (const Area& a :
         {Area{0x060D5840, 0xCC8, 0x00200000}, Area{0x060C6000, 0x7A00, 0x00200CC8},
          Area{0x060D6900, 0xBD00, 0x002086C8}, Area{0x060A6000, 0x19000, 0x00240000},
          Area{0x060BF000, 0x3000, 0x0025C0B8}, Area{0x060C2000, 0x4000, 0x002580B8}}) {
        EXPECT_EQ(m.read32(a.dest), a.source) << std::hex << a.dest;
        EXPECT_EQ(m.read32(a.dest + a.bytes - 4), a.source + a.bytes - 4) << std::hex << a.dest;
        // The word just past the area must not continue the source, which catches a copy that runs
        // too long. Some areas touch, such as 0x060A6000 + 0x19000 = 0x060BF000, and there the
        // word belongs to the next area.
        EXPECT_NE(m.read32(a.dest + a.bytes), a.source + a.bytes) << std::hex << a.dest;
    }
    EXPECT_EQ(m.read32(CommonArea), 0x0025DFE8u);
    // The loader turns offsets into addresses by adding the base of the driving lines, so entry 3
    // becomes DrivingLines + 0x300.
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(m.read32(race::DrivingLineTable[i]), DrivingLines + 0x100 * i);
    // Four 'f' bytes, the content of C2TEX.BIN, although the areas above are course 1's.
    EXPECT_EQ(m.read32(CourseTextureData), 0x66666666u);
}

// Each course clears its own set of halfwords and must leave the others alone, so both the cleared
// and the untouched ones are checked.
TEST_F(RaceSetUpTest, ExtraWordsOfTheCurrentCourse) {
    struct Case {
        uint32_t course;
        std::vector<uint32_t> zeroed;
    };
    // The full list includes 0x0605BE2C, which no course clears; it sits directly after the last
    // word of course 0's run and would reveal a clear that goes one halfword too far.
    const std::vector<uint32_t> all = {0x0605BE1C, 0x0605BE1E, 0x0605BE20, 0x0605BE22,
                                       0x0605BE24, 0x0605BE26, 0x0605BE28, 0x0605BE2A,
                                       0x0605BE2C, 0x0605BE36, 0x0605BE38};
    // Courses 0 to 2 share the last two words, and course 3 clears nothing.
    for (const Case& c : {Case{0,
                               {0x0605BE20, 0x0605BE22, 0x0605BE24, 0x0605BE26, 0x0605BE28,
                                0x0605BE2A, 0x0605BE36, 0x0605BE38}},
                          Case{1, {0x0605BE1C, 0x0605BE1E, 0x0605BE36, 0x0605BE38}},
                          Case{2, {0x0605BE36, 0x0605BE38}}, Case{3, {}}}) {
        for (uint32_t a : all) m.write16(a, 0x5555);
        m.write32(CourseNumber, c.course);
        f_06018634();
        for (uint32_t a : all) {
            const bool zeroed = std::find(c.zeroed.begin(), c.zeroed.end(), a) != c.zeroed.end();
            EXPECT_EQ(m.read16(a), zeroed ? 0u : 0x5555u)
                << "course " << c.course << std::hex << " " << a;
        }
    }
}

// Follows the sequence counter through correct, empty and wrong presses up to the single texture
// change at the end.
TEST_F(RaceSetUpTest, Course1PadSequence) {
    const uint8_t bits[7] = {11, 10, 9, 8, 6, 5, 4};
    for (uint32_t i = 0; i < 7; ++i) m.write8(CourseSequenceBits[i], bits[i]);
    m.write16(SwitchTextureId, 40);
    m.write32(SwitchPicture, 0x4321);
    // Texture entries are 8 bytes each: the picture location is the first long and the colour word
    // is at offset 6, which is why tex + 6 is read later.
    const uint32_t tex = TextureEntries + 8 * 40;
    // The routine must return 0 on every call, including the one that completes the sequence and
    // the ones after it.
    auto press = [&](uint16_t buttons) {
        set_pads(m, {0, buttons, 0});
        EXPECT_EQ(f_06018278(), 0u);
    };
    auto bit = [](uint8_t b) { return static_cast<uint16_t>(1u << b); };
    // A wrong press in between restarts the count; no press changes nothing.
    for (uint32_t i = 0; i < 3; ++i) press(bit(bits[i]));
    EXPECT_EQ(m.read16(SequenceCount), 3u);
    press(0);
    EXPECT_EQ(m.read16(SequenceCount), 3u);
    // With three presses counted, bit 8 is expected, so bit 11 is wrong. The count goes to 0 and
    // not to 1, even though bit 11 is the first step of the sequence.
    press(bit(bits[0]));
    EXPECT_EQ(m.read16(SequenceCount), 0u);
    // A press that includes the expected bit counts; the seventh switches the texture once.
    for (uint32_t i = 0; i < 6; ++i) press(static_cast<uint16_t>(bit(bits[i]) | 0x0001));
    EXPECT_EQ(m.read32(tex), 0u);
    press(bit(bits[6]));
    EXPECT_EQ(m.read16(SequenceDone), 1u);
    EXPECT_EQ(m.read16(SequenceCount), 0u);
    EXPECT_EQ(m.read32(tex), 0x4321u);
    EXPECT_EQ(m.read16(tex + 6), 0x0460u);
    // Presses after completion are ignored.
    m.write32(tex, 0);
    // The location was just zeroed, so a second run of the right presses would show up as 0x4321
    // if it switched the texture again.
    for (uint32_t i = 0; i < 7; ++i) press(bit(bits[i]));
    EXPECT_EQ(m.read32(tex), 0u);
    EXPECT_EQ(m.read16(SequenceCount), 0u);
}

// Puts the viewed and current car on course 2 with three laps to run, and gives the two animated
// textures picture bases far enough apart to tell them from each other.
class Course2ExtrasTest : public RaceSetUpTest {
  protected:
    void SetUp() override {
        // The base set-up has to come first: it selects course 1 and another game state, which the
        // writes below replace.
        RaceSetUpTest::SetUp();
        m.write32(CourseNumber, 2);
        m.write16(AnimTextureIdA, 50);
        m.write16(AnimTextureIdB, 51);
        m.write32(AnimPictureBase, 0x1000);
        m.write32(AnimPictureFinal, 0x2000);
        m.write32(AnimPictureB, 0x3000);
        m.write32(ViewedCar, CarTable);
        m.write32(CurrentCar, CarTable);
        m.write32(LapsToRun, 3);
        m.write32(GameState, 17);
        m.write32(GameStateMask, 1u << 17);
        m.write32(CarTable + kel::vtr::CarRecord::Segment, 10); // away from the object
        // The low six bits must not be zero, or entering the zone would keep the object open and
        // it would not turn by presses.
        m.write32(FrameWaitHalfSteps, 1);
    }
    static constexpr uint32_t FrameWaitHalfSteps = frame::FrameWaitHalfSteps.addr;
    uint32_t location(uint32_t id) { return m.read32(TextureEntries + 8 * id); }
    uint16_t colour(uint32_t id) { return m.read16(TextureEntries + 8 * id + 6); }
    // The vblank count is written for game state 17, the one selected in SetUp, and its value of 3
    // matches the three sub-frames that tick runs.
    void subframes(bool on) {
        m.subframeOn = on ? 1 : 0;
        m.write8(frame::VblanksPerFrame[17], 3);
    }
    // One tick: once, or on sub-frames 0, 1 and 2.
    void tick(bool sub, const std::function<void()>& step) {
        if (!sub) {
            step();
            return;
        }
        for (uint8_t i = 0; i < 3; ++i) {
            m.subframeIndex = i;
            step();
        }
        // Index 0 is restored so that direct calls after a tick start from the first sub-frame
        // again.
        m.subframeIndex = 0;
    }
};

TEST_F(Course2ExtrasTest, AnimatedTexturesCycleOncePerRealTick) {
    for (bool sub : {false, true}) {
        subframes(sub);
        // The counter starts on its last value, 5, so the first tick wraps to picture 0 and the
        // seventh wraps once more.
        m.write16(ExtrasAnimation, 5);
        std::vector<uint32_t> a, b;
        for (int t = 0; t < 7; ++t) {
            tick(sub, [] { f_06018166(); });
            a.push_back(location(50));
            b.push_back(location(51));
        }
        // Pictures are 0x90 apart: the sixth is 0x1000 + 5 * 0x90 = 0x12D0. The same list is
        // expected with sub-frames on, so three calls there advance the animation only once.
        EXPECT_EQ(a,
                  (std::vector<uint32_t>{0x1000, 0x1090, 0x1120, 0x11B0, 0x1240, 0x12D0, 0x1000}))
            << sub;
        EXPECT_EQ(b,
                  (std::vector<uint32_t>{0x3000, 0x3090, 0x3120, 0x31B0, 0x3240, 0x32D0, 0x3000}))
            << sub;
        EXPECT_EQ(colour(50), 0x0534u);
    }
    // The final lap: the laps done not below laps to run - 1.
    subframes(false);
    // From 5 the next call wraps to picture 0, so the expected location is exactly the base of the
    // final-lap pictures.
    m.write16(ExtrasAnimation, 5);
    m.write32(CarTable + FlowCar::Laps, 2);
    f_06018166();
    EXPECT_EQ(location(50), 0x2000u);
    EXPECT_EQ(colour(50), 0x056Cu);
}

// Each new press turns the object by 0x1000 while the car stands still in the zone. Sixteen
// presses make a full turn and flip it, and sixteen more bring it back to rest.
TEST_F(Course2ExtrasTest, SideObjectTurnsByPressesInTheTimedRace) {
    m.write32(CarTable + kel::vtr::CarRecord::Segment, 140);
    m.write8(RaceVariant, 0);
    const uint32_t top = m.read32(MainMatrixTop);
    // The second call, with the pad released, is needed for the next X to count as a new press.
    auto press = [&] {
        set_pads(m, {kX, kX, 0});
        f_06018320();
        set_pads(m, {0, 0, 0});
        f_06018320();
    };
    auto angles = [&] {
        return std::pair<uint32_t, uint32_t>{m.read32(SideObjectAngleX),
                                             m.read32(SideObjectAngleY)};
    };
    set_pads(m, {0, 0, 0});
    f_06018320();
    // A held X counts once; a moving car does not turn it.
    set_pads(m, {kX, kX, 0});
    f_06018320();
    f_06018320();
    EXPECT_EQ(angles(), (std::pair<uint32_t, uint32_t>{0, 0x1000}));
    set_pads(m, {0, 0, 0});
    f_06018320();
    m.write32(CarTable + FlowCar::DisplaySpeed, 5);
    press();
    EXPECT_EQ(angles(), (std::pair<uint32_t, uint32_t>{0, 0x1000}));
    m.write32(CarTable + FlowCar::DisplaySpeed, 0);
    // Fifteen presses plus the one already counted make 16 * 0x1000 = 0x10000, a full turn, at
    // which point both angles jump to 0x8000.
    for (int i = 1; i < 16; ++i) press();
    EXPECT_EQ(angles(), (std::pair<uint32_t, uint32_t>{0x8000, 0x8000})) << "a full turn, flipped";
    // The angle is not cut to 16 bits: 0x8000 + 15 * 0x1000 = 0x17000.
    for (int i = 0; i < 15; ++i) press();
    EXPECT_EQ(angles(), (std::pair<uint32_t, uint32_t>{0x8000, 0x17000})) << "still flipped";
    press();
    EXPECT_EQ(angles(), (std::pair<uint32_t, uint32_t>{0, 0})) << "back at rest";
    // Once the object is back at rest, a further press in the same visit does not start it again.
    press();
    EXPECT_EQ(angles(), (std::pair<uint32_t, uint32_t>{0, 0}));
    EXPECT_EQ(m.read32(MainMatrixTop), top) << "the matrix stack is popped";
    // Leaving the zone resets the object at once.
    m.write8(SideObjectStage, 1);
    // Segment 160 is the first one past the zone, as the next test runs at 159; 133 below is
    // outside on the other side.
    m.write32(CarTable + kel::vtr::CarRecord::Segment, 160);
    f_06018320();
    EXPECT_EQ(m.read8(SideObjectStage), 0u);
    EXPECT_EQ(m.read8(SideObjectInZone), 0u);
    m.write32(CarTable + kel::vtr::CarRecord::Segment, 133);
    f_06018320();
    EXPECT_EQ(m.read8(SideObjectInZone), 0u);
}

// Here one press starts the whole movement, which then runs through stages 1 to 5 without input.
// Both passes must reach the same angles, whether a tick is one call or three.
TEST_F(Course2ExtrasTest, SideObjectTurnsByItselfInTheUntimedRaceWithSubFrameShares) {
    m.write32(CarTable + kel::vtr::CarRecord::Segment, 159);
    m.write8(RaceVariant, 1);
    for (bool sub : {false, true}) {
        subframes(sub);
        m.write8(SideObjectStage, 0);
        m.write32(SideObjectAngleX, 0);
        m.write32(SideObjectAngleY, 0);
        set_pads(m, {0, 0, 0});
        f_06018320();
        set_pads(m, {kX, kX, 0});
        // The call that sees the press only enters stage 1; the angle starts to move on the
        // following call.
        f_06018320();
        EXPECT_EQ(m.read8(SideObjectStage), 1u);
        set_pads(m, {0, 0, 0});
        // Stage 1: 256 a tick, split 85, 85, 86 over the sub-frames.
        tick(sub, [] { f_06018320(); });
        EXPECT_EQ(m.read32(SideObjectAngleY), 256u) << sub;
        if (sub) {
            // Stops inside a tick to see the partial sum: 256 + 85 = 341, then 426, then 512 once
            // the third sub-frame adds its 86.
            m.subframeIndex = 0;
            f_06018320();
            EXPECT_EQ(m.read32(SideObjectAngleY), 256u + 85) << "a share of the tick";
            m.subframeIndex = 1;
            f_06018320();
            m.subframeIndex = 2;
            f_06018320();
            m.subframeIndex = 0;
        } else {
            f_06018320();
        }
        EXPECT_EQ(m.read32(SideObjectAngleY), 512u) << sub;
        std::vector<uint8_t> stages;
        // The limit of 2000 ticks turns a stage that never advances into a failed comparison
        // instead of an endless loop. Only changes of stage are stored, so the list shows their
        // order and not their length.
        for (int t = 0; t < 2000 && m.read8(SideObjectStage) < 5; ++t) {
            tick(sub, [] { f_06018320(); });
            if (stages.empty() || stages.back() != m.read8(SideObjectStage))
                stages.push_back(m.read8(SideObjectStage));
        }
        EXPECT_EQ(stages, (std::vector<uint8_t>{1, 2, 3, 4, 5})) << sub;
        EXPECT_EQ(m.read32(SideObjectAngleX), 0u);
        tick(sub, [] { f_06018320(); });
        EXPECT_EQ(m.read32(SideObjectAngleY), 0u) << "at rest after the turn";
    }
}

TEST_F(Course2ExtrasTest, KeepOpenFlag) {
    m.write32(CarTable + kel::vtr::CarRecord::Segment, 140);
    m.write8(RaceVariant, 0);
    // Entering the zone with the half-step count's low six bits zero keeps it open until the
    // car leaves; a reverse lap keeps it open too.
    m.write32(FrameWaitHalfSteps, 0x40);
    f_06018320();
    EXPECT_EQ(m.read8(SideObjectKeepOpen), 1u);
    // Kept open, the object takes the same pose as after a full turn by presses.
    EXPECT_EQ(m.read32(SideObjectAngleX), 0x8000u);
    EXPECT_EQ(m.read32(SideObjectAngleY), 0x8000u);
    // The half-step count no longer fits the rule, but the flag stays: the count matters on
    // entering the zone, not while the car is in it.
    m.write32(FrameWaitHalfSteps, 1);
    f_06018320();
    EXPECT_EQ(m.read8(SideObjectKeepOpen), 1u);
    m.write32(CarTable + kel::vtr::CarRecord::Segment, 170);
    f_06018320();
    EXPECT_EQ(m.read8(SideObjectKeepOpen), 0u);
    m.write32(CarTable + kel::vtr::CarRecord::Segment, 140);
    m.write32(FrameWaitHalfSteps, 0x40);
    // The car comes back into the zone with a fitting count, yet bit 3 of its state word prevents
    // the object from being kept open.
    m.write32(CarTable, 8); // state bit 3: no
    f_06018320();
    EXPECT_EQ(m.read8(SideObjectKeepOpen), 0u);
    // The reverse lap opens it although bit 3 is still set and the car has not left and entered
    // again.
    m.write8(ReverseLapFlag, 1);
    f_06018320();
    EXPECT_EQ(m.read8(SideObjectKeepOpen), 1u);
}

// The car stays at segment 140 for both calls, so the state mask alone decides whether f_06018166
// also handles the side object.
TEST_F(Course2ExtrasTest, SceneStateSkipsTheSideObject) {
    m.write32(CarTable + kel::vtr::CarRecord::Segment, 140);
    m.write32(GameStateMask, 1u << 23);
    f_06018166();
    EXPECT_EQ(m.read8(SideObjectInZone), 0u);
    m.write32(GameStateMask, 1u << 17);
    f_06018166();
    EXPECT_EQ(m.read8(SideObjectInZone), 1u);
}

} // namespace
} // namespace kel::vtr::testing
