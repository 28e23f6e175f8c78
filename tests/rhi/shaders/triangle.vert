#version 460
// A triangle given in target pixels (y down) through push constants 0..5, target size at 6..7.
layout(push_constant) uniform PC {
    vec2 p[3];
    vec2 size;
} pc;
void main() {
    vec2 q = pc.p[gl_VertexIndex] / pc.size * 2.0 - 1.0;
    gl_Position = vec4(q, 0.0, 1.0);
}
