#version 460
#extension GL_GOOGLE_include_directive : require
#extension GL_EXT_buffer_reference : require
#extension GL_EXT_shader_explicit_arithmetic_types_int64 : require
#include "rhi.glsl"
// "zra2w ps": the wide display at tw x th. Push constants: b0 drawn, the scaled ZRA1 frame
// buffer's heap index, tw, th, the source width (display width + 2 E), nh, the frame buffer's W
// and H, E (extra columns a side), the display width, the HUD layer mask, the HUD mode; t0 ZRA2
// VRAM, t1 colour RAM, t2 register block (512 bytes), t4 RBG0 lines, t5 the HUD grid.
#define ZRA2_SCALED
#define ZRA2_WIDE
#include "zra2_display.glsl"
