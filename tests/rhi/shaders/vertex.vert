#version 460
// Positions in clip space from vertex attribute 0.
layout(location = 0) in vec2 pos;
void main() { gl_Position = vec4(pos, 0.0, 1.0); }
