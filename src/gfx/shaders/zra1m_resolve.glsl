// "zra1m resolve ps" and "zra1m bilinear resolve ps" (ZRA1M_BILINEAR): each pixel's fragments
// taken in ascending key order (the order the rasterizer-ordered path draws them in) through the
// depth rule, starting from the empty word; the last fragment not hidden gives the pixel. A list
// of up to 16 fragments is taken by selection among its first 16; a longer one by one scan of
// the list per fragment, each taking the smallest key above the last. Counter word 1 keeps the
// longest list, word 2 counts the long ones.
// Every loop runs the same number of times for all the pixels of a subgroup (unrolled, or to a
// subgroup-wide bound): the software rasterizer's shader compiler lost the results of pixels on
// the edges of its triangles in loops whose length differed between them.
#extension GL_EXT_control_flow_attributes : require
#extension GL_KHR_shader_subgroup_arithmetic : require
#extension GL_KHR_shader_subgroup_vote : require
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

// The depth rule applied to fragment f: the word and the pixel's value updated when it shows.
void take(uint f, inout uint word, inout bool drawn, inout uint value, inout uint colour) {
    uint b = f * kFragmentWords;
    uint key = pc.frags.w[b + 1u];
    uint p = (key & 0x7FFFFFFFu) / 10u;
    bool shows = true;
    if ((poly_word(p, kState) & 2u) == 0u) {
        bool first = (key & 0x80000000u) == 0u, car = poly_is_car(p);
        uint zf = pc.frags.w[b + 2u];
        shows = !zra1m_hidden(word, zf, car, first, pc.tolerance);
        if (shows) word = zra1m_depth_word(zf, car, first);
    }
    if (shows) {
        drawn = true;
        value = pc.frags.w[b + 3u];
#ifdef ZRA1M_BILINEAR
        colour = pc.frags.w[b + 4u];
#endif
    }
}

// The fragment of the list from head with the smallest key above last (any key when none was
// taken yet), within the list's first count fragments; kNone when there is none. The loop runs
// a fixed number of times (the software rasterizer's compiler mishandled loops whose length
// varies between the pixels of one block).
uint smallest_after(uint head, uint count, bool any, uint last, out uint bestKey) {
    uint best = kNone, f = head;
    bestKey = 0u;
    [[unroll]] for (uint m = 0u; m < 16u; ++m) {
        if (m < count) {
            uint key = pc.frags.w[f * kFragmentWords + 1u];
            if ((!any || key > last) && (best == kNone || key < bestKey)) {
                best = f;
                bestKey = key;
            }
            f = pc.frags.w[f * kFragmentWords];
        }
    }
    return best;
}

void main() {
    uvec2 xy = uvec2(gl_FragCoord.xy);
    uint head = pc.depth.w[xy.y * pc.W + xy.x];
    uint word = kEmptyDepth, value = 0u, colour = 0u;
    bool drawn = false;
    // The list's length: 16 steps of fixed count, then the rest of a longer list.
    uint n = 0u, f = head;
    [[unroll]] for (uint m = 0u; m < 17u; ++m) {
        if (f < pc.capacity) {
            ++n;
            f = pc.frags.w[f * kFragmentWords];
        }
    }
    bool more = n > 16u;
    while (subgroupAny(more)) {
        if (more && f < pc.capacity && n < pc.capacity) {
            ++n;
            f = pc.frags.w[f * kFragmentWords];
        } else {
            more = false;
        }
    }
    if (n > 0u) atomicMax(pc.depth.w[pc.counterOffset / 4u + 1u], n);
    bool any = false;
    uint last = 0u;
    if (n <= 16u) {
        [[unroll]] for (uint i = 0u; i < 16u; ++i) {
            uint key;
            uint f = smallest_after(head, n, any, last, key);
            if (i < n && f != kNone) {
                any = true;
                last = key;
                take(f, word, drawn, value, colour);
            }
        }
    } else {
        atomicAdd(pc.depth.w[pc.counterOffset / 4u + 2u], 1u);
    }
    // A longer list: n scans of it. The loops run as long as the longest list of the subgroup,
    // so that every pixel of a block takes the same number of steps.
    uint trips = subgroupMax(n > 16u ? n : 0u);
    for (uint i = 0u; i < trips; ++i) {
        uint best = kNone, bestKey = 0u;
        uint f = head;
        for (uint m = 0u; m < trips; ++m) {
            if (m < n) {
                uint key = pc.frags.w[f * kFragmentWords + 1u];
                if ((!any || key > last) && (best == kNone || key < bestKey)) {
                    best = f;
                    bestKey = key;
                }
                f = pc.frags.w[f * kFragmentWords];
            }
        }
        if (i < n && n > 16u && best != kNone) {
            any = true;
            last = bestKey;
            take(best, word, drawn, value, colour);
        }
    }
    if (!drawn) discard;
    outWord = value;
#ifdef ZRA1M_BILINEAR
    outColour = colour;
#endif
}
