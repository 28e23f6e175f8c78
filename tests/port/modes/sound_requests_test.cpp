// The game's sound requests on the sound side running the synthetic Brume driver: the
// mailbox handshake and its time-out, request slots, bank switches and their time-outs,
// the sound start-up with its bounded start-word wait, CD music calls and voice cues.
#include "port/attached_disc.h"
#include "port/core/060190b8_sound_upload.h"
#include "port/core/core_ram.h"
#include "port/modes/06018166_race_init.h"
#include "port/modes/06019324_menu_and_options.h"
#include "port/modes/0601d5f4_sound_requests.h"
#include "port/modes/modes_ram.h"
#include "port/modes_rig.h"

namespace kel::vtr::testing {
namespace {

using namespace modes;

// Runs the ported sound routines against a synthetic driver in emulated sound RAM and compares the
// words they leave behind. A request goes from the routine into SoundMailboxCopy and kMailbox, and
// from there into the driver's ring once time passes. The tests therefore read the copy straight
// after a call, or let f_0601db84 wait and then read the ring through taken_requests. SoundOffFlag
// is shared by all of this: a mailbox wait that runs out sets it, and later posts are dropped
// until a bank switch clears it. The disc tests attach their files before they start any sound
// routine.
std::string bytes_of(const std::vector<uint8_t>& v) {
    return std::string(v.begin(), v.end());
}

class SoundRequestTest : public ModesTest {
  protected:
    // The base set-up has to come first: it maps the devices, registers the ports and installs the
    // V-blank handlers that the driver image is then started on.
    void SetUp() override {
        ModesTest::SetUp();
        start_sound_side(m);
    }
};

// The wait returns the last mailbox word it read, so 0 means the driver has taken the request.
// SoundMailboxCopy is not cleared by the taking, which is why other tests can use it to see what
// was posted last.
TEST_F(SoundRequestTest, APostIsTakenByTheDriverAndKeptAsTheLastWord) {
    post_sound_request(0xAE1134FF);
    EXPECT_EQ(m.read32(SoundMailboxCopy), 0xAE1134FFu);
    EXPECT_EQ(f_0601db84(), 0u); // the wait's tick takes it
    EXPECT_EQ(taken_requests(m), (std::vector<uint32_t>{0xAE1134FF}));
    EXPECT_EQ(m.read32(SoundOffFlag), 0u);
}

TEST_F(SoundRequestTest, AMailboxThatNeverEmptiesTurnsSoundOffAndTheWordIsWrittenAnyway) {
    m.sound.brume_active = 0; // nothing takes the mailbox any more
    // This post finds the mailbox empty and fills it without a time-out. Had it set SoundOffFlag,
    // the next word would have been dropped and could not show up in the mailbox below.
    post_sound_request(0xAE0001FF);
    post_sound_request(0xAE0003FF); // waits out its polls
    EXPECT_EQ(m.read32(SoundOffFlag), 1u);
    EXPECT_EQ(m.read32(kMailbox), 0xAE0003FFu);
    post_sound_request(0xAE0004FF); // dropped at once
    EXPECT_EQ(m.read32(kMailbox), 0xAE0003FFu);
    EXPECT_EQ(m.read32(SoundMailboxCopy), 0xAE0003FFu);
    // With sound off the request routine returns 0 and leaves the mailbox as it was, even for a
    // valid request word.
    EXPECT_EQ(f_0601d5f4(0, 0xAE1100FF), 0u);
    EXPECT_EQ(m.read32(kMailbox), 0xAE0003FFu);
}

TEST_F(SoundRequestTest, TheWaitGivesBackTheLastWordItRead) {
    m.sound.brume_active = 0;
    // Written straight into the mailbox, past the posting routine, so the wait alone is tested.
    // With nothing to take the word, each poll reads it again; a non-zero result is thus the sign
    // of a time-out.
    m.write32(kMailbox, 0x12345678);
    EXPECT_EQ(f_0601db84(), 0x12345678u);
    EXPECT_EQ(m.read32(SoundOffFlag), 1u);
}

// Types 0 and 15 post the value itself, and the two refused words differ from 0xAE1100FF by bit 31
// or bit 29 alone, so losing either bit is enough. Types 1, 2, 3 and 5 build the word from a group
// digit and the value: type 2 with 0x34 gives 0xA17034FF. Type 4 keeps a whole word in its slot.
TEST_F(SoundRequestTest, RequestsByType) {
    struct Case {
        uint32_t type, value, slot, slotWord;
        bool posted;
    };
    const Case cases[] = {
        {0, 0xAE1100FF, 0, 0, true},
        {15, 0xAB1101FF, 0, 0, true},
        {0, 0x2E1100FF, 0, 0, false}, // not a request word
        {0, 0x8E1100FF, 0, 0, false},
        {1, 0x12, SoundSlotEngine.addr, 0xA07012FF, true},
        {2, 0x34, SoundSlotGroup1.addr, 0xA17034FF, true},
        {3, 0x56, SoundSlotGroup2.addr, 0xA27056FF, true},
        {4, 0xAE0601FF, SoundSlotMixer.addr, 0xAE0601FF, true},
        {5, 0x78, SoundSlotGroup3.addr, 0xA37078FF, true},
        {6, 0xAE1100FF, 0, 0, false},
        {14, 0xAE1100FF, 0, 0, false},
        {16, 0xAE1100FF, 0, 0, false},
    };
    for (const Case& c : cases) {
        // Emptied by hand so that the post need not wait for the driver to take the previous
        // case's word.
        m.write32(kMailbox, 0);
        // Zero stands for "nothing posted" in the check below, so the last case's word must not
        // remain here.
        m.write32(SoundMailboxCopy, 0);
        f_0601d5f4(c.type, c.value);
        SCOPED_TRACE(c.type);
        // A slot of 0 marks a type that keeps no slot; its expected word is the value as passed.
        const uint32_t expect = c.slot != 0 ? c.slotWord : c.value;
        EXPECT_EQ(m.read32(SoundMailboxCopy), c.posted ? expect : 0u);
        if (c.slot != 0) {
            EXPECT_EQ(m.read32(c.slot), c.slotWord);
        }
    }
}

// A slot remembers the last word sent for its group, and an equal word is held back. The waits let
// the driver take what is in the mailbox, and the last one is needed for the final word to reach
// the ring.
TEST_F(SoundRequestTest, GroupValuesArePostedOnlyWhenTheyChange) {
    f_0601d5f4(1, 0x40);
    f_0601db84();
    f_0601d5f4(1, 0x40); // the slot holds it: not posted
    // The return value is 1 for a word that the slot already holds.
    EXPECT_EQ(send_sound_command_if_changed(1, SoundSlotEngine.addr, 0xA07040FF), 1u);
    f_0601d5f4(1, 0x41);
    f_0601db84();
    // This stores the silent word 0xA07000FF in the engine slot as well as posting it. If it
    // bypassed the slots, the slot would still hold 0x41 and the next request would be held back,
    // leaving five words instead of six.
    f_060192ca(); // channel sounds off through the same slots
    f_0601db84();
    f_0601d5f4(1, 0x41); // posted again after the silent word
    f_0601db84();
    EXPECT_EQ(taken_requests(m), (std::vector<uint32_t>{0xA07040FF, 0xA07041FF, 0xA07000FF,
                                                        0xA27000FF, 0xA17000FF, 0xA07041FF}));
}

TEST_F(SoundRequestTest, OutputModeFollowsTheAudioOutputSetting) {
    m.write8(AudioOutput, 1);
    f_0601a73e();
    EXPECT_EQ(m.read32(SoundMailboxCopy), 0xAE0007FFu);
    m.write8(AudioOutput, 0);
    f_0601a73e();
    EXPECT_EQ(m.read32(SoundMailboxCopy), 0xAE0006FFu);
}

TEST_F(SoundRequestTest, CdMusicCallsOnTheDriveState) {
    // Track t runs from 1000 * t to 1000 * t + 900, so any position names its track: 5000 is the
    // start of track 5 and 6900 the end of track 6.
    for (uint32_t t = 2; t <= 20; ++t) m.cd.toc.entries[t] = {1000 * t, 1000 * t + 900};
    // The calls may borrow from the port stack but must give back all they took; this mark is
    // compared after the last of them.
    const uint32_t stack = m.portStackPointer;
    f_06018ddc(5, 6, 15);
    EXPECT_EQ(m.cd.status, 3);
    EXPECT_EQ(m.cd.position, 5000u);
    EXPECT_EQ(m.cd.repeat, 15);
    EXPECT_EQ(m.cd.end, 6900u); // index 99 of the last track: its end
    EXPECT_EQ(f_06018eac(), 3u);
    // Changes the status from 3 to 1 and keeps the position, whereas the next call moves to the
    // start of track 19 and leaves the status at 1.
    f_06018e70();
    EXPECT_EQ(m.cd.status, 1);
    EXPECT_EQ(m.cd.position, 5000u);
    f_06018e1e(19);
    EXPECT_EQ(m.cd.status, 1);
    EXPECT_EQ(m.cd.track, 19);
    EXPECT_EQ(m.cd.position, 19000u);
    EXPECT_EQ(f_06018eac(), 1u);
    EXPECT_EQ(m.portStackPointer, stack);
}

// ---- Voice cues ----

class VoiceCueTest : public SoundRequestTest {
  protected:
    void SetUp() override {
        SoundRequestTest::SetUp();
        // The cue routines reach the car through this pointer, so it must name the same car that
        // laps() writes to. With 5 laps to run, a lap count of 4 is the final lap.
        m.write32(ViewedCar, CarTable);
        m.write32(LapsToRun, 5);
    }
    void lapFigure(uint32_t course, uint32_t mode, uint32_t t) {
        m.write32(CourseNumber, course);
        m.write32(ModeIndex, mode);
        // The table has three modes to a course: course 1, mode 0 is entry 3.
        m.write32(LapCueTable[3 * course + mode], t);
    }
    void laps(uint32_t l) { m.write32(CarTable + FlowCar::Laps, l); }
};

// The final-lap cue goes before the half-figure rule, but only while FinalLapFlag is 0. Lap 4 with
// the flag clear gives 0xAE1121FF; with the flag set, 4 is not below 2 and the second cue is
// chosen. A hold of 1200 left by one case does not stop the next from posting.
TEST_F(VoiceCueTest, LapCueByLapsAgainstHalfTheCourseFigure) {
    struct Case {
        uint32_t laps;
        uint32_t finalFlag;
        uint32_t word;
        uint16_t hold, delayed;
    };
    // T = 5: 5 / 2 = 2, so laps 0 and 1 take the first cue; lap 4 is the final lap.
    const Case cases[] = {
        {0, 0, 0xAE1126FF, 1200, 20}, {1, 0, 0xAE1126FF, 1200, 20}, {2, 0, 0xAE1127FF, 1200, 20},
        {4, 0, 0xAE1121FF, 80, 80},   {4, 1, 0xAE1127FF, 1200, 20},
    };
    for (const Case& c : cases) {
        lapFigure(1, 0, 5);
        laps(c.laps);
        // Rewritten for each case because the final-lap cue sets the flag itself, which keeps that
        // cue from being spoken twice.
        m.write32(FinalLapFlag, c.finalFlag);
        f_0601d7d0();
        SCOPED_TRACE(c.laps);
        EXPECT_EQ(m.read32(SoundMailboxCopy), c.word);
        EXPECT_EQ(m.read16(VoiceCueTimer), c.hold);
        EXPECT_EQ(m.read16(DelayedCueTimer), c.delayed);
        if (c.word == 0xAE1121FF) {
            EXPECT_EQ(m.read32(FinalLapFlag), 1u);
        }
    }
}

// With RaceVariant set, lap 1 gives the lap word instead of a half-figure cue and starts no
// delayed cue. The final lap still takes its own cue, hold and flag.
TEST_F(VoiceCueTest, TheUntimedRaceSpeaksOnlyTheFinalLapAndTheLapWord) {
    m.write8(RaceVariant, 1);
    lapFigure(0, 0, 5);
    laps(1);
    f_0601d7d0();
    EXPECT_EQ(m.read32(SoundMailboxCopy), 0xAE1146FFu);
    EXPECT_EQ(m.read16(DelayedCueTimer), 0);
    laps(4);
    f_0601d7d0();
    EXPECT_EQ(m.read32(SoundMailboxCopy), 0xAE1121FFu);
    EXPECT_EQ(m.read16(VoiceCueTimer), 80);
    EXPECT_EQ(m.read32(FinalLapFlag), 1u);
}

// The window is a course figure less laps of at most 8: 10 - 1 = 9 is outside, 10 - 3 = 7 and 10 -
// 6 = 4 are inside. None of these lap counts is 4, so the final-lap cue stays out of the way.
TEST_F(VoiceCueTest, TheCueIndexArmsOnceThenCountsInsideItsWindow) {
    lapFigure(0, 1, 10);
    laps(1); // 10 - 1 > 8: outside the window
    f_0601d7d0();
    EXPECT_EQ(m.read8(CueArming), 0);
    // A non-zero index, so that the reset done by arming can be seen.
    m.write16(CueIndex, 7);
    laps(3);
    f_0601d7d0(); // arms and, on course 0, resets
    EXPECT_EQ(m.read8(CueArming), 1);
    EXPECT_EQ(m.read16(CueIndex), 0);
    f_0601d7d0();
    EXPECT_EQ(m.read16(CueIndex), 1);
    lapFigure(1, 0, 10); // mode 0 never arms: it counts
    // Cleared to show that in mode 0 the count goes from 1 to 2 without arming.
    m.write8(CueArming, 0);
    laps(6);
    f_0601d7d0();
    EXPECT_EQ(m.read16(CueIndex), 2);
}

// Course and index choose the word and the hold separately: course 0 with index 7 posts nothing
// yet sets a hold of 100, while course 2 with index 3 leaves both alone.
TEST_F(VoiceCueTest, DelayedCueSpeaksWhenItsTimerPassesFromOneToZero) {
    struct Case {
        uint32_t course;
        uint16_t index;
        uint32_t word; // 0: none posted
        uint16_t hold;
    };
    const Case cases[] = {
        {0, 1, 0xAE1129FF, 40}, {0, 4, 0xAE112BFF, 40}, {0, 3, 0xAE112AFF, 20},
        {0, 5, 0xAE112CFF, 20}, {0, 7, 0, 100},         {1, 6, 0xAE112DFF, 40},
        {1, 2, 0, 100},         {2, 8, 0xAE112FFF, 40}, {2, 3, 0, 555}, // unchanged
    };
    for (const Case& c : cases) {
        m.write32(CourseNumber, c.course);
        m.write16(CueIndex, c.index);
        // 555 is none of the holds the routine sets, so finding it afterwards proves the timer was
        // not written.
        m.write16(VoiceCueTimer, 555);
        // From 2, the first call only counts down to 1; the second reaches 0 and speaks.
        m.write16(DelayedCueTimer, 2);
        m.write32(SoundMailboxCopy, 0);
        f_0601d9b0();
        EXPECT_EQ(m.read32(SoundMailboxCopy), 0u);
        f_0601d9b0();
        // The trace joins both keys in one number: 106 is course 1, index 6.
        SCOPED_TRACE(c.course * 100 + c.index);
        EXPECT_EQ(m.read16(DelayedCueTimer), 0);
        EXPECT_EQ(m.read32(SoundMailboxCopy), c.word);
        EXPECT_EQ(m.read16(VoiceCueTimer), c.hold);
        // At 0 the timer must not count on, since a 16-bit word would wrap to 0xFFFF and the cue
        // would come again much later.
        f_0601d9b0(); // a stopped timer stays stopped
        EXPECT_EQ(m.read16(DelayedCueTimer), 0);
    }
}

// StartCueFlag takes the place of the course and index choice for one cue and is cleared by it.
// With sound off the hold is still set, 20 for course 0 and index 3, though the post is dropped
// and the copy keeps the earlier word.
TEST_F(VoiceCueTest, StartCueAndTheHoldSetWhileSoundIsOff) {
    m.write8(StartCueFlag, 1);
    m.write16(DelayedCueTimer, 1);
    f_0601d9b0();
    EXPECT_EQ(m.read8(StartCueFlag), 0);
    EXPECT_EQ(m.read16(VoiceCueTimer), 40);
    EXPECT_EQ(m.read32(SoundMailboxCopy), 0xAE1120FFu);
    m.write32(SoundOffFlag, 1);
    m.write32(CourseNumber, 0);
    m.write16(CueIndex, 3);
    m.write16(DelayedCueTimer, 1);
    f_0601d9b0();
    EXPECT_EQ(m.read16(VoiceCueTimer), 20);
    EXPECT_EQ(m.read32(SoundMailboxCopy), 0xAE1120FFu); // dropped
    m.write8(RaceVariant, 1);
    // With RaceVariant set the delayed timer is not counted at all.
    m.write16(DelayedCueTimer, 5);
    f_0601d9b0();
    EXPECT_EQ(m.read16(DelayedCueTimer), 5);
}

// ---- Bank switches and the sound start-up, with the files on a disc ----

class SoundBankTest : public ModesTest {
  protected:
    void attach(const std::vector<uint8_t>& driver) {
        bank = fixtures::brume_bank();
        // The three bank files share the same bytes, so bankLoaded() serves whichever bank a
        // routine loads.
        disc.attach(m, {{"SOUNDS.BIN", bytes_of(driver)},
                        {"START.BNK", bytes_of(bank)},
                        {"SELECT.BNK", bytes_of(bank)},
                        {"SCENE.BNK", bytes_of(bank)}});
        write_text(m, DriverFileName, "SOUNDS.BIN");
        write_text(m, StartupBankName, "START.BNK");
        write_text(m, SelectBankName, "SELECT.BNK");
        write_text(m, SceneBankName, "SCENE.BNK");
        // Repeated after the disc is attached, because filling the BIOS table would replace the
        // V-blank vectors set by the base fixture.
        enableVblanks();
    }
    // Compares a sample of the bytes. The step of 97 is odd, so even and odd addresses are both
    // covered. It needs attach() first: with an empty bank it would return true.
    bool bankLoaded() {
        for (uint32_t i = 0; i < bank.size(); i += 97)
            if (m.read8(SoundBankArea + i) != bank[i]) return false;
        return true;
    }
    AttachedDisc disc;
    std::vector<uint8_t> bank;
};

TEST_F(SoundBankTest, StartUpLoadsAndStartsTheDriverAndPostsItsFirstRequests) {
    attach(fixtures::brume_driver_image());
    m.write8(0x25A7FFFF, 0x5A);
    f_06018ee4();
    EXPECT_TRUE(m.sound.brume_active);
    EXPECT_EQ(m.read16(kStartWord), 0x4F4B);
    EXPECT_EQ(m.read32(SoundOffFlag), 0u);
    EXPECT_TRUE(bankLoaded());
    EXPECT_EQ(m.read8(0x25A7FFFF), 0x5A); // the clear stops one byte short
    EXPECT_EQ(m.read16(AudxCommonWord), 0x0200);
    EXPECT_EQ(m.read8(AudxCdLevelLeft), 0xE0);
    EXPECT_EQ(m.read8(AudxCdLevelRight), 0xE0);
    EXPECT_EQ(m.read32(kMailbox), 0xAE0007FFu);
    // The second start-up post is still in the mailbox; the wait lets the driver take it, so that
    // the ring holds both words.
    f_0601db84();
    EXPECT_EQ(taken_requests(m), (std::vector<uint32_t>{0xAE0600FF, 0xAE0007FF}));
}

TEST_F(SoundBankTest, ADriverThatNeverStartsLeavesTheGameSilentInsteadOfHanging) {
    std::vector<uint8_t> other = fixtures::brume_driver_image();
    // Spoils the text by which the driver is recognised. The start word then never comes, and
    // start-up has to leave its bounded wait by itself, set SoundOffFlag and skip its posts; the
    // CD levels are set all the same.
    other[kBrumeIdText] = 'X';
    attach(other);
    f_06018ee4();
    EXPECT_FALSE(m.sound.brume_active);
    EXPECT_EQ(m.read32(SoundOffFlag), 1u);
    EXPECT_EQ(m.read32(kMailbox), 0u); // nothing posted
    EXPECT_EQ(m.read8(AudxCdLevelLeft), 0xE0);
}

// The three switches open with the same two requests and differ in where 0xAE0600FF stands:
// absent, before the closing 0xAE0001FF, or after it.
TEST_F(SoundBankTest, BankSwitchesWithAReadyDriver) {
    struct Case {
        void (*body)();
        std::vector<uint32_t> posts;
    };
    const Case cases[] = {
        {&f_06018fa4, {0xAE0001FF, 0xAE0005FF, 0xAE0001FF}},
        {&f_06018ff8, {0xAE0001FF, 0xAE0005FF, 0xAE0600FF, 0xAE0001FF}},
        {&f_06019058, {0xAE0001FF, 0xAE0005FF, 0xAE0001FF, 0xAE0600FF}},
    };
    attach(fixtures::brume_driver_image());
    for (const Case& c : cases) {
        // A fresh driver image restarts the ring, so taken_requests returns the words of this case
        // alone.
        start_sound_side(m);
        // The switch must clear this before its first post, or its requests would all be dropped.
        m.write32(SoundOffFlag, 1); // an earlier time-out
        // start_sound_side puts a bank in sound RAM too, so the area is wiped to make sure that
        // what bankLoaded() finds came from the disc.
        for (uint32_t i = 0; i < bank.size(); ++i) m.write8(SoundBankArea + i, 0);
        c.body();
        f_0601db84();
        EXPECT_EQ(m.read32(SoundOffFlag), 0u);
        EXPECT_TRUE(bankLoaded());
        EXPECT_EQ(taken_requests(m), c.posts);
    }
}

// The two opening requests are taken, but the ready word does not come. The switch then gives up,
// turns sound off and leaves out both the load and its closing 0xAE0001FF and 0xAE0600FF.
TEST_F(SoundBankTest, ADriverNeverReadySkipsTheBankAndTheClosingPosts) {
    attach(fixtures::brume_driver_image());
    start_sound_side(m, SoundFault::NeverReady);
    for (uint32_t i = 0; i < bank.size(); ++i) m.write8(SoundBankArea + i, 0);
    const uint64_t fields = m.fieldCounter;
    f_06019058();
    EXPECT_EQ(m.fieldCounter - fields, 6u); // seven reads, a field between two
    EXPECT_EQ(m.read32(SoundOffFlag), 1u);
    EXPECT_FALSE(bankLoaded());
    EXPECT_EQ(taken_requests(m), (std::vector<uint32_t>{0xAE0001FF, 0xAE0005FF}));
    EXPECT_EQ(m.read32(kMailbox), 0u);
}

TEST_F(SoundBankTest, ADriverThatNeverTakesTimesOutAtTheFirstPostAndLoadsNothing) {
    attach(fixtures::brume_driver_image());
    start_sound_side(m, SoundFault::NeverTakes);
    for (uint32_t i = 0; i < bank.size(); ++i) m.write8(SoundBankArea + i, 0);
    // The full mailbox makes the very first post wait. Its time-out sets SoundOffFlag, so the
    // following 0xAE0005FF is dropped and 0xAE0001FF is what stays in the mailbox.
    m.write32(kMailbox, 0xAE1100FF); // an untaken request
    f_06018fa4();
    EXPECT_EQ(m.read32(SoundOffFlag), 1u);
    EXPECT_EQ(m.read32(kMailbox), 0xAE0001FFu); // written over the untaken one
    EXPECT_FALSE(bankLoaded());
}

TEST_F(SoundBankTest, TheNameEntryUploadGoesThroughTheSameMailbox) {
    attach(fixtures::brume_driver_image());
    start_sound_side(m);
    write_text(m, NameEntryBankName, "SCENE.BNK");
    // Called by its address through the registered ports; the requests are those of f_06018fa4,
    // and the file comes from NameEntryBankName.
    m.call(0x060190B8, 0, 0, 0);
    f_0601db84();
    EXPECT_TRUE(bankLoaded());
    EXPECT_EQ(taken_requests(m), (std::vector<uint32_t>{0xAE0001FF, 0xAE0005FF, 0xAE0001FF}));
}

} // namespace
} // namespace kel::vtr::testing
