// Kovex effect programs, parameter modulators, stream blocks, PCM channels and the
// effect-return mix.
#include "kovex_rig.h"

#include <algorithm>

namespace kel::vtr::testing {
namespace {

using fixtures::kKovexEffect;
using fixtures::kKovexWorkArea;

// Drives the sound driver through the rig with command bytes, controllers and notes, lets it run
// by voice or timer ticks, then compares sound RAM, slot registers and the driver state k(). Order
// matters for effects: a selection that passes its checks starts a countdown, and the program
// reaches the registers once voice ticks have run that countdown out, so tests of coefficients and
// modulators begin with install(). The stream tests add per-step blocks in sound RAM, and the PCM
// tests use this fixture under another name. Refused commands show up as bits in the status bytes
// 0x421 to 0x423.
class KovexEffects : public KovexRig {
  protected:
    // Address of two longs that the tests rewrite. The first has 0x30 in its top byte and the work
    // area's address below it, so 0x30060000 means 0x60000; the second has bit 31 set above the
    // size in bytes.
    uint32_t work_entry() const { return 0x518; }
    void select(uint8_t id) { command({0x83, 0, id}); }
    // Runs voice ticks until the install countdown has run out.
    void install() {
        select(1);
        ASSERT_EQ(k().install_countdown, 8);
        // Eight steps of four voice ticks need 32 ticks; the limit of 64 ends the loop if the
        // countdown sticks. A failed ASSERT leaves just this helper, and the calling test carries
        // on.
        for (int i = 0; i < 64 && k().install_countdown != 0; ++i) voice_ticks(1);
        ASSERT_EQ(k().install_countdown, 0);
    }
};

// The selections run from one failure to the next on the same RAM, each repairing what the last
// one broke, so the order of the steps matters. A refused selection must leave the countdown at 0.
TEST_F(KovexEffects, SelectionErrors) {
    // Index 16 may add bit 6 to 0x421 but must leave 0x422 as it was, hence the copy taken first.
    std::vector<uint8_t> before(ram.begin() + 0x421, ram.begin() + 0x424);
    select(16);
    EXPECT_EQ(u8(0x421), before[0] | 0x40);
    EXPECT_EQ(u8(0x422), before[1]);
    EXPECT_EQ(k().install_countdown, 0);
    select(2);
    EXPECT_EQ(u8(0x422) & 0x02, 0x02) << "no entry";
    ram[0x514] = 0;
    select(1);
    EXPECT_EQ(u8(0x422), 0x04) << "not loaded; the entry check cleared bit 1";
    ram[0x514] = 0x80;
    // 0x61000 is a multiple of 4 KB but not of 8 KB. The base register takes the address shifted
    // right by 13, which would lose the odd 0x1000.
    fixtures::put_u32(ram, work_entry(), 0x30061000);
    select(1);
    EXPECT_EQ(u8(0x422), 0x10) << "not on an 8 KB boundary";
    fixtures::put_u32(ram, work_entry(), 0x30060000);
    fixtures::put_u32(ram, work_entry() + 4, 0x80020041);
    select(1);
    EXPECT_EQ(u8(0x421) & 0x08, 0x08) << "too large";
    fixtures::put_u32(ram, work_entry() + 4, 0x8000D03F);
    // Cleared so that the 2 found below can come only from the selection that is about to fail.
    k().modulator_count = 0;
    select(1);
    EXPECT_EQ(u8(0x421) & 0x08, 0);
    EXPECT_EQ(u8(0x422), 0x20) << "one byte short of ring 0x8000 + 0x40 + 8 x 2560";
    EXPECT_EQ(k().install_countdown, 0);
    EXPECT_EQ(k().modulator_count, 2) << "taken before the size check";
    // 0x8000 + 0x40 + 8 x 2560 is 32768 + 64 + 20480 = 53312, or 0xD040, so this is the smallest
    // size that passes.
    fixtures::put_u32(ram, work_entry() + 4, 0x8000D040);
    select(1);
    EXPECT_EQ(u8(0x422), 0);
    EXPECT_EQ(k().install_countdown, 8);
    ram[work_entry()] = 0x40; // no work area entry
    select(1);
    EXPECT_EQ(u8(0x422), 0x08);
}

// A return's register 0x17 keeps its level in the top three bits and its pan in the low five. Each
// step of four voice ticks takes 0x20 off the level, seven steps silence even level 7, and the
// eighth installs the program and puts the saved returns back.
TEST_F(KovexEffects, InstallFadesTheReturnsThenInstallsAndRestores) {
    command({0x88, 0, 2, 0xE5});
    command({0x88, 0, 4, 0x45});
    select(1);
    std::vector<uint8_t> levels;
    // Slot 2 goes from 0xE5 to 0x05 in exactly seven steps. Slot 4 starts at 0x45, reaches 0x05
    // after two and must then stay there rather than wrap round to a high level.
    for (int step = 0; step < 7; ++step) {
        voice_ticks(4);
        levels.push_back(slot(2, 0x17));
    }
    EXPECT_EQ(levels, (std::vector<uint8_t>{0xC5, 0xA5, 0x85, 0x65, 0x45, 0x25, 0x05}));
    EXPECT_EQ(slot(4, 0x17), 0x05);
    command({0x87, 0, 0, 1}); // a mix table while the install is pending is only saved
    // Table 1 gives return 3 the value 0x40 | 28, but writing it now would make the return audible
    // in the middle of the installation.
    EXPECT_EQ(slot(3, 0x17), 0);
    EXPECT_EQ(k().saved_returns[3], 0x40 | 28);
    voice_ticks(4);
    EXPECT_EQ(k().install_countdown, 0);
    for (uint32_t i = 0; i < 0x500; ++i)
        ASSERT_EQ(reg(0x700 + i), u8(kKovexEffect + 0x40 + i)) << i;
    // The low bits hold the work area's address in units of 8 KB, and the 1 at bit 7 goes with the
    // 0x8000-byte ring.
    EXPECT_EQ(reg16(0x402), (1 << 7) | (kKovexWorkArea >> 13));
    EXPECT_EQ(u8(0x484), 0x50);
    EXPECT_EQ(u8(0x486), 0x11);
    EXPECT_EQ(u8(0x487), 0x22);
    // The work area is filled with the word 0x6000. The second address checked is the last word of
    // the required 0xD040 bytes, so a fill that stops early is caught.
    EXPECT_EQ(u16(kKovexWorkArea), 0x6000);
    EXPECT_EQ(u16(kKovexWorkArea + 0xD03E), 0x6000);
    // The parameter block starts right behind the ring: 0x40 zeroed bytes for the modulators'
    // outputs, then the area whose first eight bytes are 1 to 8.
    const uint32_t block = kKovexWorkArea + 0x8000;
    EXPECT_EQ(k().parameter_block, block);
    for (uint32_t i = 0; i < 0x40; ++i) EXPECT_EQ(u8(block + i), 0);
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(u8(block + 0x40 + i), i + 1);
    EXPECT_EQ(k().modulator_list, kKovexEffect + 0x548);
    EXPECT_EQ(slot(3, 0x17), 0x40 | 28) << "returns restored";
    EXPECT_EQ(slot(2, 0x17), 0x40 | 29);
    // The model recognises the new program at the end of the next sample.
    EXPECT_EQ(sound.audx.program_changed, 1);
    run_sound(sound, 1);
    EXPECT_EQ(sound.audx.effect.kind, AudxDspEffect::Unknown);
}

// A selector picks four coefficient words, 8 bytes apart from 0x700, and the value picks the set
// to copy there. The byte at 0x484 decides how many selectors exist and whether controllers 81 to
// 83 store parameter bytes.
TEST_F(KovexEffects, CoefficientSetsAndParameterBytes) {
    install();
    // With four selectors, 5 wraps to 1, giving register 0x700 + 8 = 0x708; value 3 gives the
    // words from 0x2030.
    command({0x12, 0, 5, 3}); // kind 0x50: four selectors
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(reg16(0x708 + 2 * i), 0x2000 + 0x30 + i) << i;
    // The three channels differ or repeat without effect on the result: the controller number
    // alone chooses the byte, 81 for 0x488 up to 83 for 0x48A.
    control(7, 81, 10);
    control(0, 82, 20);
    control(0, 83, 30);
    EXPECT_EQ(u8(0x488), 10);
    EXPECT_EQ(u8(0x489), 20);
    EXPECT_EQ(u8(0x48A), 30);
    EXPECT_EQ(u8(0x48B), 0x80);
    EXPECT_EQ(u8(0x48E), 0x7F);
    ram[0x484] = 0x20; // eight selectors, no parameter bytes
    ram[0x485] = 0x40;
    // Channel 2 gives 0x700 + 0x40 + 8 x 2 = 0x750, the 0x40 coming from 0x485. The value 0x21
    // ends up as set 1, whose words start at 0x2010.
    control(2, 80, 0x21); // controller 80: the selector is the channel
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(reg16(0x740 + 16 + 2 * i), 0x2000 + 0x10 + i) << i;
    control(0, 81, 99);
    EXPECT_EQ(u8(0x488), 10);
    ram[0x484] = 0x00;
    command({0x12, 0, 1, 7});
    EXPECT_EQ(reg16(0x708), 0x2030) << "kind 0: no coefficient sets";
}

// The high byte of the first argument is the position p. Positions 128 to 255 repeat the first
// half with the sign reversed: p = 22 gives 0x920A, which is -28150, and p = 0x96, or 22 + 128,
// gives +28150. The low byte does not change the result.
TEST(KovexOscillator, Outputs) {
    EXPECT_EQ(kovex_oscillator_output(0 << 8, 0), 0x8001);
    EXPECT_EQ(kovex_oscillator_output(64 << 8, 0), 0x0000);
    EXPECT_EQ(kovex_oscillator_output(128 << 8, 0), 0x7FFF);
    EXPECT_EQ(kovex_oscillator_output(22 << 8, 0), 0x920A);
    EXPECT_EQ(kovex_oscillator_output(0x6A << 8, 0), 28150);
    EXPECT_EQ(kovex_oscillator_output(0x96 << 8 | 0xFF, 0), 28150) << "p & 0x7F is 0x16";
    EXPECT_EQ(kovex_oscillator_output(0, 1), 0x4000);
    EXPECT_EQ(kovex_oscillator_output(0, 15), 0);
    EXPECT_EQ(kovex_oscillator_output(0, 0x1F), 0);
}

// Modulator 0 is an oscillator and modulator 1 an envelope; they write the first and second word
// of the parameter block once in four voice ticks. A note on their channel restarts them.
TEST_F(KovexEffects, ModulatorsFollowTheirChannel) {
    install();
    const uint32_t out = k().parameter_block;
    note_on(0, 60, 100);
    EXPECT_EQ(k().modulators[0].rate, 192);
    std::vector<uint16_t> osc, env;
    for (int i = 0; i < 6; ++i) {
        voice_ticks(4);
        osc.push_back(u16(out));
        env.push_back(u16(out + 2));
    }
    // The phase advances before the output is made, so the first value belongs to phase 192, not
    // 0, and the sixth to 1152.
    EXPECT_EQ(osc[0], kovex_oscillator_output(192, 0));
    EXPECT_EQ(osc[5], kovex_oscillator_output(6 * 192, 0));
    // Start 0x40; the hold; down at 112^2 a step to 0x00; then the empty segments.
    EXPECT_EQ(env, (std::vector<uint16_t>{0x4000, 0x4000, 0x0F00, 0x0000, 0x0000, 0x0000}));
    // 112^2 is 0x3100, so 0x4000 falls to 0x0F00; another full step would go below zero and is
    // held at the target 0x0000.
    EXPECT_EQ(k().modulators[1].segment, 5);
    note_off(0, 60);
    EXPECT_EQ(k().modulators[0].rate, 0) << "the oscillator stops";
    EXPECT_EQ(k().modulators[1].segment, 6);
    EXPECT_EQ(k().modulators[1].rate, 1024) << "towards the release target above";
    voice_ticks(4);
    // One release step of 1024 from 0x0000 gives 0x0400, while the oscillator, its rate now 0,
    // keeps its last output.
    EXPECT_EQ(u16(out + 2), 0x0400);
    EXPECT_EQ(u16(out), osc[5]);
    // Channel 1 restarts nothing.
    note_on(1, 60, 100);
    EXPECT_EQ(k().modulators[1].segment, 6);
}

class KovexStream : public KovexEffects {
  protected:
    // Sixteen blocks of 128 bytes start here, block j at kArea + 128 * j.
    static constexpr uint32_t kArea = 0x7F000;
    // Fills in one step of a block: a level byte at 7 + step and a pitch word at 58 + 2 * step,
    // with one signed offset at 42 shared by the steps. Step 34 is the highest that fits: its
    // level is at 41, just before the offset, and its pitch takes bytes 126 and 127.
    void block(uint32_t j, uint8_t step, uint8_t level, int8_t offset, uint16_t pitch) {
        const uint32_t x = kArea + 128 * j;
        ram[x + 7 + step] = level;
        ram[x + 42] = static_cast<uint8_t>(offset);
        fixtures::put_u16(ram, x + 58 + 2 * step, pitch);
    }
};

TEST_F(KovexStream, SetUpReservesTheTopSlots) {
    EXPECT_EQ(k().stream_bank, fixtures::kKovexBank);
    const uint32_t a0 = fixtures::kovex_layer_address(0, 0);
    EXPECT_EQ(u16(kArea + 2), a0 & 0xFFFF);
    EXPECT_EQ(u16(kArea + 128 * 15 + 2), (a0 + 32 * 15) & 0xFFFF);
    for (uint32_t v = 0; v < 32; ++v)
        EXPECT_EQ(k().voices[v].flags & 0x80, v >= 24 ? 0x80 : 0) << v;
    // Thirty notes are more than the 24 voices left over, so a voice search that ignored flag 0x80
    // would reach into the top eight.
    for (uint8_t n = 0; n < 30; ++n) note_on(0, static_cast<uint8_t>(40 + n), 100);
    for (uint32_t v = 24; v < 32; ++v) {
        EXPECT_EQ(k().voices[v].key_state, 0) << v;
        EXPECT_EQ(slot(v, 0x00) & 0x08, 0) << v;
    }
}

// Controller 18 puts a step in the high byte of the word at 0x7C2, and the next voice tick plays
// each block's level and pitch for it. A zero pitch silences a block, and blocks are tried on
// voices from 24 up.
TEST_F(KovexStream, BlocksPlayAtTheirSteps) {
    block(0, 34, 0x40, 0x10, 0x2123);
    block(1, 34, 0x80, -2, 0x1C05);
    block(1, 33, 0x80, -2, 0x2000);
    control(0, 18, 0x7F);
    voice_ticks(1);
    EXPECT_EQ(k().stream_step, 34);
    EXPECT_EQ(u16(kArea + 4), 24 << 5);
    EXPECT_EQ(u8(kArea + 6), 0x80);
    EXPECT_EQ(u16(kArea + 128 + 4), 25 << 5);
    EXPECT_EQ(u8(kArea + 256 + 6), 0) << "no pitch: silent";
    EXPECT_EQ(slot16(24, 0x10), 0x0123);
    EXPECT_EQ(slot(24, 0x0D), 0x40 - 0x10 - 1);
    // 0x1C05 lies one octave below 0x2000: the octave field becomes 0x3C00, or 0x7800 after the
    // shift, and the low ten bits stay 5, making 0x7805.
    EXPECT_EQ(slot16(25, 0x10), ((0x1C05 - 0x2000) & 0x3C00) << 1 | 0x005);
    EXPECT_EQ(slot(25, 0x0D), 0x80 + 2 - 1);
    EXPECT_EQ(slot16(24, 0x02), 0x8000) << "the layer's sample";
    EXPECT_NE(sound.audx.slots[24].phase, 3);
    // Unchanged step and variant: the blocks are not run again.
    ram[kArea + 7 + 34] = 0x30;
    voice_ticks(1);
    EXPECT_EQ(slot(24, 0x0D), 0x40 - 0x10 - 1);
    // A host that writes a step above 34 plays step 34 and reruns the blocks every tick.
    fixtures::put_u16(ram, 0x7C2, 0x2300);
    voice_ticks(1);
    EXPECT_EQ(k().stream_step, 34);
    EXPECT_EQ(slot(24, 0x0D), 0x30 - 0x10 - 1);
    ram[kArea + 7 + 34] = 0x50;
    voice_ticks(1);
    EXPECT_EQ(slot(24, 0x0D), 0x50 - 0x10 - 1);
    // Step 33: block 0 has no pitch there and stops its own voice only.
    control(0, 18, 0x7B);
    EXPECT_EQ(u16(0x7C2) >> 8, 33);
    voice_ticks(1);
    EXPECT_EQ(u8(kArea + 6), 0);
    EXPECT_EQ(slot(24, 0x00) & 0x08, 0);
    // Bit 15 marks a voice in use; the rest is the slot's register offset, 24 * 32, which stays
    // after the voice is freed.
    EXPECT_EQ(k().stream_voices[0], 24 << 5) << "freed";
    EXPECT_EQ(k().stream_voices[1], 0x8000 | 25 << 5);
    EXPECT_EQ(slot16(25, 0x10), 0x0000);
    // Step word 0 stops everything.
    fixtures::put_u16(ram, 0x7C2, 0);
    voice_ticks(1);
    EXPECT_EQ(k().stream_step, 0xFF);
    EXPECT_EQ(k().stream_voices[1], 25 << 5);
    EXPECT_EQ(slot(25, 0x00) & 0x08, 0);
    EXPECT_EQ(u8(kArea + 128 + 6), 0);
}

TEST_F(KovexStream, NoStreamForVersionKindZero) {
    // Needs its own RAM and sound system, because the version text must be in place before
    // detect_sound_driver reads it.
    std::vector<uint8_t> r = fixtures::kovex_sound_ram("Ver1.20");
    SoundSystem s(r.data());
    detect_sound_driver(s);
    fixtures::put_bytes(r, 0x700, {0x08, 0, 0});
    sound_field_tick(s);
    EXPECT_EQ(s.kovex.stream_bank, 0u);
    EXPECT_EQ(s.kovex.voices[24].flags, 0);
}

using KovexPcm = KovexEffects;

// Channel 3 uses slots 6 and 7. In 0x93, bit 7 asks for stereo and bit 4 for 8-bit samples; the
// start 0x0100 counts units of 16 bytes, so the left side begins at 0x1000 and the right 0x800
// samples later at 0x1800.
TEST_F(KovexPcm, StereoStart) {
    command({0x85, 0, 0x93, 0xE0, 0x01, 0x00, 0x08, 0x00, 0x12, 0x34, 0x0A, 0x0B, 0x20});
    EXPECT_EQ(slot16(6, 0x00), 0x0830) << "8-bit, loop mode 1, keyed on";
    EXPECT_EQ(slot16(6, 0x02), 0x1000);
    EXPECT_EQ(slot16(7, 0x00), 0x0830);
    EXPECT_EQ(slot16(7, 0x02), 0x1800);
    EXPECT_EQ(slot16(6, 0x06), 0x07FF);
    EXPECT_EQ(slot16(7, 0x06), 0x07FF);
    EXPECT_EQ(slot(6, 0x16), 0xEF) << "pan 15";
    EXPECT_EQ(slot(7, 0x16), 0xFF) << "pan 31";
    EXPECT_EQ(k().voices[6].pan, 0xEF);
    EXPECT_EQ(k().voices[7].pan, 0xFF);
    EXPECT_EQ(slot16(6, 0x10), 0x1234);
    EXPECT_EQ(slot(6, 0x15), 0x0A);
    EXPECT_EQ(slot(7, 0x15), 0x0B);
    EXPECT_EQ(slot(7, 0x0D), 0x20);
    EXPECT_EQ(slot16(7, 0x08), 0x001F);
    EXPECT_EQ(k().voices[6].pcm_owner, 0x83);
    EXPECT_EQ(k().voices[7].pcm_owner, 0x83);
    EXPECT_NE(sound.audx.slots[7].phase, 3);
    // 16-bit: the right channel's samples follow at twice the length.
    command({0x85, 0, 0x83, 0xE0, 0x01, 0x00, 0x08, 0x00, 0, 0, 0, 0, 0});
    EXPECT_EQ(slot16(7, 0x02), 0x2000);
    EXPECT_EQ(slot16(7, 0x00), 0x0820);
    // Notes leave the owned slots alone.
    for (uint8_t n = 0; n < 24; ++n) note_on(0, static_cast<uint8_t>(40 + n), 100);
    EXPECT_EQ(k().voices[6].note, 0);
    // A mono start releases the second slot.
    command({0x85, 0, 0x03, 0xC5, 0x02, 0x00, 0x00, 0x10, 0, 0, 0, 0, 0});
    EXPECT_EQ(k().voices[7].pcm_owner, 0);
    EXPECT_EQ(k().pcm[3][1], 7);
    EXPECT_EQ(slot(7, 0x00) & 0x08, 0);
    EXPECT_EQ(slot(6, 0x16), 0xC5);
    EXPECT_EQ(slot16(6, 0x02), 0x2000);
    EXPECT_EQ(slot16(6, 0x00), 0x0820);
    // 0x0B stops channel 3, as only its low three bits count.
    command({0x86, 0, 0x0B});
    EXPECT_EQ(k().pcm[3][0], 6);
    EXPECT_EQ(k().voices[6].pcm_owner, 0);
    EXPECT_EQ(slot(6, 0x00) & 0x08, 0);
}

TEST_F(KovexPcm, MonoOutputCentresThePans) {
    // The voice ticks let the driver take in the mono setting before the start command uses it.
    ram[0x483] = 0x80;
    voice_ticks(2);
    command({0x85, 0, 0x80, 0xFF, 0x01, 0x00, 0x08, 0x00, 0, 0, 0, 0, 0});
    EXPECT_EQ(slot(0, 0x16), 0xE0) << "pan 0";
    EXPECT_EQ(slot(1, 0x16), 0xF0) << "pan 16";
    EXPECT_EQ(k().voices[0].pan, 0xE0);
    EXPECT_EQ(k().voices[1].pan, 0xF0);
    // The channel byte has no stereo bit here, yet both slots change: the update goes by how the
    // channel was started.
    command({0x8A, 0, 0x00, 0xAF, 0x00, 0x40, 1, 2, 0x10});
    EXPECT_EQ(slot(0, 0x16), 0xA0);
    EXPECT_EQ(slot(1, 0x16), 0xB0);
    EXPECT_EQ(slot(1, 0x0D), 0x10);
    EXPECT_EQ(slot16(1, 0x10), 0x0040);
}

// The same update is sent before and after a start, so the first must leave registers and pans
// untouched and the second must reach slot 10.
TEST_F(KovexPcm, UpdateOfAChannelThatDoesNotPlay) {
    std::vector<uint8_t> regs(sound.audx.regs, sound.audx.regs + kAudxRegisterBytes);
    std::vector<KovexVoice> voices(k().voices, k().voices + 32);
    command({0x8A, 0, 0x05, 0xAF, 0x10, 0x40, 1, 2, 0x10});
    EXPECT_TRUE(std::equal(regs.begin(), regs.end(), sound.audx.regs));
    for (uint32_t v = 0; v < 32; ++v) EXPECT_EQ(k().voices[v].pan, voices[v].pan);
    command({0x85, 0, 0x05, 0xE0, 0x01, 0x00, 0x08, 0x00, 0, 0, 0, 0, 0});
    command({0x8A, 0, 0x05, 0xAF, 0x10, 0x40, 1, 2, 0x33});
    EXPECT_EQ(slot(10, 0x16), 0xAF);
    EXPECT_EQ(slot(10, 0x0D), 0x33);
    EXPECT_EQ(slot16(10, 0x10), 0x1040);
    EXPECT_EQ(slot(10, 0x15), 1);
}

// A report is the slot's position divided by 0x1000, stored at 0x7A0 + 2 * channel. A changed
// value also sets the channel's bit in 0x482 and the flag 0x481, if notifications are on.
TEST_F(KovexPcm, ProgressReports) {
    command({0x85, 0, 0x02, 0xE0, 0x01, 0x00, 0x08, 0x00, 0, 0, 0, 0, 0});
    ram[0x480] = 0x80;
    ram[0x7A2] = 0x05; // channel 1 does not play: cleared at the report
    sound.audx.slots[4].position = 0x1000;
    timer_ticks(1);
    EXPECT_EQ(u8(0x7A4), 1);
    EXPECT_EQ(u8(0x7A2), 0);
    EXPECT_EQ(u8(0x482), 0x04);
    EXPECT_EQ(u8(0x481), 1);
    ram[0x481] = 0;
    ram[0x482] = 0;
    // 0x1FFF still divides down to 1, so it is the last position that gives no news.
    sound.audx.slots[4].position = 0x1FFF;
    timer_ticks(8); // the next report finds no change
    EXPECT_EQ(u8(0x481), 0);
    EXPECT_EQ(u8(0x482), 0);
    sound.audx.slots[4].position = 0x2000;
    timer_ticks(7);
    EXPECT_EQ(u8(0x7A4), 1) << "one report in eight ticks";
    timer_ticks(1);
    EXPECT_EQ(u8(0x7A4), 2);
    EXPECT_EQ(u8(0x482), 0x04);
    ram[0x480] = 0;
    ram[0x481] = 0;
    sound.audx.slots[4].position = 0x3000;
    timer_ticks(8);
    EXPECT_EQ(u8(0x7A4), 3);
    EXPECT_EQ(u8(0x481), 0) << "no notification while 0x480 bit 7 is clear";
}

// Bank 0 has two tables, 0 and 1, each giving sixteen returns their level and pan. Failures set
// separate bits in 0x423, and an index past the end also zeroes the returns.
TEST_F(KovexPcm, MixTables) {
    command({0x87, 0, 0, 0x81}); // index 1 (seven bits)
    EXPECT_EQ(k().mix_index, 1);
    for (uint32_t r = 0; r < 16; ++r) EXPECT_EQ(slot(r, 0x17), 0x40 | (31 - r)) << r;
    control(3, 16, 0);
    for (uint32_t r = 0; r < 16; ++r) EXPECT_EQ(slot(r, 0x17), 0xA0 | r) << r;
    ram[0x423] = 0;
    control(3, 16, 2); // as many tables as the bank has
    EXPECT_EQ(u8(0x423), 0x01);
    for (uint32_t r = 0; r < 16; ++r) EXPECT_EQ(slot(r, 0x17), 0) << r;
    EXPECT_EQ(k().saved_returns[5], 0);
    command({0x87, 0, 3, 0}); // no bank 3
    EXPECT_EQ(u8(0x423) & 0x04, 0x04);
    command({0x08, 0, 200});
    control(3, 16, 0);
    EXPECT_EQ(u8(0x423) & 0x08, 0x08);
}

} // namespace
} // namespace kel::vtr::testing
