// Kovex sequence players: the reader and its meta bytes, tempo maps, gates, calls,
// fades, pause, the end of a sequence, the status codes, and reads that would never
// end on malformed data.
#include "kovex_rig.h"

#include <vector>

namespace kel::vtr::testing {
namespace {

using fixtures::put_kovex_sequence;

// Each test writes a sequence into sound RAM with put_kovex_sequence, starts it through command
// block 0, and then steps the timer by hand. tick() discards the posted events instead of
// performing them, so notes get pending records in the player but never reach a voice. Tests that
// look at sound registers after a note use timer_ticks() from the rig instead, which does perform
// them. State and status are read from sound RAM, where the host would see them.
class KovexSeq : public KovexRig {
  protected:
    // Starts player p on sequence n of block 0.
    void start(uint8_t p, uint8_t n) { command({0x01, 0, p, 0, n}); }
    // Volume is turned into an attenuation of (127 - volume) << 8, so 127 gives 0, 64 gives 0x3F00
    // and 0 gives 0x7F00. Time is in tenths of a second, and 0 takes effect at once.
    void fade(uint8_t p, uint8_t volume, uint8_t time) { command({0x05, 0, p, volume, time}); }
    // One timer tick without performing the events; returns those posted.
    std::vector<KovexEvent> tick() {
        kovex_timer_tick(sound);
        return drained();
    }
    // Moving event_read up to event_write empties the ring, so a later command's pass does not
    // perform these events as well.
    std::vector<KovexEvent> drained() {
        std::vector<KovexEvent> out;
        // The uint8_t index wraps from 255 to 0 as the ring indices do. The test must be !=
        // because the write index can be below the read index.
        for (uint8_t i = k().event_read; i != k().event_write; ++i) out.push_back(k().events[i]);
        k().event_read = k().event_write;
        return out;
    }
    // As the tests use it, 0 is stopped, 1 playing, 2 fading and 3 paused. A start that fails also
    // leaves 1, so the status byte has to be read along with it.
    uint8_t state(uint8_t p) const { return u8(0x780 + 2 * p); }
    // The slot the last note-on was set up on.
    uint32_t in_use_slot() const { return sound.kovex.candidates[0].entry >> 6; }
    uint8_t status(uint8_t p) const { return u8(0x781 + 2 * p); }
    // Bit 7 of flags marks a record in use. The table is shared by the players, so the count
    // covers all of them.
    int pending_in_use() const {
        int n = 0;
        for (const KovexPendingNote& r : sound.kovex.pending) n += (r.flags & 0x80) != 0;
        return n;
    }
};

// A long rest: 4 x 4096 ticks.
constexpr uint8_t kRest = 0x8F;

// The step is resolution * 512000 / tempo, rounded down, in 8.8 sequence ticks per timer tick: 480
// * 512000 / 500000 = 491.52 gives 491.
TEST_F(KovexSeq, TempoNumbers) {
    put_kovex_sequence(ram, 0, 480, {{1000, 500000}}, {0x00, 60, 100, 10, 0, 0x83});
    start(1, 0);
    const KovexPlayer& p = k().players[1];
    EXPECT_EQ(p.step, 491u);
    EXPECT_EQ(p.base_step, 491);
    EXPECT_EQ(p.tempo_countdown, 1000u << 8);
    EXPECT_EQ(state(1), 1);
    EXPECT_EQ(p.flags, 0x80);
    KovexPlayer q;
    q.resolution = 96;
    // 1,500,000 is still accepted while one more is refused, and so is 199,999. A refused tempo
    // leaves the player as it was, which the last check shows.
    EXPECT_TRUE(kovex_set_tempo(q, 1500000));
    EXPECT_EQ(q.step, 512000u / 15625u);
    EXPECT_FALSE(kovex_set_tempo(q, 1500001));
    EXPECT_FALSE(kovex_set_tempo(q, 199999));
    EXPECT_EQ(q.tempo, 1500000u);
}

// The end marker is read right after the note, but the player stays in state 1 until the pending
// note-off has gone out. The target is group << 5 | channel, so player 2 and channel 3 give 0x43.
TEST_F(KovexSeq, AGateOfZeroEndsTheNoteAtTheNextTick) {
    put_kovex_sequence(ram, 0, 480, {{1000, 500000}}, {0x03, 60, 100, 0, 0, 0x83});
    start(2, 0);
    std::vector<KovexEvent> first = tick();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].kind, 1);
    EXPECT_EQ(first[0].target, 0x43) << "group 2, channel 3";
    EXPECT_EQ(first[0].data1, 60);
    EXPECT_EQ(first[0].data2, 100);
    EXPECT_EQ(state(2), 1) << "waits for its note-off";
    std::vector<KovexEvent> second = tick();
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].kind, 0);
    EXPECT_EQ(second[0].target, 0x43);
    EXPECT_EQ(state(2), 0);
    EXPECT_EQ(k().players[2].flags, 0);
}

// Status 0x71 is channel 1 with bits 6, 5 and 4 set, so gate 5 and delta 7 each grow by 256. After
// it, 0x88 adds 512 to the next event's gate and 0x8D adds 512 to its delta. Bit 7 of the program
// byte 0x85 selects the second bank, which shows up as 0x10 in the channel: 0x12 with program 5.
TEST_F(KovexSeq, StatusBitsAddToGateAndDelta) {
    // Bits 6 and 5 of a note's status byte, bit 4 the second bank; then gate and delta
    // additions before a program change with the second-bank bit in its data.
    put_kovex_sequence(ram, 0, 480, {{1000, 500000}},
                       {0x71, 60, 100, 5, 7, 0x88, 0x8D, 0xC2, 0x85, 9, 0x83});
    // The start already reads the first event and holds it as pending, so its fields can be
    // checked before any timer tick. The next direct read therefore returns the second event.
    start(0, 0);
    const KovexPlayer& p = k().players[0];
    EXPECT_EQ(p.gate, (256u + 5) << 8);
    EXPECT_EQ(p.event_countdown, (256 + 7) << 8);
    EXPECT_EQ(p.pending_status, 0x91);
    EXPECT_EQ(p.second_bank, 1);
    KovexRead r = kovex_read_sequence(sound, 0, 0);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.kind, 0xC0);
    EXPECT_EQ(r.channel, 0x12);
    EXPECT_EQ(r.data1, 5);
    EXPECT_EQ(r.gate, 512u);
    EXPECT_EQ(r.delta, 512u + 9);
    EXPECT_EQ(kovex_read_sequence(sound, 0, 0).code, 1);
}

// Each entry lasts 4 << 8 = 1024. At 491 a tick the third tick overshoots by 449, so the second
// entry starts with 575 left. At 245 a tick it runs out on the sixth tick, where a looping map
// returns to the first tempo and one without a loop keeps the last. The rests keep the player busy
// meanwhile.
TEST_F(KovexSeq, TempoMapsWithAndWithoutALoop) {
    for (int loop : {-1, 0}) {
        put_kovex_sequence(ram, 0, 480, {{4, 500000}, {4, 1000000}},
                           {kRest, kRest, 0x00, 60, 1, 1, 0, 0x83}, loop);
        start(0, 0);
        std::vector<uint32_t> tempos;
        for (int i = 0; i < 12; ++i) {
            tick();
            tempos.push_back(k().players[0].tempo);
        }
        // 1024 in 8.8 per entry, taken at 491 a timer tick at tempo 500,000 and 245 at
        // 1,000,000; the remainder carries into the next entry.
        const uint32_t a = 500000, b = 1000000;
        std::vector<uint32_t> expect = {a, a, b, b, b, a, a, b, b, b, b, a};
        if (loop < 0) expect = {a, a, b, b, b, b, b, b, b, b, b, b};
        EXPECT_EQ(tempos, expect) << loop;
        EXPECT_EQ(state(0), 1);
    }
}

// The call goes to offset 10, where programs 1, 2 and 3 use up the count of three. The 0x8C and
// the loop marker between them are not counted. Reading then resumes at offset 4 with program 5,
// so program 4 is never reached.
TEST_F(KovexSeq, ACallReturnsAfterItsCountOfRealEvents) {
    put_kovex_sequence(ram, 0, 480, {{1000, 500000}},
                       {0x81, 0x00, 0x0A, 3,             // call event base + 10 for three events
                        0xC0, 0x05, 0x00, 0x83, 0,    0, // returns here
                        0xC0, 0x01, 0x00, 0x8C, 0x82, 0x00, 0xC0, 0x02,
                        0x00, 0xC0, 0x03, 0x00, 0xC0, 0x04, 0x00});
    start(0, 0);
    // Program 1 was consumed by the start, which is why the list below begins at 2.
    EXPECT_EQ(k().players[0].pending_data1, 1);
    std::vector<uint8_t> programs;
    for (KovexRead r = kovex_read_sequence(sound, 0, 0); r.code == 0;
         r = kovex_read_sequence(sound, 0, 0))
        programs.push_back(r.data1);
    EXPECT_EQ(programs, (std::vector<uint8_t>{2, 3, 5}));
}

// Resolutions 24 and 960 pass, since those cases fail later for another reason, while 23 and 961
// give 0x80. A tempo out of range gives 0x83, an end marker before the first event 0x82, and a
// byte that is no valid event 0xFF.
TEST_F(KovexSeq, StatusCodesAtStart) {
    struct Case {
        uint16_t resolution;
        uint32_t tempo;
        std::initializer_list<uint8_t> events;
        uint8_t status;
    } cases[] = {
        {23, 500000, {0x00, 60, 1, 1, 0, 0x83}, 0x80},
        {961, 500000, {0x00, 60, 1, 1, 0, 0x83}, 0x80},
        {24, 199999, {0x00, 60, 1, 1, 0, 0x83}, 0x83},
        {960, 500000, {0x8C, 0x83}, 0x82},
        {96, 500000, {0x8C, 0x90}, 0xFF},
        {96, 500000, {0xF0}, 0xFF},
    };
    for (const Case& c : cases) {
        put_kovex_sequence(ram, 1, c.resolution, {{1000, c.tempo}}, c.events);
        start(3, 1);
        EXPECT_EQ(state(3), 1) << int{c.status};
        EXPECT_EQ(status(3), c.status);
        // Only bit 7 of flags tells a failed start from a playing one, because the state byte is 1
        // in both.
        EXPECT_EQ(k().players[3].flags & 0x80, 0) << "inactive";
    }
}

// All deltas are 0, so the first tick posts the three note-ons and reaches the end marker. Bit 0
// of flags records that, and pending_notes then counts down to the stop.
TEST_F(KovexSeq, TheLastNoteOffEndsASequence) {
    put_kovex_sequence(ram, 0, 480, {{1000, 500000}},
                       {0x00, 60, 100, 20, 0, 0x00, 64, 100, 30, 0, 0x00, 67, 100, 10, 0, 0x83});
    start(0, 0);
    std::vector<KovexEvent> first = tick();
    EXPECT_EQ(first.size(), 3u);
    EXPECT_EQ(k().players[0].flags & 1, 1);
    EXPECT_EQ(k().players[0].pending_notes, 3);
    // The tick that posted the notes is already counted.
    int ticks = 1, offs = 0;
    while (state(0) != 0 && ticks < 100) {
        for (const KovexEvent& e : tick()) offs += e.kind == 0;
        ++ticks;
        if (offs < 3) {
            EXPECT_EQ(state(0), 1);
        }
    }
    EXPECT_EQ(offs, 3);
    // Rounded up, 7680 / 491 is 16: 15 ticks cover only 7365. The tick that posts the note counts
    // towards its gate.
    EXPECT_EQ(ticks, (30 * 256 + 490) / 491) << "the longest gate";
    EXPECT_EQ(status(0), 0);
}

// A delta comes before its event, so note 62 is due 100 sequence ticks after note 60 and has no
// record yet when the pause arrives.
TEST_F(KovexSeq, PauseSendsNoteOffsAndKeepsTheRecords) {
    put_kovex_sequence(ram, 0, 480, {{1000, 500000}},
                       {0x00, 60, 100, 200, 0, 0x00, 62, 100, 5, 100, 0x83});
    start(4, 0);
    timer_ticks(1); // the note-on is performed
    ASSERT_EQ(slot(in_use_slot(), 0x00) & 0x08, 0x08);
    command({0x03, 0, 4});
    EXPECT_EQ(state(4), 3);
    // The command's pass performs the note-off it posted at once; the ring still holds it.
    EXPECT_EQ(pending_in_use(), 1);
    // The cast makes the index before 0 come out as 255, since the subtraction is done in int.
    const KovexEvent& off = k().events[static_cast<uint8_t>(k().event_write - 1)];
    EXPECT_EQ(off.kind, 0);
    EXPECT_EQ(off.target, 0x80);
    EXPECT_EQ(off.data1, 60);
    EXPECT_EQ(slot(in_use_slot(), 0x00) & 0x08, 0) << "the note was released";
    const int32_t remaining = k().pending[0].remaining;
    // These ticks must leave the record alone, or the note's remaining gate would be lost by the
    // time the player resumes.
    for (int i = 0; i < 10; ++i) tick();
    EXPECT_EQ(k().pending[0].remaining, remaining) << "paused players do not count down";
    command({0x04, 0, 4});
    EXPECT_EQ(state(4), 1);
    tick();
    EXPECT_EQ(k().pending[0].remaining, remaining - 491);
}

// A fade can be prepared on a stopped player and survives the start. The first fade puts the
// attenuation at 0x7F00 at once, and the second then begins from there. Its step is 32512 / 10,
// rounded down to 3251.
TEST_F(KovexSeq, FadeFromSilenceSetUpWhileStopped) {
    put_kovex_sequence(ram, 0, 480, {{0x100000, 500000}},
                       {kRest, kRest, kRest, 0x00, 60, 100, 1, 0, 0x83});
    fade(0, 0, 0);
    EXPECT_EQ(k().players[0].fade_target, 0x7F00);
    fade(0, 127, 10);
    const KovexPlayer& p = k().players[0];
    EXPECT_EQ(p.fade_level, 0x7F00);
    EXPECT_EQ(p.fade_target, 0);
    EXPECT_EQ(p.fade_step, 3251);
    start(0, 0);
    EXPECT_EQ(state(0), 2);
    std::vector<uint16_t> levels;
    // A fade step is due every 50 timer ticks, the first on the first tick, so sampling at t = 0,
    // 50, 100 and so on catches each new level.
    for (int t = 0; t < 600 && state(0) == 2; ++t) {
        tick();
        if (t % 50 == 0) levels.push_back(p.fade_level);
    }
    ASSERT_EQ(levels.size(), 11u);
    for (size_t i = 0; i < 10; ++i) EXPECT_EQ(levels[i], 0x7F00 - 3251 * (i + 1)) << i;
    // Rounding the step down leaves 32512 - 10 * 3251 = 2, so an eleventh step is needed to reach
    // the target.
    EXPECT_EQ(levels[9], 2);
    EXPECT_EQ(state(0), 1) << "done at the eleventh step";
    EXPECT_EQ(p.flags & 0x10, 0);
}

// Bit 4 of flags marks a fade that has steps to make. A fade to the level already in force never
// sets it, even though the state byte of a playing player becomes 2.
TEST_F(KovexSeq, FadesOnStoppedAndPlayingPlayers) {
    // Volume 127 on a stopped player whose target is still 0: nothing.
    fade(5, 127, 10);
    EXPECT_EQ(k().players[5].flags & 0x10, 0);
    // Volume 0 in 0.5 s on a playing player at attenuation 0: steps of 6502; the sixth
    // passes 0x7F00 and stops the player.
    put_kovex_sequence(ram, 0, 480, {{0x100000, 500000}},
                       {kRest, kRest, kRest, 0x00, 60, 100, 1, 0, 0x83});
    start(0, 0);
    fade(0, 0, 5);
    EXPECT_EQ(state(0), 2);
    EXPECT_EQ(k().players[0].fade_step, 0x1966);
    int ticks = 0;
    while (state(0) != 0 && ticks < 1000) {
        tick();
        ++ticks;
    }
    // Steps fall on ticks 1, 51, 101, 151, 201 and 251. Five of them reach only 32510 of 32512.
    EXPECT_EQ(ticks, 251);
    EXPECT_EQ(status(0), 0);
    // A fade with a time to the attenuation in force: state 2 until a fade of time 0.
    start(1, 0);
    fade(1, 127, 10);
    EXPECT_EQ(state(1), 2);
    EXPECT_EQ(k().players[1].flags & 0x10, 0);
    for (int i = 0; i < 200; ++i) tick();
    EXPECT_EQ(state(1), 2);
    fade(1, 127, 0);
    EXPECT_EQ(state(1), 1);
}

TEST_F(KovexSeq, AFadeUpEndsWhenItsLevelReachesTheTarget) {
    // Time 1: one step of the whole difference lands on the target exactly, which ends the
    // fade there: at full attenuation the player stops, otherwise it plays on at the target.
    struct Case {
        uint8_t player, volume;
        uint8_t stateAfter;
        uint16_t levelAfter;
    };
    put_kovex_sequence(ram, 0, 480, {{0x100000, 500000}},
                       {kRest, kRest, kRest, 0x00, 60, 100, 1, 0, 0x83});
    for (const Case& c : {Case{0, 0, 0, 0x7F00}, Case{1, 64, 1, 0x3F00}}) {
        SCOPED_TRACE(int(c.volume));
        start(c.player, 0);
        fade(c.player, c.volume, 1);
        const KovexPlayer& p = k().players[c.player];
        // The attenuation starts at 0, so a single step is the whole target: 63 << 8 = 0x3F00 for
        // volume 64.
        ASSERT_EQ(p.fade_step, c.levelAfter);
        // The limit of 120 ticks leaves room for further steps on ticks 51 and 101, so
        // overshooting the target would show in the level.
        for (int t = 0; t < 120 && state(c.player) == 2; ++t) tick();
        EXPECT_EQ(state(c.player), c.stateAfter);
        EXPECT_EQ(p.fade_level, c.levelAfter);
        EXPECT_EQ(p.flags & 0x10, 0);
    }
}

// The attenuation's high byte is subtracted from the velocity and the result stops at 0: 100 - 63
// = 37, while 50 - 63 gives 0. The quieter note is still posted, with velocity 0.
TEST_F(KovexSeq, AttenuationLowersTheVelocityOfNewNotes) {
    put_kovex_sequence(ram, 0, 480, {{1000, 500000}},
                       {0x00, 60, 100, 10, 0, 0x00, 61, 50, 10, 0, 0x83});
    fade(0, 64, 0); // attenuation 63
    start(0, 0);
    std::vector<KovexEvent> e = tick();
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].data2, 37);
    EXPECT_EQ(e[1].data2, 0);
    EXPECT_EQ(k().pending[0].velocity, 37) << "the note-off carries the velocity sent";
}

// Pending records are made when a note is posted, so both exist although tick() discarded the
// events. Stopping player 6 frees only its own record, and command 0x06 frees the rest.
TEST_F(KovexSeq, StopAllAndStop) {
    put_kovex_sequence(ram, 0, 480, {{1000, 500000}}, {0x00, 60, 100, 200, 0, 0x83});
    start(0, 0);
    start(6, 0);
    tick();
    EXPECT_EQ(pending_in_use(), 2);
    command({0x02, 0, 6, 0});
    EXPECT_EQ(state(6), 0);
    EXPECT_EQ(pending_in_use(), 1);
    command({0x06});
    EXPECT_EQ(state(0), 0);
    EXPECT_EQ(pending_in_use(), 0);
    for (uint32_t s = 0; s < 32; ++s) EXPECT_EQ(slot(s, 0x0B) & 0x1F, 0x1F);
}

// Malformed event data: each read and each tick ends, with the invalid-event status.
TEST_F(KovexSeq, ReadsThatWouldNeverEnd) {
    // 0x82 first marks a loop and then jumps back to it. The first three cases never yield an
    // event, so the start itself fails with state 1. The other two read events without trouble but
    // repeat them with no delay, which shows only while playing and ends in state 0.
    struct Case {
        const char* what;
        std::initializer_list<uint8_t> events;
        bool at_start; // the first read already fails
    } cases[] = {
        {"two loop markers with nothing between", {0x82, 0x00, 0x82, 0x00}, true},
        {"a call to itself", {0x81, 0x00, 0x00, 0x01}, true},
        {"a loop of gate additions", {0x82, 0x00, 0x88, 0x82, 0x00}, true},
        {"a loop with no delay",
         {0x00, 60, 100, 0, 0, 0x82, 0x00, 0x00, 61, 100, 0, 0, 0x82, 0x00},
         false},
        {"a loop with no delay after a rest",
         {0xC0, 0x01, 10, 0x82, 0x00, 0xB0, 0x07, 0x40, 0x00, 0x82, 0x00},
         false},
    };
    for (const Case& c : cases) {
        // The reset removes what the previous case left behind, but it also clears the channels'
        // banks, so the area map has to be installed again before the start.
        command({0x0D});
        command({0x08, 0, 0});
        put_kovex_sequence(ram, 0, 480, {{1000, 500000}}, c.events);
        start(0, 0);
        if (c.at_start) {
            EXPECT_EQ(status(0), 0xFF) << c.what;
            EXPECT_EQ(state(0), 1) << c.what;
            continue;
        }
        uint32_t most = 0;
        for (int t = 0; t < 20; ++t) {
            kovex_timer_tick(sound);
            // Measured between posting and performing, when the ring is fullest. The uint8_t
            // difference also holds once the write index has wrapped below the read index.
            most = std::max<uint32_t>(most, static_cast<uint8_t>(k().event_write - k().event_read));
            kovex_process_events(sound);
        }
        EXPECT_EQ(status(0), 0xFF) << c.what;
        EXPECT_EQ(state(0), 0) << c.what;
        EXPECT_LE(most, 255u - kKovexRingReserve + 1 + 32) << c.what;
        EXPECT_EQ(pending_in_use(), 0) << c.what;
    }
}

// A delay of 4 sequence ticks is 1024 / 491, about 2.1 timer ticks a note, so some 950 notes are
// expected in 2000 ticks. The limit of 500 only shows that the loop keeps going.
TEST_F(KovexSeq, WellFormedLoopsPlayOn) {
    put_kovex_sequence(ram, 0, 480, {{1000, 500000}},
                       {0x82, 0x00, 0x00, 60, 100, 2, 4, 0x00, 64, 100, 2, 4, 0x82, 0x00});
    start(0, 0);
    int notes = 0;
    for (int t = 0; t < 2000; ++t)
        for (const KovexEvent& e : tick()) notes += e.kind == 1;
    EXPECT_EQ(state(0), 1);
    EXPECT_EQ(status(0), 0);
    EXPECT_GT(notes, 500);
    EXPECT_EQ(u16(0x7B0), 2000 / 50) << "play time counted every 50 ticks";
}

} // namespace
} // namespace kel::vtr::testing
