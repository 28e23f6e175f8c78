#version 460
#extension GL_GOOGLE_include_directive : require
// "zra1m resolve ps" (zra1m_resolve.glsl).
#include "zra1m_resolve.glsl"
