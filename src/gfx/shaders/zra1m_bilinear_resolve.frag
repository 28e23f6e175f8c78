#version 460
#extension GL_GOOGLE_include_directive : require
// "zra1m bilinear resolve ps" (zra1m_resolve.glsl).
#define ZRA1M_BILINEAR
#include "zra1m_resolve.glsl"
