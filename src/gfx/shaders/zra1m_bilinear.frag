#version 460
#extension GL_GOOGLE_include_directive : require
// "zra1m bilinear ps": zra1m ps with the colour layer.
#define ZRA1M_ROV
#define ZRA1M_BILINEAR
#include "zra1m_draw.glsl"
