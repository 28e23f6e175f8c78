// "zra1m lists ps" and "zra1m bilinear lists ps" (ZRA1M_BILINEAR): every fragment of the
// polygons appended to its pixel's list in the fragment buffer. A fragment is 4 words (5 with
// the colour layer): the next fragment (0xFFFFFFFF ends the list), the key (0x80000000 in the
// second pass, plus polygon x 10 + triangle), the depth bits and the dot value (and the colour
// word). Counter word 0 counts every fragment; those past the capacity are dropped.
#include "zra1m_common.glsl"
#include "zra1m_pixel.glsl"

#ifdef ZRA1M_BILINEAR
const uint kFragmentWords = 5u;
#else
const uint kFragmentWords = 4u;
#endif

void main() {
    uint value, colour;
    if (!zra1m_shade(value, colour)) discard;
    uint n = atomicAdd(pc.depth.w[pc.counterOffset / 4u], 1u);
    if (n >= pc.capacity) return;
    uvec2 xy = uvec2(gl_FragCoord.xy);
    uint previous = atomicExchange(pc.depth.w[xy.y * pc.W + xy.x], n);
    uint b = n * kFragmentWords;
    pc.frags.w[b] = previous;
    pc.frags.w[b + 1u] = (pc.pass == 1u ? 0u : 0x80000000u) + POLY * 10u + TRI;
    pc.frags.w[b + 2u] = zra1m_fragment_depth();
    pc.frags.w[b + 3u] = value;
#ifdef ZRA1M_BILINEAR
    pc.frags.w[b + 4u] = colour;
#endif
}
