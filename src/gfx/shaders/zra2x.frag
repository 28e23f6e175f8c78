#version 460
#extension GL_GOOGLE_include_directive : require
#extension GL_EXT_buffer_reference : require
#extension GL_EXT_shader_explicit_arithmetic_types_int64 : require
#include "rhi.glsl"
// "zra2x ps": the display at tw x th. Push constants: b0 drawn (the ZRA1 layer is there), the
// scaled ZRA1 frame buffer's heap index, tw, th, nw, nh, the frame buffer's W and H; t0 ZRA2
// VRAM, t1 colour RAM, t2 register block (512 bytes), t4 RBG0 lines.
#define ZRA2_SCALED
#include "zra2_display.glsl"
