#version 460
#extension GL_GOOGLE_include_directive : require
#extension GL_EXT_buffer_reference : require
#extension GL_EXT_shader_explicit_arithmetic_types_int64 : require
// "zra1x vs": "zra1 vs" at a picture's scale. Push constants: b0 the scaled frame buffer's width
// and height, two unused; t0 ZRA1 VRAM, t1 primitives, t2 lines, t3 chunks.
#define ZRA1_SCALED
#include "zra1_dots.glsl"
