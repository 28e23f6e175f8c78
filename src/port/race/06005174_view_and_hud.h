// Module 0x06005174..0x06005DD4: pad block, view matrix, camera paths, race HUD fields.
#pragma once

#include "port/arith.h"

#include <cstdint>

namespace kel::vtr {

// ---- Pad block ----
void f_06005174(); // clear the eight PadBlock words
void f_06005198(); // pad reader (every V-blank-OUT): the peripheral records into PadBlock

// ---- View matrix ----
// View matrix of the eye (3 words), the angles (pitch, yaw, roll words) and the distance
// on the main stack's top, and the FocusPoint the camera looks at.
void f_060053ac(u32 eye, u32 angles, u32 distance);

// ---- Key-framed camera paths ----
void f_060054ea(u32 keys); // start the path at its first key
void f_060055bc();         // one frame of the path: advance, interpolate, view, scroll
// The main top into the frame of the car whose CarTable index is the byte at car_byte (255:
// the world); nothing when the byte at previous_byte (0: none) names the same car.
void f_0600553c(u32 car_byte, u32 previous_byte);
// View matrix from the eye and target points (3 words each), the focus point and the
// table angles into the three words at angles.
void f_06005294(u32 eye, u32 target, u32 angles);
// The interpolation of the player's block (a at +40, b at +28) by fraction f into out.
void camera_key_lerp(u32 block, s32 f, s32 (&out)[3]);

// Host-side eye and target of the precise evaluation (null outside it), and the yaw and
// pitch of the last key-framed view.
extern const s32* precise_camera_eye;
extern const s32* precise_camera_target;
extern s32 precise_camera_yaw;
extern s32 precise_camera_pitch;

// ---- Race HUD fields (text plane 8) ----
u32 f_06005dd4(s32 t); // TimeCells for t (1/100 s); gives their address
void f_06005788();     // fixed parts of the HUD, once per race start
void f_06005928();     // flash of the lap just finished
void f_06005a22();     // blinking message
void f_06005ae8();     // lap, speed, position, gear, time left and its beep
void f_06005c98();     // lap board

uint32_t entry_06005174(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06005198(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_060053ac(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06005294(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0600553c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_060054ea(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_060055bc(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06005788(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_060058fa(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06005928(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06005a22(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06005ae8(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06005c98(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06005dd4(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);

} // namespace kel::vtr
