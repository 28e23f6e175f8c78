/*
 * Checks the audio effects from single signal paths up to whole blocks and the mixer model around
 * them. The wiring tests set a few register words, hold one input steady and expect one nonzero
 * output after a known delay. The block tests give the same registers and inputs to the fast block
 * call and to RefEffect, a plain model that must start at the same ring position and see the
 * samples in the same order. The last tests follow program bytes to an effect kind, and then run
 * an effect between slot sends and returns.
 */
#include "vtr/audx_rig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

using namespace audx_rig;

namespace {

constexpr uint16_t M = 0x8000; // coefficient -4096: exactly minus one
constexpr uint16_t H = 0x4000; // coefficient 2048: one half (unity in a doubling stage)
constexpr int X0 = 16;         // the CD-DA inputs, in place of a mix input
constexpr int X1 = 17;
constexpr int32_t kIn = 0x40000; // 24-bit input; 1024 on the 16-bit output scale

using Words = std::vector<std::pair<int, uint16_t>>;

// One path through an effect: where the input enters, which words are set, and the one output
// where it should appear. Coefficients and addresses are pairs of word number and value, not byte
// addresses.
struct WiringCase {
    const char* name;
    AudxDspEffect kind;
    int input; // mix input 0-15, or X0/X1
    Words coefficients;
    Words addresses;
    int output;
    int delay; // samples until the output appears
    int expected;
    int32_t value = kIn;
    uint16_t ring_word = 0; // register word 0x402
};

// Registers hold 16-bit words high byte first: 0x1234 written at 0x700 puts 0x12 there and 0x34 at
// 0x701.
void put_word(std::vector<uint8_t>& regs, uint32_t address, uint16_t value) {
    regs[address] = static_cast<uint8_t>(value >> 8);
    regs[address + 1] = static_cast<uint8_t>(value);
}

// Runs one path: only its coefficients are set, so every other output stays 0.
void run_wiring(const WiringCase& c) {
    // The registers start at zero, so a path the case does not name has gain 0, and a stray output
    // points to a wrong word number.
    std::vector<uint8_t> regs(kAudxRegisterBytes);
    for (auto [k, v] : c.coefficients) put_word(regs, kAudxCoefficients + 2 * k, v);
    for (auto [k, v] : c.addresses) put_word(regs, kAudxAddresses + 2 * k, v);
    put_word(regs, kAudxRingLengthWord, c.ring_word);
    AudxEffectState st;
    st.kind = c.kind;
    int32_t in[16] = {};
    int32_t x[2] = {};
    if (c.input < 16)
        in[c.input] = c.value;
    else
        x[c.input - X0] = c.value;
    int32_t out[16];
    // The input is held through the run, which ends at the first sample that should reach the
    // output. A path with delay 5 must give 0 at samples 0 to 4 and its value at sample 5, so a
    // tap that is early or late fails.
    for (int t = 0; t <= c.delay; ++t) {
        audx_dsp_effect(st, regs.data(), in, out, x);
        // All 16 outputs are checked. As out starts uninitialised, the effect has to write the
        // unused ones too.
        for (int k = 0; k < 16; ++k) {
            int want = (t == c.delay && k == c.output) ? c.expected : 0;
            EXPECT_EQ(out[k], want) << c.name << ": output " << k << " at sample " << t;
        }
    }
}

// Each M on the way negates the input, so the sign counts the stages. The dry path passes words 5,
// 11 and 12: three negations turn 1024 into -1024. A tap passes words 5, 0, 10 and 12, four of
// them, and comes out positive.
TEST(AudxEffectWiring, EchoLowpass) {
    // The delay is the tap address minus the write address, here 5 - 0 or 9 - 0, because the ring
    // position drops by one per sample. A ring word of 0 gives the mask 0x1FFF, so address 8192 +
    // 5 reads the same entry as 5.
    const WiringCase cases[] = {
        {"dry to out0", AudxDspEffect::EchoLowpass, 0, {{5, M}, {11, M}, {12, M}}, {}, 0, 0, -1024},
        {"dry to out1", AudxDspEffect::EchoLowpass, 0, {{5, M}, {11, M}, {13, M}}, {}, 1, 0, -1024},
        {"first tap to out0",
         AudxDspEffect::EchoLowpass,
         0,
         {{5, M}, {0, M}, {10, M}, {12, M}},
         {{1, 5}},
         0,
         5,
         1024},
        {"second tap to out1",
         AudxDspEffect::EchoLowpass,
         0,
         {{5, M}, {0, M}, {10, M}, {13, M}},
         {{2, 9}},
         1,
         9,
         1024},
        {"low-pass to out2",
         AudxDspEffect::EchoLowpass,
         1,
         {{14, M}, {0, M}, {15, H}, {20, M}},
         {},
         2,
         0,
         -1024},
        {"ring of 8192 wraps the tap",
         AudxDspEffect::EchoLowpass,
         0,
         {{5, M}, {0, M}, {10, M}, {12, M}},
         {{1, 8192 + 5}},
         0,
         5,
         1024},
    };
    for (const WiringCase& c : cases) run_wiring(c);
}

// Inputs 0 to 3 meet in a matrix whose gain is word 11 + 4 x input + row: input 1 into row 2 is
// word 17. Rows 1 and 2 go straight to outputs 0 and 1, while rows 0 and 3 first pass three filter
// sections each.
TEST(AudxEffectWiring, RaceMatrix) {
    // H in words 27, 30 and 33, or 36, 39 and 42, halves the signal that each section then
    // doubles, so a chain passes it unchanged and the M words alone set the sign. Word 51 does the
    // same for the overdrive.
    const WiringCase cases[] = {
        {"row 1 to out0",
         AudxDspEffect::RaceMatrix,
         0,
         {{5, M}, {12, M}, {0, M}, {53, M}},
         {},
         0,
         0,
         1024},
        {"row 2 to out1",
         AudxDspEffect::RaceMatrix,
         1,
         {{6, M}, {17, M}, {0, M}, {54, M}},
         {},
         1,
         0,
         1024},
        {"row 0 through the first chain to out0",
         AudxDspEffect::RaceMatrix,
         2,
         {{7, M}, {19, M}, {27, H}, {30, H}, {33, H}, {0, M}, {53, M}},
         {},
         0,
         0,
         1024},
        {"row 3 through the second chain to out1",
         AudxDspEffect::RaceMatrix,
         3,
         {{8, M}, {26, M}, {36, H}, {39, H}, {42, H}, {0, M}, {54, M}},
         {},
         1,
         0,
         1024},
        {"echo dry to out2",
         AudxDspEffect::RaceMatrix,
         4,
         {{9, M}, {50, M}, {55, M}},
         {},
         2,
         0,
         -1024},
        {"echo second tap to out3",
         AudxDspEffect::RaceMatrix,
         4,
         {{9, M}, {0, M}, {49, M}, {56, M}},
         {{2, 3}},
         3,
         3,
         1024},
        {"overdrive to out4",
         AudxDspEffect::RaceMatrix,
         5,
         {{10, M}, {51, H}, {52, M}, {57, M}},
         {},
         4,
         0,
         -1024},
    };
    for (const WiringCase& c : cases) run_wiring(c);
}

TEST(AudxEffectWiring, RaceMix) {
    // The low three bits of a coefficient word are dropped, so 0x7FF8 and 0x7FFF both become 4095.
    // The input 262144 times 4095 / 4096 is 262080; two negations leave that as it is, and the
    // shift by 8 gives 1023.
    const WiringCase cases[] = {
        {"mix to out0", AudxDspEffect::RaceMix, 0, {{5, M}, {11, M}, {23, M}}, {}, 0, 0, -1024},
        {"mix to out1", AudxDspEffect::RaceMix, 3, {{8, M}, {14, M}, {24, M}}, {}, 1, 0, -1024},
        {"echo dry to out3",
         AudxDspEffect::RaceMix,
         4,
         {{9, M}, {20, M}, {26, M}},
         {},
         3,
         0,
         -1024},
        {"echo first tap to out2",
         AudxDspEffect::RaceMix,
         4,
         {{9, M}, {0, M}, {19, M}, {25, M}},
         {{1, 4}},
         2,
         4,
         1024},
        {"overdrive to out4",
         AudxDspEffect::RaceMix,
         5,
         {{10, M}, {21, H}, {22, M}, {27, M}},
         {},
         4,
         0,
         -1024},
        {"coefficient 0x7FF8 is just below unity",
         AudxDspEffect::RaceMix,
         0,
         {{5, 0x7FF8}, {11, M}, {23, M}},
         {},
         0,
         0,
         1023},
        {"coefficient 0x7FFF drops its low bits",
         AudxDspEffect::RaceMix,
         0,
         {{5, 0x7FFF}, {11, M}, {23, M}},
         {},
         0,
         0,
         1023},
    };
    for (const WiringCase& c : cases) run_wiring(c);
}

// Word 5 scales input 5 for the overdrive here, and word 6 scales input 0 for the echo; in the
// other effects word 5 belongs to input 0.
TEST(AudxEffectWiring, EchoOverdrive) {
    // Halving rounds down: -262145 becomes -131073 and doubles to -262146, which the later stages
    // keep. Two more negations and the shift, which also rounds down, give -1025. With 0x7FF8 each
    // stage multiplies by 4095 / 2048, so the sixth one reaches the limit of -8388608. Negated,
    // that is limited to 8388607, and the output word makes it -8388607, which shifts down to
    // -32768.
    const WiringCase cases[] = {
        {"echo dry to out0",
         AudxDspEffect::EchoOverdrive,
         0,
         {{6, M}, {12, M}, {13, M}},
         {},
         0,
         0,
         -1024},
        {"echo second tap to out1",
         AudxDspEffect::EchoOverdrive,
         0,
         {{6, M}, {0, M}, {11, M}, {14, M}},
         {{2, 6}},
         1,
         6,
         1024},
        {"overdrive to out4",
         AudxDspEffect::EchoOverdrive,
         5,
         {{5, M}, {15, H}, {16, M}, {17, M}},
         {},
         4,
         0,
         -1024},
        {"unity stages clear bit 0",
         AudxDspEffect::EchoOverdrive,
         5,
         {{5, M}, {15, H}, {16, M}, {17, M}},
         {},
         4,
         0,
         -1025,
         kIn + 1},
        {"near-doubling stages reach the 24-bit limit",
         AudxDspEffect::EchoOverdrive,
         5,
         {{5, M}, {15, 0x7FF8}, {16, M}, {17, M}},
         {},
         4,
         0,
         -32768},
    };
    for (const WiringCase& c : cases) run_wiring(c);
}

// Word 0 acts at the input of each filter and again where the reverb or echo writes the ring, so a
// single M there can negate several times. The reverb tap passes words 5, 11, 0, 0, 22, 34 and 41:
// seven negations, hence -1024.
TEST(AudxEffectWiring, BelvaneRace) {
    // Both reverb lines (addresses 1 and 2) and the echo (address 10) write the ring on each
    // sample, even at gain 0. Left at address 0 they would overwrite the reverb's input there, so
    // they are moved away.
    const Words apart = {{1, 100}, {2, 200}, {10, 1000}, {11, 1001}, {12, 1002}};
    Words wet = apart;
    // Address 5 is the tap that word 22 scales. The reverb's input is written at address 0, so it
    // is heard 7 samples later.
    wet.push_back({5, 7});
    // The echo writes at 1000 and reads its first tap at 1004, hence the delay of 4.
    Words tap = {{10, 1000}, {11, 1004}};
    const WiringCase cases[] = {
        {"input 1 straight to out4",
         AudxDspEffect::BelvaneRace,
         1,
         {{6, M}, {43, M}},
         {},
         4,
         0,
         1024},
        {"input 2 straight to out5",
         AudxDspEffect::BelvaneRace,
         2,
         {{7, M}, {44, M}},
         {},
         5,
         0,
         1024},
        {"CD-DA left to out14", AudxDspEffect::BelvaneRace, X0, {{9, M}, {45, M}}, {}, 14, 0, 1024},
        {"CD-DA right to out15",
         AudxDspEffect::BelvaneRace,
         X1,
         {{10, M}, {46, M}},
         {},
         15,
         0,
         1024},
        {"filter to out6",
         AudxDspEffect::BelvaneRace,
         0,
         {{5, M}, {11, M}, {0, M}, {17, H}, {47, M}},
         {},
         6,
         0,
         1024},
        {"reverb dry to out0",
         AudxDspEffect::BelvaneRace,
         0,
         {{5, M}, {11, M}, {0, M}, {17, H}, {35, M}, {41, M}},
         apart,
         0,
         0,
         -1024},
        {"reverb dry to out1",
         AudxDspEffect::BelvaneRace,
         0,
         {{5, M}, {11, M}, {0, M}, {17, H}, {35, M}, {42, M}},
         apart,
         1,
         0,
         -1024},
        {"reverb tap to out0",
         AudxDspEffect::BelvaneRace,
         0,
         {{5, M}, {11, M}, {0, M}, {17, H}, {22, M}, {34, M}, {41, M}},
         wet,
         0,
         7,
         -1024},
        {"two filters and echo dry to out2",
         AudxDspEffect::BelvaneRace,
         0,
         {{5, M}, {13, M}, {0, M}, {36, H}, {48, H}, {58, M}, {60, M}},
         {},
         2,
         0,
         1024},
        {"two filters and echo dry to out3",
         AudxDspEffect::BelvaneRace,
         3,
         {{8, M}, {16, M}, {0, M}, {36, H}, {48, H}, {58, M}, {61, M}},
         {},
         3,
         0,
         1024},
        {"first filter to out7",
         AudxDspEffect::BelvaneRace,
         2,
         {{7, M}, {15, M}, {0, M}, {36, H}, {59, M}},
         {},
         7,
         0,
         1024},
        {"echo tap to out2",
         AudxDspEffect::BelvaneRace,
         0,
         {{5, M}, {13, M}, {0, M}, {36, H}, {48, H}, {57, M}, {60, M}},
         tap,
         2,
         4,
         -1024},
    };
    for (const WiringCase& c : cases) run_wiring(c);
}

// The filters do not take the inputs in order: filter 1 has input 2, filter 2 has input 3 and
// filter 3 has input 1. Filters 0 to 2 are summed into the reverb, and filter 3 alone feeds the
// echo.
TEST(AudxEffectWiring, BelvaneSelect) {
    const WiringCase cases[] = {
        {"CD-DA left to out14",
         AudxDspEffect::BelvaneSelect,
         X0,
         {{9, M}, {50, M}},
         {},
         14,
         0,
         1024},
        {"CD-DA right to out15",
         AudxDspEffect::BelvaneSelect,
         X1,
         {{10, M}, {51, M}},
         {},
         15,
         0,
         1024},
        {"filter 0 and reverb dry to out0",
         AudxDspEffect::BelvaneSelect,
         0,
         {{5, M}, {0, M}, {11, H}, {31, M}, {47, M}, {48, M}},
         {},
         0,
         0,
         -1024},
        {"filter 1 and reverb dry to out1",
         AudxDspEffect::BelvaneSelect,
         2,
         {{6, M}, {0, M}, {16, H}, {32, M}, {47, M}, {49, M}},
         {},
         1,
         0,
         -1024},
        {"filter 2 and reverb dry to out0",
         AudxDspEffect::BelvaneSelect,
         3,
         {{7, M}, {0, M}, {21, H}, {33, M}, {47, M}, {48, M}},
         {},
         0,
         0,
         -1024},
        {"filter 3 and echo dry to out2",
         AudxDspEffect::BelvaneSelect,
         1,
         {{8, M}, {0, M}, {26, H}, {57, M}, {58, M}},
         {},
         2,
         0,
         1024},
        {"filter 3 and echo dry to out3",
         AudxDspEffect::BelvaneSelect,
         1,
         {{8, M}, {0, M}, {26, H}, {57, M}, {59, M}},
         {},
         3,
         0,
         1024},
    };
    for (const WiringCase& c : cases) run_wiring(c);
}

// The echo comes before its filters here: one echo output passes the filter at word 44 to output
// 2, the other the filter at word 49 to output 3. Both CD-DA channels can also be mixed into the
// echo.
TEST(AudxEffectWiring, BelvaneNameEntry) {
    const WiringCase cases[] = {
        {"input 1 straight to out4",
         AudxDspEffect::BelvaneNameEntry,
         1,
         {{6, M}, {57, M}},
         {},
         4,
         0,
         1024},
        {"input 2 straight to out5",
         AudxDspEffect::BelvaneNameEntry,
         2,
         {{7, M}, {58, M}},
         {},
         5,
         0,
         1024},
        {"CD-DA left to out14",
         AudxDspEffect::BelvaneNameEntry,
         X0,
         {{9, M}, {60, M}},
         {},
         14,
         0,
         1024},
        {"CD-DA right to out15",
         AudxDspEffect::BelvaneNameEntry,
         X1,
         {{10, M}, {61, M}},
         {},
         15,
         0,
         1024},
        {"filter and reverb dry to out0",
         AudxDspEffect::BelvaneNameEntry,
         0,
         {{5, M}, {11, M}, {0, M}, {19, H}, {43, M}, {59, M}},
         {},
         0,
         0,
         -1024},
        {"filter and reverb dry to out1",
         AudxDspEffect::BelvaneNameEntry,
         1,
         {{6, M}, {12, M}, {0, M}, {19, H}, {43, M}, {56, M}},
         {},
         1,
         0,
         -1024},
        {"echo dry and filter to out2",
         AudxDspEffect::BelvaneNameEntry,
         0,
         {{5, M}, {13, M}, {29, M}, {0, M}, {44, H}, {54, M}},
         {},
         2,
         0,
         -1024},
        {"echo dry and filter to out3",
         AudxDspEffect::BelvaneNameEntry,
         3,
         {{8, M}, {16, M}, {29, M}, {0, M}, {49, H}, {55, M}},
         {},
         3,
         0,
         -1024},
        {"CD-DA into the echo",
         AudxDspEffect::BelvaneNameEntry,
         X0,
         {{9, M}, {17, M}, {29, M}, {0, M}, {44, H}, {54, M}},
         {},
         2,
         0,
         -1024},
        {"CD-DA right into the echo",
         AudxDspEffect::BelvaneNameEntry,
         X1,
         {{10, M}, {18, M}, {29, M}, {0, M}, {49, H}, {55, M}},
         {},
         3,
         0,
         -1024},
    };
    for (const WiringCase& c : cases) run_wiring(c);
}

// Input 0 feeds the reverb, input 1 the echo, and inputs 2 and 3 each pass one filter straight to
// an output. Those last paths have three M stages instead of four, hence -1024.
TEST(AudxEffectWiring, BelvaneMusic) {
    const WiringCase cases[] = {
        {"filter and reverb dry to out0",
         AudxDspEffect::BelvaneMusic,
         0,
         {{5, M}, {0, M}, {6, H}, {24, M}, {25, M}},
         {},
         0,
         0,
         1024},
        {"filter and reverb dry to out1",
         AudxDspEffect::BelvaneMusic,
         0,
         {{5, M}, {0, M}, {6, H}, {24, M}, {26, M}},
         {},
         1,
         0,
         1024},
        {"filter and echo dry to out2",
         AudxDspEffect::BelvaneMusic,
         1,
         {{27, M}, {0, M}, {28, H}, {38, M}, {39, M}},
         {},
         2,
         0,
         1024},
        {"filter and echo dry to out3",
         AudxDspEffect::BelvaneMusic,
         1,
         {{27, M}, {0, M}, {28, H}, {38, M}, {40, M}},
         {},
         3,
         0,
         1024},
        {"filter to out4",
         AudxDspEffect::BelvaneMusic,
         2,
         {{41, M}, {0, M}, {42, H}, {47, M}},
         {},
         4,
         0,
         -1024},
        {"filter to out5",
         AudxDspEffect::BelvaneMusic,
         3,
         {{48, M}, {0, M}, {49, H}, {54, M}},
         {},
         5,
         0,
         -1024},
        {"CD-DA left to out14",
         AudxDspEffect::BelvaneMusic,
         X0,
         {{55, M}, {56, M}},
         {},
         14,
         0,
         1024},
        {"CD-DA right to out15",
         AudxDspEffect::BelvaneMusic,
         X1,
         {{57, M}, {58, M}},
         {},
         15,
         0,
         1024},
    };
    for (const WiringCase& c : cases) run_wiring(c);
}

TEST(AudxEffect, RingLengthBitsSetTheMask) {
    // The tap address of the 8192 wrap case now lies 8197 entries past the write, so after 5
    // samples it still reads an empty entry, and 0 is expected throughout.
    WiringCase longer = {"ring of 16384 does not wrap the tap",
                         AudxDspEffect::EchoLowpass,
                         0,
                         {{5, M}, {0, M}, {10, M}, {12, M}},
                         {{1, 8192 + 5}},
                         0,
                         5,
                         0,
                         kIn,
                         1 << 7};
    run_wiring(longer);
    // Bits 7 and 8 of the word pick the length: the mask is (0x2000 << bits) - 1, so 2 << 7 gives
    // 0x7FFF. The last word, 0xFE7F, sets all the other bits to show that they are ignored.
    const std::pair<uint16_t, uint32_t> masks[] = {
        {0, 0x1FFF}, {1 << 7, 0x3FFF}, {2 << 7, 0x7FFF}, {3 << 7, 0xFFFF}, {0xFE7F, 0x1FFF}};
    for (auto [word, mask] : masks) {
        std::vector<uint8_t> regs(kAudxRegisterBytes);
        put_word(regs, kAudxRingLengthWord, word);
        AudxEffectState st;
        st.kind = AudxDspEffect::RaceMix;
        int32_t in[16] = {}, out[16];
        audx_dsp_effect(st, regs.data(), in, out, nullptr);
        EXPECT_EQ(st.mask, mask) << word;
    }
}

TEST(AudxEffect, PositionMovesOnlyWhileAnEffectRuns) {
    std::vector<uint8_t> regs(kAudxRegisterBytes);
    int32_t in[16] = {}, out[16];
    // Kinds 0 and 9 lie just outside the eight effects and must leave the position alone. For the
    // others, three samples take the unsigned position from 0 to 0 - 3, which is 0xFFFFFFFD.
    for (int kind = 0; kind <= 9; ++kind) {
        AudxEffectState st;
        st.kind = static_cast<AudxDspEffect>(kind);
        for (int i = 0; i < 3; ++i) audx_dsp_effect(st, regs.data(), in, out, nullptr);
        EXPECT_EQ(st.position, (kind >= 1 && kind <= 8) ? 0xFFFFFFFDu : 0u) << kind;
    }
}

// A block of samples (rows of inputs, longer than the effect's inner runs) gives what the
// same samples give one at a time, for every effect, with random words and inputs.
TEST(AudxEffect, ABlockEqualsItsSamplesOneByOne) {
    uint32_t seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    constexpr uint32_t n = 150;
    for (int kind = 1; kind <= 8; ++kind) {
        std::vector<uint8_t> regs(kAudxRegisterBytes);
        for (int k = 0; k < 64; ++k) put_word(regs, kAudxCoefficients + 2 * k, uint16_t(next()));
        for (int k = 0; k < 32; ++k)
            put_word(regs, kAudxAddresses + 2 * k, uint16_t(next() & 0x1FFF));
        // Inputs and outputs lie in 16 rows of n samples, so sample t of row k is at k * n + t;
        // the CD-DA samples are interleaved in pairs instead.
        std::vector<int32_t> in(16 * n), cdda(2 * n), block(16 * n, 0);
        for (int32_t& v : in) v = int32_t(next() & 0xFFFFFF) - 0x800000;
        for (int32_t& v : cdda) v = int32_t(next() & 0xFFFF) - 0x8000;
        // Both states start equal and see the same samples, a in one call and b in 150.
        AudxEffectState a, b;
        a.kind = b.kind = static_cast<AudxDspEffect>(kind);
        const uint32_t mask =
            audx_dsp_effect_block(a, regs.data(), in.data(), n, cdda.data(), block.data(), n);
        for (uint32_t t = 0; t < n; ++t) {
            int32_t row[16], out[16];
            for (uint32_t k = 0; k < 16; ++k) row[k] = in[k * n + t];
            audx_dsp_effect(b, regs.data(), row, out, cdda.data() + 2 * t);
            for (uint32_t k = 0; k < 16; ++k) {
                // The returned mask has a bit for each output the block call produced; the other
                // rows are not compared.
                if ((mask >> k & 1) == 0) continue;
                ASSERT_EQ(block[k * n + t], out[k]) << kind << " sample " << t << " out " << k;
            }
        }
        EXPECT_EQ(a.position, b.position) << kind;
    }
}

// --- the effects step by step, as a plain reference ---

// Every effect worked one sample at a time with 64-bit values, the steps in their written
// order; the fast block path must give the same outputs, ring and states.
struct RefEffect {
    int64_t C[64];
    uint32_t A[32];
    // Zeroed at full size whatever the ring word says; accesses stay within the first mask + 1
    // entries.
    std::vector<int64_t> ring = std::vector<int64_t>(kAudxRingEntries, 0);
    uint32_t mask = 0x1FFF;
    uint32_t pos = 0;
    // Feedback states of the two echo taps, kept between samples: echo_b follows the first tap and
    // echo_a the second.
    int64_t echo_b = 0, echo_a = 0;
    int64_t lp[4] = {};    // x1, x2, y1, y2 of effect 1's low-pass section
    int64_t tp[6][2] = {}; // y1, y2 of each two-pole section
    int64_t bq[4][4] = {}; // x1, x2, y1, y2 of each biquad section
    int64_t line1 = 0, line2 = 0;

    explicit RefEffect(const std::vector<uint8_t>& regs) {
        for (int k = 0; k < 64; ++k) {
            // The cast restores the sign before the shift: 0x8000 becomes -32768 and then -4096, a
            // gain of -1. The low three bits fall away.
            const auto w = static_cast<int16_t>(regs[0x700 + 2 * k] << 8 | regs[0x701 + 2 * k]);
            C[k] = w >> 3;
        }
        for (int k = 0; k < 32; ++k)
            A[k] = uint32_t{regs[0x780 + 2 * k]} << 8 | regs[0x781 + 2 * k];
        // Bits 7 and 8 of the ring word double the 8192 entries up to three times, so the mask
        // runs from 0x1FFF to 0xFFFF.
        mask = (0x2000u << ((regs[0x402] << 8 | regs[0x403]) >> 7 & 3)) - 1;
    }
    static int64_t clip(int64_t v) { return std::clamp<int64_t>(v, -8388608, 8388607); }
    // The arithmetic shift rounds toward minus infinity: half of -262145 gives -131073. The
    // product is not limited here, so callers can add several and clip the sum once.
    int64_t m(int k, int64_t v) const { return (C[k] * v) >> 12; }
    // Returns a reference, so the same call serves reads and writes. pos falls by one per sample,
    // which brings an entry written at address a to address a + d after d samples. The unsigned
    // sum may wrap, because mask + 1 is a power of two.
    int64_t& R(uint32_t a) { return ring[(a + pos) & mask]; }
    int32_t out(int k, int64_t v) const { return static_cast<int32_t>(clip(m(k, v)) >> 8); }

    // The parameters from fb to dry are coefficient numbers; w, t1 and t2 are address numbers.
    // Both filtered taps go back into the ring with the input. The two results share the dry part
    // and differ in their tap.
    std::pair<int64_t, int64_t> echo(int64_t x, int fb, int fp1, int fp2, int gain, int in, int tap,
                                     int dry, int w, int t1, int t2) {
        // The four reads come before the write below, so a tap at the write address gets the entry
        // as it was before this sample.
        const int64_t a0 = R(A[t2]), a1 = R(A[t2] + 1), b0 = R(A[t1]), b1 = R(A[t1] + 1);
        echo_b = clip(m(fp1, b0) + m(fp2, b1) + m(fb, echo_b));
        echo_a = clip(m(fp1, a0) + m(fp2, a1) + m(fb, echo_a));
        R(A[w]) = clip(m(in, x) + m(gain, echo_a) + m(gain, echo_b));
        return {clip(m(tap, b0) + m(dry, x)), clip(m(tap, a0) + m(dry, x))};
    }
    // Taps I, U, L1, Q1, L2, Q2, O1..O4.
    std::pair<int64_t, int64_t> reverb(int64_t x, const int (&a)[10], int j, int k, int g, int d) {
        // The input is written before the first read, so a read at the same address hears it in
        // this very sample. The line writes further down are seen by later reads in the same way,
        // so the order of these steps must stay.
        R(A[a[0]]) = clip(m(0, x));
        const int64_t u = R(A[a[1]]);
        int64_t s = m(j + 1, R(A[a[3]])) + m(j + 2, R(A[a[3]] + 1)) + m(j + 3, line1);
        // The state keeps the limited sum, but the ring write starts again from the unlimited s
        // and clips once. Building it from line1 would give another value whenever s is out of
        // range.
        line1 = clip(s);
        R(A[a[2]]) = clip(s + m(j, u));
        s = m(j + 5, R(A[a[5]])) + m(j + 6, R(A[a[5]] + 1)) + m(j + 7, line2);
        line2 = clip(s);
        R(A[a[4]]) = clip(s + m(j + 4, u));
        // Coefficients k and k + 2 scale the two taps of the first channel, k + 1 and k + 3 those
        // of the second.
        const int64_t l = clip(m(k, R(A[a[6]])) + m(k + 2, R(A[a[7]])));
        const int64_t r = clip(m(k + 1, R(A[a[8]])) + m(k + 3, R(A[a[9]])));
        return {clip(m(g, l) + m(d, x)), clip(m(g, r) + m(d, x))};
    }
    // Takes the state as an argument, so that effect 1's low-pass and the numbered sections share
    // these steps. j is the first of five coefficients.
    static int64_t biquad_on(const int64_t* C, int64_t (&s)[4], int64_t x, int j) {
        const auto mm = [C](int k, int64_t v) { return (C[k] * v) >> 12; };
        const int64_t xs = clip(mm(0, x));
        const int64_t y =
            mm(j, xs) + mm(j + 1, s[0]) + mm(j + 2, s[1]) + mm(j + 3, s[2]) + mm(j + 4, s[3]);
        // The older values move first; otherwise both places would hold the same sample.
        s[1] = s[0];
        s[0] = xs;
        s[3] = s[2];
        // The value fed back is 2 * y alone; the direct part through coefficient 2 is added to the
        // output and not stored. With xs at 0x40000, coefficient j at 2048 and the rest 0, y is
        // 0x20000 and the output 0x40000.
        s[2] = clip(2 * y);
        return clip(2 * (mm(2, xs) + y));
    }
    int64_t biquad(int n, int64_t x, int j) { return biquad_on(C, bq[n], x, j); }
    // A coefficient of one half passes the value through the doubling stages; a larger one makes
    // it grow at each of the eleven stages until the limit holds it.
    int64_t overdrive(int64_t x, int a, int b) const {
        for (int i = 0; i < 11; ++i) x = clip(2 * m(a, x));
        return clip(m(b, x));
    }
    // Feeds back its own last two outputs and no earlier inputs. The stored output is the limited
    // one, so clipping affects the samples that follow.
    int64_t two_pole(int n, int64_t x, int j) {
        const int64_t y = clip(2 * (m(j, x) + m(j + 1, tp[n][0]) + m(j + 2, tp[n][1])));
        tp[n][1] = tp[n][0];
        tp[n][0] = y;
        return y;
    }

    // One sample of effect kind: the named outputs into o (the others stay 0).
    void step(int kind, const int64_t* in, int64_t X0, int64_t X1, int32_t* o) {
        // Address numbers in the order the reverb takes them. Effect 7 uses the second set because
        // its echo has addresses 0 to 2; effects 5, 6 and 8 keep their echo at 10 to 12.
        static constexpr int kTapsA[10] = {0, 3, 1, 4, 2, 7, 5, 8, 6, 9};
        static constexpr int kTapsB[10] = {3, 6, 4, 7, 5, 10, 8, 11, 9, 12};
        std::fill(o, o + 16, 0);
        // Scaled inputs for effects 2, 3, 5 and 7. The others use some of words 5 to 9 for
        // something else and scale their inputs themselves; the loop changes no state, so it can
        // run for them too.
        int64_t g[5];
        for (int i = 0; i < 5; ++i) g[i] = clip(m(5 + i, in[i]));
        switch (kind) {
        case 1: {
            auto [e0, e1] = echo(clip(m(5, in[0])), 8, 6, 7, 9, 0, 10, 11, 0, 1, 2);
            o[0] = out(12, e0);
            o[1] = out(13, e1);
            o[2] = out(20, biquad_on(C, lp, clip(m(14, in[1])), 15));
            break;
        }
        case 2: {
            const int64_t h = clip(m(10, in[5]));
            // The rows are summed without a limit and clipped once where they are used. Inside
            // this case the name hides the coefficient constant M.
            int64_t M[4];
            for (int r = 0; r < 4; ++r)
                M[r] = m(11 + r, g[0]) + m(15 + r, g[1]) + m(19 + r, g[2]) + m(23 + r, g[3]);
            int64_t p = clip(M[0]), q = clip(M[3]);
            for (int i = 0; i < 3; ++i) p = two_pole(i, p, 27 + 3 * i);
            for (int i = 0; i < 3; ++i) q = two_pole(3 + i, q, 36 + 3 * i);
            const int64_t L = m(0, clip(M[1])) + m(0, p), Rr = m(0, clip(M[2])) + m(0, q);
            auto [e0, e1] = echo(g[4], 47, 45, 46, 48, 0, 49, 50, 0, 1, 2);
            const int64_t od = overdrive(h, 51, 52);
            o[0] = out(53, clip(L));
            o[1] = out(54, clip(Rr));
            o[2] = out(55, e0);
            o[3] = out(56, e1);
            o[4] = out(57, od);
            break;
        }
        case 3: {
            const int64_t h = clip(m(10, in[5]));
            const int64_t S = clip(m(11, g[0]) + m(12, g[1]) + m(13, g[2]) + m(14, g[3]));
            auto [e0, e1] = echo(g[4], 17, 15, 16, 18, 0, 19, 20, 0, 1, 2);
            const int64_t od = overdrive(h, 21, 22);
            o[0] = out(23, S);
            o[1] = out(24, S);
            o[2] = out(25, e0);
            o[3] = out(26, e1);
            o[4] = out(27, od);
            break;
        }
        // The input words are swapped against g, where word 5 goes with input 0 and word 6 with
        // input 1, so both products are worked out here.
        case 4: {
            auto [e0, e1] = echo(clip(m(6, in[0])), 9, 7, 8, 10, 0, 11, 12, 0, 1, 2);
            o[0] = out(13, e0);
            o[1] = out(14, e1);
            o[4] = out(17, overdrive(clip(m(5, in[5])), 15, 16));
            break;
        }
        // Reverb and echo share one ring, and the reverb runs first. Where their addresses meet,
        // the echo's taps read what the reverb has written in this sample, so the two calls cannot
        // change places.
        case 5: {
            const int64_t f = biquad(0, clip(m(11, g[0]) + m(12, g[1])), 17);
            auto [r0, r1] = reverb(f, kTapsA, 26, 22, 34, 35);
            const int64_t b1 =
                biquad(1, clip(m(13, g[0]) + m(14, g[1]) + m(15, g[2]) + m(16, g[3])), 36);
            const int64_t b2 = biquad(2, b1, 48);
            auto [e0, e1] = echo(b2, 55, 53, 54, 56, 0, 57, 58, 10, 11, 12);
            o[0] = out(41, r0);
            o[1] = out(42, r1);
            o[4] = out(43, g[1]);
            o[5] = out(44, g[2]);
            o[14] = out(45, clip(m(9, X0)));
            o[15] = out(46, clip(m(10, X1)));
            o[6] = out(47, f);
            o[7] = out(59, b1);
            o[2] = out(60, e0);
            o[3] = out(61, e1);
            break;
        }
        case 6: {
            const int64_t f0 = biquad(0, clip(m(5, in[0])), 11);
            const int64_t f1 = biquad(1, clip(m(6, in[2])), 16);
            const int64_t f2 = biquad(2, clip(m(7, in[3])), 21);
            const int64_t f3 = biquad(3, clip(m(8, in[1])), 26);
            auto [r0, r1] = reverb(clip(m(31, f0) + m(32, f1) + m(33, f2)), kTapsA, 38, 34, 46, 47);
            o[0] = out(48, r0);
            o[1] = out(49, r1);
            o[14] = out(50, clip(m(9, X0)));
            o[15] = out(51, clip(m(10, X1)));
            auto [e0, e1] = echo(f3, 54, 52, 53, 55, 0, 56, 57, 10, 11, 12);
            o[2] = out(58, e0);
            o[3] = out(59, e1);
            break;
        }
        case 7: {
            const int64_t x0 = clip(m(9, X0)), x1 = clip(m(10, X1));
            const int64_t f = biquad(0, clip(m(11, g[0]) + m(12, g[1])), 19);
            // The echo runs before the reverb here, the reverse of effects 5, 6 and 8, so the
            // reverb can read the entry the echo has just written.
            auto [e0, e1] = echo(
                clip(m(13, g[0]) + m(14, g[1]) + m(15, g[2]) + m(16, g[3]) + m(17, x0) + m(18, x1)),
                26, 24, 25, 27, 0, 28, 29, 0, 1, 2);
            auto [r0, r1] = reverb(f, kTapsB, 34, 30, 42, 43);
            const int64_t b1 = biquad(1, e0, 44), b2 = biquad(2, e1, 49);
            o[2] = out(54, b1);
            o[3] = out(55, b2);
            o[1] = out(56, r1);
            o[4] = out(57, g[1]);
            o[5] = out(58, g[2]);
            o[0] = out(59, r0);
            o[14] = out(60, x0);
            o[15] = out(61, x1);
            break;
        }
        case 8: {
            const int64_t f = biquad(0, clip(m(5, in[0])), 6);
            auto [r0, r1] = reverb(f, kTapsA, 15, 11, 23, 24);
            o[0] = out(25, r0);
            o[1] = out(26, r1);
            const int64_t b1 = biquad(1, clip(m(27, in[1])), 28);
            auto [e0, e1] = echo(b1, 35, 33, 34, 36, 0, 37, 38, 10, 11, 12);
            o[2] = out(39, e0);
            o[3] = out(40, e1);
            o[4] = out(47, biquad(2, clip(m(41, in[2])), 42));
            o[5] = out(54, biquad(3, clip(m(48, in[3])), 49));
            o[14] = out(56, clip(m(55, X0)));
            o[15] = out(58, clip(m(57, X1)));
            break;
        }
        default: break;
        }
        // Moves after the last ring access, since the whole sample must use one position. Below 0
        // it wraps to 0xFFFFFFFF, and the mask keeps the entry in range.
        pos -= 1;
    }
};

struct Lcg {
    uint32_t seed;
    uint32_t operator()() {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    }
};

// One effect through blocks of several lengths against the reference, from ring position 5
// (so that the position wraps through 0): the outputs, the position and the whole ring.
void expect_blocks_follow_steps(int kind, const std::vector<uint8_t>& regs, bool quiet, Lcg& next,
                                const std::string& what, int rounds = 1) {
    // The lengths add up to 559 samples a round and include a single sample and odd sizes, so
    // states must carry over between calls of different length.
    constexpr uint32_t kBlocks[] = {128, 1, 3, 128, 64, 100, 7, 128};
    RefEffect ref(regs);
    AudxEffectState st;
    st.kind = static_cast<AudxDspEffect>(kind);
    st.position = 5;
    ref.pos = 5;
    uint32_t t_all = 0;
    for (int round = 0; round < rounds; ++round) {
        for (uint32_t n : kBlocks) {
            // The output rows start with a marker value, so a row that is reported as produced but
            // not filled shows up as a mismatch.
            std::vector<int32_t> in(16 * n), cdda(2 * n), block(16 * n, 0x5A5A);
            for (int32_t& v : in)
                v = quiet ? int32_t(next() & 0x1FFFF) - 0x10000
                          : int32_t(next() & 0xFFFFFF) - 0x800000;
            for (int32_t& v : cdda) v = (int32_t(next() & 0xFFFF) - 0x8000) * 256;
            const uint32_t produced =
                audx_dsp_effect_block(st, regs.data(), in.data(), n, cdda.data(), block.data(), n);
            for (uint32_t t = 0; t < n; ++t, ++t_all) {
                int64_t row[16];
                for (uint32_t k = 0; k < 16; ++k) row[k] = in[k * n + t];
                int32_t want[16];
                ref.step(kind, row, cdda[2 * t], cdda[2 * t + 1], want);
                for (uint32_t k = 0; k < 16; ++k) {
                    // An output without its bit counts as 0, and the reference has to agree, so a
                    // missing bit for a live output fails too.
                    const int32_t got = (produced >> k & 1) ? block[k * n + t] : 0;
                    ASSERT_EQ(got, want[k])
                        << "kind " << kind << " " << what << " sample " << t_all << " output " << k;
                }
            }
        }
    }
    EXPECT_EQ(st.position, ref.pos) << kind;
    // Covers the full array: with a shorter ring, a change beyond the mask would mean an address
    // was not wrapped.
    for (uint32_t i = 0; i < kAudxRingEntries; ++i)
        ASSERT_EQ(st.ring[i], ref.ring[i]) << "kind " << kind << " " << what << " ring entry " << i;
}

// Every effect through blocks of several lengths against the reference: random coefficient
// words (so that values often reach the 24-bit limit), inputs loud and quiet, and delay
// addresses spread over the ring or packed within a few samples, where a sample reads what
// the ones just before it wrote.
TEST(AudxEffect, BlocksFollowTheStepsSampleBySample) {
    Lcg next{777};
    for (int kind = 1; kind <= 8; ++kind) {
        for (int variant = 0; variant < 4; ++variant) {
            // The four variants pair spread or packed addresses with loud or quiet values. The
            // same number picks the ring length below, from 8192 to 65536 entries.
            const bool packed = variant & 1, quiet = variant & 2;
            std::vector<uint8_t> regs(kAudxRegisterBytes);
            for (int k = 0; k < 64; ++k)
                put_word(regs, kAudxCoefficients + 2 * k,
                         static_cast<uint16_t>(quiet ? (next() & 0x1FFF) - 0x1000 : next()));
            for (int k = 0; k < 32; ++k)
                put_word(regs, kAudxAddresses + 2 * k,
                         static_cast<uint16_t>(packed ? next() % 24 : next()));
            put_word(regs, kAudxRingLengthWord, static_cast<uint16_t>((variant & 3) << 7));
            expect_blocks_follow_steps(kind, regs, quiet, next,
                                       "variant " + std::to_string(variant));
            // An ASSERT in the helper returns from the helper alone; without this check the loops
            // would go on after a failure.
            if (HasFatalFailure()) return;
        }
    }
}

// The same with the delay addresses whole steps apart (address k at base + step × place k),
// so that the later runs read what the earlier ones wrote over three rounds of the blocks:
// the places put each read of the reverbs just above the write it should hear (input, tap,
// line 1 and its read, two outputs, line 2 and its read, two outputs, the echo's write and
// taps), else a later write would cover every entry before a read. At a step of 127 a write
// and a read meet within a run of 128 samples; at 128 and 129 none do. A base below the top
// puts the later addresses past the ring's end, so that their entries wrap through entry 0
// within a run.
TEST(AudxEffect, BlocksFollowTheStepsWithAddressesAStepApart) {
    struct Layout {
        uint16_t step;
        uint16_t base;
        bool quiet;     // inputs
        uint16_t words; // coefficient words within +-words / 2 (0: any), so that the filter
                        // states neither all reach the limit nor die away
        uint16_t ring_bits;
    };
    // A base of 65536 - 6 * step puts place 5 one step below the top and place 6 at 65536, which
    // is address 0 in 16 bits. 65536 is a multiple of each ring length, so the shorter rings wrap
    // there too.
    constexpr Layout kLayouts[] = {
        {127, 0, false, 0, 0},
        {128, 0, true, 0x2000, 1},
        {129, 0, false, 0x6000, 2},
        {127, 65536 - 6 * 127, true, 0x2000, 0},
        {128, 65536 - 6 * 128, false, 0, 3},
        {129, 65536 - 6 * 129, false, 0x6000, 0},
        {128, 0, false, 0x6000, 1},
    };
    constexpr uint16_t kPlace[13] = {0, 2, 6, 1, 3, 4, 5, 7, 8, 9, 10, 11, 12};
    Lcg next{4242};
    for (const Layout& l : kLayouts) {
        for (int kind = 1; kind <= 8; ++kind) {
            std::vector<uint8_t> regs(kAudxRegisterBytes);
            for (int k = 0; k < 64; ++k) {
                // A span of 0 has to skip the modulo. With 0x2000 the words run from -0x1000 to
                // 0xFFF, gains of up to one eighth; the unsigned subtraction wraps, and the cast
                // to 16 bits gives the negative word.
                const uint32_t w = l.words ? next() % l.words - l.words / 2 : next();
                put_word(regs, kAudxCoefficients + 2 * k, static_cast<uint16_t>(w));
            }
            for (int k = 0; k < 32; ++k)
                put_word(regs, kAudxAddresses + 2 * k,
                         static_cast<uint16_t>(l.base + (k < 13 ? kPlace[k] : k) * l.step));
            put_word(regs, kAudxRingLengthWord, static_cast<uint16_t>(l.ring_bits << 7));
            // Three rounds make 1677 samples, more than the 12 x 129 = 1548 entries between the
            // first place and the last at the widest step.
            expect_blocks_follow_steps(
                kind, regs, l.quiet, next,
                "step " + std::to_string(l.step) + " words " + std::to_string(l.words), 3);
            if (HasFatalFailure()) return;
        }
    }
}

TEST(AudxEffect, ResetClearsRingAndStatesButKeepsTheMask) {
    // Sets one field of each kind of state, with high section numbers, so that a reset that stops
    // short is caught.
    AudxEffectState st;
    st.kind = AudxDspEffect::BelvaneMusic;
    st.ring[123] = 5;
    st.position = 9;
    st.echo_a = 1;
    st.biquad[3].y2 = 4;
    st.two_pole[5].y1 = 2;
    st.line2 = 7;
    st.mask = 0x7FFF;
    audx_effect_reset(st);
    EXPECT_EQ(st.kind, AudxDspEffect::None);
    EXPECT_EQ(st.ring[123], 0);
    EXPECT_EQ(st.position, 0u);
    EXPECT_EQ(st.echo_a, 0);
    EXPECT_EQ(st.biquad[3].y2, 0);
    EXPECT_EQ(st.two_pole[5].y1, 0);
    EXPECT_EQ(st.line2, 0);
    EXPECT_EQ(st.mask, 0x7FFFu);
}

// --- recognition ---

TEST(AudxRecognition, Fnv1a64) {
    // Known values of the 64-bit FNV-1a hash; they change if the xor and the multiplication swap
    // places. strlen keeps the terminating zero out of the hash.
    const std::pair<const char*, uint64_t> vectors[] = {{"", 0xcbf29ce484222325ull},
                                                        {"a", 0xaf63dc4c8601ec8cull},
                                                        {"foobar", 0x85944171f73967e8ull}};
    for (auto [text, hash] : vectors)
        EXPECT_EQ(audx_fnv1a64(reinterpret_cast<const uint8_t*>(text), std::strlen(text)), hash);
}

TEST(AudxRecognition, EachProgramHashGivesItsEffect) {
    // Two hashes lead to BelvaneMusic. The entry after them differs from the second in its last
    // bit alone and must be Unknown, so a match has to be exact.
    const std::pair<uint64_t, AudxDspEffect> table[] = {
        {0x28d193820b672689ull, AudxDspEffect::EchoLowpass},
        {0x52eb1a292d71456eull, AudxDspEffect::RaceMatrix},
        {0x6f2865d1e8a26bd6ull, AudxDspEffect::RaceMix},
        {0x537000ac74780188ull, AudxDspEffect::EchoOverdrive},
        {0x26e94791cd492f34ull, AudxDspEffect::BelvaneRace},
        {0xe8aa8e4669cad02dull, AudxDspEffect::BelvaneSelect},
        {0xcbe703f075a305f9ull, AudxDspEffect::BelvaneNameEntry},
        {0x73646c58f2c36918ull, AudxDspEffect::BelvaneMusic},
        {0x84aef35904595a7full, AudxDspEffect::BelvaneMusic},
        {0x84aef35904595a7eull, AudxDspEffect::Unknown},
        {0, AudxDspEffect::Unknown},
    };
    for (auto [hash, kind] : table) EXPECT_EQ(audx_effect_for_hash(hash), kind) << std::hex << hash;
}

TEST(AudxRecognition, EmptyProgramIsNoneAndOneByteIsUnknown) {
    std::vector<uint8_t> program(kAudxProgramBytes);
    EXPECT_EQ(audx_effect_for_program(program.data()), AudxDspEffect::None);
    program[1023] = 1;
    EXPECT_EQ(audx_effect_for_program(program.data()), AudxDspEffect::Unknown);
}

TEST(AudxRecognition, NamesPrintedForEachKind) {
    EXPECT_STREQ(audx_effect_name(AudxDspEffect::None), "none");
    EXPECT_STREQ(audx_effect_name(AudxDspEffect::EchoLowpass), "echo+lowpass");
    EXPECT_STREQ(audx_effect_name(AudxDspEffect::BelvaneNameEntry),
                 "Belvane name entry: reverb, filtered echo, straight sends");
    EXPECT_STREQ(audx_effect_name(AudxDspEffect::Unknown), "unknown");
    EXPECT_STREQ(audx_effect_name(static_cast<AudxDspEffect>(200)), "unknown");
}

TEST(AudxRecognition, ProgramIsRecognisedAtTheEndOfTheNextSample) {
    Rig rig;
    // Writing a program byte does not change the effect by itself; the next sample updates the
    // kind and clears program_changed.
    audx_write_byte(rig.m, 0x900, 0x5A);
    EXPECT_EQ(rig.m.effect.kind, AudxDspEffect::None);
    rig.sample();
    EXPECT_EQ(rig.m.program_changed, 0);
    EXPECT_EQ(rig.m.effect.kind, AudxDspEffect::Unknown);
    // Unknown programs give no output and do not move the ring.
    for (int i = 0; i < 3; ++i) rig.sample();
    EXPECT_EQ(rig.m.effect.position, 0u);
    audx_write_byte(rig.m, 0x900, 0);
    rig.sample();
    EXPECT_EQ(rig.m.effect.kind, AudxDspEffect::None);
}

TEST(AudxRecognition, RewritingTheSameProgramOrACoefficientKeepsTheEffect) {
    Rig rig;
    audx_write_byte(rig.m, 0x900, 0x5A);
    rig.sample();
    rig.m.effect.kind = AudxDspEffect::RaceMix; // as if the program were known
    // These four samples and the one after the writes below take the position from 0 to -5, which
    // is 0xFFFFFFFB. The sample before them ran without a known effect and did not move it.
    for (int i = 0; i < 4; ++i) rig.sample();
    rig.m.effect.ring[77] = 3;
    // The byte is the one already there, and the coefficient lies outside the program, so neither
    // write may restart the effect or clear the ring.
    audx_write_byte(rig.m, 0x900, 0x5A);
    audx_write(rig.m, kAudxCoefficients + 10, uint16_t{0x1234});
    rig.sample();
    EXPECT_EQ(rig.m.effect.kind, AudxDspEffect::RaceMix);
    EXPECT_EQ(rig.m.effect.position, 0xFFFFFFFBu);
    EXPECT_EQ(rig.m.effect.ring[77], 3);
    // A changed byte starts the effect again from a silent ring.
    audx_write_byte(rig.m, 0x901, 1);
    rig.sample();
    EXPECT_EQ(rig.m.effect.kind, AudxDspEffect::Unknown);
    EXPECT_EQ(rig.m.effect.ring[77], 0);
    EXPECT_EQ(rig.m.effect.position, 0u);
}

// --- the effect inside the model ---

TEST(AudxEffectMix, SlotSendsThroughTheEffectToItsReturn) {
    Rig rig;
    for (int i = 0; i < 4; ++i) rig.put16(0x5000 + 2 * i, 0x4000);
    rig.play(0, 0x5000, 0x20, 0, 3, 0, kDirect);
    rig.word(0, 0x16, 0x00E0); // no direct send; effect output 0 returns centred
    rig.word(0, 0x14, 7);      // into mix input 0 at full level
    // The dry path to output 0 of EchoLowpass: word 5 on the input, 11 for the dry gain and 12 on
    // the output.
    audx_write(rig.m, kAudxCoefficients + 2 * 5, M);
    audx_write(rig.m, kAudxCoefficients + 2 * 11, M);
    audx_write(rig.m, kAudxCoefficients + 2 * 12, M);
    rig.m.effect.kind = AudxDspEffect::EchoLowpass;
    // 0x4000 << 8 into the effect, twice negated on the way, once on the return.
    EXPECT_EQ(rig.sample(), std::make_pair(-0x4000, -0x4000));
    // The register holds the 16-bit result, -0x4000 as 0xC000. The next output stays 0 because
    // coefficient 13 is not set.
    EXPECT_EQ(audx_read(rig.m, kAudxEffectOutputs, 2), 0xC000u);
    EXPECT_EQ(audx_read(rig.m, kAudxEffectOutputs + 2, 2), 0u);

    rig.m.dsp_enabled = 0; // a dry render: no mix input, no effect
    EXPECT_EQ(rig.sample(), std::make_pair(0, 0));

    // With the send off again, nothing reaches mix input 0: the effect reads silence there,
    // and nothing of the earlier samples.
    rig.m.dsp_enabled = 1;
    EXPECT_EQ(rig.sample(), std::make_pair(-0x4000, -0x4000));
    rig.word(0, 0x14, 0);
    EXPECT_EQ(rig.sample(), std::make_pair(0, 0));
    EXPECT_EQ(audx_read(rig.m, kAudxEffectOutputs, 2), 0u);
}

TEST(AudxEffectMix, MixInputsAreLimitedTo24Bits) {
    Rig rig;
    for (int i = 0; i < 4; ++i) rig.put16(0x5000 + 2 * i, 0x7FFF);
    for (uint32_t s = 0; s < 4; ++s) {
        rig.play(s, 0x5000, 0x20, 0, 3, 0, kDirect);
        rig.word(s, 0x16, 0);
        rig.word(s, 0x14, 7);
    }
    // Replaces the 0 written in the loop, so that effect output 0 returns through slot 0 alone.
    rig.word(0, 0x16, 0x00E0);
    audx_write(rig.m, kAudxCoefficients + 2 * 5, M);
    audx_write(rig.m, kAudxCoefficients + 2 * 11, M);
    audx_write(rig.m, kAudxCoefficients + 2 * 12, H); // one half on the way out
    rig.m.effect.kind = AudxDspEffect::EchoLowpass;
    // Four full slots sum to 4 x 0x7FFF00, limited to 0x7FFFFF before the effect.
    EXPECT_EQ(rig.sample().first, (0x7FFFFF / 2) >> 8);
}

TEST(AudxEffectMix, CddaThroughTheEffectReturnsOnSlots14And15) {
    Rig rig;
    // Effect outputs 14 and 15 return through the slots of the same number, one side each, so that
    // swapped channels would show.
    rig.word(14, 0x16, 0x00FF); // left only
    rig.word(15, 0x16, 0x00EF); // right only
    // Words 9 and 45 carry the left channel, 10 and 46 the right. Two negations each bring 1200
    // and -700 back unchanged.
    audx_write(rig.m, kAudxCoefficients + 2 * 9, M);
    audx_write(rig.m, kAudxCoefficients + 2 * 45, M);
    audx_write(rig.m, kAudxCoefficients + 2 * 10, M);
    audx_write(rig.m, kAudxCoefficients + 2 * 46, M);
    rig.m.effect.kind = AudxDspEffect::BelvaneRace;
    EXPECT_EQ(rig.sample(1200, -700), std::make_pair(1200, -700));
}

} // namespace
