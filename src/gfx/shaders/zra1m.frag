#version 460
#extension GL_GOOGLE_include_directive : require
// "zra1m ps": the depth-tested polygons, with rasterizer-ordered views.
#define ZRA1M_ROV
#include "zra1m_draw.glsl"
