// The Brume sequencer: eight tracks play event data from the bank at the pace of
// timer A and queue channel messages; the messages reach the 20 part records.
#pragma once

#include "vtr/brume.h"

#include <cstdint>

namespace kel::vtr {

// Track record offsets.
inline constexpr uint32_t kTrackFlags = 0;
inline constexpr uint32_t kTrackRunningStatus = 1;
inline constexpr uint32_t kTrackCountdown = 2;
inline constexpr uint32_t kTrackEvents = 4;
inline constexpr uint32_t kTrackSongList = 8;
inline constexpr uint32_t kTrackGroup = 15;

// One timer-A step of the track record at address track. A step reads at most one
// full wrap of sound RAM: event data that never reaches a non-zero delay (a 0xF0
// without its 0xF7 included) marks the driver hung, as a song list that loops with
// no delay does.
void brume_track_step(BrumeDriver& d, uint32_t track);

// Advances the track's song list; false when the track stops, else true with the
// next event pointer.
bool brume_next_song(BrumeDriver& d, uint32_t track, uint32_t& events);

// Channel messages for one part record (address part) on its channel.
void brume_program_change(BrumeDriver& d, uint32_t part, uint8_t program);
void brume_control_change(BrumeDriver& d, uint32_t part, uint8_t channel, uint32_t data1);
void brume_pitch_bend(BrumeDriver& d, uint32_t part, uint8_t channel, uint32_t data1);

void brume_set_channel_lfo_depth(BrumeDriver& d, uint8_t channel, uint8_t value, uint8_t kept,
                                 uint32_t table);
void brume_set_part_volume(BrumeDriver& d, uint32_t part, uint8_t channel, uint8_t value);
void brume_set_master_volume(BrumeDriver& d, uint8_t level);
void brume_load_part_set(BrumeDriver& d, uint8_t set);
void brume_load_dsp_program(BrumeDriver& d, uint8_t setup);
void brume_channel_control(BrumeDriver& d, uint8_t channel, uint8_t value);

// The pan of a controller value 0-127 (64 the centre 0).
inline uint8_t brume_pan(uint8_t v) {
    return static_cast<uint8_t>(v < 64 ? 31 - (v >> 2) : (v >> 2) - 16);
}

// Effective volume of a part volume byte under a level (255 for effect parts).
inline uint8_t brume_effective_volume(uint8_t volume, uint8_t level) {
    uint32_t x = (uint32_t{volume} * level) >> 8;
    return static_cast<uint8_t>(x != 0 ? x + 1 : 0);
}

} // namespace kel::vtr
