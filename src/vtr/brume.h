// The Brume sound driver, provided natively on the sound RAM image. Its state lives
// in sound RAM at the addresses the game and the bank expect (work area
// 0x2000-0x2EFF, bank from 0x3000); BrumeDriver holds only what the 68000 kept in
// its registers and the two pointers the driver host sets before every call.
//
// Every sound RAM address the driver computes wraps at 19 bits, so a bank or
// driver image of any content can be played: nothing reads or writes outside the
// 512 KB image, and every loop is bounded.
//
// The sequencer (tracks, events, song lists, parts and channel controls) is in
// brume_seq.{h,cpp}; voices, tones and group sounds in brume_voice.cpp.
#pragma once

#include "vtr/audx.h"

#include <cstdint>

namespace kel::vtr {

struct BrumeDriver {
    uint8_t* sound_ram = nullptr; // set by the driver host before every call
    AudxModel* audx = nullptr;    // the same
    uint8_t paused = 0;           // waiting for a bank upload
    uint8_t hung = 0;             // a track step found no way out; nothing runs until brume_start
    int32_t timer_count[3] = {};  // output samples until timers A, B and C fire
};

// Driver image tables.
inline constexpr uint32_t kBrumeIdText = 0x0111;         // "Brume"
inline constexpr uint32_t kBrumeRegisterStart = 0x020C;  // ten words for registers 0x418-0x42A
inline constexpr uint32_t kBrumeReleaseTable = 0x0950;   // 32 u16
inline constexpr uint32_t kBrumeNoteTable = 0x1910;      // 128 pitch bytes
inline constexpr uint32_t kBrumeStepTable = 0x1990;      // 192 u16
inline constexpr uint32_t kBrumeFrequencyTable = 0x1B10; // 192 u16

// Work area.
inline constexpr uint32_t kBrumeWorkStart = 0x2000;
inline constexpr uint32_t kBrumeWorkEnd = 0x2F00;
inline constexpr uint32_t kBrumeTracks = 0x2500;  // 8 x 32 bytes
inline constexpr uint32_t kBrumeVoices = 0x2600;  // 32 x 16 bytes
inline constexpr uint32_t kBrumeRing = 0x2800;    // 256 x 4 bytes
inline constexpr uint32_t kBrumeMailbox = 0x2C20; // the host's request word
inline constexpr uint32_t kBrumeParts = 0x2C40;   // 20 x 16 bytes
inline constexpr uint32_t kBrumePartCount = 20;
inline constexpr uint32_t kBrumePartsEnd = kBrumeParts + 16 * kBrumePartCount; // 0x2D80

// Driver variables.
inline constexpr uint32_t kBrumeRingWrite = 0x2D84;   // u16
inline constexpr uint32_t kBrumeRingRead = 0x2D86;    // u16
inline constexpr uint32_t kBrumeRingCount = 0x2D8C;   // u8
inline constexpr uint32_t kBrumeNoteLevel = 0x2D8D;   // u8
inline constexpr uint32_t kBrumeNotePitch = 0x2D8E;   // u8
inline constexpr uint32_t kBrumeNoteNumber = 0x2D8F;  // u8
inline constexpr uint32_t kBrumeToneAddress = 0x2D90; // u32
inline constexpr uint32_t kBrumeLastBend = 0x2D94;    // s8 semitones, s8 sixteenths
inline constexpr uint32_t kBrumeToneKind = 0x2D96;    // u8, 0 = streamed
inline constexpr uint32_t kBrumePauseState = 0x2D97;  // 0 running, 0x10 paused
inline constexpr uint32_t kBrumeStreamMask = 0x2D98;  // u32
inline constexpr uint32_t kBrumeMusicVoices = 0x2DA0;
inline constexpr uint32_t kBrumeEffectVoices = 0x2DA1;
inline constexpr uint32_t kBrumeMusicStreams = 0x2DA2;
inline constexpr uint32_t kBrumeEffectStreams = 0x2DA3;
inline constexpr uint32_t kBrumeVoiceSearch = 0x2DA4; // u32
inline constexpr uint32_t kBrumeStatus = 0x2DA8;
inline constexpr uint32_t kBrumeMasterLevel = 0x2DA9;
inline constexpr uint32_t kBrumeRepointed = 0x2DAA;
inline constexpr uint32_t kBrumeFadePeriod = 0x2DAB;
inline constexpr uint32_t kBrumeFadeCountdown = 0x2DAC;
inline constexpr uint32_t kBrumeFadeLevel = 0x2DAD; // s8
inline constexpr uint32_t kBrumeSavedMaster = 0x2DAE;
inline constexpr uint32_t kBrumeSavedFade = 0x2DAF;
inline constexpr uint32_t kBrumeMixerPreset = 0x2DB0;
inline constexpr uint32_t kBrumeDspSetup = 0x2DB1;
inline constexpr uint32_t kBrumeHighWater = 0x2DBA;
inline constexpr uint32_t kBrumeMono = 0x2DBB;
inline constexpr uint32_t kBrumeStartWord = 0x2DBC; // u16 0x4F4B once started
inline constexpr uint32_t kBrumeReadyWord = 0x2DBE; // u16, the upload handshake
inline constexpr uint32_t kBrumeChannelBend = 0x2DC0;
inline constexpr uint32_t kBrumePitchDepth = 0x2DE0;
inline constexpr uint32_t kBrumeAmpDepth = 0x2DF0;
inline constexpr uint32_t kBrumeSavedWaves = 0x2E20; // 16 u32

// Host request areas (filled for a host side; nothing here reads them).
inline constexpr uint32_t kBrumeStreamRequest = 0x2C00;
inline constexpr uint32_t kBrumeRequestTag = 0x2C24;
inline constexpr uint32_t kBrumeWaveRequest = 0x2C30;

// Bank header.
inline constexpr uint32_t kBrumeBank = 0x3000;
inline constexpr uint32_t kBankTones = 0x3000;
inline constexpr uint32_t kBankPrograms = 0x3004;
inline constexpr uint32_t kBankPartSets = 0x300C;
inline constexpr uint32_t kBankSecondParts = 0x3010;
inline constexpr uint32_t kBankMixerPresets = 0x3014;
inline constexpr uint32_t kBankDspSetups = 0x3018;
inline constexpr uint32_t kBankSoundEntries = 0x301C;
inline constexpr uint32_t kBankWaveSets = 0x3020;
inline constexpr uint32_t kBankVelocityCurves = 0x3028;
inline constexpr uint32_t kBankWaveDestination = 0x3034;
inline constexpr uint32_t kBankGroupDefinitions = 0x3050;
inline constexpr uint32_t kBankGroups = 0x3054;
inline constexpr uint32_t kBankSustainOff = 0x307B;
inline constexpr uint32_t kBankEffectVoiceLimit = 0x307C;
inline constexpr uint32_t kBankStreamBuffers = 0x307D;
inline constexpr uint32_t kBankEffectStreamLimit = 0x307E;
inline constexpr uint32_t kBankStartFlags = 0x307F;

// Sound RAM access, big-endian, every byte address wrapped to 19 bits.
inline uint8_t brume_u8(const BrumeDriver& d, uint32_t a) {
    return d.sound_ram[a & kSoundRamMask];
}
inline uint16_t brume_u16(const BrumeDriver& d, uint32_t a) {
    return static_cast<uint16_t>((brume_u8(d, a) << 8) | brume_u8(d, a + 1));
}
inline uint32_t brume_u32(const BrumeDriver& d, uint32_t a) {
    return (uint32_t{brume_u16(d, a)} << 16) | brume_u16(d, a + 2);
}
inline void brume_set8(BrumeDriver& d, uint32_t a, uint8_t v) {
    d.sound_ram[a & kSoundRamMask] = v;
}
inline void brume_set16(BrumeDriver& d, uint32_t a, uint16_t v) {
    brume_set8(d, a, static_cast<uint8_t>(v >> 8));
    brume_set8(d, a + 1, static_cast<uint8_t>(v));
}
inline void brume_set32(BrumeDriver& d, uint32_t a, uint32_t v) {
    sound_ram_write32(d.sound_ram, a, v);
}
inline void brume_fill(BrumeDriver& d, uint32_t from, uint32_t to, uint8_t v) {
    for (uint32_t a = from; a < to; ++a) brume_set8(d, a, v);
}
// A bank pointer: an absolute sound RAM address.
inline uint32_t brume_pointer(const BrumeDriver& d, uint32_t a) {
    return brume_u32(d, a) & kSoundRamMask;
}

// Register file access: the byte rule, a word through audx_write, or a byte stored
// directly (outside slot first bytes and the DSP program, where the rule is the same).
inline uint8_t brume_reg(const BrumeDriver& d, uint32_t r) {
    return r < kAudxRegisterBytes ? d.audx->regs[r] : 0;
}
inline uint16_t brume_reg16(const BrumeDriver& d, uint32_t r) {
    return static_cast<uint16_t>((brume_reg(d, r) << 8) | brume_reg(d, r + 1));
}
inline void brume_reg_byte(BrumeDriver& d, uint32_t r, uint8_t v) {
    audx_write_byte(*d.audx, r, v);
}
inline void brume_reg_word(BrumeDriver& d, uint32_t r, uint16_t v) {
    audx_write(*d.audx, r, v);
}
inline void brume_reg_store(BrumeDriver& d, uint32_t r, uint8_t v) {
    if (r < kAudxRegisterBytes) d.audx->regs[r] = v;
}
inline void brume_reg_store16(BrumeDriver& d, uint32_t r, uint16_t v) {
    brume_reg_store(d, r, static_cast<uint8_t>(v >> 8));
    brume_reg_store(d, r + 1, static_cast<uint8_t>(v));
}

// Entry i of an indexed bank table (a u16 highest index, then u16 offsets from the
// table's start). False when i is above the highest index, compared as signed 16-bit
// values when signed_compare is set.
bool brume_table_entry(const BrumeDriver& d, uint32_t table, uint32_t i, bool signed_compare,
                       uint32_t& entry);

// Driver frame.
void brume_start(BrumeDriver& d);
void brume_sample_tick(BrumeDriver& d);
// How many sample ticks from now on only count the timers down: none fires before them
// (all of them while hung). The timer periods come from registers that output samples
// never write.
uint32_t brume_quiet_ticks(const BrumeDriver& d);
// k sample ticks, the same as k calls of brume_sample_tick when at most the last of them may
// fire a timer (k - 1 at most brume_quiet_ticks).
void brume_sample_ticks(BrumeDriver& d, uint32_t k);
void brume_field_step(BrumeDriver& d);
void brume_take_host_message(BrumeDriver& d);
bool brume_process_message(BrumeDriver& d);
void brume_driver_command(BrumeDriver& d, uint32_t data1);
void brume_set_mixer_preset(BrumeDriver& d, uint8_t preset);
void brume_upload_check(BrumeDriver& d);
void brume_load_dsp_setup(BrumeDriver& d);
void brume_load_parts(BrumeDriver& d);
void brume_init_voices(BrumeDriver& d);
void brume_clear_groups(BrumeDriver& d);
void brume_start_music_track(BrumeDriver& d, uint32_t events);
// Puts one message into the ring at its write index; the fade leaves the fourth byte.
void brume_queue_message(BrumeDriver& d, uint8_t status, uint8_t d1, uint8_t d2,
                         bool write_d3 = true);
// Output samples between firings of timer i as the registers now give it.
int32_t brume_timer_period(const BrumeDriver& d, int i);

// Voices (brume_voice.cpp). Voice records are given by number 0-31, parts by their
// record address.
void brume_note_on(BrumeDriver& d, uint32_t part, uint8_t channel, uint32_t data1);
void brume_note_off(BrumeDriver& d, uint32_t part, uint8_t channel, uint8_t note);
bool brume_select_tone(BrumeDriver& d, uint16_t tone);
bool brume_allocate_voice(BrumeDriver& d, uint32_t& voice);
uint32_t brume_steal_voice(BrumeDriver& d);
void brume_allocate_and_start(BrumeDriver& d, uint32_t part, uint8_t channel, uint32_t entry);
void brume_allocate_effect_voice(BrumeDriver& d, uint32_t part, uint8_t channel, uint32_t entry);
void brume_start_note_voice(BrumeDriver& d, uint32_t part, uint8_t channel, uint32_t voice,
                            uint32_t entry);
bool brume_start_sample(BrumeDriver& d, uint32_t voice, uint32_t tone, uint16_t step);
struct BrumePitch {
    uint32_t index = 0; // byte offset into the frequency table
    int32_t octave = 0; // -0x800, 0 or 0x800
};
BrumePitch brume_write_pitch(BrumeDriver& d, uint32_t voice, uint32_t part, int8_t bend_semitones,
                             int8_t bend_sixteenths, uint8_t pitch);
void brume_release_voice(BrumeDriver& d, uint32_t voice);
void brume_free_voice(BrumeDriver& d, uint32_t voice);
void brume_group_command(BrumeDriver& d, uint32_t status_address, uint8_t d1, uint8_t d2);
void brume_set_group_level(BrumeDriver& d, uint32_t group, uint8_t level);
void brume_repoint_waves(BrumeDriver& d, uint8_t set);

inline uint32_t brume_voice_record(uint32_t voice) {
    return kBrumeVoices + 16 * (voice & 31);
}

} // namespace kel::vtr
