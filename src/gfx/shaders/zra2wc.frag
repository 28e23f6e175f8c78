#version 460
#extension GL_GOOGLE_include_directive : require
#extension GL_EXT_buffer_reference : require
#extension GL_EXT_shader_explicit_arithmetic_types_int64 : require
#include "rhi.glsl"
// "zra2wc ps": "zra2w ps" with the ZRA1 colour layer. Push constants: those of "zra2w ps", then
// the colour layer's heap index and the plane flag (filtered RBG0).
#define ZRA2_SCALED
#define ZRA2_WIDE
#define ZRA2_COLOUR
#include "zra2_display.glsl"
