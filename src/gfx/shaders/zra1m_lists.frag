#version 460
#extension GL_GOOGLE_include_directive : require
// "zra1m lists ps" (zra1m_lists.glsl).
#include "zra1m_lists.glsl"
