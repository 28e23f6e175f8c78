#version 460
#extension GL_GOOGLE_include_directive : require
// "zra1m bilinear flat ps": zra1m flat ps with the colour layer.
#define ZRA1M_BILINEAR
#include "zra1m_draw.glsl"
