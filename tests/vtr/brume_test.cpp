// The Brume driver's frame: start-up, timers, mailbox and ring, driver commands,
// mixer presets, the upload handshake and the driver host's hooks.
#include "brume_rig.h"

#include <algorithm>
#include <cstring>

namespace kel::vtr::testing {
namespace {

using fixtures::put_bytes;
using fixtures::put_u16;
using fixtures::put_u32;

class BrumeDriverTest : public BrumeRig {};

TEST_F(BrumeDriverTest, StartUpState) {
    EXPECT_TRUE(sound.brume_active);
    EXPECT_FALSE(sound.kovex_active);
    EXPECT_EQ(u16(kBrumeStartWord), 0x4F4B);
    EXPECT_EQ(u16(kBrumeReadyWord), 0);
    EXPECT_EQ(u8(kBrumeMasterLevel), 0xFF);
    EXPECT_EQ(u32(kBrumeVoiceSearch), 0x2600u);
    EXPECT_EQ(reg(0x400), 0x03);
    EXPECT_EQ(reg(0x401), 0x0F);
    EXPECT_EQ(reg16(0x402), 0x0138);
    // DSP setup 0 in the coefficient registers; the register start table in 0x418-.
    EXPECT_EQ(reg(0x700), 1);
    EXPECT_EQ(reg(0x7BF), 0xC0);
    EXPECT_EQ(reg16(0x418), 0x009C);
    EXPECT_EQ(reg16(0x41E), 0x01C0);
    // Parts: set 0 from 0x2C40, the second table ending at 0x2D7F.
    EXPECT_EQ(u8(part(0)), 0x80);
    EXPECT_EQ(u8(part(1) + 1), 9);
    EXPECT_EQ(u8(part(2)), 0);
    EXPECT_EQ(u8(part(19) + 1), 14);
    for (uint32_t v = 0; v < 32; ++v) EXPECT_EQ(u16(brume_voice_record(v)), 32 * v);
    EXPECT_EQ(u32(kBrumeStreamMask), 0x3FFFFFFFu) << "two stream buffers free";
    for (uint32_t s = 0; s < 32; ++s) {
        EXPECT_EQ(reg(0x20 * s + 0x0B), 0xFF);
        EXPECT_EQ(reg(0x20 * s + 0x0D), 0xFF);
        EXPECT_EQ(reg(0x20 * s) & 0x08, 0) << "released";
    }
    for (uint32_t s = 0; s < 16; ++s) EXPECT_EQ(reg(0x20 * s + 0x17), 0);
    EXPECT_EQ(reg(0x217), 0x5F) << "start flag bit 2: the CD-DA return";
    EXPECT_EQ(reg(0x237), 0x4F);
    EXPECT_EQ(sound.brume.timer_count[0], 100);
    EXPECT_EQ(sound.brume.timer_count[1], 50);
    EXPECT_EQ(sound.brume.timer_count[2], 464);
}

TEST_F(BrumeDriverTest, StartUpClearsWorkAreaAndOptionallyTheStreamArea) {
    for (uint32_t a = kBrumeWorkStart; a < kBrumeWorkEnd; ++a) ram[a] = 0x5A;
    for (uint32_t a = 0x7000; a < 0x8000; ++a) ram[a] = 0x5A;
    detect_sound_driver(sound);
    EXPECT_EQ(u8(0x2000), 0);
    EXPECT_EQ(u8(0x2EFF), 0);
    EXPECT_EQ(u8(0x7000), 0x5A) << "start flags 4: the area stays";
    ram[kBankStartFlags] = 2;
    detect_sound_driver(sound);
    EXPECT_EQ(u8(0x7000), 0);
    EXPECT_EQ(u8(0x7FFF), 0);
    EXPECT_EQ(reg(0x217), 0) << "flags 2 have no bit 2";
}

TEST_F(BrumeDriverTest, PartTablesStayInsideTheirArea) {
    // A part set and a second table that claim more than 20 records.
    put_u16(ram, fixtures::kPartSetTable + 2, 0x8000 - fixtures::kPartSetTable);
    put_u32(ram, 0x3010, 0x9000);
    ram[0x8000] = 30;
    ram[0x9000] = 25;
    for (uint32_t i = 0; i < 30 * 16; ++i) ram[0x8001 + i] = 0x80;
    for (uint32_t i = 0; i < 25 * 16; ++i) ram[0x9001 + i] = 0x81;
    detect_sound_driver(sound);
    EXPECT_EQ(u8(part(0)), 0x81) << "the second table's records end at 0x2D7F";
    EXPECT_EQ(u8(part(19) + 15), 0x81);
    for (uint32_t a = kBrumePartsEnd; a < 0x2DC0; ++a) {
        bool written = a == kBrumeStartWord || a == kBrumeStartWord + 1 || a == kBrumeMasterLevel ||
                       (a >= kBrumeStreamMask && a < kBrumeStreamMask + 4) ||
                       (a >= kBrumeVoiceSearch && a < kBrumeVoiceSearch + 4);
        if (!written) {
            EXPECT_EQ(u8(a), 0) << std::hex << a;
        }
    }
    // Controller 32 with the same oversized set: still 20 records.
    for (uint32_t a = kBrumePartsEnd; a < kBrumePartsEnd + 0x10; ++a) ram[a] = 0x33;
    put_bytes(ram, 0x60000, {32, 0});
    brume_control_change(d(), part(0), 0, 0x60000);
    for (uint32_t a = kBrumePartsEnd; a < kBrumePartsEnd + 0x10; ++a) EXPECT_EQ(u8(a), 0x33);
}

TEST_F(BrumeDriverTest, TimerAFiresAfter100SamplesThenEvery50) {
    // Track 0 queues one channel-pressure event a tick (ring index +4 each).
    uint32_t events = fixtures::kListZeroEvents + 0x100;
    for (uint32_t i = 0; i < 20; ++i) put_bytes(ram, events + 3 * i, {0xD0, 0x00, 0x01});
    post(0xAE0001FF);
    uint16_t start = ring_write();
    struct Case {
        uint32_t samples; // rendered in all
        int ticks;
    } cases[] = {{99, 0}, {100, 1}, {149, 1}, {150, 2}, {199, 2}, {200, 3}, {400, 7}};
    uint32_t done = 0;
    for (const Case& c : cases) {
        render(c.samples - done);
        done = c.samples;
        EXPECT_EQ(static_cast<uint16_t>(ring_write() - start) / 4, c.ticks) << c.samples;
        EXPECT_EQ(u8(kBrumeRingCount), 0) << "a pass follows the handlers";
    }
}

TEST_F(BrumeDriverTest, TimersFiringTogetherShareOnePass) {
    put_bytes(ram, fixtures::kListZeroEvents + 0x100, {0xD0, 0x00, 0x7F});
    post(0xAE0001FF);
    render(99);
    EXPECT_EQ(u8(kBrumeHighWater), 1);
    put_u32(ram, kBrumeMailbox, 0xAE0007FF); // taken by timer B at sample 100
    render(1);                               // timers A and B both fire
    EXPECT_EQ(u8(kBrumeHighWater), 2) << "the track event and the request wait together";
    EXPECT_EQ(u8(kBrumeRingCount), 0);
    EXPECT_EQ(u8(kBrumeMono), 1);
}

TEST_F(BrumeDriverTest, TimerCFiresEvery464AndTheHandlersAcknowledge) {
    render(463);
    EXPECT_NE(reg16(0x422), 0x0100);
    render(1);
    EXPECT_EQ(reg16(0x422), 0x0100);
    EXPECT_EQ(reg16(0x41C), 0x03C6);
    render(464 * 2 - 1);
    EXPECT_NE(reg16(0x422), 0x0100);
    render(1);
    EXPECT_EQ(reg16(0x422), 0x0100);
    EXPECT_EQ(reg16(0x418), 0x00CE);
    EXPECT_EQ(reg16(0x41A), 0x00CE);
}

// k ticks at once leave what k single ticks leave, whenever only the last of them may fire:
// timers that ran out (0 or below) take their period first, the last tick may fire one or
// several timers.
TEST_F(BrumeDriverTest, QuietTicksAtOnceCountAsSingleTicks) {
    post(0xAE0001FF);
    struct Case {
        int32_t counts[3];
        uint32_t k;
    } cases[] = {{{100, 50, 464}, 1}, {{100, 50, 464}, 49}, {{100, 50, 464}, 50},
                 {{0, 50, 464}, 50},  {{-3, 0, 7}, 7},      {{1, 1, 1}, 1},
                 {{100, 100, 3}, 3},  {{20, 20, 20}, 20},   {{100, 0, 0}, 50}};
    const SoundSystem start = sound;
    const std::vector<uint8_t> start_ram = ram;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.k);
        auto reset = [&] {
            sound = start;
            ram = start_ram;
            std::copy(c.counts, c.counts + 3, sound.brume.timer_count);
        };
        reset();
        ASSERT_GE(brume_quiet_ticks(d()) + 1, c.k) << "only the last tick may fire";
        for (uint32_t j = 0; j < c.k; ++j) brume_sample_tick(d());
        const SoundSystem single = sound;
        const std::vector<uint8_t> single_ram = ram;
        reset();
        brume_sample_ticks(d(), c.k);
        EXPECT_TRUE(std::equal(single.brume.timer_count, single.brume.timer_count + 3,
                               sound.brume.timer_count));
        EXPECT_EQ(single_ram, ram);
        EXPECT_EQ(std::memcmp(single.audx.regs, sound.audx.regs, sizeof sound.audx.regs), 0);
    }
}

TEST_F(BrumeDriverTest, DisabledTimersCountButDoNotRun) {
    put_u16(ram, 0x20C + 6, 0x0080); // only timer B
    detect_sound_driver(sound);
    post(0xAE0001FF);
    uint16_t before = ring_write();
    put_u32(ram, kBrumeMailbox, 0xAE0003FF);
    render(49);
    EXPECT_EQ(u32(kBrumeMailbox), 0xAE0003FFu);
    render(1);
    EXPECT_EQ(u32(kBrumeMailbox), 0u) << "timer B takes the mailbox";
    render(1000);
    EXPECT_EQ(u8(kBrumeTracks) & 0x80, 0x80) << "no timer A: track 0 never steps";
    EXPECT_EQ(u16(kBrumeTracks + 2), 1);
    EXPECT_EQ(static_cast<uint16_t>(ring_write() - before), 4);
}

TEST_F(BrumeDriverTest, MailboxTakenOnlyForDriverRequests) {
    struct Case {
        uint32_t word;
        bool taken;
    } cases[] = {{0xAE0001FF, true},  {0xA07000FF, true},  {0xAF000001, true}, {0x12345678, false},
                 {0xAE000100, false}, {0xBE0001FF, false}, {0x00000000, false}};
    for (const Case& c : cases) {
        put_u32(ram, kBrumeMailbox, 0);
        post(c.word);
        EXPECT_EQ(u32(kBrumeMailbox), c.taken ? 0u : c.word) << std::hex << c.word;
        EXPECT_EQ(u8(kBrumeRingCount), 0) << std::hex << c.word;
    }
}

TEST_F(BrumeDriverTest, HungOrPausedDriverLeavesTheMailbox) {
    sound.brume.hung = 1;
    post(0xAE0001FF);
    render(1000);
    EXPECT_EQ(u32(kBrumeMailbox), 0xAE0001FFu);
    detect_sound_driver(sound);
    EXPECT_EQ(sound.brume.hung, 0);
    sound.brume.paused = 1;
    put_u16(ram, kBrumeReadyWord, 0xFFFF);
    post(0xAE0001FF);
    render(1000);
    EXPECT_EQ(u32(kBrumeMailbox), 0xAE0001FFu);
    EXPECT_EQ(sound.brume.paused, 1);
}

TEST_F(BrumeDriverTest, RingHighWaterAndFullRing) {
    for (int i = 0; i < 3; ++i) brume_queue_message(d(), 0xD0, 0, 0);
    while (brume_process_message(d())) {
    }
    EXPECT_EQ(u8(kBrumeHighWater), 3);
    EXPECT_EQ(u16(kBrumeRingRead), 12);
    // 255 waiting at a timer-A tick: the tracks are not stepped.
    post(0xAE0001FF);
    ram[kBrumeRingCount] = 0xFF;
    sound.brume.timer_count[0] = 1;
    brume_sample_tick(d());
    EXPECT_EQ(u16(kBrumeTracks + 2), 1);
    EXPECT_EQ(u8(kBrumeRingCount), 0) << "the pass takes all 255";
}

TEST_F(BrumeDriverTest, DriverCommandsOnTracks) {
    // A one-shot entry plays from the next tick on an effect track.
    post(0xAE1100FF);
    EXPECT_EQ(u8(kBrumeTracks + 32) & 0x80, 0x80);
    EXPECT_EQ(u32(kBrumeTracks + 32 + 4), fixtures::kList11Entries + 1);
    // Stop the sound entries: tracks 1-7 cleared, track 0 restarted on entry 3.
    post(0xAE0003FF);
    EXPECT_EQ(u8(kBrumeTracks + 32), 0);
    EXPECT_EQ(u8(kBrumeTracks), 0x80);
    EXPECT_EQ(u32(kBrumeTracks + 4), fixtures::kListZeroEvents + 0x300);
    // A song list on track 0.
    put_u32(ram, fixtures::kListZeroEvents + 0x200, 0x00012345);
    ram[kBrumeFadePeriod] = 9;
    post(0xAE0002FF);
    EXPECT_EQ(u8(kBrumeTracks), 0x88);
    EXPECT_EQ(u32(kBrumeTracks + 4), 0x00012345u);
    EXPECT_EQ(u32(kBrumeTracks + 8), fixtures::kListZeroEvents + 0x204);
    EXPECT_EQ(u16(kBrumeTracks + 2), 1);
    EXPECT_EQ(u8(kBrumeFadePeriod), 0);
    // Indices beyond the tables, and lists without commands, change nothing.
    std::vector<uint8_t> tracks(ram.begin() + kBrumeTracks, ram.begin() + kBrumeVoices);
    post(0xAE1208FF); // list 0x12 is above the highest list
    post(0xAE1010FF); // entry 16 of list 0x10 does not exist
    post(0xAE0608FF); // mixer preset 8 does not exist
    post(0xAE0008FF); // control command 8 is none
    post(0xAE0500FF); // lists 1-5 and 7-15 do nothing
    EXPECT_EQ(tracks, std::vector<uint8_t>(ram.begin() + kBrumeTracks, ram.begin() + kBrumeVoices));
    EXPECT_EQ(u8(kBrumeMixerPreset), 0);
}

TEST_F(BrumeDriverTest, OneShotEntriesChooseTheirTrack) {
    put_bytes(ram, fixtures::kList11Entries + 0x100, {0x93, 0xFF, 0x2F});
    put_bytes(ram, fixtures::kList11Entries + 0x200, {0x83, 0xFF, 0x2F});
    post(0xAE1101FF); // group 3 on track 1
    post(0xAE1102FF); // kind 0x83: the first inactive track, 2
    EXPECT_EQ(u8(kBrumeTracks + 32 + 15), 3);
    EXPECT_EQ(u8(kBrumeTracks + 64 + 15), 3);
    post(0xAE1101FF); // replaces the sound of group 3 on track 1 while it plays
    EXPECT_EQ(u8(kBrumeTracks + 96), 0) << "track 3 stays idle";
    for (int i = 0; i < 5; ++i) post(0xAE1100FF);
    EXPECT_EQ(u8(kBrumeTracks + 7 * 32) & 0x80, 0x80);
    post(0xAE1102FF); // all seven effect tracks play: dropped
    EXPECT_EQ(u8(kBrumeTracks + 7 * 32 + 15), 0);
}

TEST_F(BrumeDriverTest, MixerPresetsMonoAndStereo) {
    post(0xAE0601FF);
    EXPECT_EQ(u8(kBrumeMixerPreset), 1);
    for (uint32_t s = 0; s < 18; ++s) EXPECT_EQ(reg(0x20 * s + 0x17), 0x20 + s);
    post(0xAE0007FF); // mono
    EXPECT_EQ(u8(kBrumeMono), 1);
    EXPECT_EQ(reg(0x17), 0x20);
    EXPECT_EQ(reg(0x20 * 5 + 0x17), 0x20);
    EXPECT_EQ(reg(0x217), 0x60);
    post(0xAE0600FF);
    for (uint32_t s = 0; s < 16; ++s) EXPECT_EQ(reg(0x20 * s + 0x17), 0xA0);
    EXPECT_EQ(reg(0x237), 0x60);
    post(0xAE0006FF); // stereo: preset 0 again, unchanged
    EXPECT_EQ(u8(kBrumeMono), 0);
    for (uint32_t s = 0; s < 18; ++s) EXPECT_EQ(reg(0x20 * s + 0x17), 0xA5);
    post(0xAE0602FF); // above the highest preset
    EXPECT_EQ(u8(kBrumeMixerPreset), 0);
}

TEST_F(BrumeDriverTest, PauseAndResume) {
    send(0x90, 60, 100); // a voice on slot 0: its first byte holds key on
    uint8_t slot0 = reg(0);
    ASSERT_EQ(slot0 & 0x08, 0x08);
    ram[kBrumeFadePeriod] = 7;
    post(0xAE0004FF);
    EXPECT_EQ(u8(kBrumePauseState), 0x10);
    EXPECT_EQ(u8(kBrumeFadePeriod), 0);
    EXPECT_EQ(reg(0), slot0 | 0x01);
    EXPECT_EQ(reg(0x20), 0x01);
    post(0xAE0004FF);
    EXPECT_EQ(u8(kBrumePauseState), 0);
    EXPECT_EQ(u8(kBrumeFadePeriod), 7);
    EXPECT_EQ(reg(0), slot0);
    EXPECT_EQ(reg(0x20), 0x00);
}

TEST_F(BrumeDriverTest, UploadHandshake) {
    // A looped note keeps a voice; command 5's entry releases it.
    put_bytes(ram, fixtures::kList11Entries, {0x80, 0x90, 60, 100, 0x00, 0xFF, 0x2F});
    put_bytes(ram, fixtures::kListZeroEvents + 0x500, {0x80, 60, 0x00, 0xFF, 0x2F});
    post(0xAE1100FF);
    render(150);
    ASSERT_EQ(u8(kBrumeMusicVoices), 1);
    post(0xAE0005FF);
    EXPECT_EQ(u16(kBrumeReadyWord), 0x8000);
    EXPECT_FALSE(sound.brume.paused);
    render(100); // the note off: released, the countdown runs in timer C
    EXPECT_EQ(u16(kBrumeReadyWord), 0x8000);
    EXPECT_EQ(voice_flags(0) & 0x20, 0x20);
    render(464 * 6);
    EXPECT_EQ(voices_in_use(), 0);
    EXPECT_EQ(u16(kBrumeReadyWord), 0xFFFF);
    EXPECT_TRUE(sound.brume.paused);
    // While paused: no mailbox, no handlers.
    post(0xAE0601FF);
    render(500);
    EXPECT_EQ(u32(kBrumeMailbox), 0xAE0601FFu);
    put_u32(ram, kBrumeMailbox, 0);
    // The new bank: another first part, DSP setup and mixer preset 0.
    ram[fixtures::kPartSetTable + 0x11 + 1] = 5;
    ram[fixtures::kDspTable + 4] = 0x77;
    ram[0x3410] = 0x11;
    put_u16(ram, kBrumeReadyWord, 0);
    sound_field_tick(sound);
    EXPECT_FALSE(sound.brume.paused);
    EXPECT_EQ(u8(part(0) + 1), 5);
    EXPECT_EQ(reg(0x700), 0x77);
    EXPECT_EQ(reg(0x17), 0x11);
    EXPECT_EQ(u8(kBrumeMasterLevel), 0xFF);
}

TEST_F(BrumeDriverTest, FadeStepsTheMasterLevelAndStopsTheMusic) {
    // Track 0: controller 26 with period 3 on channel 14, then a long wait.
    put_bytes(ram, fixtures::kListZeroEvents + 0x100, {0xBE, 26, 3, 0xFF, 0x7F});
    post(0xAE0001FF);
    uint16_t from = ring_write();
    std::vector<int> levels;
    bool stopped = false;
    for (int tick = 0; tick < 200 && !stopped; ++tick) {
        render(50);
        for (const Message& m : queued_since(from)) {
            if (m[0] == 0xBE && m[1] == 0x10) levels.push_back(m[2]);
            if (m[0] == 0xBE && m[1] == 0x50) {
                EXPECT_EQ(m[2], 0x7E);
                stopped = true;
            }
        }
        from = ring_write();
    }
    ASSERT_TRUE(stopped);
    std::vector<int> expect;
    for (int v = 123; v >= 3; v -= 4) expect.push_back(v);
    EXPECT_EQ(levels, expect);
    EXPECT_EQ(u8(kBrumeTracks), 0) << "the music track stops";
    EXPECT_EQ(u8(kBrumeFadePeriod), 0);
    EXPECT_EQ(u8(kBrumeMasterLevel), 0xFF);
}

TEST_F(BrumeDriverTest, OtherImagesStartTheKovexDriver) {
    std::vector<uint8_t> other(0x80000, 0);
    std::memcpy(other.data() + 0x1020, "Kovex ", 6);
    SoundSystem s(other.data());
    detect_sound_driver(s);
    EXPECT_FALSE(s.brume_active);
    EXPECT_TRUE(s.kovex_active);
    // A Brume driver that runs stays in charge.
    detect_sound_driver(sound);
    std::memcpy(ram.data() + kBrumeIdText, "Other", 5);
    detect_sound_driver(sound);
    EXPECT_TRUE(sound.brume_active);
}

TEST_F(BrumeDriverTest, CopiesNeverPointIntoTheirSource) {
    post(0xAE1100FF);
    render(300);
    std::vector<uint8_t> ram2 = ram;
    SoundSystem copy = sound;
    copy.sound_ram = ram2.data();
    copy.audx.sound_ram = ram2.data();
    run_sound(copy, 500);
    put_u32(ram2, kBrumeMailbox, 0xAE0007FF);
    sound_field_tick(copy);
    EXPECT_EQ(copy.brume.sound_ram, ram2.data());
    EXPECT_EQ(copy.brume.audx, &copy.audx);
    EXPECT_EQ(ram2[kBrumeMono], 1);
    EXPECT_EQ(u8(kBrumeMono), 0) << "the source's sound RAM is untouched";
    render(500);
    EXPECT_EQ(copy.output_queue.size(), sound.output_queue.size());
}

} // namespace
} // namespace kel::vtr::testing
