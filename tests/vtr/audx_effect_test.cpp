#include "vtr/audx_rig.h"

#include <gtest/gtest.h>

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

void put_word(std::vector<uint8_t>& regs, uint32_t address, uint16_t value) {
    regs[address] = static_cast<uint8_t>(value >> 8);
    regs[address + 1] = static_cast<uint8_t>(value);
}

// Runs one path: only its coefficients are set, so every other output stays 0.
void run_wiring(const WiringCase& c) {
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
    for (int t = 0; t <= c.delay; ++t) {
        audx_dsp_effect(st, regs.data(), in, out, x);
        for (int k = 0; k < 16; ++k) {
            int want = (t == c.delay && k == c.output) ? c.expected : 0;
            EXPECT_EQ(out[k], want) << c.name << ": output " << k << " at sample " << t;
        }
    }
}

TEST(AudxEffectWiring, EchoLowpass) {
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

TEST(AudxEffectWiring, RaceMatrix) {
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

TEST(AudxEffectWiring, EchoOverdrive) {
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

TEST(AudxEffectWiring, BelvaneRace) {
    const Words apart = {{1, 100}, {2, 200}, {10, 1000}, {11, 1001}, {12, 1002}};
    Words wet = apart;
    wet.push_back({5, 7});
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
        std::vector<int32_t> in(16 * n), cdda(2 * n), block(16 * n, 0);
        for (int32_t& v : in) v = int32_t(next() & 0xFFFFFF) - 0x800000;
        for (int32_t& v : cdda) v = int32_t(next() & 0xFFFF) - 0x8000;
        AudxEffectState a, b;
        a.kind = b.kind = static_cast<AudxDspEffect>(kind);
        const uint32_t mask =
            audx_dsp_effect_block(a, regs.data(), in.data(), n, cdda.data(), block.data(), n);
        for (uint32_t t = 0; t < n; ++t) {
            int32_t row[16], out[16];
            for (uint32_t k = 0; k < 16; ++k) row[k] = in[k * n + t];
            audx_dsp_effect(b, regs.data(), row, out, cdda.data() + 2 * t);
            for (uint32_t k = 0; k < 16; ++k) {
                if ((mask >> k & 1) == 0) continue;
                ASSERT_EQ(block[k * n + t], out[k]) << kind << " sample " << t << " out " << k;
            }
        }
        EXPECT_EQ(a.position, b.position) << kind;
    }
}

TEST(AudxEffect, ResetClearsRingAndStatesButKeepsTheMask) {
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
    const std::pair<const char*, uint64_t> vectors[] = {{"", 0xcbf29ce484222325ull},
                                                        {"a", 0xaf63dc4c8601ec8cull},
                                                        {"foobar", 0x85944171f73967e8ull}};
    for (auto [text, hash] : vectors)
        EXPECT_EQ(audx_fnv1a64(reinterpret_cast<const uint8_t*>(text), std::strlen(text)), hash);
}

TEST(AudxRecognition, EachProgramHashGivesItsEffect) {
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
    for (int i = 0; i < 4; ++i) rig.sample();
    rig.m.effect.ring[77] = 3;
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
    audx_write(rig.m, kAudxCoefficients + 2 * 5, M);
    audx_write(rig.m, kAudxCoefficients + 2 * 11, M);
    audx_write(rig.m, kAudxCoefficients + 2 * 12, M);
    rig.m.effect.kind = AudxDspEffect::EchoLowpass;
    // 0x4000 << 8 into the effect, twice negated on the way, once on the return.
    EXPECT_EQ(rig.sample(), std::make_pair(-0x4000, -0x4000));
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
    rig.word(14, 0x16, 0x00FF); // left only
    rig.word(15, 0x16, 0x00EF); // right only
    audx_write(rig.m, kAudxCoefficients + 2 * 9, M);
    audx_write(rig.m, kAudxCoefficients + 2 * 45, M);
    audx_write(rig.m, kAudxCoefficients + 2 * 10, M);
    audx_write(rig.m, kAudxCoefficients + 2 * 46, M);
    rig.m.effect.kind = AudxDspEffect::BelvaneRace;
    EXPECT_EQ(rig.sample(1200, -700), std::make_pair(1200, -700));
}

} // namespace
