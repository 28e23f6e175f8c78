// The wide walk: the ZRA1 table drawn wider than the console drew it. The game's 2D elements are
// grouped and kept to the edge (or the centre) they belong to, its 3D polygon commands are
// centred or switch on the captured scene polygons, and the scene's wide commands fill the two
// side strips only.
#include "gfx/zra1_scene_walk.h"

#include <algorithm>
#include <cstdlib>
#include <numeric>

namespace kel::gfx {
namespace {

uint32_t be16(const uint8_t* bytes) {
    return uint32_t{bytes[0]} << 8 | bytes[1];
}

// The sum is taken modulo 2^32, so extreme coordinates wrap instead of overflowing. b is 64-bit so
// that callers can form products such as 2 * e without overflow before they are cut down here.
int32_t add32(int32_t a, int64_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// Integer division truncates towards zero, so the quotient is lowered by one when a remainder is
// left and the signs differ: -7 / 2 gives -4, not -3. d must not be zero.
int64_t floor_div(int64_t n, int64_t d) {
    const int64_t q = n / d;
    return (n % d != 0 && (n < 0) != (d < 0)) ? q - 1 : q;
}

// The binary search needs commandOffsets in ascending order.
bool is_polygon_command(const CapturedScene& scene, uint32_t offset) {
    return std::binary_search(scene.commandOffsets.begin(), scene.commandOffsets.end(), offset);
}

// The user clip's x range in wide coordinates: an edge at the native picture's edge goes out to
// the wide picture's.
int32_t wide_user_left(const WideWalk& c) {
    // With n = 320 and e = 53, a left edge of 10 becomes 63, while 0 stays 0 and so takes in the
    // left strip.
    return c.state.userClipX1 > 0 ? add32(c.state.userClipX1, c.e) : 0;
}
int32_t wide_user_right(const WideWalk& c) {
    // With n = 320, e = 53 and w = 426, a right edge of 318 becomes 371, while 319 becomes 425.
    return c.state.userClipX2 < c.n - 1 ? add32(c.state.userClipX2, c.e) : c.w - 1;
}

// Draws the commands handed over at the anchor, optionally clipped to one side strip.
struct WideDrawer final : Zra1Drawer {
    WideDrawer(WideWalk& c, Zra1Walk& w, HudAnchor a) : context(c), walk(w), anchor(a) {}
    WideWalk& context;
    Zra1Walk& walk;
    HudAnchor anchor;
    bool strip = false;
    int32_t stripLeft = 0, stripRight = 0; // the user clip's x range within the strip

    Zra1Primitive widen(const Zra1Primitive& native) const {
        Zra1Primitive p = native;
        if (strip) {
            p.userClip[0] = stripLeft;
            p.userClip[2] = stripRight;
            // Forces the user clip on and inside the window, whatever clip mode the command asked
            // for; otherwise the strip's x range would not confine it.
            p.drawMode = (p.drawMode | 0x400) & ~0x200u;
        } else {
            p.userClip[0] = wide_user_left(context);
            p.userClip[2] = wide_user_right(context);
        }
        return p;
    }
    // Apart from the stretch, the anchor's own number is the multiple of e added to x, so
    // renumbering the enumerators would move the elements. y is left alone.
    void move(const Zra1Point q[4], Zra1Point out[4]) const {
        const int64_t n = context.n, w = context.w;
        for (int k = 0; k < 4; ++k) {
            out[k] = q[k];
            // Rounds x * w / n to the nearest column. With n = 320 and w = 426, x = 100 gives
            // 85520 / 640, so 133, and the last native column 319 lands on 425.
            if (anchor == HudStretch)
                out[k].x = static_cast<int32_t>(floor_div(n + 2 * w * q[k].x, 2 * n));
            else
                out[k].x = add32(q[k].x, int64_t{anchor} * context.e);
        }
    }
    void quad(const Zra1Primitive& p, const Zra1Point q[4], const uint32_t* gouraud) override {
        Zra1Point m[4];
        move(q, m);
        scaled_quad_to_lines(walk, widen(p), m, gouraud, context.scale);
    }
    void segments(const Zra1Primitive& p, const Zra1Point q[4], int count) override {
        Zra1Point m[4];
        move(q, m);
        scaled_lines(walk, widen(p), m, count, context.scale);
    }
};

// Performs one command on the drawing pass's state; a system clip's right edge is widened.
void perform_wide(WideWalk& c, const uint8_t* command, Zra1Drawer& drawer) {
    perform_zra1_command(c.vram, command, c.state, drawer);
    // The widening has to follow the command, which first stores the native edge in the state: 319
    // with e = 53 becomes 425.
    if ((be16(command) & 15) == 9)
        c.state.systemClipX = add32(c.state.systemClipX, 2 * int64_t{c.e});
}

template <class List>
void draw_entries_at(WideWalk& c, Zra1Walk& walk, const List& list, uint32_t offset) {
    // The list must be sorted by offset; entries that share an offset are handled in list order.
    // Those with either of the top two control bits set are passed over.
    auto it = std::lower_bound(
        list.begin(), list.end(), offset,
        [](const SceneWideCommand& entry, uint32_t at) { return entry.offset < at; });
    for (; it != list.end() && it->offset == offset; ++it)
        if (!(be16(it->command.data()) & 0xC000)) wide_draw_inserted(c, walk, *it);
}

} // namespace

// Joins nearby boxes into groups with a union-find, then gives every box the anchor of its group's
// common bounds, so that parts of one element move together. counts receives the number of groups
// per anchor, not of boxes.
HudAnchors classify_hud_groups(const std::vector<HudBox>& boxes, int32_t n,
                               std::array<int32_t, 4>& counts) {
    counts = {};
    const size_t m = boxes.size();
    std::vector<size_t> parent(m);
    std::iota(parent.begin(), parent.end(), size_t{0});
    // Follows parents to the group's root and shortens the path on the way.
    const auto find = [&](size_t i) {
        while (parent[i] != i) i = parent[i] = parent[parent[i]];
        return i;
    };
    // Two boxes are close when the gap is at most 8 dots on both axes: a left edge of 20 still
    // joins a right edge of 12, but 21 does not. The sums are 64-bit so that extreme coordinates
    // cannot overflow.
    const auto close = [](const HudBox& a, const HudBox& b) {
        return !(int64_t{a.left} > int64_t{b.right} + 8 || int64_t{b.left} > int64_t{a.right} + 8 ||
                 int64_t{a.top} > int64_t{b.bottom} + 8 || int64_t{b.top} > int64_t{a.bottom} + 8);
    };
    for (size_t i = 0; i < m; ++i)
        for (size_t j = i + 1; j < m; ++j)
            if (close(boxes[i], boxes[j])) parent[find(i)] = find(j);

    std::vector<HudBox> bounds(m);
    std::vector<bool> grouped(m, false);
    for (size_t i = 0; i < m; ++i) {
        const size_t r = find(i);
        HudBox& b = bounds[r];
        // The first box found sets the bounds; merging it into the zero-initialised box would pull
        // the group towards the origin.
        if (!grouped[r]) {
            b = boxes[i];
            grouped[r] = true;
            continue;
        }
        b.left = std::min(b.left, boxes[i].left);
        b.top = std::min(b.top, boxes[i].top);
        b.right = std::max(b.right, boxes[i].right);
        b.bottom = std::max(b.bottom, boxes[i].bottom);
    }
    std::vector<HudAnchor> anchor(m, HudCentre);
    for (size_t r = 0; r < m; ++r) {
        if (!grouped[r]) continue;
        // s is twice the group's centre, which avoids halving. For n = 320, a group from 8 to 88
        // has s = 96, and 224 * 3 is not below 320, so it goes left. The full-width test comes
        // first because such a group can also count as centred.
        const int64_t left = bounds[r].left, right = bounds[r].right, s = left + right;
        HudAnchor a;
        if (left <= 0 && right >= int64_t{n} - 1)
            a = HudStretch;
        else if (std::llabs(s - n) * 3 < n) // its centre within N/6 of the middle
            a = HudCentre;
        else
            a = s < n ? HudLeft : HudRight;
        anchor[r] = a;
        ++counts[a];
    }
    HudAnchors out;
    out.reserve(m);
    for (size_t i = 0; i < m; ++i) out.emplace_back(boxes[i].id, anchor[find(i)]);
    // Sorted by id because hud_anchor finds its entry by binary search.
    std::sort(out.begin(), out.end());
    return out;
}

// Modes 1 and 2 give one fixed anchor and never consult the list. An offset without an entry falls
// back to the centre.
HudAnchor hud_anchor(const WideWalk& c, uint32_t offset) {
    if (c.scene->hudMode == 1) return HudCentre;
    if (c.scene->hudMode == 2) return HudStretch;
    const auto it = std::lower_bound(
        c.anchors.begin(), c.anchors.end(), offset,
        [](const std::pair<uint32_t, HudAnchor>& entry, uint32_t id) { return entry.first < id; });
    return it != c.anchors.end() && it->first == offset ? it->second : HudCentre;
}

void activate_scene_polygons(WideWalk& c, Zra1Walk& walk, uint32_t offset, uint32_t drawMode) {
    // Set only once: the number of chunks already emitted when the first polygon command is met,
    // which separates them from the chunks that come later.
    if (walk.first3dChunk == ~uint64_t{0}) walk.first3dChunk = walk.chunks.size();
    // The clip is in wide coordinates with inclusive edges; the drawing pass has already widened
    // systemClipX.
    int32_t clip[4] = {0, 0, c.state.systemClipX, c.state.systemClipY};
    if ((drawMode & 0x600) == 0x400) { // user clip on, inside the window
        clip[0] = std::max(clip[0], wide_user_left(c));
        clip[1] = std::max(clip[1], c.state.userClipY1);
        clip[2] = std::min(clip[2], wide_user_right(c));
        clip[3] = std::min(clip[3], c.state.userClipY2);
    }
    std::vector<ScenePolygon>& polygons = c.scene->polygons;
    auto it = std::lower_bound(polygons.begin(), polygons.end(), offset,
                               [](const ScenePolygon& p, uint32_t key) { return p.key < key; });
    for (; it != polygons.end() && it->key == offset; ++it) {
        // A polygon is activated only from state 0, so a command met again keeps its first order,
        // offset and clip.
        if (it->state != 0) continue;
        it->state = 1;
        it->order = c.activations++;
        it->offsetX = static_cast<float>(int64_t{c.e} + c.state.localX);
        it->offsetY = static_cast<float>(c.state.localY);
        std::copy(clip, clip + 4, it->nativeClip);
    }
}

// Runs the command on the clip state with a drawer that records bounds instead of drawing. Polygon
// commands run too but leave no box, so the 3D picture cannot merge with the HUD groups.
void wide_probe_command(WideWalk& c, uint32_t offset) {
    struct Probe final : Zra1Drawer {
        Probe(std::vector<HudBox>& b, uint32_t o, bool t) : boxes(b), offset(o), take(t) {}
        std::vector<HudBox>& boxes;
        uint32_t offset;
        bool take;
        void box(const Zra1Point q[4]) {
            if (!take) return;
            HudBox b{offset, q[0].x, q[0].y, q[0].x, q[0].y};
            for (int k = 1; k < 4; ++k) {
                b.left = std::min(b.left, q[k].x);
                b.top = std::min(b.top, q[k].y);
                b.right = std::max(b.right, q[k].x);
                b.bottom = std::max(b.bottom, q[k].y);
            }
            boxes.push_back(b);
        }
        void quad(const Zra1Primitive&, const Zra1Point q[4], const uint32_t*) override { box(q); }
        // All four vertices, also for a line that draws a-b only.
        void segments(const Zra1Primitive&, const Zra1Point q[4], int) override { box(q); }
    } probe(*c.boxes, offset, !is_polygon_command(*c.scene, offset));
    perform_zra1_command(c.vram, c.vram + offset, c.state, probe);
}

// Needs c.boxes set. It leaves the state as the table's end left it, so the drawing pass has to
// reset it.
void wide_probe_pass(WideWalk& c) {
    c.state = c.start;
    follow_zra1_table(c.vram, [&](uint32_t position, uint32_t control) {
        if (!(control & 0x4000)) wide_probe_command(c, position);
    });
}

void wide_draw_command(WideWalk& c, Zra1Walk& walk, uint32_t offset) {
    const uint8_t* command = c.vram + offset;
    const bool polygon = is_polygon_command(*c.scene, offset);
    // In this mode the command emits no lines of its own; its polygons are only marked with their
    // order, offset and clip.
    if (polygon && c.scene->modern) {
        activate_scene_polygons(c, walk, offset, be16(command + 4));
        return;
    }
    WideDrawer drawer(c, walk, polygon ? HudCentre : hud_anchor(c, offset));
    perform_wide(c, command, drawer);
}

void wide_draw_inserted(WideWalk& c, Zra1Walk& walk, const SceneWideCommand& entry) {
    const uint32_t code = be16(entry.command.data()) & 15;
    WideDrawer drawer(c, walk, HudCentre);
    if (code >= 8) { // clip and local commands change the state once; the rest draw nothing
        perform_wide(c, entry.command.data(), drawer);
        return;
    }
    // Drawn once into each side strip, clipped inside it so the native columns stay untouched.
    drawer.strip = true;
    // With e = 53 and n = 320 the strips are 0..52 and 373..425. With e = 0 both are empty and
    // nothing is drawn.
    const int32_t strips[2][2] = {{0, c.e - 1}, {c.e + c.n, c.w - 1}};
    for (const auto& s : strips) {
        drawer.stripLeft = std::max(s[0], wide_user_left(c));
        drawer.stripRight = std::min(s[1], wide_user_right(c));
        // A user clip of 10..100 becomes 63..153, which meets neither strip, so both are passed
        // over.
        if (drawer.stripLeft > drawer.stripRight) continue;
        perform_wide(c, entry.command.data(), drawer);
    }
}

Zra1Walk wide_draw_pass(WideWalk& c) {
    Zra1Walk walk;
    c.state = c.start;
    // A start clip of 511, 255 is taken as the whole frame buffer and reaches at least the wide
    // picture's edge; any other is widened by both strips.
    c.state.systemClipX = c.start.systemClipX == 511 && c.start.systemClipY == 255
                              ? std::max(511, c.w - 1)
                              : add32(c.start.systemClipX, 2 * int64_t{c.e});
    c.activations = 0;
    const CapturedScene& scene = *c.scene;
    follow_zra1_table(c.vram, [&](uint32_t position, uint32_t control) {
        // The entries before and after a command are drawn even when the command itself carries
        // the skip bit.
        draw_entries_at(c, walk, scene.wideBefore, position);
        if (!(control & 0x4000)) wide_draw_command(c, walk, position);
        draw_entries_at(c, walk, scene.wideAfter, position);
    });
    return walk;
}

Zra1Walk walk_zra1_wide(const uint8_t* vram, int32_t w0, int32_t h0, int32_t w1, int32_t h1,
                        int32_t b, CapturedScene& scene, const Zra1ClipState& start) {
    scene.hudGrid.assign(kHudGridCells, 255);
    scene.classCounts = {};
    WideWalk c;
    c.vram = vram;
    c.scene = &scene;
    c.n = scene.nativeWidth;
    c.e = scene.extraColumns;
    c.w = c.n + 2 * c.e;
    c.start = start;
    // In the other modes the grid stays at 255 and the counts at zero, as no boxes are gathered.
    if (scene.hudMode == 0) {
        std::vector<HudBox> boxes;
        c.boxes = &boxes;
        wide_probe_pass(c);
        c.boxes = nullptr;
        for (size_t i = 0; i < scene.hudRects.size(); ++i) {
            const HudRect& r = scene.hudRects[i];
            // Rectangles share the id space with command offsets, so kHudRectId must lie above
            // every offset; the test below tells them apart by it.
            boxes.push_back(
                {kHudRectId + static_cast<uint32_t>(i), r.left, r.top, r.right, r.bottom});
        }
        c.anchors = classify_hud_groups(boxes, c.n, scene.classCounts);
        for (const auto& [id, anchor] : c.anchors) {
            if (id < kHudRectId) continue;
            const HudRect& r = scene.hudRects[id - kHudRectId];
            // A grid cell covers 4 by 4 dots, in 64 rows of 192 columns: x from 8 to 19 marks
            // columns 2 to 4. Where rectangles overlap, the higher id wins.
            const int32_t rowEnd = std::min(r.bottom / 4, 63),
                          columnEnd = std::min(r.right / 4, 191);
            for (int32_t row = std::max(r.top, 0) / 4; row <= rowEnd; ++row)
                for (int32_t column = std::max(r.left, 0) / 4; column <= columnEnd; ++column)
                    scene.hudGrid[size_t(row) * 192 + size_t(column)] = anchor;
        }
    }
    // Must be set before the drawing pass, whose drawers emit their lines through it.
    c.scale = make_zra1_scale(w0, h0, w1, h1, b);
    return wide_draw_pass(c);
}

} // namespace kel::gfx
