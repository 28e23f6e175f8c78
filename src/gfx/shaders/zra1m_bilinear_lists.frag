#version 460
#extension GL_GOOGLE_include_directive : require
// "zra1m bilinear lists ps" (zra1m_lists.glsl).
#define ZRA1M_BILINEAR
#include "zra1m_lists.glsl"
