#version 460
#extension GL_GOOGLE_include_directive : require
#extension GL_EXT_buffer_reference : require
#include "rhi.glsl"
// "zra2 ps": the display at its native size. Push constants: b0 [0] sprite layer present,
// [1] descriptor base (entry 0 the sprite layer), [2], [3] unused; t0 ZRA2 VRAM, t1 colour RAM,
// t2 register block (512 bytes), t4 RBG0 lines.
#include "zra2_display.glsl"
