// The modern polygons' pixel shaders that test depth as they draw: "zra1m ps" and "zra1m
// bilinear ps" with rasterizer-ordered views (ZRA1M_ROV: the depth word is read and written
// inside the pixel's interlock, in primitive order), "zra1m flat ps" and "zra1m bilinear flat
// ps" without (they draw the flat polygons, which test nothing).
#ifdef ZRA1M_ROV
#extension GL_ARB_fragment_shader_interlock : require
#endif
#include "zra1m_common.glsl"
#include "zra1m_depth.glsl"
#include "zra1m_pixel.glsl"

#ifdef ZRA1M_ROV
layout(pixel_interlock_ordered) in;
#endif

layout(location = 0) out uint outWord;
#ifdef ZRA1M_BILINEAR
layout(location = 1) out uint outColour;
#endif

void main() {
    uint value, colour;
    bool drawn = zra1m_shade(value, colour);
    uint p = POLY;
    bool flatPolygon = (poly_word(p, kState) & 2u) != 0u;
    bool first = pc.pass == 1u;
    uint index = uint(gl_FragCoord.y) * pc.W + uint(gl_FragCoord.x);
#ifdef ZRA1M_ROV
    beginInvocationInterlockARB();
#endif
    if (drawn && !flatPolygon) {
        uint zf = zra1m_fragment_depth();
        bool car = poly_is_car(p);
        if (zra1m_hidden(pc.depth.w[index], zf, car, first, pc.tolerance))
            drawn = false;
        else
            pc.depth.w[index] = zra1m_depth_word(zf, car, first);
    }
#ifdef ZRA1M_ROV
    endInvocationInterlockARB();
#endif
    if (!drawn) discard;
    outWord = value;
#ifdef ZRA1M_BILINEAR
    outColour = colour;
#endif
}
