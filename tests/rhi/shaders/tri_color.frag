#version 460
layout(push_constant) uniform PC {
    vec2 p[3];
    vec2 size;
    vec4 color;
} pc;
layout(location = 0) out vec4 outColor;
void main() { outColor = pc.color; }
