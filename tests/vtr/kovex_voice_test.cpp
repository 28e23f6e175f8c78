// Kovex events, notes and voices, channel controls and voice modulation.
#include "kovex_rig.h"

#include <algorithm>

namespace kel::vtr::testing {
namespace {

using KovexVoices = KovexRig;

// The tables are called directly, with no note or driver state behind them.
TEST(KovexTables, FrequencyAndPitchRange) {
    EXPECT_EQ(kovex_frequency_table(0), 0);
    // The index has 128 steps to a semitone: 768 is six semitones, 1024 * (2^(6/12) - 1) = 424,
    // and 1408 is eleven, 909. An octave ends at 1536, and indexes from there up are held at 1023.
    EXPECT_EQ(kovex_frequency_table(768), 424);
    EXPECT_EQ(kovex_frequency_table(1408), 909);
    EXPECT_EQ(kovex_frequency_table(1535), 1023);
    EXPECT_EQ(kovex_frequency_table(1536), 1023);
    EXPECT_EQ(kovex_frequency_table(0xFFFFFFFF), 1023);
    // The byte is signed, and its magnitude runs through segments with a doubling step: 32 a count
    // up to 0x20, then 64, 128 from 0x40, 256 from 0x50, 512 from 0x70 and 1024 from 0x78. So 0x51
    // gives 5120 + 256 = 5376. The ends differ: 0x7F stops at 24575, one short of the next step,
    // and 0x80 gives 0.
    struct Case {
        uint8_t b;
        int16_t v;
    } cases[] = {{0xFF, -32},  {0x80, 0},    {0x7F, 24575}, {0x81, -24575}, {0x20, 1024},
                 {0x40, 3072}, {0x50, 5120}, {0x70, 13312}, {0x78, 17408},  {0x7E, 23552},
                 {0x21, 1088}, {0x41, 3200}, {0x51, 5376},  {0x71, 13824},  {0x79, 18432}};
    for (const Case& c : cases) EXPECT_EQ(kovex_pitch_range(c.b), c.v) << int{c.b};
    // Four controller values share a pan step. The upper half counts up from 0, (127 - 64) >> 2 =
    // 15, and the lower half counts down from 31, so 63 gives 31 - (63 >> 2) = 16.
    EXPECT_EQ(kovex_pan_value(64), 0);
    EXPECT_EQ(kovex_pan_value(127), 15);
    EXPECT_EQ(kovex_pan_value(0), 31);
    EXPECT_EQ(kovex_pan_value(63), 16);
}

TEST(KovexTables, BendCodes) {
    // v = 8191 (high and low 0x7F) and v = -8192 (both 0).
    const int16_t up[16] = {0,    255,  511,  766,  1023, 1278, 1534,  1789,
                            2047, 2302, 2558, 2813, 3070, 6142, 16319, 11261};
    const int16_t down[16] = {0,     -256,  -512,  -768,  -1024, -1280, -1536, -1792,
                              -2048, -2304, -2560, -2816, -3072, -6144, -8192, -11264};
    for (uint8_t code = 0; code < 16; ++code) {
        // Most codes add up shifted copies of v, each truncated before the sum. Code 3 is (8191 >>
        // 4) + (8191 >> 5) = 511 + 255 = 766, where one shift of 3 * 8191 would give 767.
        EXPECT_EQ(kovex_bend_value(code, 0x7F, 0x7F), up[code]) << int{code};
        EXPECT_EQ(kovex_bend_value(code, 0, 0), down[code]) << int{code};
    }
}

TEST_F(KovexVoices, PitchWordsAndSetUp) {
    struct Case {
        uint8_t note;
        uint16_t word;
    } cases[] = {{72, 0x0800}, {59, 0x7B8D}, {60, 0x0000}, {48, 0x7800}};
    // The octave relative to note 60 sits as a signed nibble in bits 14-11, with the table value
    // below it. Note 59 is octave -1 plus eleven semitones: 0x7800 | 909 (0x38D) = 0x7B8D.
    for (const Case& c : cases) {
        note_on(0, c.note, 127);
        const uint32_t s = in_use().back();
        EXPECT_EQ(slot16(s, 0x10), c.word) << int{c.note};
        note_off(0, c.note);
    }
    note_on(0, 60, 100);
    const uint32_t s = in_use().back();
    // The mask takes out bit 11, the key-on bit, which the next line checks as 0x08 of the high
    // byte. In the rest, 0x20 is the loop mode and the low 2 holds the start address bits above
    // 16, with 0x8000 in the next word.
    EXPECT_EQ(slot16(s, 0x00) & 0xF7FF, 0x0022) << "start 0x28000, loop mode 1";
    EXPECT_EQ(slot(s, 0x00) & 0x08, 0x08) << "keyed on";
    EXPECT_EQ(slot16(s, 0x02), 0x8000);
    EXPECT_EQ(slot16(s, 0x06), fixtures::kKovexSquarePeriod);
    EXPECT_EQ(slot(s, 0x16), 0xE0);
    EXPECT_EQ(slot(s, 0x0D), 54) << "velocity 100 on curve 0";
    EXPECT_NE(sound.audx.slots[s].phase, 3);
    EXPECT_EQ(k().voices[s].key_state, 0x0B);
    // Loudness is the curve's result plus one, so full velocity gives 128. At the full volume
    // product the level is 255 - ((128 * 101 - 1) >> 6) = 255 - 201 = 54.
    EXPECT_EQ(k().voices[s].loudness, 101);
    control(0, 7, 64);
    EXPECT_EQ(k().channels[0].volume_product, 65);
    // The volume change reaches a voice that is already sounding: (101 * 65 - 1) >> 6 = 102, so
    // the level becomes 153.
    EXPECT_EQ(slot(s, 0x0D), 255 - ((101 * 65 - 1) >> 6));
    control(0, 7, 127);
    control(0, 11, 127);
    EXPECT_EQ(k().channels[0].volume_product, 128);
}

TEST_F(KovexVoices, VelocityCurves) {
    // Curve 1 of the bank (bytes after curve 0), the layer's base level and the tone's
    // level offset; the level written is 255 - E.
    struct Case {
        // A curve starts with a shape byte. Groups of breakpoint, offset and new shape may follow,
        // and 0xFF ends it. In the third case velocity 100 lies 50 past the breakpoint: (50 >> 2)
        // + 10 = 22, loudness 23. In the twelfths case the result is 300, whose low byte 44 gives
        // loudness 45.
        const char* what;
        std::vector<uint8_t> curve;
        uint8_t base;
        int8_t tone_offset;
        uint8_t velocity;
        uint8_t loudness, level;
    } cases[] = {
        {"b << k wraps past 0xC0 to 0", {0x11, 0xFF}, 0, 0, 100, 1, 254},
        {"twelfths, 16-bit, low byte", {0x19, 0xFF}, 0, 0, 100, 45, 166},
        {"a breakpoint below: b >> k from it", {0x00, 50, 10, 0x23, 0xFF}, 0, 0, 100, 23, 210},
        {"a breakpoint at the velocity is not passed",
         {0x02, 100, 10, 0x23, 0xFF},
         0,
         0,
         100,
         101,
         54},
        {"minus b: 0x80-0xBF become 0x7F", {0x06, 0xFF}, 0, 0, 100, 128, 0},
        {"minus b >> k", {0x05, 0xFF}, 0, 0, 100, 128, 0},
        {"shapes 0 and 4 keep the offset",
         {0x04, 60, 33, 0x00, 0xFF},
         0,
         0,
         100,
         34,
         255 - ((128 * 34 - 1) >> 6)},
        {"the layer's base level", {0x02, 0xFF}, 0x80, 0, 127, 64, 128},
        {"the tone's offset, down", {0x02, 0xFF}, 0, -10, 127, 128, 10},
        {"the tone's offset, limited", {0x02, 0xFF}, 0, 20, 127, 128, 0},
    };
    const uint32_t curve = fixtures::kKovexBank + fixtures::kKovexBankCurves + 10;
    const uint32_t layer = fixtures::kovex_layer_address(0, 0);
    for (const Case& c : cases) {
        // The fill clears what a longer curve of the case before left behind, so nothing stale
        // follows a short one.
        std::fill(ram.begin() + curve, ram.begin() + curve + 10, 0xFF);
        std::copy(c.curve.begin(), c.curve.end(), ram.begin() + curve);
        // Layer byte 0x1D picks the curve. Without it the layer would stay on curve 0 and the
        // bytes just written would go unused.
        ram[layer + 0x1D] = 1;
        ram[layer + 0x0F] = c.base;
        ram[fixtures::kovex_tone_address(0) + 3] = static_cast<uint8_t>(c.tone_offset);
        note_on(0, 60, c.velocity);
        const uint32_t s = in_use().back();
        EXPECT_EQ(k().voices[s].loudness, c.loudness) << c.what;
        EXPECT_EQ(slot(s, 0x0D), c.level) << c.what;
        note_off(0, 60);
    }
    // A layer with no send levels and no velocity flag takes its base level as it is.
    ram[layer + 0x18] = 0x00;
    // With the flags cleared, neither velocity 100 nor the volume product enters the level: 0x42
    // arrives in the slot unchanged, and bit 0 of key_state stays clear.
    ram[layer + 0x0F] = 0x42;
    note_on(0, 60, 100);
    EXPECT_EQ(slot(in_use().back(), 0x0D), 0x42);
    EXPECT_EQ(k().voices[in_use().back()].key_state & 1, 0);
}

TEST_F(KovexVoices, ModulationWheel) {
    const uint32_t layer = fixtures::kovex_layer_address(0, 0);
    // Bit 7 of layer byte 0x0E lets the wheel act on the layer. It is looked up again when the
    // controller arrives, which is why clearing it below affects a voice that is already playing.
    ram[layer + 0x0E] = 0x80;
    fixtures::put_u16(ram, layer + 0x14, 0x46F5); // depths 7 and 5, waveforms 3 and 2
    note_on(0, 60, 100);
    const uint32_t s = in_use()[0];
    // The depths are bits 7-5 and 2-0 of the low byte. Clearing them leaves 0xF5 & 0x18 = 0x10.
    EXPECT_EQ(slot16(s, 0x12), 0x4610) << "depths start at 0";
    control(0, 1, 0x40);
    EXPECT_EQ(slot(s, 0x13), 0xF5);
    // The wheel works as a switch: 0x40 restores both depths of the layer in full, and 0x3F takes
    // both back to 0.
    control(0, 1, 0x3F);
    EXPECT_EQ(slot(s, 0x13), 0x10);
    ram[layer + 0x0E] = 0x00; // the wheel leaves other layers alone
    control(0, 1, 0x40);
    EXPECT_EQ(slot(s, 0x13), 0x10);
}

TEST_F(KovexVoices, VelocityZeroIsANoteOff) {
    note_on(0, 60, 100);
    EXPECT_EQ(in_use().size(), 1u);
    note_on(0, 60, 0);
    EXPECT_TRUE(in_use().empty());
    EXPECT_EQ(k().free_count, 32);
}

TEST_F(KovexVoices, ASecondStrikeReusesTheVoicesOfTheNote) {
    program(0, 1);
    note_on(0, 64, 100);
    std::vector<uint32_t> first = in_use();
    ASSERT_EQ(first.size(), 2u);
    // A free ring hands out slots eight apart, 0, 8, 16, 24, and then goes on at 1. Several
    // expectations here rest on that order.
    EXPECT_EQ(first, (std::vector<uint32_t>{0, 8}));
    EXPECT_EQ(slot(8, 0x16), 0xFF) << "the second layer's pan";
    note_on(0, 64, 90);
    // Same slots in the same order: a repeated note neither takes new voices nor moves its old
    // ones to the end of the ring.
    EXPECT_EQ(in_use(), first);
    EXPECT_EQ(k().voices[8].velocity, 90);
    // Slot 24 is reserved for the stream blocks: its ring position is consumed.
    note_on(0, 65, 90);
    // Note 65 needs two voices. It gets 16, passes over 24 and gets 1, so 24 is listed as in use
    // although its note stays 0.
    EXPECT_EQ(in_use(), (std::vector<uint32_t>{0, 8, 16, 24, 1}));
    EXPECT_EQ(k().voices[1].note, 65);
    EXPECT_EQ(k().voices[24].note, 0);
    note_off(0, 64);
    EXPECT_EQ(in_use(), (std::vector<uint32_t>{16, 24, 1}));
    EXPECT_EQ(slot(0, 0x00) & 0x08, 0) << "keyed off";
}

TEST_F(KovexVoices, AFullRingTakesTheOldestVoice) {
    sound.kovex_version_kind = 0; // no stream blocks: all 32 voices play notes
    // The command sets the driver up again, so that the version kind changed above takes effect on
    // the ring.
    command({0x08, 0, 0});
    for (uint8_t n = 0; n < 32; ++n) note_on(0, static_cast<uint8_t>(30 + n), 100);
    EXPECT_EQ(k().free_count, 0);
    for (uint32_t v = 0; v < 32; ++v) EXPECT_NE(k().voices[v].note, 0) << v;
    const uint32_t oldest = in_use().front();
    EXPECT_EQ(oldest, 0u);
    EXPECT_EQ(k().voices[oldest].note, 30);
    // Program 0 has one layer, so the 33rd note needs just one voice. It takes slot 0 from note
    // 30, and that slot moves to the end of the ring as the newest.
    note_on(0, 100, 100);
    EXPECT_EQ(k().voices[oldest].note, 100);
    EXPECT_EQ(in_use().back(), oldest);
    EXPECT_EQ(in_use().size(), 32u);
}

TEST_F(KovexVoices, HeldNotes) {
    program(1, 2);
    note_on(1, 60, 90);
    note_on(1, 64, 100);
    ASSERT_EQ(in_use().size(), 1u) << "a held-note tone takes over the channel's voice";
    const uint32_t s = in_use()[0];
    EXPECT_EQ(k().voices[s].note, 64);
    EXPECT_EQ(k().channels[1].mode & 0x80, 0x80);
    note_off(1, 60); // not the newest: only forgotten
    EXPECT_EQ(u8(0x416) & 1, 1);
    EXPECT_EQ(k().channels[1].held[1], 0);
    EXPECT_EQ(in_use().size(), 1u);
    note_on(1, 67, 80);
    note_off(1, 67); // the newest: the one before plays again at the last velocity
    EXPECT_EQ(k().voices[s].note, 64);
    // The returning note 64 was struck at 100 but sounds at 80, the velocity of the released note
    // 67.
    EXPECT_EQ(k().voices[s].velocity, 80);
    EXPECT_EQ(in_use().size(), 1u);
    note_off(1, 64);
    EXPECT_TRUE(in_use().empty());
}

TEST_F(KovexVoices, RejectedEvents) {
    // The error bytes collect bits and are not cleared by later events, so each check below
    // includes the bits raised before it.
    ram[0x416] = ram[0x417] = ram[0x421] = 0;
    event(1, 0x10, 60, 100); // MIDI channel 16
    EXPECT_EQ(u8(0x416), 0x02);
    event(2, 0, 0, 0);
    event(5, 0, 0, 0);
    event(0x0F, 0, 0, 0);
    EXPECT_EQ(u8(0x417), 0x1C);
    note_off(0, 60);
    EXPECT_EQ(u8(0x416), 0x06) << "no voice in use";
    program(0, 3);
    note_on(0, 60, 100);
    EXPECT_EQ(u8(0x417) & 0x20, 0x20) << "invalid tone";
    program(0, 5);
    note_on(0, 60, 100);
    EXPECT_EQ(u8(0x421), 0x01) << "no layer covers the note";
    // A tone with 34 layers over the note.
    const uint32_t tone = fixtures::kKovexBank + 0x2000;
    fixtures::put_u16(ram, fixtures::kKovexBank + 8 + 2 * 7, 0x2000);
    // The third byte of the tone header is the layer count less one, 33 for 34 layers. The 32-byte
    // layers follow the four header bytes, each starting with its lowest and highest note.
    fixtures::put_bytes(ram, tone, {0, 0, 33, 0});
    for (uint32_t l = 0; l < 34; ++l) fixtures::put_bytes(ram, tone + 4 + 32 * l, {0, 127});
    program(0, 7);
    note_on(0, 60, 100);
    EXPECT_EQ(u8(0x417) & 0x40, 0x40);
    EXPECT_TRUE(in_use().empty());
    command({0x08, 0, 200}); // no banks
    note_on(0, 60, 100);
    EXPECT_EQ(u8(0x421) & 0x02, 0x02);
    program(0, 1);
    EXPECT_EQ(u8(0x423) & 0x10, 0x10);
}

TEST_F(KovexVoices, SustainReleasesOnlyLetGoNotes) {
    note_on(0, 60, 100);
    note_on(0, 62, 100);
    control(0, 64, 127);
    note_off(0, 60);
    ASSERT_EQ(in_use().size(), 2u);
    const uint32_t s60 = in_use()[0];
    // Of these two bits a struck note has both, 0x0A. Letting go under the pedal clears 0x08 and
    // keeps the voice in use, and lifting the pedal then ends the voices in that state, not note
    // 62, which is still held.
    EXPECT_EQ(k().voices[s60].key_state & 0x0A, 0x02);
    control(0, 64, 0);
    ASSERT_EQ(in_use().size(), 1u);
    EXPECT_EQ(k().voices[in_use()[0]].note, 62);
}

TEST_F(KovexVoices, ChannelControls) {
    note_on(0, 60, 100);
    const uint32_t s = in_use()[0];
    control(0, 10, 0);
    EXPECT_EQ(slot(s, 0x16), 0xE0 | 31);
    EXPECT_EQ(k().voices[s].pan, 0xE0) << "the pan byte stays";
    // Bit 7 records that a controller set the channel's pan. While it is set the channel's value
    // stands in for the voice's own pan, and a program change clears it.
    EXPECT_EQ(k().channels[0].pan, 0x80 | 31);
    program(0, 27); // the last program the table has
    EXPECT_EQ(k().channels[0].program, 27);
    EXPECT_EQ(k().channels[0].pan & 0x80, 0) << "a program change frees the pan";
    program(0, 28);
    EXPECT_EQ(u8(0x423) & 0x20, 0x20);
    EXPECT_EQ(k().channels[0].program, 27);
    // Pitch bend with range code 2.
    program(0, 2);
    event(6, 0, 0x7F, 0x7F);
    // Range code 2 divides the 14-bit bend by 16: 8191 >> 4 = 511 and -8192 >> 4 = -512.
    EXPECT_EQ(k().channels[0].pitch_bend, 511);
    event(6, 0, 0, 0);
    EXPECT_EQ(k().channels[0].pitch_bend, -512);
    // The stream step word.
    control(0, 18, 0x44);
    EXPECT_EQ(u16(0x7C2), 0x1299);
    control(0, 18, 0x7F);
    EXPECT_EQ(u16(0x7C2), 0x223B);
    control(0, 19, 0x7F);
    EXPECT_EQ(u16(0x7C4), 0);
    EXPECT_EQ(u16(0x7C6), 0x000F);
    // Effect return pan and level of return 3 (channel 3 of any group).
    control(3, 17, 0, 5);
    control(3, 71, 0x50, 5);
    // The top three bits of the seven-bit level move to bits 7-5, 0x50 >> 4 = 5 and 5 << 5 = 0xA0,
    // while pan 0 fills the low bits with 31. Both controllers share this one byte, so each must
    // keep the other's part.
    EXPECT_EQ(k().saved_returns[3], 0xA0 | 31);
    EXPECT_EQ(slot(3, 0x17), 0xA0 | 31);
    // Bank select restores the channel's levels and program 0.
    control(2, 7, 10);
    control(2, 32, 0);
    EXPECT_EQ(k().channels[2].volume_product, 0x80);
    ram[0x422] = 0;
    for (uint8_t c : {0, 2, 65, 127}) control(0, c, 0);
    EXPECT_EQ(u8(0x422), 0x40);
    ram[0x422] = 0;
    control(0, 120, 0);
    control(0, 123, 0);
    control(0, 0x80 | 120, 0); // the controller number is seven bits
    EXPECT_EQ(u8(0x422), 0);
}

TEST_F(KovexVoices, ForcedPan) {
    note_on(0, 60, 100, 3);
    const uint32_t s = in_use()[0];
    command({0x0E, 0, 3, 127});
    EXPECT_EQ(slot(s, 0x16), 0xEF);
    EXPECT_EQ(k().voices[s].pan, 0xEF);
    // Channels are indexed as group * 16 + channel, so 48 + 9 is channel 9 of group 3. In 0xCF the
    // low bits are pan step 15, from 127, and bit 6 comes on top of the controller's bit 7 to mark
    // the pan as forced.
    EXPECT_EQ(k().channels[48 + 9].pan, 0xCF);
    control(0, 10, 0, 3); // forced: nothing in stereo
    EXPECT_EQ(slot(s, 0x16), 0xEF);
    note_on(0, 61, 100, 3);
    EXPECT_EQ(slot(in_use()[1], 0x16), 0xEF) << "new notes take the forced pan";
    command({0x0E, 0, 3, 0x80});
    // A value with bit 7 set ends the forcing: both flag bits go, and the last pan step, 15, stays
    // behind.
    EXPECT_EQ(k().channels[48].pan, 0x0F);
}

TEST_F(KovexVoices, VibratoTurnsAfterHalfAPeriod) {
    program(0, 4);
    note_on(0, 60, 100);
    ASSERT_EQ(in_use()[0], 0u);
    // The reference stays good for the second strike too, because the same note reuses slot 0.
    const KovexVoice& v = k().voices[0];
    // This is the number of ticks to the first turn. Samples are taken every 4 ticks, so 8 ticks
    // put the peak on the second sample. From there the swing takes 16 ticks to the opposite peak.
    EXPECT_EQ(v.vib_phase, 8);
    std::vector<int16_t> offsets;
    for (int i = 0; i < 8; ++i) {
        voice_ticks(4);
        offsets.push_back(v.last_pitch);
    }
    EXPECT_EQ(offsets, (std::vector<int16_t>{4, 8, 4, 0, -4, -8, -4, 0}));
    // With growth 8 (one widening turn) the first turn comes after a whole period.
    fixtures::put_bytes(ram, fixtures::kovex_layer_address(4, 0) + 0x1F, {1});
    note_on(0, 60, 100);
    EXPECT_EQ(v.vib_phase, 16);
    EXPECT_EQ(v.vib_growth, 1);
    offsets.clear();
    for (int i = 0; i < 8; ++i) {
        voice_ticks(4);
        offsets.push_back(v.last_pitch);
    }
    EXPECT_EQ(offsets, (std::vector<int16_t>{4, 8, 12, 16, 8, 0, -8, -16}));
}

TEST_F(KovexVoices, PitchEnvelopeAndItsRelease) {
    program(0, 6);
    note_on(0, 60, 100);
    const KovexVoice& v = k().voices[0];
    std::vector<int16_t> offsets;
    for (int i = 0; i < 14; ++i) {
        voice_ticks(4);
        offsets.push_back(v.last_pitch);
    }
    // The first five samples, 20 ticks, are the delay. The pitch then climbs 64 a sample to 512
    // and holds there in phase 5 until the note is let go.
    EXPECT_EQ(offsets,
              (std::vector<int16_t>{0, 0, 0, 0, 0, 64, 128, 192, 256, 320, 384, 448, 512, 512}));
    EXPECT_EQ(v.env_phase, 5);
    note_off(0, 60);
    EXPECT_EQ(v.env_phase, 6);
    voice_ticks(4);
    EXPECT_EQ(v.last_pitch, 496);
    // The release falls 16 a sample, so from 496 it needs 63 samples to reach -512. Seventy run
    // past that point and show that the value stops on the target.
    voice_ticks(4 * 70);
    EXPECT_EQ(v.last_pitch, -512);
    EXPECT_EQ(v.env_phase, 7);
}

TEST_F(KovexVoices, EnvelopeReleaseOfRateZeroMagnitude) {
    const uint32_t rec = 0x50000;
    // Rate 0x80 is a downward rate of magnitude 0. A target above the level is never met, so the
    // level stays at 100. A target below it is taken in a single step.
    fixtures::put_bytes(ram, rec + 8, {0x80, 0x20}); // rate 0x80, target index 0x20 (1024)
    KovexVoice v;
    v.env_record = rec;
    // The level is kept with 16 fraction bits, and the step function returns the whole part.
    v.env_level = 100 << 16;
    kovex_pitch_envelope_release(sound, v);
    EXPECT_EQ(v.env_phase, 6);
    EXPECT_EQ(kovex_pitch_envelope_step(sound, v), 100);
    EXPECT_EQ(v.env_phase, 6) << "target above: stays";
    fixtures::put_bytes(ram, rec + 8, {0x80, 0xE0}); // target -1024
    kovex_pitch_envelope_release(sound, v);
    EXPECT_EQ(kovex_pitch_envelope_step(sound, v), -1024);
    EXPECT_EQ(v.env_phase, 7);
    fixtures::put_bytes(ram, rec + 8, {0x00, 0xE0});
    kovex_pitch_envelope_release(sound, v);
    EXPECT_EQ(v.env_phase, 7) << "release rate 0 ends at once";
}

TEST_F(KovexVoices, ModulationSelectorsAreRelativeSlots) {
    // Layer 1 of program 1 modulated by layer 0 (source Y) and its older sample (X).
    const uint32_t l1 = fixtures::kovex_layer_address(1, 1);
    fixtures::put_u16(ram, l1 + 0x10, 0x6000);
    fixtures::put_bytes(ram, l1 + 0x1B, {0x00, 0x80});
    program(0, 1);
    note_on(0, 64, 100); // layer 0 on slot 0, layer 1 on slot 8
    // Slot 0 relative to slot 8: -8, five bits of slot (24) in bits 10-6, bit 11 the
    // older sample.
    EXPECT_EQ(kovex_modulation_selector(sound, 0x00, 8 << 6), 0x600);
    EXPECT_EQ(kovex_modulation_selector(sound, 0x80, 8 << 6), 0xE00);
    EXPECT_EQ(kovex_modulation_selector(sound, 0x05, 8 << 6), 0) << "no such layer";
    // Slot 8 relative to slot 0 (+8), then slot 31 relative to slot 0 (-1: 0x7C0 and up
    // take bit 11 as well).
    EXPECT_EQ(kovex_modulation_selector(sound, 0x01, 0), 0x200);
    // Candidate entries hold the slot number shifted left by 6, the same place it has in a
    // selector.
    k().candidates[1].entry = 31 << 6;
    EXPECT_EQ(kovex_modulation_selector(sound, 0x01, 0), 0xFC0);
    // The selector for byte 0x1B goes in as it is, 0x600, and the one for 0x1C is shifted down to
    // the low six bits, 0xE00 >> 6 = 0x38. With the layer's own 0x6000 the word is 0x6638. It was
    // written at the strike, so the changed candidate above has no effect on it.
    EXPECT_EQ(slot16(8, 0x0E), 0x6000 | (0xE00 >> 6) | 0x600);
}

} // namespace
} // namespace kel::vtr::testing
