// Module 0x0601D5F4..0x0601E26C: the game's sound requests (mailbox handshake, request
// slots, voice cues) and the race HUD panels.
#pragma once

#include "port/arith.h"

#include <cstdint>

namespace kel::vtr {

// Polls of the mailbox before the wait gives up and turns sound off.
inline constexpr uint32_t kMailboxPolls = 99999;

u32 f_0601db84(); // mailbox wait: 0 once empty, else the last word read (sound then off)
// Unless sound is off: the mailbox wait, then word into the mailbox and its copy.
void post_sound_request(u32 word);
// Posts word through the request slot unless the slot holds it already; the caller tests the
// sound-off flag. Gives type when nothing was posted, else the wait's result.
u32 send_sound_command_if_changed(u32 type, u32 slot, u32 word);
u32 f_0601d5f4(u32 type, u32 value); // request by type
void f_0601d7d0();                   // lap voice cue
void step_voice_cue_index(u32 figure, u32 car, u32 window, bool reset);
void f_0601d9b0(); // delayed race voice cue

// Race HUD panels.
void f_0601e26c(u32 time); // the time's cells into the digit block
void f_0601ddf6();         // clear the message line
void f_0601e100();         // record panel set-up
void f_0601de50();         // running race time and live best lap
void f_0601dbb8();         // checkpoint split panel
void f_0601df88();         // goal-run record panel

uint32_t entry_0601e26c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0601ddf6(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0601e100(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0601de50(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0601dbb8(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0601df88(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0601db84(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0601d5f4(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0601d7d0(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0601d9b0(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);

} // namespace kel::vtr
