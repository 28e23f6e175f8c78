#version 460
#extension GL_GOOGLE_include_directive : require
// "zra1m flat ps": the flat polygons, drawn without a depth test.
#include "zra1m_draw.glsl"
