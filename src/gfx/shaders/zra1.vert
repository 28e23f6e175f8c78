#version 460
#extension GL_GOOGLE_include_directive : require
#extension GL_EXT_buffer_reference : require
#extension GL_EXT_shader_explicit_arithmetic_types_int64 : require
// "zra1 vs": 48 vertices a chunk, six for each of its up to eight dots (a main dot and the gap
// dot that closes a diagonal step). The chunks are drawn as one instance of 48 vertices each
// (vertex 48 c + v is vertex v of chunk c): the software device runs one instance of many
// vertices much faster than many instances of few. All the per-dot work happens here; a dot that is not
// drawn puts its triangle outside the viewport. Each drawn dot is a small triangle that holds
// exactly one pixel centre, that of the dot, strictly inside.
// Push constants: t0 ZRA1 VRAM, t1 primitives (16 words), t2 lines (8 words), t3 chunks (2 words).
#include "zra1_dots.glsl"
