// Brume voices: notes, allocation and stealing, effect-class limits, one-shot
// countdowns, pitch, streamed tones and group sounds.
#include "brume_rig.h"

#include <algorithm>

namespace kel::vtr::testing {
namespace {

using fixtures::put_bytes;
using fixtures::put_u32;

// Drum entry of note n of the fixture's drum program.
constexpr uint32_t drum_entry(uint32_t note) {
    // Entries are 8 bytes each and counted from note 36, so note 37 is at 0x3224 + 8 = 0x322C. The
    // subtraction is unsigned and wraps for lower notes, so pass 36 or more.
    return 0x3224 + 8 * (note - 36);
}

class BrumeVoiceTest : public BrumeRig {
  protected:
    // The voice holding note n on channel c, or -1.
    int voice_of(uint8_t note, uint8_t channel) const {
        // The lowest voice wins when two hold the same note. A record whose byte 2 is zero is
        // passed over, whatever note and channel it shows.
        for (uint32_t v = 0; v < 32; ++v) {
            uint32_t rec = brume_voice_record(v);
            if (u8(rec + 2) != 0 && u8(rec + 3) == note && u8(rec + 4) == channel)
                return static_cast<int>(v);
        }
        return -1;
    }
};

TEST_F(BrumeVoiceTest, NoteOnProgramsTheSlot) {
    send(0x90, 60, 100);
    EXPECT_EQ(voice_flags(0), 0x40) << "sounding, looped";
    uint32_t rec = brume_voice_record(0);
    EXPECT_EQ(u8(rec + 3), 60);
    EXPECT_EQ(u8(rec + 4), 0);
    EXPECT_EQ(u8(rec + 5), 0x00) << "pitch byte of note 60";
    EXPECT_EQ(u8(rec + 8), 201) << "velocity curve 2u + 1";
    EXPECT_EQ(u16(rec + 12), 5) << "release countdown of rate 5";
    EXPECT_EQ(u8(kBrumeMusicVoices), 1);
    EXPECT_EQ(u32(kBrumeVoiceSearch), 0x2610u);
    // Slot 0: key on, looped 8-bit from 0x10000, loop end 99, loop start 0.
    EXPECT_EQ(reg(0), 0x08);
    // The start address is split: the low digit 1 here is its upper part and the next word its
    // lower 16 bits, which gives 0x10000.
    EXPECT_EQ(reg(1), 0x31);
    EXPECT_EQ(reg16(2), 0x0000);
    EXPECT_EQ(reg16(4), 0);
    // The loop end is the last sample of the loop, not the one after it, so a period of 100
    // samples ends at 99.
    EXPECT_EQ(reg16(6), fixtures::kSquarePeriod - 1);
    EXPECT_EQ(reg16(8), 0x001F);
    EXPECT_EQ(reg16(0x0A), 0x3C05);
    // The register attenuates, so louder notes give smaller values: 201 * 255 >> 8 is 200, 255 -
    // 200 is 55, and half of that is 27.
    EXPECT_EQ(reg(0x0D), (255 - (201 * 255 >> 8)) >> 1);
    EXPECT_EQ(reg(0x16), 0xE0);
    EXPECT_EQ(reg16(0x10), 0x0000);
    EXPECT_EQ(sound.audx.slots[0].phase, 0) << "keyed on: attack";
}

TEST_F(BrumeVoiceTest, NoteOffsAndVelocityZero) {
    send(0x90, 60, 100);
    send(0x90, 60, 90);
    EXPECT_EQ(voices_in_use(), 2) << "two note ons of one note take two voices";
    send(0x80, 60, 0);
    // A release sets bits 0x20 and 0x01 and leaves the others: 0x40 becomes 0x61 here, and a
    // looped drum goes from 0x48 to 0x69.
    EXPECT_EQ(voice_flags(0), 0x61);
    EXPECT_EQ(voice_flags(1), 0x61) << "one note off releases both";
    // Word 14 is the running countdown. The release loads it with the 5 that the note on put into
    // word 12.
    EXPECT_EQ(u16(brume_voice_record(0) + 14), 5);
    // Voices 0 and 1 are still counting down and not yet free, so this note lands in voice 2.
    send(0x90, 62, 100);
    send(0x90, 62, 0); // velocity 0: a note off
    EXPECT_EQ(voice_flags(2), 0x61);
    send(0x90, 64, 100);
    send(0x80, 65, 0); // another note
    send(0x81, 64, 0); // another channel
    EXPECT_EQ(voice_flags(3), 0x40);
    // Released voices are freed by their countdown: five timer-C ticks.
    render(464 * 5);
    EXPECT_EQ(voice_flags(0), 0);
    EXPECT_EQ(voice_flags(3), 0x40);
    EXPECT_EQ(u8(kBrumeMusicVoices), 1);
    // Voice 3 was the fourth to start. Once the three older voices are gone, the survivor is
    // renumbered from 0.
    EXPECT_EQ(voice_stamp(3), 0) << "stamps stay dense";
}

TEST_F(BrumeVoiceTest, OneShotCountdowns) {
    send(0xC0, 2, 0); // the one-shot tone
    send(0x90, 60, 100);
    // Bit 0x01 is set from the start, unlike the 0x40 of a looped tone: a one-shot counts down
    // without waiting for a note off.
    EXPECT_EQ(voice_flags(0), 0x41);
    EXPECT_EQ(u16(brume_voice_record(0) + 14), 3999 / 256) << "(length - 1) / (w >> 2)";
    send(0x80, 60, 0);
    EXPECT_EQ(voice_flags(0), 0x61) << "a melodic one-shot is released";
    // A sample shorter than one step counts 1 and is freed at the next tick.
    put_u32(ram, fixtures::kToneTable + 16 * fixtures::kToneOneShot + 4, 2);
    // The length has to be patched before this note on, which works out the countdown. With length
    // 2 the division (2 - 1) / step rounds down to 0, so the 1 expected below is a floor.
    send(0x90, 61, 100);
    uint32_t v = static_cast<uint32_t>(voice_of(61, 0));
    EXPECT_EQ(u16(brume_voice_record(v) + 14), 1);
    render(464);
    EXPECT_EQ(voice_flags(v), 0);
}

TEST_F(BrumeVoiceTest, EffectDrumNotes) {
    send(0x99, 37, 100); // looped
    send(0x99, 36, 100); // one-shot
    EXPECT_EQ(voice_flags(0), 0x48);
    EXPECT_EQ(voice_flags(1), 0x59);
    // Effect voices are stamped from 0x80 up in start order, apart from the music voices, whose
    // stamps count from 0.
    EXPECT_EQ(voice_stamp(0), 0x80);
    EXPECT_EQ(voice_stamp(1), 0x81);
    EXPECT_EQ(u8(kBrumeEffectVoices), 2);
    EXPECT_EQ(reg(0x20 + 0x16), 0x5F) << "the entry's own send";
    EXPECT_EQ(reg(0x16), 0xE0) << "bit 7: the part's send";
    send(0x89, 37, 0);
    send(0x89, 36, 0);
    EXPECT_EQ(voice_flags(0), 0x69);
    EXPECT_EQ(voice_flags(1), 0x59) << "a one-shot drum ignores note offs";
    send(0x99, 39, 100); // an entry without sound
    send(0x99, 35, 100); // below the drum range
    send(0x99, 40, 100); // the note after the highest
    // No time has been rendered, so the released looped drum still holds its voice. A count of 2
    // therefore shows that none of the three notes took one.
    EXPECT_EQ(voices_in_use(), 2);
}

TEST_F(BrumeVoiceTest, ExclusiveGroupTakesTheSameVoice) {
    send(0x99, 38, 100);
    send(0x90, 60, 100);
    ASSERT_EQ(voice_of(38, 9), 0);
    send(0x99, 38, 50);
    EXPECT_EQ(voice_of(38, 9), 0);
    EXPECT_EQ(u8(brume_voice_record(0) + 8), 101);
    EXPECT_EQ(voices_in_use(), 2);
    EXPECT_EQ(u8(kBrumeEffectVoices), 1);
}

TEST_F(BrumeVoiceTest, StealingWhenAllVoicesPlay) {
    // Four effect voices and the 28 notes from 40 to 67 fill all 32 voices, so every later note on
    // has to steal.
    for (uint8_t n = 0; n < 4; ++n) send(0x99, 37, 100); // effect class
    for (uint8_t n = 40; n < 68; ++n) send(0x90, n, 100);
    ASSERT_EQ(voices_in_use(), 32);
    int released = voice_of(45, 0);
    send(0x80, 45, 0);
    send(0x90, 80, 100);
    EXPECT_EQ(voice_of(80, 0), released) << "the oldest released voice";
    // Looked up before the next note on, because the steal overwrites the record and note 40 can
    // then no longer be found.
    int oldest = voice_of(40, 0);
    send(0x90, 81, 100);
    EXPECT_EQ(voice_of(81, 0), oldest) << "else the oldest music voice";
    for (uint32_t v = 0; v < 4; ++v) EXPECT_EQ(voice_flags(v), 0x48) << "effect voices stay";
    EXPECT_EQ(u8(kBrumeMusicVoices), 28);
    std::vector<int> stamps;
    for (uint32_t v = 4; v < 32; ++v) stamps.push_back(voice_stamp(v));
    std::sort(stamps.begin(), stamps.end());
    // After two steals the music stamps must still be 0 to 27 without gaps: when a voice is taken,
    // the younger ones move down and the new note becomes 27.
    for (int i = 0; i < 28; ++i) EXPECT_EQ(stamps[i], i);
}

TEST_F(BrumeVoiceTest, EffectClassLimitAndPriorities) {
    for (int i = 0; i < 8; ++i) send(0x99, 37, 100); // the bank's limit of 8
    ASSERT_EQ(u8(kBrumeEffectVoices), 8);
    // A larger number is a weaker claim. The sounding voices keep the 5 they started with, so the
    // patch affects only later notes; an equal priority is enough to steal.
    ram[drum_entry(37) + 6] = 6; // a note of priority 6 against voices of 5
    send(0x99, 37, 90);
    EXPECT_EQ(voices_in_use(), 8) << "dropped";
    ram[drum_entry(37) + 6] = 5;
    send(0x99, 37, 90);
    EXPECT_EQ(u8(brume_voice_record(0) + 8), 181) << "the oldest effect voice";
    EXPECT_EQ(voice_stamp(0), 0x87);
    EXPECT_EQ(u8(kBrumeEffectVoices), 8);
}

TEST_F(BrumeVoiceTest, StreamedTones) {
    send(0xC0, 3, 0);
    send(0x90, 60, 100);
    EXPECT_EQ(voice_flags(0), 0x45);
    // A set bit is a buffer that cannot be had. This voice took bit 31, the number kept in byte 6
    // of its record, and bit 30 is the one still free.
    EXPECT_EQ(u32(kBrumeStreamMask), 0xBFFFFFFFu);
    EXPECT_EQ(u8(brume_voice_record(0) + 6), 31);
    EXPECT_EQ(u8(kBrumeMusicStreams), 1);
    EXPECT_EQ(u8(0x2C00), 0x80);
    EXPECT_EQ(u32(0x2C04), 0x00001234u);
    EXPECT_EQ(u32(0x2C08), 0x6E000u);
    EXPECT_EQ(u32(0x2C0C), 0x800u);
    // The difference is negative and is compared as the wrapped 32-bit value 0xFFFFD600.
    EXPECT_EQ(u32(0x2C24), 0x2600u - 0x5000u);
    EXPECT_EQ(reg16(0), 0x0836) << "keyed on, looped over the buffer at 0x6E000";
    send(0x90, 61, 100);
    EXPECT_EQ(u32(0x2C08), 0x6C000u);
    send(0x90, 62, 100); // two buffers: a streamed voice is stolen
    EXPECT_EQ(u8(kBrumeMusicStreams), 2);
    EXPECT_EQ(voices_in_use(), 2);
    send(0xB0, 80, 0x7C);
    EXPECT_EQ(u32(kBrumeStreamMask), 0x3FFFFFFFu);
    EXPECT_EQ(u8(kBrumeMusicStreams), 0);
}

TEST_F(BrumeVoiceTest, NoStreamBufferUndoesTheVoice) {
    put_u32(ram, kBrumeStreamMask, 0xFFFFFFFF);
    send(0xC0, 3, 0);
    send(0x90, 60, 100);
    EXPECT_EQ(voices_in_use(), 0);
    EXPECT_EQ(u8(kBrumeMusicVoices), 0);
    EXPECT_EQ(u8(kBrumeMusicStreams), 0);
    EXPECT_EQ(voice_stamp(0), 0);
    post(0xAE0005FF);
    EXPECT_EQ(u16(kBrumeReadyWord), 0xFFFF) << "the upload handshake still completes";
}

TEST_F(BrumeVoiceTest, Pitch) {
    struct Case {
        // The high digit is the octave and the low digit the semitone, 0 to 11. A semitone covers
        // 32 bytes of the frequency table, so 0x4B gives 11 * 32 = 352. One semitone up wraps the
        // index to 0 and adds 0x800, one step of the octave field.
        uint8_t pitch;
        int8_t bend;
        uint32_t index;
        int32_t octave_change;
        uint16_t octave_field; // bits 14-11
    } cases[] = {{0x4B, 0, 352, 0, 4}, {0x4B, 1, 0, 0x800, 5}, {0x30, -1, 352, -0x800, 2}};
    for (const Case& c : cases) {
        BrumePitch p = brume_write_pitch(d(), 0, part(0), c.bend, 0, c.pitch);
        EXPECT_EQ(p.index, c.index);
        EXPECT_EQ(p.octave, c.octave_change);
        EXPECT_EQ(reg16(0x10) >> 11, c.octave_field);
        EXPECT_EQ(reg16(0x10) & 0x3FF, u16(kBrumeFrequencyTable + c.index));
    }
}

TEST_F(BrumeVoiceTest, GroupLevelsChooseLayers) {
    post(0xA07400FF); // definition 0
    uint32_t g = fixtures::kGroupRecords;
    EXPECT_EQ(u8(g + 3), 0x0A);
    EXPECT_EQ(u8(g + 4), 0x55);
    // The third byte of the command is the value: 0x0A is level 10, 0x14 is 20 and 0x46 is 70.
    post(0xA0700AFF); // level 10: layer 0
    // Byte 0 has one bit for each sounding layer, and the bytes from 8 on name the voice of each
    // layer.
    EXPECT_EQ(u8(g), 0x01);
    EXPECT_EQ(u8(g + 7), 10);
    uint32_t v0 = u8(g + 8);
    EXPECT_EQ(voice_flags(v0), 0x48);
    EXPECT_EQ(u8(brume_voice_record(v0) + 4), 0xFF);
    EXPECT_EQ(reg(32 * v0 + 0x0D), 117) << "the layer's level table";
    EXPECT_EQ(reg16(32 * v0 + 0x10), 40);
    EXPECT_EQ(reg(32 * v0 + 0x15), 0x0A);
    post(0xA07146FF); // pan 70
    EXPECT_EQ(reg(32 * v0 + 0x16), 0x40 | brume_pan(70));
    post(0xA07014FF); // level 20: the layer is updated
    EXPECT_EQ(reg(32 * v0 + 0x0D), 107);
    post(0xA07046FF); // level 70: layer 0 released, layer 1 started
    EXPECT_EQ(u8(g), 0x02);
    EXPECT_EQ(voice_flags(v0) & 0x01, 0x01);
    uint32_t v1 = u8(g + 9);
    EXPECT_NE(v1, v0);
    std::vector<uint8_t> before = ram;
    uint8_t regs[0x400];
    std::copy(sound.audx.regs, sound.audx.regs + 0x400, regs);
    post(0xA07046FF); // level 70 again: nothing
    EXPECT_TRUE(std::equal(regs, regs + 0x400, sound.audx.regs));
    EXPECT_EQ(u8(g), 0x02);
    post(0xA07000FF); // level 0: every layer released
    EXPECT_EQ(u8(g), 0);
    EXPECT_EQ(u8(g + 7), 0);
    render(464 * 2);
    EXPECT_EQ(voices_in_use(), 0) << "released layers are freed at the next tick";
    EXPECT_EQ(u8(kBrumeEffectVoices), 0);
}

TEST_F(BrumeVoiceTest, GroupsAndStopAll) {
    post(0xA0700AFF);
    EXPECT_EQ(u8(fixtures::kGroupRecords), 0x01);
    post(0xAE0001FF); // stop all clears the layer bits; the voice sounds on
    EXPECT_EQ(u8(fixtures::kGroupRecords), 0);
    EXPECT_EQ(voices_in_use(), 1);
    // A bank without groups ignores group commands.
    put_u32(ram, 0x3050, 0x80000000u | fixtures::kGroupDefTable);
    // The low digit of the first byte picks the group: 0xA1 is group 1, whose 16-byte record
    // follows that of group 0.
    post(0xA1700AFF);
    EXPECT_EQ(u8(fixtures::kGroupRecords + 16), 0);
}

TEST_F(BrumeVoiceTest, RepointWaves) {
    uint32_t t4 = fixtures::kToneTable + 16 * 4, t5 = fixtures::kToneTable + 16 * 5;
    send(0xB0, 58, 0);
    EXPECT_EQ(u8(kBrumeRepointed), 2);
    EXPECT_EQ(u32(t4), 0x80040000u);
    EXPECT_EQ(u32(t5), 0x80040200u);
    // The word keeps its distance of 0x100 from the wave start. The 32-bit arithmetic wraps, and
    // the result is 0x80040300.
    EXPECT_EQ(u32(t5 + 8), 0x12100u - 0x80012000u + 0x40200u);
    EXPECT_EQ(u32(0x2C30), 0x80012000u);
    EXPECT_EQ(u32(0x2C34), 0x300u);
    EXPECT_EQ(u32(0x2C38), 0x40200u);
    EXPECT_EQ(u32(0x2C24), 0xFFFFFFFEu);
    send(0xB0, 58, 0x7F); // puts the saved words back
    EXPECT_EQ(u8(kBrumeRepointed), 0);
    EXPECT_EQ(u32(fixtures::kToneTable), 0x80011000u) << "the walk starts at the first tone";
    EXPECT_EQ(u32(fixtures::kToneTable + 16), 0x80012000u);
}

} // namespace
} // namespace kel::vtr::testing
