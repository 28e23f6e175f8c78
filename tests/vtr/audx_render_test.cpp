// Long synthetic renders pinned by a hash of every output sample: 32 slots with random
// registers (every source, format, XOR and loop mode, envelopes, oscillators, modulation,
// sends), changed while they play by register writes, direct register stores, key
// events, coefficient and ring-length changes, a program change and a copy of the model.
// Any change in what the model computes changes the hash.
#include "vtr/audx_rig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <vector>

using namespace audx_rig;

namespace {

struct Random {
    uint64_t s;
    uint32_t next() {
        s += 0x9E3779B97F4A7C15ull;
        uint64_t z = s;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return static_cast<uint32_t>((z ^ (z >> 31)) >> 16);
    }
    uint32_t below(uint32_t n) { return next() % n; }
    uint16_t word() { return static_cast<uint16_t>(next()); }
};

struct Hash {
    uint64_t h = 0xcbf29ce484222325ull;
    void byte(uint8_t b) {
        h ^= b;
        h *= 0x100000001b3ull;
    }
    void u16(uint32_t v) {
        byte(static_cast<uint8_t>(v >> 8));
        byte(static_cast<uint8_t>(v));
    }
    void u32(uint32_t v) {
        u16(v >> 16);
        u16(v);
    }
};

// A random value for word `offset` of a slot's registers, biased towards slots that sound.
uint16_t slot_word(Random& rng, uint32_t offset) {
    switch (offset) {
    case 0x00: {
        const uint32_t source_pick = rng.below(10);
        const uint32_t source = source_pick < 7 ? 0 : source_pick - 6;
        return static_cast<uint16_t>((rng.below(8) ? 0x0800 : 0) | rng.below(4) << 9 | source << 7 |
                                     rng.below(4) << 5 | rng.below(2) << 4 | rng.below(16));
    }
    case 0x04: return static_cast<uint16_t>(rng.below(8) ? rng.below(3000) : rng.word());
    case 0x06: return static_cast<uint16_t>(rng.below(8) ? rng.below(6000) : rng.word());
    case 0x0A: return static_cast<uint16_t>(rng.word() & 0x7FFF);
    case 0x0C: {
        const uint32_t flags = (rng.below(8) ? 0 : 0x200) | (rng.below(8) ? 0 : 0x100);
        return static_cast<uint16_t>(flags | (rng.below(4) ? rng.below(48) : rng.below(256)));
    }
    case 0x0E: {
        const uint32_t level = rng.below(3) ? rng.below(5) : 5 + rng.below(11);
        return static_cast<uint16_t>(level << 12 | (rng.word() & 0xFFF));
    }
    case 0x10: {
        const uint32_t octave = rng.below(4) ? rng.below(5) - 2 : rng.below(16);
        return static_cast<uint16_t>((octave & 15) << 11 | (rng.word() & 0x3FF));
    }
    case 0x12: return static_cast<uint16_t>((rng.below(8) ? 0 : 0x8000) | (rng.word() & 0x7FFF));
    case 0x14: return static_cast<uint16_t>(rng.word() & 0x7F);
    default: return rng.word(); // start address, rates, sends
    }
}

void key_slot(Rig& rig, uint32_t s, bool on) {
    const uint16_t control = static_cast<uint16_t>(audx_read(rig.m, 0x20 * s, 2));
    rig.word(s, 0x00, static_cast<uint16_t>((control & ~0x0800u) | (on ? 0x1800 : 0x1000)));
}

void random_slot(Rig& rig, Random& rng, uint32_t s) {
    for (uint32_t offset = 0x02; offset < 0x18; offset += 2)
        rig.word(s, offset, slot_word(rng, offset));
    rig.word(s, 0x00, static_cast<uint16_t>(slot_word(rng, 0x00) | 0x1000));
}

uint16_t random_coefficient(Random& rng) {
    if (rng.below(6) == 0) return rng.word();
    return static_cast<uint16_t>(rng.below(0x9000) - 0x4800);
}

void random_effect_registers(Rig& rig, Random& rng) {
    for (uint32_t k = 0; k < 64; ++k)
        audx_write(rig.m, kAudxCoefficients + 2 * k, random_coefficient(rng));
    for (uint32_t k = 0; k < 32; ++k) audx_write(rig.m, kAudxAddresses + 2 * k, rng.word());
    audx_write(rig.m, kAudxRingLengthWord, static_cast<uint16_t>(rng.below(4) << 7));
}

// One scene change.
void random_event(Rig& rig, Random& rng) {
    const uint32_t s = rng.below(32);
    switch (rng.below(12)) {
    case 0:
    case 1: key_slot(rig, s, true); break;
    case 2: key_slot(rig, s, false); break;
    case 3: random_slot(rig, rng, s); break;
    case 4:
    case 5: {
        const uint32_t offset = 2 + 2 * rng.below(11);
        rig.word(s, offset, slot_word(rng, offset));
        break;
    }
    case 6: rig.m.regs[0x20 * s + rng.below(0x18)] = static_cast<uint8_t>(rng.next()); break;
    case 7:
        audx_write(rig.m, 0x400, static_cast<uint16_t>(rng.below(4) ? 15 : rng.below(16)));
        break;
    case 8:
        audx_write(rig.m, kAudxCoefficients + 2 * rng.below(64), random_coefficient(rng));
        break;
    case 9: audx_write(rig.m, kAudxAddresses + 2 * rng.below(32), rng.word()); break;
    case 10:
        if (rng.below(4) == 0)
            audx_write(rig.m, kAudxRingLengthWord, static_cast<uint16_t>(rng.below(4) << 7));
        break;
    default:
        // A changed program resets the effect at the end of the next sample.
        if (rng.below(8) == 0)
            audx_write_byte(rig.m, kAudxProgram + rng.below(kAudxProgramBytes), 1);
        break;
    }
}

void hash_state(Hash& hash, const AudxModel& m) {
    for (uint8_t b : m.regs) hash.byte(b);
    for (const AudxSlotState& st : m.slots) {
        hash.byte(st.phase);
        hash.u16(st.level);
        hash.u32(st.rate_accumulator);
        hash.byte(st.attack_toggle);
        hash.byte(st.ended);
        hash.byte(st.backwards);
        hash.u32(st.position);
        hash.u32(st.fraction);
        hash.byte(st.lfo_phase);
        hash.u16(st.lfo_countdown);
        hash.byte(st.lfo_noise);
    }
    for (const auto& half : m.history)
        for (int16_t v : half) hash.u16(static_cast<uint16_t>(v));
    hash.u32(m.noise);
    hash.u32(m.sample_counter);
    hash.u32(m.effect.position);
    for (int32_t v : m.effect.ring) hash.u32(static_cast<uint32_t>(v));
}

struct Scene {
    const char* name;
    AudxDspEffect kind;
    uint8_t dsp_enabled;
    uint64_t seed;
    uint64_t expected;
};

// block_seed 0 renders one sample at a time; any other seed renders the stretches
// between scene changes in blocks of random lengths, which must give the same hash.
uint64_t render(const Scene& scene, uint64_t block_seed = 0) {
    constexpr uint32_t kSamples = 30000;
    constexpr uint32_t kLongest = 300; // longer than the model's own blocks
    Rig rig;
    Random rng{scene.seed};
    Random lengths{block_seed};
    for (uint8_t& b : rig.ram) b = static_cast<uint8_t>(rng.next());
    rig.m.dsp_enabled = scene.dsp_enabled;
    random_effect_registers(rig, rng);
    for (uint32_t s = 0; s < 32; ++s) random_slot(rig, rng, s);
    if (scene.kind == AudxDspEffect::Unknown)
        audx_write_byte(rig.m, kAudxProgram + 0x123, 0x5A); // recognised after the first sample
    else
        rig.m.effect.kind = scene.kind;

    Hash hash;
    uint32_t next_event = 0;
    StereoOut cd[kLongest], out[kLongest];
    for (uint32_t t = 0; t < kSamples;) {
        if (t == next_event) {
            random_event(rig, rng);
            next_event = t + 1 + rng.below(rng.below(4) ? 64 : 600);
        }
        if (rig.m.effect.kind != scene.kind && rig.m.effect.kind == AudxDspEffect::Unknown) {
            // After a program change the scene's effect comes back on a cleared program.
            std::memset(rig.m.regs + kAudxProgram, 0, kAudxProgramBytes);
            rig.m.effect.kind = scene.kind;
        }
        if (t == kSamples / 2) {
            // A snapshot copy carries on in place of the model.
            AudxModel copy = rig.m;
            rig.m = copy;
        }
        // A block ends before the next scene change, the copy, and after a sample that
        // recognises a changed program (the scene puts its effect back before the next).
        uint32_t k = 1;
        if (block_seed != 0 && !rig.m.program_changed) {
            k = std::min({1 + lengths.below(kLongest), next_event - t, kSamples - t});
            if (t < kSamples / 2) k = std::min(k, kSamples / 2 - t);
        }
        for (uint32_t i = 0; i < k; ++i) {
            cd[i].left = static_cast<int16_t>(rng.next());
            cd[i].right = static_cast<int16_t>(rng.next());
        }
        if (block_seed != 0) {
            audx_render(rig.m, cd, out, k);
        } else {
            const auto [l, r] = rig.sample(cd[0].left, cd[0].right);
            out[0] = {static_cast<int16_t>(l), static_cast<int16_t>(r)};
        }
        for (uint32_t i = 0; i < k; ++i) {
            hash.u16(static_cast<uint16_t>(out[i].left));
            hash.u16(static_cast<uint16_t>(out[i].right));
        }
        t += k;
    }
    hash_state(hash, rig.m);
    return hash.h;
}

TEST(AudxRender, SyntheticScenesRenderUnchanged) {
    const Scene scenes[] = {
        {"no effect", AudxDspEffect::None, 1, 1, 0xca4a37d636c2acdull},
        {"dry render", AudxDspEffect::BelvaneRace, 0, 2, 0xa1f8f72083d883a0ull},
        {"unknown program", AudxDspEffect::Unknown, 1, 3, 0xa9731be9ed0be589ull},
        {"echo+lowpass", AudxDspEffect::EchoLowpass, 1, 4, 0x4bef6f6bdc96f93bull},
        {"race matrix", AudxDspEffect::RaceMatrix, 1, 5, 0x5c35750dd7446956ull},
        {"race mix", AudxDspEffect::RaceMix, 1, 6, 0x924619c297a9761bull},
        {"echo, overdrive", AudxDspEffect::EchoOverdrive, 1, 7, 0x9cc9f3896eaa13a6ull},
        {"race", AudxDspEffect::BelvaneRace, 1, 8, 0x831fa5cbba879dc6ull},
        {"select", AudxDspEffect::BelvaneSelect, 1, 9, 0x265b34cfdc52109bull},
        {"name entry", AudxDspEffect::BelvaneNameEntry, 1, 10, 0x8d68f16b88ab4389ull},
        {"music", AudxDspEffect::BelvaneMusic, 1, 11, 0x56c1832af7f8c87cull},
    };
    for (const Scene& scene : scenes) {
        EXPECT_EQ(render(scene), scene.expected) << scene.name;
        EXPECT_EQ(render(scene, scene.seed * 7 + 1), scene.expected) << scene.name << " in blocks";
    }
}

} // namespace

// A block whose read pairs run across the end of the sound RAM: the pair at the last
// word takes its second sample from address 0. Then blocks that start at every word of the
// last 128 bytes, at steps whose eight pairs lie within 16 words, 32, 64 and beyond,
// give the samples of one sample a call.
TEST(AudxRender, BlockReadsWrapAtTheEndOfSoundRam) {
    {
        Rig rig;
        for (uint32_t i = 0; i < 24; ++i) rig.put16((0x7FFF0 + 2 * i) & kSoundRamMask, 100 * i);
        rig.word(0, 0x02, 0xFFF0); // start 0x7FFF0
        rig.word(0, 0x06, 63);
        rig.word(0, 0x0C, kDirect);
        rig.word(0, 0x10, octave_bits(-1)); // half a sample a step
        rig.word(0, 0x16, kCentre);
        rig.word(0, 0x00, 0x20 | 0x07 | kKeyOnExecute);
        StereoOut out[40];
        audx_render(rig.m, nullptr, out, 40);
        for (int k = 0; k < 40; ++k) EXPECT_EQ(out[k].left, 50 * k) << k;
    }
    constexpr uint32_t kSamples = 48;
    for (const uint16_t pitch : {0x0340, 0x0870, 0x1000, 0x1200, 0x1A00}) {
        for (uint32_t start = 0x7FF80; start < 0x80000; start += 2) {
            Rig block, single;
            for (Rig* rig : {&block, &single}) {
                for (uint32_t i = 0; i < 0x100; ++i)
                    rig->put16((0x7FF00 + 2 * i) & kSoundRamMask,
                               (static_cast<int32_t>(i * 2654435761u >> 17) & 0x7FFF) - 0x4000);
                rig->word(0, 0x02, static_cast<uint16_t>(start));
                rig->word(0, 0x06, 0x400);
                rig->word(0, 0x0C, kDirect);
                rig->word(0, 0x10, pitch);
                rig->word(0, 0x16, kCentre);
                rig->word(0, 0x00, 0x20 | 0x07 | kKeyOnExecute);
            }
            StereoOut out[kSamples];
            audx_render(block.m, nullptr, out, kSamples);
            for (uint32_t t = 0; t < kSamples; ++t) {
                const auto [l, r] = single.sample();
                ASSERT_EQ(out[t].left, l) << "pitch " << pitch << " start " << start << " " << t;
            }
        }
    }
}

// Oscillator steps inside a block: a fast oscillator whose steps mostly leave the phase
// step and the attenuation as they are, one whose values change at most steps (noise
// waveforms) and one held by its reset, on a plain slot and on a slot modulated by it.
// A field in one call gives the outputs and oscillator states of one sample a call.
TEST(AudxRender, OscillatorStepsInsideABlockMatchSampleBySample) {
    struct Case {
        const char* name;
        uint16_t oscillator; // reset, frequency, pitch wave and depth, amplitude wave and depth
    };
    const Case cases[] = {
        {"pitch triangle, fast", (31 << 10) | (2 << 8) | (1 << 5)},
        {"pitch square, fast", (28 << 10) | (1 << 8) | (3 << 5)},
        {"pitch saw, slow", (5 << 10) | (0 << 8) | (7 << 5)},
        {"amplitude saw, fast", (30 << 10) | (0 << 3) | 1},
        {"amplitude triangle and pitch", (29 << 10) | (2 << 8) | (2 << 5) | (2 << 3) | 3},
        {"pitch noise", (31 << 10) | (3 << 8) | (7 << 5)},
        {"amplitude noise, shallow", (27 << 10) | (3 << 3) | 1},
        {"held by its reset", 0x8000 | (31 << 10) | (2 << 8) | (4 << 5) | 2},
    };
    constexpr uint32_t kField = 735;
    for (const Case& c : cases) {
        Rig block, single;
        for (Rig* rig : {&block, &single}) {
            for (uint32_t i = 0; i < 0x4000; ++i)
                rig->put16(0x10000 + 2 * i,
                           (static_cast<int32_t>(i * 2654435761u >> 20) & 0x7FFF) - 0x4000);
            for (uint32_t s = 0; s < 2; ++s) {
                rig->word(s, 0x08, 31);      // fast attack, no decay
                rig->word(s, 0x0A, 31 << 5); // decay level never reached
                rig->word(s, 0x12, c.oscillator);
                if (s == 1) rig->word(s, 0x0E, (7 << 12) | (31 << 6) | 31); // reads slot 0
                // The control word's bits 3-0 hold the start address's bits 19-16.
                rig->play(s, 0x10000 + 0x1000 * s, (1 << 5) | 0x1, 0x100, 0x3000,
                          static_cast<uint16_t>(octave_bits(s == 0 ? 0 : 1) | (0x155 * (s + 1))),
                          0);
            }
        }
        StereoOut out[kField];
        audx_render(block.m, nullptr, out, kField);
        for (uint32_t t = 0; t < kField; ++t) {
            const auto [l, r] = single.sample();
            ASSERT_EQ(out[t].left, l) << c.name << " sample " << t;
            ASSERT_EQ(out[t].right, r) << c.name << " sample " << t;
        }
        for (uint32_t s = 0; s < 2; ++s) {
            const AudxSlotState& a = block.m.slots[s];
            const AudxSlotState& b = single.m.slots[s];
            EXPECT_EQ(a.lfo_phase, b.lfo_phase) << c.name << " slot " << s;
            EXPECT_EQ(a.lfo_countdown, b.lfo_countdown) << c.name << " slot " << s;
            EXPECT_EQ(a.lfo_noise, b.lfo_noise) << c.name << " slot " << s;
            EXPECT_EQ(a.position, b.position) << c.name << " slot " << s;
            EXPECT_EQ(a.fraction, b.fraction) << c.name << " slot " << s;
        }
    }
}

// Blocks of any length, cut as the drivers cut them (88, 2, 86, ... and single samples
// among short ones), give the samples and states of one sample a call. The slots cover the
// send kinds (no far side, three quarters, all of it, either side full; the first sender of
// a row and later ones, with and without a mix input), a fast oscillator whose steps fall
// inside blocks, loops whose ends are reached inside blocks, steps of just under and just
// over 15/7 samples (eight samples' pairs within 16 words or not), reads that run across the
// end of the sound RAM, and key-on and key-off between blocks; the effect takes the mix
// inputs.
TEST(AudxRender, BlocksOfAnyLengthMatchSampleBySample) {
    struct Slot {
        uint16_t sends;                       // direct level and pan; effect return byte
        uint16_t mix;                         // mix input select and level
        uint16_t oscillator;                  // reset, frequency, waves, depths
        uint16_t control;                     // loop mode and format
        uint16_t loop_start, loop_end, pitch; // pitch: octave bits 14-11, frequency number
        uint32_t start = 0;                   // byte address; 0: 0x8000 + 0x800 * slot
    };
    const Slot slots[] = {
        {0xE0C0, 0x0D, 0, 1 << 5, 0x10, 0x300, 0x155}, // centred, mix 1
        {0xBFC3, 0x00, (31 << 10) | (2 << 8) | (2 << 5) | 1, 1 << 5, 0x10, 0x200,
         0x3AA}, // left only
        {0x71A5, 0x15, (28 << 10) | (2 << 3) | 3, 2 << 5, 0x40, 0x90, 0x0880},
        {0xC9E0, 0x0F, 0, 3 << 5, 0x20, 0x60, 0x1200},                        // right full, 3/4 far
        {0x5E4F, 0x1E, (30 << 10) | (1 << 8) | (3 << 5), 0, 0, 0x180, 0x3FF}, // no loop: ends
        {0xF7E2, 0x3B, (29 << 10) | (0 << 3) | 2, 1 << 5, 0x100, 0x100, 0x44}, // loop end = start
        {0xE0C0, 0x0D, 0, 1 << 5, 0x10, 0x1800, 0x0849},          // 7 steps: 15 words minus 1/512
        {0xD0D0, 0x00, 0, 1 << 5, 0x10, 0x1800, 0x084A},          // 7 steps: 15 words plus 3/256
        {0xE0C0, 0x15, 0, 1 << 5, 0x00, 0x0300, 0x0870, 0x7FE00}, // wraps after 0x100 samples
        {0xC0C4, 0x00, 0, 1 << 5, 0x00, 0x0200, 0x0340, 0x7FF80}, // wraps after 0x40 samples
    };
    auto build = [&](Rig& rig) {
        for (uint32_t i = 0; i < 0x6000; ++i)
            rig.put16(0x8000 + 2 * i,
                      (static_cast<int32_t>(i * 2654435761u >> 18) & 0x7FFF) - 0x4000);
        for (uint32_t i = 0; i < 0x800; ++i) // the last 2 KiB of the sound RAM and the first
            rig.put16((0x7FC00 + 2 * i) & kSoundRamMask,
                      (static_cast<int32_t>(i * 40503u >> 2) & 0x7FFF) - 0x4000);
        for (uint32_t k = 0; k < 64; ++k)
            audx_write(rig.m, kAudxCoefficients + 2 * k, static_cast<uint16_t>((k * 977) & 0x7FF8));
        rig.m.effect.kind = AudxDspEffect::BelvaneRace;
        for (uint32_t s = 0; s < std::size(slots); ++s) {
            const Slot& c = slots[s];
            rig.word(s, 0x08, static_cast<uint16_t>((2 << 11) | (4 << 6) | 26));
            rig.word(s, 0x0A, static_cast<uint16_t>((15 << 10) | (28 << 5) | 12));
            rig.word(s, 0x12, c.oscillator);
            rig.word(s, 0x14, c.mix);
            const uint32_t start = c.start != 0 ? c.start : 0x8000 + 0x800 * s;
            // The control word's bits 3-0 hold the start address's bits 19-16.
            rig.play(s, start, static_cast<uint16_t>(c.control | start >> 16), c.loop_start,
                     c.loop_end, c.pitch, 0);
            rig.word(s, 0x16, c.sends);
        }
    };
    // Key events between blocks: at these samples slot 1 is released and slot 2 keyed on again.
    constexpr uint32_t kRelease = 620, kRestart = 1400, kSamples = 3000;
    auto events = [](Rig& rig, uint32_t t) {
        if (t == kRelease) key_slot(rig, 1, false);
        if (t == kRestart) {
            key_slot(rig, 2, false);
            key_slot(rig, 2, true);
        }
    };
    struct Cut {
        const char* name;
        std::vector<uint32_t> lengths; // repeated
    };
    const Cut cuts[] = {{"driver steps", {88, 2, 86, 88, 4, 84, 88, 6}},
                        {"short", {1, 7, 8, 9, 15, 16, 17, 3}},
                        {"whole", {128}}};
    Rig single;
    build(single);
    std::vector<StereoOut> want(kSamples);
    for (uint32_t t = 0; t < kSamples; ++t) {
        events(single, t);
        const auto [l, r] = single.sample(static_cast<int16_t>(t * 37), static_cast<int16_t>(-t));
        want[t] = {static_cast<int16_t>(l), static_cast<int16_t>(r)};
    }
    for (const Cut& cut : cuts) {
        Rig block;
        build(block);
        StereoOut cd[kAudxBlockSamples], out[kAudxBlockSamples];
        size_t next = 0;
        for (uint32_t t = 0; t < kSamples;) {
            events(block, t);
            uint32_t k = std::min(cut.lengths[next++ % cut.lengths.size()], kSamples - t);
            for (uint32_t e : {kRelease, kRestart})
                if (t < e) k = std::min(k, e - t);
            for (uint32_t i = 0; i < k; ++i)
                cd[i] = {static_cast<int16_t>((t + i) * 37), static_cast<int16_t>(-(t + i))};
            audx_render(block.m, cd, out, k);
            for (uint32_t i = 0; i < k; ++i) {
                ASSERT_EQ(out[i].left, want[t + i].left) << cut.name << " sample " << t + i;
                ASSERT_EQ(out[i].right, want[t + i].right) << cut.name << " sample " << t + i;
            }
            t += k;
        }
        for (uint32_t s = 0; s < std::size(slots); ++s) {
            const AudxSlotState& a = block.m.slots[s];
            const AudxSlotState& b = single.m.slots[s];
            EXPECT_EQ(a.position, b.position) << cut.name << " slot " << s;
            EXPECT_EQ(a.fraction, b.fraction) << cut.name << " slot " << s;
            EXPECT_EQ(a.level, b.level) << cut.name << " slot " << s;
            EXPECT_EQ(a.phase, b.phase) << cut.name << " slot " << s;
            EXPECT_EQ(a.lfo_phase, b.lfo_phase) << cut.name << " slot " << s;
            EXPECT_EQ(a.lfo_countdown, b.lfo_countdown) << cut.name << " slot " << s;
            EXPECT_EQ(a.ended, b.ended) << cut.name << " slot " << s;
        }
    }
}
