// The Kovex driver through the driver host's render loop: a posted note sounds at its
// pitch (checked with sox), a sequence plays, and malformed sequences end.
#include "fixtures/brume_image.h"
#include "fixtures/disc_builder.h"
#include "fixtures/kovex_image.h"
#include "fixtures/temp_dir.h"
#include "vtr/kovex.h"
#include "vtr/kovex_io.h"
#include "vtr/sound_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace kel::vtr {
namespace {

// Runs a sound driver without the machine and collects what it plays. A test posts command bytes,
// which go to 0x700 and are taken in by a field tick, then renders fields and takes the queued
// output. Posting renders no samples, so commands posted in a row share one moment of the output.
// Two tests go beneath this path: one steps the driver and model by hand and compares the result
// with run_sound, the other checks when single driver accesses force rendering. The WAV helpers
// serve the pitch test, which hands its output to sox.
struct Host {
    // Must stay declared before sound, whose initialiser takes the address of this buffer.
    std::vector<uint8_t> ram = fixtures::kovex_sound_ram();
    SoundSystem sound{ram.data()};
    uint64_t remainder = 0;

    Host() {
        // Tests render many fields before they take the output, and they need it whole.
        sound.keep_all_output = 1;
        detect_sound_driver(sound);
        post({0x08, 0, 0});
    }
    void post(std::initializer_list<uint8_t> block) {
        std::copy(block.begin(), block.end(), ram.begin() + 0x700);
        sound_field_tick(sound);
    }
    // Fields as the machine renders them.
    void fields(int n) {
        // A field is 44144100 / 60000 = 735.735 samples. The remainder is carried over, so the
        // first four fields have 735, 736, 736 and 735 samples and the rate does not drift.
        for (int i = 0; i < n; ++i) {
            sound_field_tick(sound);
            remainder += 44144100;
            run_sound(sound, static_cast<uint32_t>(remainder / 60000));
            remainder %= 60000;
        }
    }
    // Empties the queue in pieces of up to 2048 frames until none are left, and returns left and
    // right values in turn. A second call therefore gives just what was rendered since the first.
    std::vector<int16_t> take() {
        std::vector<int16_t> out;
        StereoFrame f[2048];
        for (uint64_t n; (n = take_sound_output(sound, f, 2048)) != 0;)
            for (uint64_t i = 0; i < n; ++i) {
                out.push_back(f[i].left);
                out.push_back(f[i].right);
            }
        return out;
    }
};

// Appends the low bytes of v, lowest first, as WAV headers and samples need on any host.
void put_le(std::string& s, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
}

// Builds a 16-bit stereo file at 44100 Hz. The values are already interleaved, so the data size is
// two bytes for each value, and the RIFF size is that plus the 36 header bytes that follow its own
// field.
std::string wav(const std::vector<int16_t>& values) {
    std::string s = "RIFF";
    const uint32_t data = static_cast<uint32_t>(2 * values.size());
    put_le(s, 36 + data, 4);
    s += "WAVEfmt ";
    put_le(s, 16, 4);
    put_le(s, 1, 2);
    put_le(s, 2, 2);
    put_le(s, 44100, 4);
    put_le(s, 44100 * 4, 4);
    put_le(s, 4, 2);
    put_le(s, 16, 2);
    s += "data";
    put_le(s, data, 4);
    for (int16_t v : values) put_le(s, static_cast<uint16_t>(v), 2);
    return s;
}

TEST(KovexRender, APostedNoteSoundsAtItsPitch) {
    Host h;
    h.post({0x09, 0, 1, 0x00, 72, 127}); // note 72, an octave above the root
    h.fields(60);
    std::vector<int16_t> out = h.take();
    // Sixty fields make about 44144 frames, or 88288 values, so there is nearly a second of sound
    // to measure.
    ASSERT_GT(out.size(), 2u * 44000);
    int peak = 0;
    for (int16_t v : out) peak = std::max(peak, std::abs(int{v}));
    EXPECT_GT(peak, 1000);
    fixtures::TempDir dir;
    const std::string path = dir.write("note.wav", wav(out)).string();
    std::string stat;
    // The first 0.3 seconds are dropped to skip the attack, and one channel is kept. The filter
    // passes what lies below 1500 Hz, since a square wave's overtones would pull the rough
    // estimate upwards. sox writes its statistics to the error stream, hence the redirection.
    fixtures::run_command("sox '" + path + "' -n trim 0.3 remix 1 sinc -1500 stat 2>&1", &stat);
    const size_t at = stat.find("Rough   frequency:");
    ASSERT_NE(at, std::string::npos) << stat;
    // 18 is the length of the label searched for, so the number is read from right behind it.
    const double hz = std::atof(stat.c_str() + at + 18);
    // Played at its root the sample gives 44100 / period Hz; note 72 doubles that.
    EXPECT_NEAR(hz, 2.0 * 44100 / fixtures::kKovexSquarePeriod, 20.0) << stat;
    // The note-off lets it die away.
    h.post({0x09, 0, 0, 0x00, 72, 0});
    h.fields(120);
    out = h.take();
    // The last 2000 values, or 1000 frames, must be exactly zero: a voice stuck at a very low
    // level would fail here.
    for (size_t i = out.size() - 2000; i < out.size(); ++i) ASSERT_EQ(out[i], 0) << i;
}

TEST(KovexRender, ASequencePlaysAndEnds) {
    Host h;
    fixtures::put_kovex_sequence(
        h.ram, 2, 480, {{1000, 500000}},
        {0x00, 60, 127, 120, 120, 0x00, 64, 127, 120, 120, 0x00, 67, 127, 240, 0, 0x83});
    // Starts sequence 2 on player 1. A player's state is at 0x780 + 2 * player, here 0x782: 1
    // while it plays, 0 once it has ended.
    h.post({0x01, 0, 1, 0, 2});
    EXPECT_EQ(h.ram[0x782], 1);
    h.fields(30);
    int peak = 0;
    for (int16_t v : h.take()) peak = std::max(peak, std::abs(int{v}));
    EXPECT_GT(peak, 1000);
    h.fields(120);
    EXPECT_EQ(h.ram[0x782], 0) << "ended once its last note-off was sent";
    EXPECT_EQ(h.ram[0x783], 0);
    // A note whose note-off got lost would still hold a voice and lower this count.
    EXPECT_EQ(h.sound.kovex.free_count, 32);
}

// run_sound renders in blocks that span the driver's steps; the output, sound RAM and
// registers must be as if every step ran between two samples rendered one at a time: a
// sequence keying notes with vibrato, an effect fading its returns and installing its
// program, its modulators writing their parameter block, a PCM channel whose progress
// reports read its slot's position, and a slot that plays the level meters as the
// driver's timer step halves them.
TEST(KovexRender, BlocksAcrossDriverStepsMatchStepsBetweenSingleSamples) {
    // Both hosts get the same set-up and differ only in how they are advanced: blocks through
    // run_sound, single by the loop below.
    Host blocks, single;
    for (Host* h : {&blocks, &single}) {
        fixtures::put_kovex_sequence(h->ram, 1, 480, {{1000, 400000}},
                                     {0x00, 60,  127, 50, 40,   0x00, 64,  127, 30,  70,  0x00,
                                      67,   127, 90,  20, 0x00, 72,   100, 60,  200, 0x83});
        h->post({0x09, 0, 4, 0, 4, 0}); // player 0's channel 0 plays program 4, with a vibrato
        h->post({0x83, 0, 1});          // effect 1: returns fade, then its program
        h->ram[0x480] = 0x80;           // progress notifications
        // PCM channel 2: 16-bit, 0x7000 samples from 0x20000 at 8 positions a sample.
        h->post({0x85, 0, 0x02, 0xE0, 0x20, 0x00, 0x70, 0x00, 0x18, 0x00, 0, 0, 0});
        h->post({0x01, 0, 0, 0, 1});
        // Slot 31 (kept for streams, so no note takes it) loops over the eight meters,
        // which decay from 0x7FFF.
        for (uint32_t i = 0; i < 8; ++i) fixtures::put_u16(h->ram, 0x790 + 2 * i, 0x7FFF);
        h->post({0x0A, 0});
        AudxModel& m = h->sound.audx;
        // Register 0x00 comes last because its value carries the key-on and execute bits, 0x0800
        // and 0x1000; the slot must find its address, loop and envelope already set.
        for (const auto& [r, v] :
             std::initializer_list<std::pair<uint32_t, uint16_t>>{{0x02, 0x0790},
                                                                  {0x04, 0},
                                                                  {0x06, 8},
                                                                  {0x08, 0x001F},
                                                                  {0x0A, 0x001F},
                                                                  {0x0C, 0},
                                                                  {0x10, 0},
                                                                  {0x16, 0xE000},
                                                                  {0x00, 0x1820}})
            audx_write(m, 0x20 * 31 + r, v);
    }
    // Repeats the arithmetic of Host::fields, from the same start of 0, so that both hosts render
    // the same number of samples in each field.
    uint64_t remainder = 0;
    for (int field = 0; field < 150; ++field) {
        blocks.fields(1);
        SoundSystem& s = single.sound;
        sound_field_tick(s);
        remainder += 44144100;
        const auto n = static_cast<uint32_t>(remainder / 60000);
        remainder %= 60000;
        for (uint32_t i = 0; i < n; ++i) {
            StereoOut out;
            audx_render(s.audx, nullptr, &out, 1);
            s.output_queue.append(&out, 1);
            // The timer step is due every 88 samples and the voice step every 178. Both fall on
            // the same sample once in 7832, and then the timer and its events must come first, or
            // voices would be updated before the events that change them.
            if (++s.kovex_timer_count >= 88) {
                s.kovex_timer_count = 0;
                kovex_timer_tick(s);
                kovex_process_events(s);
            }
            if (++s.kovex_voice_count >= 178) {
                s.kovex_voice_count = 0;
                kovex_voice_tick(s);
            }
        }
        // Comparing after each field stops the test at the first one that differs, close to the
        // step that caused it.
        ASSERT_EQ(blocks.take(), single.take()) << "field " << field;
        ASSERT_EQ(blocks.ram, single.ram) << "field " << field;
        ASSERT_TRUE(std::equal(blocks.sound.audx.regs, std::end(blocks.sound.audx.regs),
                               single.sound.audx.regs))
            << "field " << field;
    }
    // These two checks show that the run covered what it was built for; two hosts that did nothing
    // would also match.
    EXPECT_EQ(single.ram[0x782], 0) << "the sequence has ended";
    EXPECT_NE(single.ram[0x7A4], 0) << "progress reports were made";
}

// Which driver accesses make the model render the samples it is behind first: those that
// read what rendering writes or change what it reads; an unchanged byte needs nothing.
TEST(KovexRender, TheModelCatchesUpBeforeTheDriverUsesWhatRenderingTouches) {
    using namespace kovex;
    // Each access is a lambda without captures, so that it converts to a plain function pointer.
    struct Case {
        const char* what;
        void (*access)(SoundSystem&);
        bool catches_up;
    };
    // Most cases come in pairs: writing back the stored value needs no rendering, and flipping bit
    // 0 does. Exceptions are bytes that rendering itself writes, where the stored value may be out
    // of date, and the key byte with 0x10 added, which acts even if nothing else changes.
    const Case cases[] = {
        {"same sound RAM byte", [](SoundSystem& s) { set8(s, 0x30000, s.sound_ram[0x30000]); },
         false},
        {"new sound RAM byte", [](SoundSystem& s) { set8(s, 0x30000, s.sound_ram[0x30000] ^ 1); },
         true},
        {"same long", [](SoundSystem& s) { set32(s, 0x30000, u32(s, 0x30000)); }, false},
        {"new low byte of a long", [](SoundSystem& s) { set32(s, 0x30000, u32(s, 0x30000) ^ 1); },
         true},
        {"slot register read", [](SoundSystem& s) { (void)reg(s, 0x25); }, false},
        {"effect output read", [](SoundSystem& s) { (void)reg(s, kAudxEffectOutputs + 3); }, true},
        {"CD-DA input read", [](SoundSystem& s) { (void)reg(s, kAudxExternalInput); }, true},
        {"same register byte", [](SoundSystem& s) { reg_byte(s, 0x25, s.audx.regs[0x25]); }, false},
        {"new register byte", [](SoundSystem& s) { reg_byte(s, 0x25, s.audx.regs[0x25] ^ 1); },
         true},
        {"same key byte", [](SoundSystem& s) { reg_byte(s, 0x20, s.audx.regs[0x20]); }, false},
        {"same key byte, executed",
         [](SoundSystem& s) { reg_byte(s, 0x20, s.audx.regs[0x20] | 0x10); }, true},
        {"same effect output byte",
         [](SoundSystem& s) { reg_byte(s, kAudxEffectOutputs, s.audx.regs[kAudxEffectOutputs]); },
         true},
        {"byte past the registers", [](SoundSystem& s) { reg_byte(s, kAudxRegisterBytes, 1); },
         false},
        {"same word",
         [](SoundSystem& s) {
             // Joins the two stored bytes, high byte first, so the word written is the one already
             // there.
             reg_word(s, 0x24, static_cast<uint16_t>(s.audx.regs[0x24] << 8 | s.audx.regs[0x25]));
         },
         false},
        {"word with a new low byte",
         [](SoundSystem& s) {
             // The high byte stays equal and one bit of the low byte flips, which a comparison of
             // the first byte alone would miss.
             reg_word(s, 0x24,
                      static_cast<uint16_t>(s.audx.regs[0x24] << 8 | (s.audx.regs[0x25] ^ 1)));
         },
         true},
        {"same stored byte", [](SoundSystem& s) { reg_store(s, 0x402, s.audx.regs[0x402]); },
         false},
        {"new stored byte", [](SoundSystem& s) { reg_store(s, 0x402, s.audx.regs[0x402] ^ 1); },
         true},
        {"same stored CD-DA byte",
         [](SoundSystem& s) { reg_store(s, kAudxExternalInput, s.audx.regs[kAudxExternalInput]); },
         true},
        {"same slot byte",
         [](SoundSystem& s) { audx_write_slot_byte(s, 1, 0x17, s.audx.regs[0x37]); }, false},
        {"new slot byte",
         [](SoundSystem& s) { audx_write_slot_byte(s, 1, 0x17, s.audx.regs[0x37] ^ 1); }, true},
        {"key execution", [](SoundSystem& s) { key_execute(s); }, true},
        {"slot position", [](SoundSystem& s) { (void)slot_position(s, 3); }, true},
        {"start of the model", [](SoundSystem& s) { kovex_start_audx(s); }, true},
    };
    // A new host for each case keeps one access from changing what the next one finds stored.
    for (const Case& c : cases) {
        Host h;
        h.sound.audx_behind = 10; // as run_sound leaves it between two steps
        c.access(h.sound);
        // Catching up renders the ten samples owed, so the debt falls to 0 and ten frames appear
        // in the queue, which was empty because posting renders nothing. Otherwise both stay as
        // they were.
        EXPECT_EQ(h.sound.audx_behind, c.catches_up ? 0u : 10u) << c.what;
        EXPECT_EQ(h.sound.output_queue.size(), c.catches_up ? 10u : 0u) << c.what;
    }
}

// None of these event lists contains the 0x83 that ends the sequences in the tests above, so the
// driver has to stop by itself. If it looped inside a tick, the test would hang rather than fail.
TEST(KovexRender, MalformedSequencesEnd) {
    const std::initializer_list<uint8_t> cases[] = {
        {0x00, 60, 100, 10, 10, 0x82, 0x00, 0x82, 0x00},
        {0x00, 60, 100, 10, 10, 0x81, 0x00, 0x05, 0x00},
        {0x00, 60, 100, 10, 10, 0x82, 0x00, 0x00, 62, 100, 0, 0, 0xA0, 0x07, 0x40, 0x00, 0x82,
         0x00},
    };
    for (const auto& events : cases) {
        Host h;
        fixtures::put_kovex_sequence(h.ram, 0, 480, {{1000, 500000}}, events);
        // The eight players share sequence 0, so the driver meets the same bad data in each of
        // them.
        for (uint8_t p = 0; p < 8; ++p) h.post({0x01, 0, p, 0, 0});
        h.fields(20);
        for (uint8_t p = 0; p < 8; ++p) {
            EXPECT_EQ(h.ram[0x780 + 2 * p], 0) << int{p};
            EXPECT_EQ(h.ram[0x781 + 2 * p], 0xFF) << int{p};
        }
        // Equal positions mean that no events are left waiting in the queue after the players have
        // stopped.
        EXPECT_EQ(h.sound.kovex.event_read, h.sound.kovex.event_write);
    }
}

} // namespace
} // namespace kel::vtr
