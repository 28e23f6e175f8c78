/*
 * Finds the queued capture that belongs to the shown VRAM and turns it into a scene, either as
 * sorted polygons or as two lists of extra commands. Before that, the HUD layers are scanned, and
 * a display they mostly cover is refused. The scan picks the layers from the registers, walks
 * their cells into rectangles, then counts the dots of each row; letterbox_rows reads its finished
 * result. The capture queue is only read here, while the global scene serial advances with each
 * scene begun.
 */
#include "app/wide_frame.h"

#include <algorithm>
#include <cstring>

namespace kel::app {
namespace {

constexpr uint32_t kZra1VramBytes = 0x80000;
constexpr uint32_t kZra2VramMask = 0x7FFFF;
constexpr uint32_t kCommandBytes = 32;
constexpr uint32_t kFewestWideCommands = 20;

// Big-endian: the bytes 12 34 (hex) give 0x1234. The caller keeps offset + 1 inside the buffer.
uint16_t be16(const uint8_t* p, uint32_t offset) {
    return uint16_t(uint32_t(p[offset]) << 8 | p[offset + 1]);
}

// Reset state, keeping the storage of the polygon list (it is refilled every field).
void reset_scene(gfx::CapturedScene& scene) {
    // Moved out first, because assigning a fresh scene would drop the buffer; clear() keeps its
    // capacity.
    std::vector<gfx::ScenePolygon> polygons = std::move(scene.polygons);
    polygons.clear();
    scene = gfx::CapturedScene{};
    scene.polygons = std::move(polygons);
}

// The newest queued frame whose commands equal the VRAM from its table's first command on.
const gfx::CaptureFrame* matching_frame(const uint8_t* vram) {
    for (auto it = gfx::capture_queue.rbegin(); it != gfx::capture_queue.rend(); ++it) {
        const gfx::CaptureFrame& frame = *it;
        if (frame.commandCount == 0) continue;
        const uint64_t length = uint64_t(frame.commandCount) * kCommandBytes;
        // A copy that does not hold all of its commands cannot be compared.
        if (frame.commands.size() != length) continue;
        // The table's first 32 bytes are not compared. build_wide_frame uses the same start for
        // its command offsets. The 64-bit sum cannot wrap, so the next check keeps memcmp inside
        // the VRAM.
        const uint64_t start = uint64_t(frame.tableOffset) + kCommandBytes;
        if (start + length > kZra1VramBytes) continue;
        if (std::memcmp(frame.commands.data(), vram + start, size_t(length)) == 0) return &frame;
    }
    return nullptr;
}

// Items with the same key are put in order of their sequence number.
bool key_order_less(const gfx::ScenePolygon& a, const gfx::ScenePolygon& b) {
    if (a.key != b.key) return a.key < b.key;
    return a.order < b.order;
}

void copy_wide_commands(const std::vector<gfx::WideCommand>& from,
                        std::vector<gfx::SceneWideCommand>& to) {
    to.clear();
    to.reserve(from.size());
    for (const gfx::WideCommand& c : from) {
        gfx::SceneWideCommand s;
        s.offset = c.offset;
        s.command = c.command;
        to.push_back(s);
    }
    sort_wide_commands(to);
}

int32_t covered_row_count(const LetterboxScan& scan) {
    return int32_t(std::count(scan.rows.begin(), scan.rows.end(), true));
}

// The colour factor of a screen's colour count: bytes a dot, in 32-byte character units.
uint32_t colour_factor(uint32_t colours) {
    // An 8x8 cell is 32 bytes times this factor: with 0 it takes 32 bytes, half a byte a dot, and
    // with 1 it takes 64, one byte a dot.
    if (colours == 0) return 1;
    if (colours == 1) return 2;
    if (colours <= 3) return 4;
    return 8;
}

} // namespace

// When no capture matches or it has too few commands, the scene is left as it was. When the HUD
// covers too much, the scene comes back reset.
bool build_wide_frame(const uint8_t* zra1Vram, const gfx::DisplayState& display, int32_t width,
                      int32_t height, int32_t extraColumns, int32_t hudMode, bool modern,
                      gfx::CapturedScene& scene, LetterboxScan* scan) {
    const gfx::CaptureFrame* frame = matching_frame(zra1Vram);
    if (!frame) return false;
    if (frame->commandCount < kFewestWideCommands) return false;

    reset_scene(scene);
    // Set after the reset, which would wipe it. The first scene gets 1.
    scene.serial = ++scene_serial;
    scene.nativeWidth = width;
    scene.extraColumns = extraColumns;
    scene.hudMode = hudMode;
    scene.layerMask = hud_layer_mask(display.registers);

    LetterboxScan local;
    // A scan of another size would give wrong rows and rectangles. The fresh one stays in local,
    // so the caller's scan is not updated.
    if (!scan || scan->width != width || scan->height != height) {
        scan_letterbox(display, width, height, local);
        scan = &local;
    }
    scene.hudRects = scan->rects;

    // Exactly half is still accepted: of 224 rows, 112 covered pass and 113 do not.
    if (2 * int64_t(covered_row_count(*scan)) > height) {
        reset_scene(scene);
        return false;
    }
    // Only mode 0 keeps the rectangles. This comes after the row check, which therefore applies in
    // every mode.
    if (hudMode != 0) scene.hudRects.clear();

    // The VRAM address of each command: with the table at 0x100, command 0 lies at 0x120 and
    // command 1 at 0x140.
    scene.commandOffsets.resize(frame->commandCount);
    for (uint32_t k = 0; k < frame->commandCount; ++k)
        scene.commandOffsets[k] = frame->tableOffset + kCommandBytes + kCommandBytes * k;

    // Without complete corners a modern request falls through to the command lists below.
    if (modern && frame->cornersComplete) {
        scene.modern = true;
        // One object serves all items, since scene_polygon_from_item resets it before filling it.
        gfx::ScenePolygon polygon;
        for (const gfx::DrawItem& item : frame->items)
            if (scene_polygon_from_item(item, zra1Vram, polygon)) scene.polygons.push_back(polygon);
        // The linear check spares the sort when the items are already in order.
        if (!std::is_sorted(scene.polygons.begin(), scene.polygons.end(), key_order_less))
            std::stable_sort(scene.polygons.begin(), scene.polygons.end(), key_order_less);
        return true;
    }
    copy_wide_commands(frame->wideBefore, scene.wideBefore);
    copy_wide_commands(frame->wideAfter, scene.wideAfter);
    return true;
}

bool scene_polygon_from_item(const gfx::DrawItem& item, const uint8_t* zra1Vram,
                             gfx::ScenePolygon& out) {
    const std::array<uint8_t, 32>& c = item.command;
    const uint32_t code = c[1] & 0xF;
    // Returns before out is touched, so a refused item leaves it unchanged.
    if (code != 2 && code != 4) return false; // distorted sprite, polygon

    out = gfx::ScenePolygon{};
    out.textured = code == 2 ? 0 : 1;
    out.drawMode = be16(c.data(), 4);
    out.colour = be16(c.data(), 6);
    // The command holds addresses in units of 8 bytes: 0x2000 means byte 0x10000.
    out.textureAddress = uint32_t(be16(c.data(), 8)) * 8;
    // The width is in units of 8 dots, so 4 means 32; the height byte below counts single dots.
    out.textureWidth = uint32_t(c[10] & 0x3F) * 8;
    out.textureHeight = c[11];
    out.flip = (c[1] >> 4) & 3;

    // Gouraud: the table of four colours lies wholly inside VRAM (at most 0x7FFF8 + 8).
    const uint32_t table = uint32_t(be16(c.data(), 28)) * 8;
    // A table address of 0 counts as no table, and the polygon stays without Gouraud colours.
    if ((out.drawMode & 7) == 4 && table != 0) {
        out.gouraud = 1;
        for (uint32_t k = 0; k < 4; ++k)
            out.gouraudColours[k] = be16(zra1Vram, table + 2 * k) & 0x7FFF;
    }

    // The first twelve corner values are four vertices of three numbers in 16.16 fixed point:
    // 98304 becomes 1.5.
    for (int v = 0; v < 4; ++v)
        for (int a = 0; a < 3; ++a)
            out.vertices[v][a] = float(item.corners[size_t(3 * v + a)]) / 65536.0f;
    if (item.carFlag) out.vertices[2][3] = 1.0f;

    out.focal = 160.0f;
    // The thirteenth value is a depth in the same format. Raising it to at least 1 keeps the
    // result above zero.
    out.nearDepth = float(std::max(item.corners[12], int32_t(1))) / 65536.0f;
    out.key = item.commandOffset;
    out.order = item.sequence;
    out.words[0] = item.wordA;
    out.words[1] = item.wordB;
    return true;
}

int32_t hud_layer_mask(const uint8_t* r) {
    // An equal priority is not above: with sprites at 5 at most, a screen at 5 stays out and one
    // at 6 counts. The start at 0 also keeps out any screen of priority 0.
    int32_t highestSprite = 0;
    for (uint32_t k = 0xF0; k <= 0xF7; ++k) highestSprite = std::max(highestSprite, r[k] & 7);
    // Screen i: its enable bit and its priority byte.
    constexpr uint32_t kPriority[4] = {0xF9, 0xF8, 0xFB, 0xFA};
    int32_t mask = 0;
    for (int i = 0; i < 4; ++i)
        if ((r[0x21] >> i & 1) && (r[kPriority[i]] & 7) > highestSprite) mask |= 1 << i;
    return mask;
}

void scan_letterbox(const gfx::DisplayState& display, int32_t width, int32_t height,
                    LetterboxScan& scan) {
    scan.width = width;
    scan.height = height;
    scan.rects.clear();
    const int32_t mask = hud_layer_mask(display.registers);
    for (int i = 0; i < 4; ++i)
        if (mask >> i & 1)
            hud_layer_rects(i, display.registers, display.vram, width, height, scan.rects);
    // Must follow the loop, since the row flags are counted from the finished rectangles.
    scan.rows = covered_rows(scan.rects, width, height);
}

void hud_layer_rects(int i, const uint8_t* r, const uint8_t* vram, int32_t w, int32_t h,
                     std::vector<gfx::HudRect>& out) {
    // 1. Screen settings.
    bool bitmap = false, twoByTwo = false;
    uint32_t colours = 0;
    const uint16_t characterControl = be16(r, 0x28);
    const uint8_t characterControl23 = r[0x2B];
    // Screens 2 and 3 have no bitmap case here and a single colour bit, so their colour factor is
    // 1 or 2.
    switch (i) {
    case 0:
        bitmap = characterControl >> 1 & 1;
        twoByTwo = characterControl & 1;
        colours = characterControl >> 4 & 7;
        break;
    case 1:
        bitmap = characterControl >> 9 & 1;
        twoByTwo = characterControl >> 8 & 1;
        colours = characterControl >> 12 & 3;
        break;
    case 2:
        twoByTwo = characterControl23 & 1;
        colours = characterControl23 >> 1 & 1;
        break;
    default:
        twoByTwo = characterControl23 >> 4 & 1;
        colours = characterControl23 >> 5 & 1;
        break;
    }
    // 2. A bitmap covers everything.
    if (bitmap) {
        // Rectangle edges are inclusive, hence the - 1.
        out.push_back({0, 0, w - 1, h - 1});
        return;
    }
    // 3. Cells, pages and planes.
    const int32_t cell = twoByTwo ? 16 : 8;
    // Either way a page is 512 dots across: 64 cells of 8 or 32 of 16.
    const uint32_t perRow = twoByTwo ? 32 : 64;
    const uint16_t nameControl = be16(r, uint32_t(0x30 + 2 * i));
    const bool oneWord = nameControl >> 15 & 1;
    const uint32_t entrySize = oneWord ? 2 : 4;
    const uint32_t pageSize = perRow * perRow * entrySize;
    // A 16-dot cell is four characters that follow one another in memory.
    const uint32_t cellBytes = 32 * colour_factor(colours) * (twoByTwo ? 4 : 1);
    const uint32_t sizeBits = be16(r, 0x3A) >> (2 * i) & 3;
    const int32_t planeHeight = sizeBits >= 2 ? 1024 : 512;
    const int32_t pagesAcross = int32_t(sizeBits & 1) + 1;
    const int32_t planeWidth = 512 * pagesAcross;
    const uint32_t mapOffset = be16(r, 0x3C) >> (4 * i) & 7;
    const uint16_t mapAB = be16(r, uint32_t(0x40 + 4 * i));
    const uint16_t mapCD = be16(r, uint32_t(0x42 + 4 * i));
    const uint32_t planeMap[4] = {mapAB & 0x3Fu, mapAB >> 8 & 0x3Fu, mapCD & 0x3Fu,
                                  mapCD >> 8 & 0x3Fu};
    constexpr uint32_t kScrollX[4] = {0x70, 0x80, 0x90, 0x94};
    constexpr uint32_t kScrollY[4] = {0x74, 0x84, 0x92, 0x96};
    const int32_t sx = be16(r, kScrollX[i]) & 0x7FF;
    const int32_t sy = be16(r, kScrollY[i]) & 0x7FF;
    const uint32_t supplement = nameControl & 0x1F;
    const bool supplementMode = nameControl >> 14 & 1;

    // 4. Rows.
    for (int32_t y0 = -(sy % cell); y0 < h; y0 += cell) {
        // The four planes form a square of two by two, and the picture repeats after two planes in
        // each direction.
        const int32_t rowDot = (sy + y0) % (2 * planeHeight);
        const int32_t planeRow = 2 * (rowDot / planeHeight);
        const int32_t inPlane = rowDot % planeHeight;
        const uint32_t pageRow = uint32_t((inPlane >> 9 & 1) * pagesAcross);
        const uint32_t entryRow = uint32_t((inPlane & 0x1FF) / cell) * perRow;
        // 5. Columns.
        for (int32_t x0 = -(sx % cell); x0 < w; x0 += cell) {
            const int32_t columnDot = (sx + x0) % (2 * planeWidth);
            const int32_t plane = planeRow + columnDot / planeWidth;
            const int32_t inPlaneX = columnDot % planeWidth;
            uint32_t mapValue = planeMap[plane] | mapOffset << 6;
            // A plane of several pages starts at an aligned page number, so the low bits are
            // cleared before the page within the plane is added. With two by two pages, 0x47
            // becomes 0x44 and the plane uses pages 0x44 to 0x47.
            if (pagesAcross == 2) mapValue &= ~1u;
            if (sizeBits >= 2) mapValue &= ~2u;
            const uint32_t page = mapValue + uint32_t(inPlaneX >> 9 & 1) + pageRow;
            // The mask wraps the address within 512 KB and keeps it even. With 8-dot cells and
            // 4-byte entries a page is 16384 bytes, so page 1, row 2, column 3 gives 16384 + (128
            // + 3) * 4 = 16908.
            const uint32_t entry =
                (page * pageSize + (entryRow + uint32_t((inPlaneX & 0x1FF) / cell)) * entrySize) &
                0x7FFFE;
            // 6. The character number.
            uint32_t character = 0;
            if (!oneWord) {
                // The number is the second word of the entry. Its top two bits have no effect,
                // because times 32 they lie above the VRAM mask used below.
                character = be16(vram, (entry + 2) & 0x7FFFE);
            } else {
                // A one-word entry has room for only part of the number, and the supplement gives
                // the rest. For 8-dot cells, supplement 5 and entry bits 0x12 make 0x1412, or
                // 0x1012 in supplement mode.
                const uint32_t v = be16(vram, entry);
                if (!twoByTwo)
                    character = supplementMode ? ((supplement & 0x1C) << 10) | (v & 0xFFF)
                                               : (supplement << 10) | (v & 0x3FF);
                else
                    character = supplementMode ? ((v & 0xFFF) << 2) | (supplement & 3)
                                               : ((((supplement & 0x1C) << 8) | (v & 0x3FF)) << 2) |
                                                     (supplement & 3);
            }
            // 7. A cell with any non-zero byte.
            const uint32_t base = character * 32;
            bool drawn = false;
            for (uint32_t j = 0; j < cellBytes && !drawn; ++j)
                drawn = vram[(base + j) & kZra2VramMask] != 0;
            // Cells at the edges may stick out of the display, so the rectangle is clipped to it.
            if (drawn)
                out.push_back({std::max(x0, 0), std::max(y0, 0), std::min(w, x0 + cell) - 1,
                               std::min(h, y0 + cell) - 1});
        }
    }
}

std::vector<bool> covered_rows(const std::vector<gfx::HudRect>& rects, int32_t w, int32_t h) {
    std::vector<bool> rows(size_t(std::max(h, 0)), false);
    if (w <= 0 || h <= 0) return rows;
    // The dots already counted, kept per thread and cleared for each scan.
    thread_local std::vector<uint8_t> covered;
    thread_local std::vector<int32_t> counts;
    // assign sets every element, so nothing is left from an earlier scan, even one of another
    // size.
    covered.assign(size_t(w) * size_t(h), 0);
    counts.assign(size_t(h), 0);
    for (const gfx::HudRect& rect : rects) {
        const int32_t left = std::max(rect.left, 0), right = std::min(rect.right, w - 1);
        const int32_t top = std::max(rect.top, 0), bottom = std::min(rect.bottom, h - 1);
        for (int32_t y = top; y <= bottom; ++y) {
            uint8_t* row = covered.data() + size_t(y) * size_t(w);
            for (int32_t x = left; x <= right; ++x) {
                // A dot under several rectangles counts once. Two of 200 dots that overlap by 80
                // fill a row of 320 exactly, where adding their widths would give 400.
                if (row[x]) continue;
                row[x] = 1;
                ++counts[size_t(y)];
            }
        }
    }
    for (int32_t y = 0; y < h; ++y) rows[size_t(y)] = counts[size_t(y)] >= w;
    return rows;
}

void letterbox_rows(const LetterboxScan& scan, int32_t& top, int32_t& bottom) {
    top = 0;
    bottom = 0;
    const int32_t h = scan.height;
    // The flags are indexed by height below, so a scan with another number of rows is left at 0
    // and 0.
    if (h < 0 || scan.rows.size() != size_t(h)) return;
    while (top < h && scan.rows[size_t(top)]) ++top;
    while (bottom < h - top && scan.rows[size_t(h - 1 - bottom)]) ++bottom;
    // With 224 rows a run of 56 is kept, and one of 57 clears both. A fully covered display has
    // top equal to h and so gives 0 and 0 too.
    if (4 * int64_t(top) > h || 4 * int64_t(bottom) > h) top = bottom = 0;
}

void sort_wide_commands(std::vector<gfx::SceneWideCommand>& commands) {
    // Commands with the same offset keep the order in which they were captured.
    std::stable_sort(commands.begin(), commands.end(),
                     [](const gfx::SceneWideCommand& a, const gfx::SceneWideCommand& b) {
                         return a.offset < b.offset;
                     });
}

} // namespace kel::app
