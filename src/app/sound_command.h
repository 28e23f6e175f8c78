// The "sound" command: renders one of the disc's sound banks through the sound
// model and the Brume driver into a WAV file, with posted requests, sweeps and an
// optional CD-DA track, and reports its levels.
#pragma once

#include "cd/chd_disc.h"
#include "cd/iso9660.h"
#include "vtr/sound_system.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kel::app {

// One request word posted at a time in seconds.
struct SoundPost {
    double time = 0;
    uint32_t word = 0;
};

// What the block renderer works on.
struct SoundRenderContext {
    const kel::cd::ChdDisc* disc = nullptr;
    const kel::cd::Track* track = nullptr; // the CD-DA track, or none
    std::vector<int16_t> staging;          // CD-DA values read ahead, from staged_head on
    size_t staged_head = 0;
    uint32_t next_frame = 0;
    kel::vtr::SoundSystem* sound = nullptr;
};

// The command with its arguments (the command word first): 0, 1 or 2.
int sound_command(const kel::cd::ChdDisc& disc, const kel::cd::Iso9660& index,
                  const std::vector<std::string>& args);

// The usage line on standard error; returns 2.
int sound_usage();

// "HEX[@T]": the word in hexadecimal (an optional 0x), the time in seconds.
bool parse_post(const std::string& text, SoundPost& out);

// "BASE,FROM,TO,SECONDS[,START]": appends the sweep's posts; false when it has fewer
// than four fields, more than 65,536 steps or a time that is negative or not finite.
bool parse_sweep(const std::string& text, std::vector<SoundPost>& posts);

// Writes the word into the mailbox and lets a running Brume driver take it at once.
void post_sound_command(uint8_t* sound_ram, kel::vtr::SoundSystem& sound, uint32_t word);

// Renders n samples in blocks of at most 2048, feeding the CD-DA queue ahead of each.
void render_sound_blocks(SoundRenderContext& ctx, uint64_t n);

// The WAV file of 16-bit stereo PCM at 44,100 Hz.
std::string wav_bytes(const std::vector<int16_t>& values);

// Writes wav_bytes through write_file_atomic; false when the file could not be written.
bool write_wav(const std::string& path, const std::vector<int16_t>& values);

} // namespace kel::app
