// "zra1m resolve ps" and "zra1m bilinear resolve ps" (ZRA1M_BILINEAR): each pixel's fragments
// taken in ascending key order (the order the rasterizer-ordered path draws them in) through the
// depth rule, starting from the empty word; the last fragment not hidden gives the pixel. The
// first 16 fragments are sorted in place; a longer list is taken by one scan of the list per
// fragment. Counter word 1 keeps the longest list, word 2 counts the long ones.
#include "zra1m_common.glsl"
#include "zra1m_depth.glsl"

#ifdef ZRA1M_BILINEAR
const uint kFragmentWords = 5u;
layout(location = 1) out uint outColour;
#else
const uint kFragmentWords = 4u;
#endif
layout(location = 0) out uint outWord;

const uint kNone = 0xFFFFFFFFu;

uint word_ = kEmptyDepth;
bool drawn_ = false;
uint value_ = 0u, colour_ = 0u;

void take(uint f) {
    uint b = f * kFragmentWords;
    uint key = pc.frags.w[b + 1u];
    uint p = (key & 0x7FFFFFFFu) / 10u;
    if ((poly_word(p, kState) & 2u) == 0u) {
        bool first = (key & 0x80000000u) == 0u, car = poly_is_car(p);
        uint zf = pc.frags.w[b + 2u];
        if (zra1m_hidden(word_, zf, car, first, pc.tolerance)) return;
        word_ = zra1m_depth_word(zf, car, first);
    }
    drawn_ = true;
    value_ = pc.frags.w[b + 3u];
#ifdef ZRA1M_BILINEAR
    colour_ = pc.frags.w[b + 4u];
#endif
}

void main() {
    uvec2 xy = uvec2(gl_FragCoord.xy);
    uint head = pc.depth.w[xy.y * pc.W + xy.x];
    if (head == kNone || head >= pc.capacity) discard;
    uint keys[16], nodes[16];
    uint n = 0u;
    for (uint f = head; f < pc.capacity && n < pc.capacity; f = pc.frags.w[f * kFragmentWords]) {
        if (n < 16u) {
            uint key = pc.frags.w[f * kFragmentWords + 1u];
            uint i = n;
            for (; i > 0u && keys[i - 1u] > key; --i) {
                keys[i] = keys[i - 1u];
                nodes[i] = nodes[i - 1u];
            }
            keys[i] = key;
            nodes[i] = f;
        }
        ++n;
    }
    atomicMax(pc.depth.w[pc.counterOffset / 4u + 1u], n);
    if (n <= 16u) {
        for (uint i = 0u; i < n; ++i) take(nodes[i]);
    } else {
        atomicAdd(pc.depth.w[pc.counterOffset / 4u + 2u], 1u);
        bool any = false;
        uint last = 0u;
        for (uint i = 0u; i < n; ++i) {
            uint best = kNone, bestKey = 0u;
            for (uint f = head, m = 0u; f < pc.capacity && m < n;
                 f = pc.frags.w[f * kFragmentWords], ++m) {
                uint key = pc.frags.w[f * kFragmentWords + 1u];
                if ((!any || key > last) && (best == kNone || key < bestKey)) {
                    best = f;
                    bestKey = key;
                }
            }
            if (best == kNone) break;
            any = true;
            last = bestKey;
            take(best);
        }
    }
    if (!drawn_) discard;
    outWord = value_;
#ifdef ZRA1M_BILINEAR
    outColour = colour_;
#endif
}
