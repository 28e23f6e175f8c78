#include "vtr/audx_rig.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace audx_rig;

namespace {

constexpr uint32_t kRamp = 0x1000;     // 64 16-bit samples: 0, 100, 200, ...
constexpr uint32_t kRamp8 = 0x2000;    // 64 8-bit samples, stored with the sign bit flipped
constexpr uint32_t kConstant = 0x3000; // 64 16-bit samples of 0x4000

void fill(Rig& rig) {
    for (int i = 0; i < 64; ++i) {
        rig.put16(kRamp + 2 * i, i * 100);
        rig.ram[kRamp8 + i] = static_cast<uint8_t>(0x80 + i);
        rig.put16(kConstant + 2 * i, 0x4000);
    }
}

std::vector<int> left_outputs(Rig& rig, size_t n) {
    std::vector<int> out;
    for (size_t i = 0; i < n; ++i) out.push_back(rig.sample().first);
    return out;
}

// --- byte rule, key execute, register access ---

TEST(AudxRegisters, KeyExecuteBitIsNeverStored) {
    Rig rig;
    rig.word(0, 0x00, 0x1800);
    EXPECT_EQ(audx_read(rig.m, 0x00, 2), 0x0800u);
    EXPECT_EQ(rig.m.slots[0].phase, 0);
    EXPECT_EQ(rig.m.slots[0].level, 640);
    // Key execute sees its own store: the key-on bit cleared in the same byte releases.
    audx_write_byte(rig.m, 0x00, 0x10);
    EXPECT_EQ(rig.m.regs[0], 0x00);
    EXPECT_EQ(rig.m.slots[0].phase, 3);
}

TEST(AudxRegisters, KeyExecuteRunsForAllSlotsFromAnySlotsWord) {
    Rig rig;
    rig.word(3, 0x00, 0x0800); // key on stored, no execute
    EXPECT_EQ(rig.m.slots[3].phase, 3);
    // A 4-byte console write at 0x1E reaches slot 1's control byte at 0x20.
    audx_write(rig.m, 0x1E, 4, 0x00001800);
    EXPECT_EQ(audx_read(rig.m, 0x20, 2), 0x0800u);
    EXPECT_EQ(rig.m.slots[3].phase, 0);
    EXPECT_EQ(rig.m.slots[1].phase, 0);
    EXPECT_EQ(rig.m.slots[2].phase, 3);
}

TEST(AudxRegisters, WritesOutsideTheBlockAreIgnored) {
    Rig rig;
    audx_write(rig.m, 0xEE2, uint16_t{0x1234});
    audx_write(rig.m, 0xEE3, uint16_t{0xABCD}); // only the high byte lands
    audx_write(rig.m, 0xEE4, uint16_t{0xFFFF});
    EXPECT_EQ(audx_read(rig.m, 0xEE0, 4), 0x000012ABu);
    EXPECT_EQ(audx_read(rig.m, 0xEE3, 2), 0xAB00u);
    // Offsets near the top of the 32-bit range never wrap into the block.
    audx_write(rig.m, 0xFFFFFFFEu, 4, 0x18181818);
    audx_write(rig.m, 0xFFFFFFFFu, uint16_t{0x1818});
    EXPECT_EQ(rig.m.regs[0], 0);
    EXPECT_EQ(rig.m.regs[1], 0);
    EXPECT_EQ(audx_read(rig.m, 0xFFFFFFFEu, 4), 0u);
    // Unsupported sizes do nothing.
    audx_write(rig.m, 0x100, 3, 0xFFFFFF);
    EXPECT_EQ(audx_read(rig.m, 0x100, 4), 0u);
    EXPECT_EQ(audx_read(rig.m, 0x100, 3), 0u);
}

TEST(AudxRegisters, ReadsAreBigEndianBySize) {
    Rig rig;
    audx_write(rig.m, 0x702, 4, 0x11223344);
    EXPECT_EQ(audx_read(rig.m, 0x702, 1), 0x11u);
    EXPECT_EQ(audx_read(rig.m, 0x703, 2), 0x2233u);
    EXPECT_EQ(audx_read(rig.m, 0x702, 4), 0x11223344u);
}

TEST(AudxRegisters, OnlyAChangedProgramByteMarksTheProgram) {
    Rig rig;
    audx_write_byte(rig.m, 0x900, 0);
    EXPECT_EQ(rig.m.program_changed, 0);
    audx_write_byte(rig.m, 0xBFF, 7);
    EXPECT_EQ(rig.m.program_changed, 1);
    rig.m.program_changed = 0;
    audx_write_byte(rig.m, 0xBFF, 7);
    audx_write_byte(rig.m, 0x7FF, 7); // a coefficient byte
    audx_write_byte(rig.m, 0xC00, 7);
    EXPECT_EQ(rig.m.program_changed, 0);
}

TEST(AudxRegisters, ResetKeepsDspEnabledAndSoundRam) {
    Rig rig;
    fill(rig);
    rig.play(0, kRamp, 0x20, 0, 63, 0, kDirect);
    rig.m.dsp_enabled = 0;
    for (int i = 0; i < 5; ++i) rig.sample();
    audx_reset(rig.m);
    EXPECT_EQ(rig.m.dsp_enabled, 0);
    EXPECT_EQ(rig.m.sound_ram, rig.ram.data());
    EXPECT_EQ(rig.m.noise, 1u);
    EXPECT_EQ(rig.m.sample_counter, 0u);
    EXPECT_EQ(rig.m.slots[0].phase, 3);
    EXPECT_EQ(rig.m.slots[0].position, 0u);
    EXPECT_EQ(audx_read(rig.m, 0x400, 2), 0u);
    EXPECT_EQ(rig.sample(), std::make_pair(0, 0)); // master volume 0 after reset
}

TEST(AudxRegisters, SoundRamWrite32WrapsEachByte) {
    std::vector<uint8_t> ram(kSoundRamSize);
    sound_ram_write32(ram.data(), 0x7FFFE, 0xA1B2C3D4);
    EXPECT_EQ(ram[0x7FFFE], 0xA1);
    EXPECT_EQ(ram[0x7FFFF], 0xB2);
    EXPECT_EQ(ram[0x00000], 0xC3);
    EXPECT_EQ(ram[0x00001], 0xD4);
    sound_ram_write32(ram.data(), 0xFFF80010u, 0x01020304);
    EXPECT_EQ(ram[0x10], 0x01);
    EXPECT_EQ(ram[0x13], 0x04);
}

struct KeyOnCase {
    uint16_t attack;
    uint16_t key_scaling; // 15: none
    int octave;
    uint8_t phase;
    uint16_t level;
};

TEST(AudxKeyOn, AttackOrDirectlyDecayByRateAndScaling) {
    const KeyOnCase cases[] = {
        {31, 15, 0, 0, 640}, {31, 1, 0, 1, 0}, {31, 0, 1, 1, 0},    {31, 0, -1, 0, 640},
        {30, 1, 0, 0, 640},  {30, 2, 0, 1, 0}, {20, 15, 7, 0, 640}, {0, 0, -8, 0, 640},
    };
    for (const KeyOnCase& c : cases) {
        Rig rig;
        rig.word(0, 0x08, c.attack);
        rig.word(0, 0x0A, static_cast<uint16_t>(c.key_scaling << 10));
        rig.word(0, 0x10, octave_bits(c.octave));
        rig.word(0, 0x00, kKeyOnExecute);
        EXPECT_EQ(rig.m.slots[0].phase, c.phase) << c.attack << " " << c.key_scaling;
        EXPECT_EQ(rig.m.slots[0].level, c.level) << c.attack << " " << c.key_scaling;
    }
}

TEST(AudxKeyOn, OnlyAReleasedSlotRestarts) {
    Rig rig;
    fill(rig);
    rig.play(0, kRamp, 0x20, 0, 63, 0, kDirect);
    for (int i = 0; i < 5; ++i) rig.sample();
    rig.word(0, 0x00, 0x0020 | kKeyOnExecute); // still keyed on: nothing changes
    EXPECT_EQ(rig.m.slots[0].position, 5u);
    rig.word(0, 0x00, 0x0020 | kKeyOffExecute);
    EXPECT_EQ(rig.m.slots[0].phase, 3);
    rig.word(0, 0x00, 0x0020 | kKeyOnExecute);
    EXPECT_EQ(rig.m.slots[0].position, 0u);
    EXPECT_EQ(rig.m.slots[0].phase, 0);
}

// --- a ramp played with the direct bit: pitch, interpolation, loops, formats, FM ---

struct RampCase {
    const char* name;
    uint32_t address;
    uint16_t control; // loop mode, format and XOR bits
    uint16_t loop_start;
    uint16_t loop_end;
    uint16_t pitch;
    std::vector<int> expected;
};

TEST(AudxRamp, PitchInterpolationLoopsAndFormats) {
    const uint16_t normal = 1 << 5, reverse = 2 << 5, alternate = 3 << 5;
    const RampCase cases[] = {
        {"unity pitch", kRamp, normal, 0, 63, 0, {0, 100, 200, 300, 400}},
        {"octave down interpolates", kRamp, normal, 0, 63, octave_bits(-1), {0, 50, 100, 150, 200}},
        {"octave up", kRamp, normal, 0, 63, octave_bits(1), {0, 200, 400, 600}},
        {"frequency number 0x200", kRamp, normal, 0, 63, 0x200, {0, 150, 300, 450, 600}},
        {"two octaves down", kRamp, normal, 0, 63, octave_bits(-2), {0, 25, 50, 75, 100}},
        {"loop off ends", kRamp, 0, 2, 6, 0, {0, 100, 200, 300, 400, 500, 600, 0, 0}},
        {"loop off, second sample held at the end",
         kRamp,
         0,
         2,
         6,
         octave_bits(-1),
         {0, 50, 100, 150, 200, 250, 300, 350, 400, 450, 500, 550, 600, 600, 0}},
        {"normal loop",
         kRamp,
         normal,
         2,
         6,
         0,
         {0, 100, 200, 300, 400, 500, 600, 300, 400, 500, 600, 300}},
        {"normal loop interpolates across the loop",
         kRamp,
         normal,
         2,
         6,
         octave_bits(-1),
         {0, 50, 100, 150, 200, 250, 300, 350, 400, 450, 500, 550, 600, 450, 300, 350}},
        {"loop end not above start jumps to the start",
         kRamp,
         normal,
         3,
         3,
         0x200,
         {0, 150, 300, 300, 300}},
        {"reverse loop",
         kRamp,
         reverse,
         2,
         6,
         0,
         {0, 100, 200, 300, 400, 500, 600, 500, 400, 300, 200, 500, 400}},
        {"alternating loop",
         kRamp,
         alternate,
         2,
         6,
         0,
         {0, 100, 200, 300, 400, 500, 600, 500, 400, 300, 200, 300, 400, 500, 600, 500}},
        {"8-bit with sign flip",
         kRamp8,
         static_cast<uint16_t>(normal | kEightBit | (2 << 9)),
         0,
         63,
         0,
         {0, 256, 512, 768}},
        {"8-bit octave down",
         kRamp8,
         static_cast<uint16_t>(normal | kEightBit | (2 << 9)),
         0,
         63,
         octave_bits(-1),
         {0, 128, 256, 384}},
        {"16-bit XOR 0x7FFF",
         kRamp,
         static_cast<uint16_t>(normal | (1 << 9)),
         0,
         63,
         0,
         {0x7FFF, 0x7FFF ^ 100, 0x7FFF ^ 200}},
        {"16-bit XOR 0xFFFF",
         kRamp,
         static_cast<uint16_t>(normal | (3 << 9)),
         0,
         63,
         0,
         {-1, ~100, ~200}},
        {"zero source", kRamp, static_cast<uint16_t>(normal | (2 << 7)), 0, 63, 0, {0, 0, 0}},
    };
    for (const RampCase& c : cases) {
        Rig rig;
        fill(rig);
        rig.play(0, c.address, c.control, c.loop_start, c.loop_end, c.pitch, kDirect);
        EXPECT_EQ(left_outputs(rig, c.expected.size()), c.expected) << c.name;
    }
}

TEST(AudxRamp, StartAddressWrapsAt19Bits) {
    Rig rig;
    rig.put16(0x7FFFE, 1234);
    rig.put16(0x00000, 5678);
    // Start 0xFFFFE: bit 19 has no effect, and the second sample wraps to 0.
    rig.word(0, 0x02, 0xFFFE);
    rig.word(0, 0x0C, kDirect);
    rig.word(0, 0x16, kCentre);
    rig.word(0, 0x06, 63);
    rig.word(0, 0x00, 0x20 | 0x0F | kKeyOnExecute);
    EXPECT_EQ(left_outputs(rig, 2), (std::vector<int>{1234, 5678}));
}

struct FmCase {
    uint16_t level;            // modulation level
    int16_t modulator;         // the value slot 0 outputs
    std::vector<int> expected; // slot 1 from sample 3 on
};

TEST(AudxModulation, PreviousOutputsShiftTheReadPosition) {
    const FmCase cases[] = {
        {4, 192, {300, 400, 500}},                               // below 5: no modulation
        {10, 192, {600, 700, 800}},                              // 192/64 = 3 samples
        {11, 192, {900, 1000, 1100}}, {9, 192, {450, 550, 650}}, // 1.5 samples, interpolated
        {10, -192, {0, 100, 200}},    {5, 192, {309, 409, 509}}, // 192 >> 5 = 6/64 sample
    };
    for (const FmCase& c : cases) {
        Rig rig;
        fill(rig);
        for (int i = 0; i < 64; ++i) rig.put16(0x4000 + 2 * i, c.modulator);
        // Slot 0: the modulator, heard nowhere but kept in the history.
        rig.word(0, 0x02, 0x4000);
        rig.word(0, 0x06, 63);
        rig.word(0, 0x0C, kDirect);
        rig.word(0, 0x00, 0x20);
        // Slot 1: the ramp, X selects slot 0 (31 steps on: this sample), Y the silent slot 5.
        rig.word(1, 0x0E, static_cast<uint16_t>((c.level << 12) | (4 << 6) | 31));
        rig.play(1, kRamp, 0x20, 0, 63, 0, kDirect);
        for (int i = 0; i < 3; ++i) rig.sample();
        EXPECT_EQ(left_outputs(rig, c.expected.size()), c.expected) << c.level;
    }
}

TEST(AudxModulation, LaterSlotsAndFarSelectorsReadOlderOutputs) {
    Rig rig;
    // Slot 2 plays a ramp 0, 64, 128, ... directly; only its history is used.
    for (int i = 0; i < 64; ++i) rig.put16(0x4000 + 2 * i, i * 64);
    rig.word(2, 0x02, 0x4000);
    rig.word(2, 0x06, 63);
    rig.word(2, 0x0C, kDirect);
    rig.word(2, 0x00, 0x20 | kKeyOnExecute);
    // Slot 1 reads slot 2 (selector 1: a later slot, outside 28..59: two samples back) twice.
    fill(rig);
    rig.word(1, 0x0E, static_cast<uint16_t>((10 << 12) | (1 << 6) | 1));
    rig.play(1, kRamp, 0x20, 0, 63, 0, kDirect);
    std::vector<int> out = left_outputs(rig, 6);
    // At sample t slot 2's output two samples back is 64 (t - 2); doubled: 2 (t - 2) samples.
    EXPECT_EQ(out[4], (4 + 2 * 2) * 100);
    EXPECT_EQ(out[5], (5 + 2 * 3) * 100);
}

// --- a constant sample without the direct bit: envelope and attenuation ---

TEST(AudxEnvelope, AttackStepsByRateAndShift) {
    Rig rig;
    fill(rig);
    rig.word(0, 0x08, 20); // attack rate 20: one tick every 8 samples, shift 4
    rig.play(0, kConstant, 0x20, 0, 63, 0, 0);
    std::vector<int> out = left_outputs(rig, 16);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(out[i], 15) << i; // level 640
    EXPECT_EQ(out[7], 26);                                  // 640 - 41 = 599
    EXPECT_EQ(rig.m.slots[0].level, 561);                   // 599 - 38 after the next tick
    EXPECT_EQ(out[15], 39);
    EXPECT_EQ(rig.m.slots[0].phase, 0);
}

TEST(AudxEnvelope, AttackEndsAtZeroInDecayOne) {
    Rig rig;
    fill(rig);
    rig.word(0, 0x08, 30); // shift 1: the level halves every other sample
    rig.play(0, kConstant, 0x20, 0, 63, 0, 0);
    int ticks = 0;
    while (rig.m.slots[0].phase == 0 && ticks < 100) {
        rig.sample();
        ++ticks;
    }
    EXPECT_EQ(rig.m.slots[0].phase, 1);
    EXPECT_EQ(rig.m.slots[0].level, 0);
    EXPECT_EQ(ticks, 18);                 // nine ticks: 640 319 159 79 39 19 9 4 1 0
    EXPECT_EQ(rig.sample().first, 16256); // 0x4000 * 127 / 128
}

TEST(AudxEnvelope, AlternatingShiftsOnOddRates) {
    // Rate 29 ticks every other sample (increment capped at 0x4000), shift 2 then 1.
    Rig rig;
    fill(rig);
    rig.word(0, 0x08, 29);
    rig.play(0, kConstant, 0x20, 0, 63, 0, 0);
    rig.sample();
    rig.sample();
    EXPECT_EQ(rig.m.slots[0].level, 640 - 161); // shift 2
    rig.sample();
    rig.sample();
    EXPECT_EQ(rig.m.slots[0].level, 479 - 240); // shift 1
}

TEST(AudxEnvelope, DecayOneToDecayTwoAtTheDecayLevelThenRelease) {
    Rig rig;
    fill(rig);
    // Attack 31 with key scaling 1: straight into decay 1 at level 0; decay-1 rate 31 gives
    // six ticks a sample; decay level 1; decay-2 rate 0 holds; release rate 31.
    rig.word(0, 0x08, static_cast<uint16_t>((31 << 6) | 31));
    rig.word(0, 0x0A, static_cast<uint16_t>((1 << 10) | (1 << 5) | 31));
    rig.play(0, kConstant, 0x20, 0, 63, 0, 0);
    const uint16_t levels[] = {6, 12, 18, 24, 30, 36, 36, 36};
    for (uint16_t level : levels) {
        rig.sample();
        EXPECT_EQ(rig.m.slots[0].level, level);
    }
    EXPECT_EQ(rig.m.slots[0].phase, 2);
    EXPECT_EQ(rig.sample().first, (0x4000 * (127 - 36)) >> 7);

    rig.word(0, 0x00, 0x20 | kKeyOffExecute);
    EXPECT_EQ(rig.m.slots[0].phase, 3);
    int n = 0;
    while (rig.m.slots[0].level < 960 && n < 1000) {
        rig.sample();
        ++n;
    }
    EXPECT_EQ(n, 154);
    EXPECT_EQ(rig.m.slots[0].level, 960);
    EXPECT_EQ(rig.sample().first, 0);
    // A silent released slot no longer steps its envelope or position.
    uint32_t position = rig.m.slots[0].position;
    for (int i = 0; i < 10; ++i) rig.sample();
    EXPECT_EQ(rig.m.slots[0].level, 960);
    EXPECT_EQ(rig.m.slots[0].position, position);
}

TEST(AudxEnvelope, HoldTotalLevelAndTheLinkToTheLoopStart) {
    Rig rig;
    fill(rig);
    rig.word(0, 0x08, 0x20 | 1); // hold, slow attack
    rig.play(0, kConstant, 0x20, 0, 63, 0, 0);
    EXPECT_EQ(rig.sample().first, 16256); // level counts as 0 while in attack
    rig.word(0, 0x0C, 16);                // total level 16: 64 envelope units
    EXPECT_EQ(rig.sample().first, 8128);

    Rig link;
    fill(link);
    link.word(0, 0x08, 1);
    link.word(0, 0x0A, 0x4000);
    link.play(0, kConstant, 0x20, 3, 63, 0, 0);
    for (int i = 0; i < 2; ++i) link.sample();
    EXPECT_EQ(link.m.slots[0].phase, 0);
    link.sample(); // the position reaches the loop start
    EXPECT_EQ(link.m.slots[0].phase, 1);
}

TEST(AudxEnvelope, EndedSampleStaysSilentWhileTheEnvelopeRuns) {
    Rig rig;
    fill(rig);
    rig.word(0, 0x08, 20);
    rig.play(0, kConstant, 0, 0, 3, 0, 0);
    for (int i = 0; i < 4; ++i) EXPECT_NE(rig.sample().first, 0);
    EXPECT_EQ(rig.m.slots[0].ended, 1);
    uint16_t level = rig.m.slots[0].level;
    for (int i = 0; i < 40; ++i) EXPECT_EQ(rig.sample().first, 0);
    EXPECT_LT(rig.m.slots[0].level, level);
    rig.word(0, 0x00, kKeyOffExecute);
    rig.word(0, 0x00, kKeyOnExecute);
    EXPECT_EQ(rig.m.slots[0].ended, 0);
    EXPECT_NE(rig.sample().first, 0);
}

TEST(AudxHistory, SilentSlotsStoreZeroUnlessInhibited) {
    Rig rig;
    fill(rig);
    rig.play(0, kConstant, 0x20, 0, 63, 0, kDirect);
    rig.play(1, kConstant, 0x20, 0, 63, 0, kDirect | 0x200);
    rig.sample();
    EXPECT_EQ(rig.m.history[0][0], 0x4000);
    EXPECT_EQ(rig.m.history[0][1], 0);
    // Released and silent, direct bit clear.
    rig.m.slots[0].level = 1000;
    rig.word(0, 0x0C, 0);
    rig.word(0, 0x00, 0x20 | kKeyOffExecute);
    rig.sample();
    rig.sample();
    EXPECT_EQ(rig.m.history[0][0], 0);
    EXPECT_EQ(rig.sample().first, 0x4000); // slot 1 alone
}

// --- oscillators ---

TEST(AudxOscillator, StepsByFrequencyAndResets) {
    Rig rig;
    rig.word(0, 0x12, 31 << 10); // steps every 2 samples
    rig.word(1, 0x12, 0);        // steps every 1021 samples
    rig.word(2, 0x12, 0x8000 | (31 << 10));
    for (int i = 0; i < 7; ++i) rig.sample();
    EXPECT_EQ(rig.m.slots[0].lfo_phase, 4);
    EXPECT_EQ(rig.m.slots[1].lfo_phase, 1);
    EXPECT_EQ(rig.m.slots[2].lfo_phase, 0);
    for (int i = 7; i < 1022; ++i) rig.sample();
    EXPECT_EQ(rig.m.slots[1].lfo_phase, 2);
}

TEST(AudxOscillator, PitchAndAmplitudeWaveformsShowInTheOutput) {
    // Pitch: square at phase 1, depth 7: the step grows by 126/1024.
    Rig rig;
    fill(rig);
    rig.word(0, 0x12, (31 << 10) | (1 << 8) | (7 << 5));
    rig.play(0, kRamp, 0x20, 0, 63, 0, kDirect);
    rig.sample();
    EXPECT_EQ(rig.m.slots[0].position, 1u);
    EXPECT_EQ(rig.m.slots[0].fraction, (1150u * 16) - 16384);
    // Amplitude: saw, depth 7, at phases 1, 1, 2, 2: attenuation 0, 0, 2, 2.
    Rig amp;
    fill(amp);
    amp.word(0, 0x08, 31);
    amp.word(0, 0x0A, 1 << 10); // straight into decay 1 at level 0
    amp.word(0, 0x12, (31 << 10) | 7);
    amp.play(0, kConstant, 0x20, 0, 63, 0, 0);
    EXPECT_EQ(left_outputs(amp, 4), (std::vector<int>{16256, 16256, 16000, 16000}));
}

// --- sends, CD-DA input, master volume and clamping ---

struct PanCase {
    uint8_t send;
    int left;
    int right;
};

TEST(AudxMix, DirectSendLevelAndPan) {
    const PanCase cases[] = {
        {0xE0, 16384, 16384}, {0xFF, 16384, 0},   {0xEF, 0, 16384}, {0xF2, 16384, 8192},
        {0xE3, 6144, 16384},  {0xA0, 4096, 4096}, {0x1F, 0, 0},     {0x20, 256, 256},
    };
    for (const PanCase& c : cases) {
        Rig rig;
        fill(rig);
        rig.play(0, kConstant, 0x20, 0, 63, 0, kDirect);
        rig.word(0, 0x16, static_cast<uint16_t>(c.send << 8));
        std::pair<int, int> out = rig.sample();
        EXPECT_EQ(out.first, c.left) << std::hex << int{c.send};
        EXPECT_EQ(out.second, c.right) << std::hex << int{c.send};
    }
}

TEST(AudxMix, MasterVolumeAndClamping) {
    const std::pair<uint16_t, int> volumes[] = {
        {0, 0}, {7, 1024}, {13, 8192}, {15, 16384}, {0x10F, 16384}};
    for (auto [index, expected] : volumes) {
        Rig rig;
        fill(rig);
        rig.play(0, kConstant, 0x20, 0, 63, 0, kDirect);
        audx_write(rig.m, 0x400, index);
        EXPECT_EQ(rig.sample().first, expected) << index;
    }
    // Two full-scale slots centred overflow both ways and are clamped.
    for (int32_t value : {0x7FFF, -0x8000}) {
        Rig loud;
        for (int i = 0; i < 4; ++i) loud.put16(0x5000 + 2 * i, value);
        loud.play(0, 0x5000, 0x20, 0, 3, 0, kDirect);
        loud.play(1, 0x5000, 0x20, 0, 3, 0, kDirect);
        int expected = value > 0 ? 32767 : -32768;
        EXPECT_EQ(loud.sample(), std::make_pair(expected, expected));
    }
}

TEST(AudxMix, CddaInputReachesBothOutputsCentred) {
    Rig rig;
    audx_write_byte(rig.m, 0x217, 0xE0);
    audx_write_byte(rig.m, 0x237, 0xE0);
    EXPECT_EQ(rig.sample(1000, -300), std::make_pair(700, 700));
    EXPECT_EQ(audx_read(rig.m, 0xEE0, 4), 0x03E8FED4u);
    // Left only and right only, with and without the DSP.
    audx_write_byte(rig.m, 0x217, 0xFF);
    audx_write_byte(rig.m, 0x237, 0xEF);
    rig.m.dsp_enabled = 0;
    EXPECT_EQ(rig.sample(1000, -300), std::make_pair(1000, -300));
}

} // namespace
