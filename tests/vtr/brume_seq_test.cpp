// The Brume sequencer: event bytes to queued messages, delays, song lists and the
// hang test, channel controllers and pitch bend.
#include "brume_rig.h"

#include <string>

namespace kel::vtr::testing {
namespace {

using fixtures::put_bytes;
using fixtures::put_u32;

constexpr uint32_t kEvents = 0x60000; // free sound RAM for event data
// A track record is 32 bytes long: flags at byte 0 (0x80 active, 0x08 plays a song list), running
// status at 1, a 16-bit countdown at 2, the event pointer at 4 and the song-list cursor at 8.
constexpr uint32_t kTrack0 = kBrumeTracks;

// step() drives the sequencer directly, without timers, and leaves its messages unprocessed in the
// ring for comparison. The controller tests further down use send() instead, which bypasses the
// tracks and processes each message at once.
class BrumeSeqTest : public BrumeRig {
  protected:
    // Starts track 0 at events with flags, steps it once; returns what it queued.
    std::vector<Message> step(uint8_t flags = 0x80, uint8_t running_status = 0) {
        // A countdown of 1 runs out on the very next step, so the events are read at once. The
        // default flags 0x80 mean active without a song list, so an end-of-song event stops the
        // track.
        put_bytes(ram, kTrack0, {flags, running_status, 0, 1});
        put_u32(ram, kTrack0 + 4, kEvents);
        // The index must be taken before the step, or the new messages could not be told from
        // those of earlier steps.
        uint16_t from = ring_write();
        brume_track_step(d(), kTrack0);
        return queued_since(from);
    }
};

// Bit 7 of an event's last data byte chains the next event without a delay byte: 0xE4 is velocity
// 0x64 plus the chain bit. Otherwise a delay follows, seven bits a byte: 0x81 0x10 is 1 x 128 + 16
// = 144. A note off has no velocity byte in the data and is queued with 0x7F.
TEST_F(BrumeSeqTest, EventBytesToMessages) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::vector<Message> queued;
        uint16_t countdown; // 0: the track stops
        uint32_t next;      // event pointer after the step, relative to kEvents
    } cases[] = {
        {"chain bit in the velocity",
         {0x90, 0x3C, 0xE4, 0x80, 0x3C, 0x05},
         {{0x90, 0x3C, 0x64, 0}, {0x80, 0x3C, 0x7F, 0}},
         5,
         6},
        {"delay 0 continues",
         {0x90, 0x3C, 0x64, 0x00, 0xC1, 0x05, 0x02},
         {{0x90, 0x3C, 0x64, 0}, {0xC1, 5, 0, 0}},
         2,
         7},
        {"two-byte delay", {0xD2, 0x11, 0x81, 0x10}, {{0xD2, 0x11, 0, 0}}, 144, 4},
        {"running status",
         {0x93, 0x40, 0x10, 0x00, 0x41, 0x90, 0x42, 0x20, 0x03},
         {{0x93, 0x40, 0x10, 0}, {0x93, 0x41, 0x10, 0}, {0x93, 0x42, 0x20, 0}},
         3,
         9},
        {"controller and pitch bend keep data 1",
         {0xB2, 0x87, 0x7F, 0x00, 0xE2, 0xFF, 0xC0, 0xFF, 0x2F},
         {{0xB2, 0x87, 0x7F, 0}, {0xE2, 0xFF, 0x40, 0}},
         0,
         0},
        {"a driver command from a track", {0xAE, 0x00, 0x01, 0x04}, {{0xAE, 0x00, 0x01, 0}}, 4, 4},
        {"0xF0 to its 0xF7, then a delay", {0xF0, 0x01, 0x02, 0xF7, 0x06}, {}, 6, 5},
        {"0xF7 with its length", {0xF7, 0x02, 0xAA, 0xBB, 0x07}, {}, 7, 5},
        {"a meta event is skipped", {0xFF, 0x51, 0x03, 1, 2, 3, 0x08}, {}, 8, 7},
        {"end of the song",
         {0x90, 0x3C, 0x64, 0x00, 0xFF, 0x2F, 0x09},
         {{0x90, 0x3C, 0x64, 0}},
         0,
         0},
        {"0xF4 ends the song", {0xF4, 0x01}, {}, 0, 0},
    };
    for (const Case& c : cases) {
        for (size_t i = 0; i < c.bytes.size(); ++i) ram[kEvents + i] = c.bytes[i];
        EXPECT_EQ(step(), c.queued) << c.name;
        // A stopped track is recognised by its zero flags byte alone; its countdown and event
        // pointer are not checked.
        if (c.countdown == 0) {
            EXPECT_EQ(u8(kTrack0), 0) << c.name;
        } else {
            EXPECT_EQ(u16(kTrack0 + 2), c.countdown) << c.name;
            EXPECT_EQ(u32(kTrack0 + 4), kEvents + c.next) << c.name;
            EXPECT_EQ(u8(kTrack0) & 0x80, 0x80) << c.name;
        }
        // The longest case has 9 bytes, so clearing 16 keeps the tail of one case from being read
        // as events of the next.
        for (size_t i = 0; i < 16; ++i) ram[kEvents + i] = 0;
    }
}

// With running status 0 a data byte has no event to belong to: 0x3C is dropped, 0x02 is taken as
// the delay, and the note on behind it waits for a later step.
TEST_F(BrumeSeqTest, RunningStatusZeroOnAFreshTrack) {
    put_bytes(ram, kEvents, {0x3C, 0x02, 0x90, 0x3C, 0x64, 0x01});
    EXPECT_TRUE(step().empty()) << "nothing queued";
    EXPECT_EQ(u16(kTrack0 + 2), 2) << "one data byte consumed, then the delay";
    EXPECT_EQ(u32(kTrack0 + 4), kEvents + 2);
    EXPECT_EQ(u8(kTrack0 + 1), 0);
}

// The first event waits 2 steps. On the third step 0xD0 0x80 is queued as data 0 with the chain
// bit set, so the end event behind it is read in the same step.
TEST_F(BrumeSeqTest, CountdownAndChainFlag) {
    put_bytes(ram, kEvents, {0xD0, 0x00, 0x02, 0xD0, 0x80, 0xFF, 0x2F});
    step();
    EXPECT_EQ(u16(kTrack0 + 2), 2);
    brume_track_step(d(), kTrack0);
    EXPECT_EQ(u16(kTrack0 + 2), 1) << "counting down";
    uint16_t from = ring_write();
    brume_track_step(d(), kTrack0);
    EXPECT_EQ(queued_since(from).size(), 1u);
    EXPECT_EQ(u8(kTrack0), 0) << "the end of a song without a list stops the track";
    // An inactive track is not stepped.
    brume_track_step(d(), kTrack0);
    EXPECT_EQ(u16(kTrack0 + 2), 0);
}

// While the fade period is not zero, a controller 16 event read from a track is queued with the
// current fade level, here 0x33, in place of its own 0x7F.
TEST_F(BrumeSeqTest, FadeLevelReplacesController16) {
    ram[kBrumeFadePeriod] = 3;
    ram[kBrumeFadeLevel] = 0x33;
    put_bytes(ram, kEvents, {0xB0, 16, 0x7F, 0x01});
    EXPECT_EQ(step(), (std::vector<Message>{{0xB0, 16, 0x33, 0}}));
}

// Song list helpers: a list of u32 words at an address.
void put_list(std::vector<uint8_t>& ram, uint32_t at, std::initializer_list<uint32_t> words) {
    // The address advances by one word per entry, and since it is passed by value the caller's
    // list address stays as it was.
    for (uint32_t w : words) {
        put_u32(ram, at, w);
        at += 4;
    }
}

// When a song ends, the word at the cursor decides what follows: an address starts that song,
// 0xFFFFFFFF stops the track, 0xFFFFFFF1 continues in the list whose address comes next, and
// 0xFFFFFFF2 stops all tracks. After the jump the cursor is other + 4, because song_b has already
// been taken from the first word.
TEST_F(BrumeSeqTest, SongLists) {
    const uint32_t song_a = 0x61000, song_b = 0x61100, list = 0x62000, other = 0x62100;
    // The delay of 0 before the end event makes the first step reach the list, while song_b's
    // delay of 5 ends that step. Both data bytes therefore show up after a single step.
    put_bytes(ram, song_a, {0xD0, 0x0A, 0x00, 0xFF, 0x2F});
    put_bytes(ram, song_b, {0xD0, 0x0B, 0x05});
    struct Case {
        const char* name;
        std::vector<uint32_t> words;
        uint8_t flags;           // after the first step
        uint32_t cursor;         // relative to list, when still active
        std::vector<uint8_t> d1; // data 1 of the queued events
    } cases[] = {
        {"next song", {song_a, song_b, 0xFFFFFFFF}, 0x88, 8, {0x0A, 0x0B}},
        {"end of the list", {song_a, 0xFFFFFFFF}, 0x00, 0, {0x0A}},
        {"jump", {song_a, 0xFFFFFFF1, other}, 0x88, other + 4 - list, {0x0A, 0x0B}},
        {"every track stops", {song_a, 0xFFFFFFF2}, 0x00, 0, {0x0A}},
    };
    put_list(ram, other, {song_b, 0xFFFFFFFF});
    for (const Case& c : cases) {
        for (size_t i = 0; i < c.words.size(); ++i)
            put_u32(ram, list + 4 * uint32_t(i), c.words[i]);
        put_bytes(ram, kBrumeTracks + 32, {0x80, 0, 0, 9}); // track 1 plays on
        put_bytes(ram, kTrack0, {0x88, 0, 0, 1});
        put_u32(ram, kTrack0 + 4, c.words[0]);
        // The first word is already in the event pointer, so the cursor starts at the second one;
        // at the list's start it would play song_a twice.
        put_u32(ram, kTrack0 + 8, list + 4);
        uint16_t from = ring_write();
        brume_track_step(d(), kTrack0);
        std::vector<uint8_t> d1;
        for (const Message& m : queued_since(from)) d1.push_back(m[1]);
        EXPECT_EQ(d1, c.d1) << c.name;
        EXPECT_EQ(u8(kTrack0), c.flags) << c.name;
        if (c.flags != 0) {
            EXPECT_EQ(u32(kTrack0 + 8), list + c.cursor) << c.name;
        }
        bool all = std::string(c.name) == "every track stops";
        EXPECT_EQ(u8(kBrumeTracks + 32), all ? 0 : 0x80) << c.name;
        // Moving on through a list without a delay is allowed as long as a song with a delay, or
        // an end, is reached.
        EXPECT_FALSE(sound.brume.hung) << c.name;
    }
}

// The song holds only its end event and the list jumps back to itself, so a step would never meet
// a delay. Command 2 takes its song list from offset 0x200 of the zero list's events: the first
// word becomes the event pointer and the cursor starts at 0x204.
TEST_F(BrumeSeqTest, SongListLoopingWithoutDelayHangsTheDriver) {
    const uint32_t song = 0x61000, list = 0x62000;
    put_bytes(ram, song, {0xFF, 0x2F});
    put_list(ram, list, {song, 0xFFFFFFF1, list});
    put_u32(ram, fixtures::kListZeroEvents + 0x200, song);
    put_list(ram, fixtures::kListZeroEvents + 0x204, {0xFFFFFFF1, list});
    post(0xAE0002FF);
    put_bytes(ram, kBrumeTracks + 32, {0x80, 0, 0, 9});
    render(100); // the first timer-A tick
    EXPECT_TRUE(sound.brume.hung);
    // Track 1 comes after track 0 in the same tick. Its countdown would have dropped to 8 had the
    // tick gone on after the hang.
    EXPECT_EQ(u16(kBrumeTracks + 32 + 2), 9) << "no further track is stepped";
    post(0xAE0003FF);
    render(1000);
    EXPECT_EQ(u32(kBrumeMailbox), 0xAE0003FFu) << "a hung driver takes nothing";
    EXPECT_EQ(u16(kBrumeTracks + 32 + 2), 9);
}

TEST_F(BrumeSeqTest, StepsReadAtMostOneWrap) {
    // A 0xF0 with no 0xF7 anywhere in sound RAM.
    std::fill(ram.begin(), ram.end(), 0);
    ram[kEvents] = 0xF0;
    step();
    EXPECT_TRUE(sound.brume.hung) << "0xF0 without its 0xF7";
    // Meta events with zero delays all the way round, the track record inside one.
    std::fill(ram.begin(), ram.end(), 0);
    // The flag is still set from the first half, and the last check would pass on it without
    // testing anything.
    sound.brume.hung = 0;
    // The length 0x2E skips 0x24F3 to 0x2520, which keeps the non-zero bytes of the track record
    // from being read as events. The zeros elsewhere read in turn as a dropped data byte and a
    // delay of 0, so the step runs right round sound RAM.
    put_bytes(ram, 0x24F0, {0xFF, 0x01, 0x2E});
    put_bytes(ram, kTrack0, {0x80, 0, 0, 1});
    put_u32(ram, kTrack0 + 4, 0x24F0);
    brume_track_step(d(), kTrack0);
    EXPECT_TRUE(sound.brume.hung) << "no non-zero delay in a whole wrap";
}

// Byte 2 of a part holds its program, and bit 0x02 of its first byte follows the kind of program,
// so it has to be cleared again on leaving a drum program. A number above the highest leaves the
// part as it was.
TEST_F(BrumeSeqTest, ProgramChange) {
    send(0xC0, 1, 0);
    EXPECT_EQ(u8(part(0) + 2), 1);
    EXPECT_EQ(u8(part(0)) & 0x02, 0x02) << "a drum program";
    send(0xC0, 2, 0);
    EXPECT_EQ(u8(part(0)) & 0x02, 0);
    send(0xC0, 9, 0); // above the highest program
    EXPECT_EQ(u8(part(0) + 2), 2);
}

// The bend is measured from the centre 0x40 in the high byte: 0x60 is half way up and gives 16
// sixteenths, or 1 semitone and 0; 0x50 gives 8. Full travel is 31 sixteenths in both directions,
// and both result bytes carry the sign, so full down is -1 and -15.
TEST_F(BrumeSeqTest, PitchBend) {
    struct Case {
        uint8_t low, high;
        int8_t semitones, sixteenths;
    } cases[] = {
        {0x7F, 0x7F, 1, 15}, {0, 0, -1, -15}, {0, 0x40, 0, 0}, {0, 0x60, 1, 0}, {0, 0x50, 0, 8}};
    for (const Case& c : cases) {
        send(0xE0, c.low, c.high);
        EXPECT_EQ(static_cast<int8_t>(u8(kBrumeLastBend)), c.semitones);
        EXPECT_EQ(static_cast<int8_t>(u8(kBrumeLastBend + 1)), c.sixteenths);
        EXPECT_EQ(static_cast<int8_t>(u8(kBrumeChannelBend)), c.semitones);
        EXPECT_EQ(static_cast<int8_t>(u8(kBrumeChannelBend + 1)), c.sixteenths);
    }
    // A sounding voice gets its pitch again: note 60 is octave 0, index 0.
    send(0xE0, 0, 0x40);
    send(0x90, 60, 100);
    EXPECT_EQ(reg16(0x10), 0x0000);
    send(0xE0, 0x7F, 0x7F); // +1 semitone 15 sixteenths: index 2 x 31
    // 1 x 16 + 15 is step 31, and the table has two bytes a step, hence offset 62. The octave
    // stays 0, so the register equals the plain table entry.
    EXPECT_EQ(reg16(0x10), u16(kBrumeFrequencyTable + 62));
    ram[part(0) + 7] = 0; // no range: nothing happens
    send(0xE0, 0, 0);
    // The 1 is left from the full upward bend; a bend that was carried out would have stored -1.
    EXPECT_EQ(u8(kBrumeLastBend), 1);
}

TEST_F(BrumeSeqTest, ControllersOnParts) {
    send(0x90, 60, 100); // voice 0 on channel 0
    // The cases run in order on one state and build on each other. Amplitude depth 7 joins the
    // 0xA0 left by pitch depth to give 0xA7. Volume and master level v are stored as 2v + 1, with
    // 0 staying 0: volume 63 is 127 and master 64 is 129, so the part's level becomes (127 x 129
    // >> 8) + 1 = 64.
    struct Case {
        const char* name;
        uint8_t controller, value;
        uint32_t where; // sound RAM (below 0x80000) or register (0x80000 + r)
        uint8_t expect;
    } cases[] = {
        {"pan 0", 10, 0, part(0) + 6, 0xE0 | 31},
        {"pan 0 on the voice", 10, 0, 0x80000 + 0x16, 0xE0 | 31},
        {"pan 64", 10, 64, part(0) + 6, 0xE0},
        {"pan 127", 10, 127, 0x80000 + 0x16, 0xE0 | 15},
        {"pitch depth", 1, 0x50, kBrumePitchDepth, 0xA0},
        {"pitch depth on the voice", 1, 0x50, 0x80000 + 0x13, 0xA0},
        {"amplitude depth", 2, 0x70, kBrumeAmpDepth, 7},
        {"amplitude depth on the voice", 2, 0x70, 0x80000 + 0x13, 0xA7},
        {"volume 0", 7, 0, part(0) + 3, 0},
        {"volume 0 silences", 7, 0, 0x80000 + 0x0D, 0xFF},
        {"volume 63", 7, 63, part(0) + 10, 127},
        {"volume 63 on the voice", 7, 63, 0x80000 + 0x0D, (255 - (201 * 127 >> 8)) >> 1},
        {"master 127", 16, 127, kBrumeMasterLevel, 0xFF},
        {"master 0", 16, 0, kBrumeMasterLevel, 0},
        {"master 0 silences music parts", 16, 0, 0x80000 + 0x0D, 0xFF},
        {"master 64", 16, 64, part(0) + 10, ((127 * 129) >> 8) + 1},
        {"next drum mix input", 41, 0x35, part(0) + 13, (5 << 3) | 3},
        {"mix input level", 42, 0x50, part(0) + 12, 5},
        {"mix input select", 43, 0x0C, part(0) + 12, (12 << 3) | 5},
        {"effect return level", 46, 0xF0, 0x80000 + 0x17, 0xE0},
        {"effect return pan", 47, 0, 0x80000 + 0x17, 0xE0 | 31},
        {"fade start", 26, 5, kBrumeFadeLevel, 0x40},
        {"unknown controller", 99, 5, part(0) + 12, (12 << 3) | 5},
    };
    for (const Case& c : cases) {
        send(0xB0, c.controller, c.value);
        uint8_t got = c.where >= 0x80000 ? reg(c.where - 0x80000) : u8(c.where);
        EXPECT_EQ(got, c.expect) << c.name;
    }
    EXPECT_EQ(u8(kBrumeFadePeriod), 5);
    // Starting the fade saves the stored master level, 2 x 64 + 1 from the last master case, while
    // the fade level itself starts at 64 on the controller's scale.
    EXPECT_EQ(u8(kBrumeSavedMaster), 129);
    // Mono: pans stay.
    ram[kBrumeMono] = 1;
    send(0xB0, 10, 0);
    // The last pan sent in the cases was 127, which stores 15; a pan of 0 taken in mono would have
    // stored 31.
    EXPECT_EQ(u8(part(0) + 6), 0xE0 | 15) << "pan 127 stays";
}

TEST_F(BrumeSeqTest, SustainReleasesTheHeldVoicesOfItsChannelOnly) {
    ram[part(1)] = 0x80; // part 1 a plain melodic part on channel 9
    ram[part(1) + 2] = 0;
    send(0xB0, 64, 0x7F);
    send(0xB9, 64, 0x7F);
    send(0x90, 60, 100);
    send(0x99, 60, 100);
    send(0x80, 60, 0);
    send(0x89, 60, 0);
    // The note off arrives while sustain is on, so the voice keeps sounding. Release later adds
    // 0x21 to these flags, giving 0x63.
    EXPECT_EQ(voice_flags(0), 0x42) << "held";
    EXPECT_EQ(voice_flags(1), 0x42);
    send(0xB0, 64, 0x10); // another value keeps sustain on
    EXPECT_EQ(voice_flags(0), 0x42);
    send(0xB0, 64, 0); // the bank's sustain-off value
    EXPECT_EQ(voice_flags(0), 0x63) << "released";
    EXPECT_EQ(voice_flags(1), 0x42);
    // Bit 0x40 has to be clear in the part once sustain is off, although the same bit stays set in
    // the flags of the released voice.
    EXPECT_EQ(u8(part(0)) & 0x40, 0);
}

TEST_F(BrumeSeqTest, ChannelControl) {
    send(0x90, 60, 100);
    send(0x99, 36, 100); // an effect-class drum voice
    // A non-zero depth is put in first, so that the check for 0 shows that value 0x7C clears it.
    ram[kBrumePitchDepth] = 0x20;
    send(0xB0, 80, 0x7C);
    EXPECT_EQ(voice_flags(0), 0);
    // Value 0x7C stops the music voice but spares the effect voice, which goes only with 0x7D.
    EXPECT_NE(voice_flags(1), 0);
    EXPECT_EQ(u8(kBrumePitchDepth), 0);
    send(0xB0, 80, 0x7D);
    EXPECT_EQ(voices_in_use(), 0);
    EXPECT_EQ(u8(kBrumeEffectVoices), 0);
    // Full reset.
    send(0x90, 60, 100);
    send(0xB0, 80, 0x7F);
    EXPECT_EQ(voices_in_use(), 0);
    EXPECT_EQ(u8(kBrumeMusicVoices), 0);
    EXPECT_EQ(u8(0x70000), 0xE7);
    EXPECT_EQ(u8(0x7FFFF), 0xEC);
    EXPECT_EQ(reg(0x700), 1) << "the current DSP setup again";
    EXPECT_EQ(reg(0xBFF), 0);
    send(0xB0, 44, 127); // DSP registers cleared
    EXPECT_EQ(reg(0x700), 0);
    send(0xB0, 44, 0);
    EXPECT_EQ(reg(0x700), 1);
    send(0xB0, 44, 3); // above the highest setup
    // The 1 comes from setup 0, loaded just before: a setup number out of range neither loads nor
    // clears registers.
    EXPECT_EQ(reg(0x700), 1);
}

TEST_F(BrumeSeqTest, PartSetAndEffectParts) {
    send(0xB0, 32, 1);
    EXPECT_EQ(u8(part(0) + 1), 2);
    EXPECT_EQ(u8(part(0) + 10), 0xFF);
    EXPECT_EQ(u8(part(1)), 0x83) << "an effect part is kept";
    EXPECT_EQ(u8(part(19)), 0) << "music parts are cleared";
    // This goes out on channel 2 because part 0 listens there since set 1 was loaded.
    send(0xB2, 32, 7); // above the highest set
    EXPECT_EQ(u8(part(0) + 1), 2);
}

} // namespace
} // namespace kel::vtr::testing
