// The Kovex sound driver, provided natively on the sound RAM image. Its host talks
// to it only through sound RAM: eight 16-byte command blocks at 0x700, a handshake
// at 0x4E0/0x4E1, an area map at 0x500 that says where tone banks, sequences and
// effect programs lie, status and error bytes the driver writes back, and a log of
// every command taken at 0x800. Everything else of the driver is KovexDriver, a
// plain value inside the sound system.
//
// The driver runs on whatever bytes a disc provides: every sound RAM address wraps
// at 19 bits, every register access goes through the byte rule (addresses at 0xEE4
// and above are ignored), every loop is bounded and the arithmetic wraps where the
// 68000 wrapped.
//
// Files: kovex.cpp (start-up, commands, log, area map, the two periodic steps),
// kovex_seq.cpp (sequence players), kovex_voice.cpp (events, notes, voices, channel
// controls and voice modulation), kovex_effect.cpp (effect programs, parameter
// modulators, stream blocks, PCM channels and the effect-return mix).
#pragma once

#include <cstdint>

namespace kel::vtr {

struct SoundSystem;

// Sound RAM of the host interface.
inline constexpr uint32_t kKovexIdText = 0x1020;     // 32 bytes
inline constexpr uint32_t kKovexEventErrors = 0x416; // 0x416, 0x417
inline constexpr uint32_t kKovexLogIndex = 0x41A;    // u16
inline constexpr uint32_t kKovexErrors = 0x421;      // 0x421, 0x422, 0x423
inline constexpr uint32_t kKovexPcmNotify = 0x480;   // 0x480 switch, 0x481 flag, 0x482 mask
inline constexpr uint32_t kKovexMono = 0x483;
inline constexpr uint32_t kKovexEffectKind = 0x484; // 0x484-0x487
inline constexpr uint32_t kKovexHostHandshake = 0x4E0;
inline constexpr uint32_t kKovexHandshakeMode = 0x4E1;
inline constexpr uint32_t kKovexAreaMap = 0x500;       // 32 x 8 bytes
inline constexpr uint32_t kKovexCommandBlocks = 0x700; // 8 x 16 bytes
inline constexpr uint32_t kKovexPlayerReports = 0x780; // state, status per player
inline constexpr uint32_t kKovexMeters = 0x790;        // 8 u16
inline constexpr uint32_t kKovexPcmProgress = 0x7A0;   // one byte every two per channel
inline constexpr uint32_t kKovexPlayTimes = 0x7B0;     // 8 u16
inline constexpr uint32_t kKovexStreamStepWord = 0x7C2;
inline constexpr uint32_t kKovexStreamVariant = 0x7C4; // u32, the variant in its low byte 0x7C7
inline constexpr uint32_t kKovexStreamArea = 0x7D8;    // u32 address of the stream blocks
inline constexpr uint32_t kKovexLog = 0x800;           // 128 x 16 bytes
inline constexpr uint32_t kKovexMapImages = 0xA000;    // area map images up to 0xB000
inline constexpr uint32_t kKovexMapImagesEnd = 0xB000;

// Effect-parameter tables in the driver image, by version kind 0, 1, 2.
inline constexpr uint32_t kKovexParameterTables[3] = {0x4210, 0x4B9A, 0x4D32};

struct KovexChannel {
    uint8_t program = 0;
    uint8_t pan = 0;  // bit 7 set, bit 6 forced by the host, bits 4-0 value
    uint8_t mode = 0; // bit 7 held-note mode, bit 6 sustain
    uint32_t bank = 0;
    int16_t pitch_bend = 0; // 1/256 semitone
    uint8_t held[3] = {};   // newest first, 0 empty
    uint8_t velocity = 0;
    int8_t level_offset = 0;
    uint8_t volume_product = 0;
    uint8_t volume = 0;
    uint8_t expression = 0;
};

struct KovexVoice {
    uint8_t flags = 0; // bit 7 reserved (stream), bit 6 pitch envelope, bit 5 vibrato
    uint8_t channel = 0;
    uint8_t note = 0;
    uint8_t velocity = 0;
    uint8_t pan = 0;       // the value last written to slot byte 0x16
    uint8_t key_state = 0; // bit 3 key held, bit 1 sounding, bit 0 level follows velocity
    uint16_t group_word = 0;
    uint32_t layer = 0;
    int32_t vib_value = 0, vib_depth = 0, vib_step = 0;
    uint16_t vib_delay = 0, vib_period = 0;
    int16_t vib_phase = 0;
    uint16_t vib_growth = 0;
    int32_t env_level = 0, env_step = 0, env_target = 0;
    uint16_t env_hold = 0;
    uint8_t env_phase = 0;
    uint32_t env_record = 0;
    uint8_t pcm_owner = 0; // bit 7 owned by PCM channel bits 2-0
    uint8_t loudness = 0;
    int16_t last_pitch = 0;
};

struct KovexCandidate {
    uint32_t layer = 0;
    uint16_t entry = 0; // voice entry (slot << 6), filled at set-up
    uint16_t index = 0; // layer index within the tone
};

struct KovexEvent {
    uint8_t kind = 0, target = 0, data1 = 0, data2 = 0;
};

struct KovexModulator {
    uint8_t mode = 0;
    uint8_t shift = 0;
    uint16_t value = 0;
    int16_t rate = 0;
    uint8_t segment = 0;
    uint32_t entry = 0;
    uint16_t hold = 0;
    uint16_t target = 0;
};

struct KovexPlayer {
    uint8_t flags = 0; // bit 7 active, 6 paused, 4 fading, 0 end read
    uint8_t id = 0;
    uint8_t state = 0;
    uint8_t status = 0;
    uint16_t resolution = 0;
    uint32_t tempo = 0;
    uint32_t sequence = 0;
    uint32_t step = 0;
    int32_t event_countdown = 0;
    uint32_t tempo_countdown = 0;
    uint8_t pending_notes = 0;
    uint16_t fade_target = 0, fade_level = 0, fade_step = 0;
    uint32_t gate = 0;
    uint8_t second_bank = 0;
    uint8_t pending_status = 0, pending_data1 = 0, pending_data2 = 0;
    uint16_t base_step = 0;
    uint8_t time_countdown = 0;
    uint8_t fade_countdown = 0;
};

struct KovexReader {
    uint32_t events = 0;
    uint32_t loop_point = 0;
    uint32_t return_point = 0;
    uint32_t event_base = 0;
    uint32_t tempo_pointer = 0;
    uint32_t tempo_loop = 0;
    uint8_t call_count = 0;
};

struct KovexPendingNote {
    uint8_t flags = 0; // bit 7 in use, bit 0 second bank
    uint8_t status = 0;
    uint8_t note = 0;
    uint8_t velocity = 0;
    int32_t remaining = 0;
    uint8_t player = 0;
};

struct KovexDriver {
    uint32_t tick_count = 0; // timer ticks since the last logged command
    uint16_t log_index = 0;
    KovexChannel channels[128];
    KovexVoice voices[32];
    // Voice ring.
    uint16_t ring[32] = {};
    uint16_t alloc_cursor = 0, release_cursor = 0, free_count = 32;
    uint16_t group_word = 0, channel_word = 0;
    // Note-on scratch.
    KovexCandidate candidates[33];
    uint32_t layer_count = 0, to_set_up = 0, candidate_index = 0;
    uint8_t tone_mode = 0;
    int16_t pitch_start = 0;
    uint8_t voice_ticks = 0;
    uint16_t modulation_cursor = 0x0300;
    uint8_t mono = 0;
    uint8_t saved_returns[18] = {};
    uint32_t mix_base = 0;
    uint16_t mix_index = 0;
    uint8_t pcm[8][2] = {}; // bit 7 playing, bits 4-0 slot
    KovexEvent events[256];
    uint8_t event_write = 0, event_read = 0;
    // Effect program.
    uint32_t program = 0, work_area = 0, work_size = 0, parameter_block = 0, modulator_list = 0;
    uint8_t modulator_count = 0, install_countdown = 0;
    KovexModulator modulators[32];
    uint8_t last_81 = 0, last_82 = 0, last_83 = 0;
    // Stream blocks.
    uint8_t stream_step = 0xFF, stream_variant = 0;
    uint32_t stream_bank = 0;
    uint16_t stream_voices[8] = {};
    // Sequences.
    KovexPlayer players[8];
    KovexReader readers[8];
    KovexPendingNote pending[32];
    uint8_t meter_decay = 0, meter_countdown = 0, pcm_countdown = 0;
};

// Results of kovex_read_sequence.
struct KovexRead {
    uint8_t code = 0;   // 0 read, 1 end, 0xFF invalid
    uint32_t delta = 0; // or the tempo entry's length
    uint32_t gate = 0;  // or the tempo
    uint8_t kind = 0, channel = 0, data1 = 0, data2 = 0;
};

// At most this many meta bytes (calls, loop markers, gate and delta additions) are
// followed in one read; more end the read as an invalid event.
inline constexpr uint32_t kKovexMetaLimit = 256;
// A player that finds fewer free event-ring entries than this when it is about to post
// ends as at an invalid event, so that a loop with no delay can neither hang a timer
// tick nor overrun the ring (its note-offs and the other players still fit).
inline constexpr uint32_t kKovexRingReserve = 64;

// Start-up and host interface (kovex.cpp).
void kovex_start_audx(SoundSystem& s);
void kovex_start_state(SoundSystem& s);
void kovex_log_command(SoundSystem& s, uint32_t block);
void kovex_execute_command(SoundSystem& s, uint32_t block);
void kovex_timer_tick(SoundSystem& s);
void kovex_voice_tick(SoundSystem& s);
bool kovex_find_bank(SoundSystem& s, uint8_t id, uint32_t& address);
void kovex_select_map(SoundSystem& s, uint8_t n);

// Sequences (kovex_seq.cpp).
void kovex_start_sequence(SoundSystem& s, uint8_t p, uint32_t address);
void kovex_player_step(SoundSystem& s, uint8_t p);
KovexRead kovex_read_sequence(SoundSystem& s, uint8_t p, uint8_t mode);
bool kovex_set_tempo(KovexPlayer& player, uint32_t tempo);
void kovex_fade(SoundSystem& s, uint8_t p, uint8_t volume, uint8_t time);
// Returns the data 2 sent (a note-on's velocity after the fade).
uint8_t kovex_post_event(SoundSystem& s, uint8_t p, uint8_t status, uint8_t d1, uint8_t d2,
                         uint8_t flag);
void kovex_release_notes(SoundSystem& s, uint8_t p);
void kovex_stop_all_sequences(SoundSystem& s);
void kovex_player_abort(SoundSystem& s, uint8_t p, uint8_t code);
void kovex_pending_note_offs(SoundSystem& s);
void kovex_report(SoundSystem& s, uint8_t p);

// Events, notes, voices, channel controls and modulation (kovex_voice.cpp).
void kovex_process_events(SoundSystem& s);
void kovex_note_on(SoundSystem& s, uint8_t c, uint8_t note, uint8_t velocity);
void kovex_note_off(SoundSystem& s, uint8_t c, uint8_t note);
void kovex_setup_voice(SoundSystem& s, uint8_t c, uint8_t note, uint8_t velocity, uint16_t entry,
                       uint32_t bank);
void kovex_key_on_voices(SoundSystem& s);
uint16_t kovex_modulation_selector(const SoundSystem& s, uint8_t source, uint16_t entry);
void kovex_set_pitch(SoundSystem& s, uint32_t slot, uint16_t offset);
void kovex_key_off(SoundSystem& s, uint32_t slot);
uint16_t kovex_frequency_table(uint32_t index);
int16_t kovex_pitch_range(uint8_t signed_index);
uint8_t kovex_pan_value(uint8_t v);
void kovex_control_change(SoundSystem& s, uint8_t c, uint8_t controller, uint8_t value);
void kovex_program_change(SoundSystem& s, uint8_t program);
void kovex_pitch_bend(SoundSystem& s, uint8_t low, uint8_t high);
int16_t kovex_bend_value(uint8_t code, uint8_t low, uint8_t high);
void kovex_force_pan(SoundSystem& s, uint8_t group, uint8_t value);
void kovex_modulate_voices(SoundSystem& s);
int16_t kovex_pitch_envelope_step(SoundSystem& s, KovexVoice& v);
void kovex_pitch_envelope_release(SoundSystem& s, KovexVoice& v);

// Effects, modulators, stream blocks, PCM channels and mix (kovex_effect.cpp).
void kovex_select_effect(SoundSystem& s, uint8_t id);
void kovex_install_effect(SoundSystem& s);
void kovex_effect_parameters(SoundSystem& s, uint8_t selector, uint8_t entry);
void kovex_effect_bytes(SoundSystem& s, uint8_t a, uint8_t b, uint8_t c);
void kovex_modulators_restart(SoundSystem& s, uint8_t c);
void kovex_modulators_release(SoundSystem& s, uint8_t c);
void kovex_modulators_step(SoundSystem& s);
void kovex_modulator_next(SoundSystem& s, KovexModulator& m, uint32_t k, uint16_t value);
uint16_t kovex_oscillator_output(uint16_t phase_value, uint8_t shift);
void kovex_stream_setup(SoundSystem& s);
void kovex_stream_step(SoundSystem& s);
void kovex_stream_block(SoundSystem& s, uint32_t block, uint8_t step);
void kovex_stream_voice_level(SoundSystem& s, uint32_t slot, uint16_t pitch, uint8_t level,
                              int8_t offset);
void kovex_pcm_start(SoundSystem& s, uint32_t operands);
void kovex_pcm_stop(SoundSystem& s, uint8_t k);
void kovex_pcm_update(SoundSystem& s, uint32_t operands);
void kovex_pcm_status(SoundSystem& s);
void kovex_select_mix(SoundSystem& s, uint32_t bank, uint8_t index);
void kovex_apply_mix(SoundSystem& s);
void kovex_clear_mix(SoundSystem& s);

} // namespace kel::vtr
