#version 460
#extension GL_GOOGLE_include_directive : require
// "zra1m vs": polygon V / 30 of the bound list as a fan of 10 triangles over 12 points, three a
// vertex (its incoming edge's normal, the bisector, its outgoing edge's normal), so that the
// first pass (and polygons of state 7 in both) draws the polygon widened by half a native dot
// on each axis. Gives the clip position, VIEW (the view-space point) and POLY; TRI is the
// triangle's number within its polygon, the key of its fragments in the fallback's lists.
#include "zra1m_common.glsl"

layout(location = 0) out vec3 VIEW;
layout(location = 1) flat out uint POLY;
layout(location = 2) flat out uint TRI;

const float kShort = 1e-12;

vec2 project(vec3 v, float F) { return vec2(v.x * F / v.z, -v.y * F / v.z); }

void main() {
    uint V = uint(gl_VertexIndex);
    uint p = V / 30u, t = (V % 30u) / 3u, c = V % 3u;
    uint a = c == 0u ? 0u : t + c;
    uint k = a / 3u, sub = a % 3u;
    POLY = p;
    TRI = t;
    uint state = poly_word(p, kState);
    if (state == 0u || ((state & 2u) != 0u && pc.pass == 1u)) {
        gl_Position = vec4(0.0, 0.0, -1.0, 1.0);
        VIEW = vec3(0.0);
        return;
    }
    float F = poly_float(p, kFocal), nearDepth = poly_float(p, kNear);
    vec3 v[4];
    vec2 P[4];
    bool inFront = true;
    for (uint i = 0u; i < 4u; ++i) {
        v[i] = poly_vertex(p, i);
        P[i] = project(v[i], F);
        inFront = inFront && v[i].z > nearDepth;
    }
    vec3 view = v[k];
    if ((pc.pass == 1u || (state & 4u) != 0u) && inFront) {
        float area = 0.0;
        for (uint i = 0u; i < 4u; ++i)
            area += P[i].x * P[(i + 1u) & 3u].y - P[(i + 1u) & 3u].x * P[i].y;
        area *= 0.5;
        vec2 Q = P[k];
        vec2 e1 = Q - P[(k + 3u) & 3u], e2 = P[(k + 1u) & 3u] - Q;
        if (dot(e1, e1) <= kShort) e1 = Q - P[(k + 2u) & 3u];
        if (dot(e1, e1) <= kShort) e1 = Q - P[(k + 1u) & 3u];
        if (dot(e2, e2) <= kShort) e2 = P[(k + 2u) & 3u] - Q;
        if (dot(e2, e2) <= kShort) e2 = P[(k + 3u) & 3u] - Q;
        if (abs(area) >= 1e-6 && dot(e1, e1) > kShort && dot(e2, e2) > kShort) {
            float sigma = area < 0.0 ? -1.0 : 1.0;
            vec2 n1 = vec2(e1.y, -e1.x) / length(e1), n2 = vec2(e2.y, -e2.x) / length(e2);
            vec2 dir = sub == 0u ? n1 : sub == 2u ? n2 : n1 + n2;
            if (sub == 1u && dot(dir, dir) < kShort) dir = n1;
            dir *= sigma;
            float step = 0.5 * view.z / F;
            view.x += (dir.x >= 0.0 ? 1.0 : -1.0) * step;
            view.y -= (dir.y >= 0.0 ? 1.0 : -1.0) * step;
        }
    }
    float z = view.z;
    float ox = poly_float(p, kOffsetX), oy = poly_float(p, kOffsetY);
    // The screen point (x F / z + ox, oy - y F / z) spans the sw x sh native dots (y down).
    gl_Position = vec4((2.0 / pc.sw) * (view.x * F + z * ox) - z,
                       (2.0 / pc.sh) * (z * oy - view.y * F) - z, 0.5 * nearDepth, z);
    VIEW = view;
}
