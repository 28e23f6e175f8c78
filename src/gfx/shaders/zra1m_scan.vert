#version 460
// "zra1m scan vs": one triangle over the whole viewport.
void main() {
    int v = gl_VertexIndex;
    gl_Position = vec4(float(2 * ((2 * v) & 2) - 1), float(2 * (v & 2) - 1), 0.0, 1.0);
}
