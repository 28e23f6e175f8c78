/*
 * Composes the display one dot at a time. For a dot, the back screen, the sprite layer, RBG0 and
 * the normal screens each give a Sample, and compose ranks them by priority, blends the top two
 * and adds the colour offset. The screens share their steps: masked tests the windows, entry and
 * cell_dot go through the map, dot and colour turn data into a colour, and finish adds priority
 * and calculation. Display holds the state by reference and works out the RBG0 lines once, before
 * the first dot.
 */
#include "zra2_reference.h"

#include <algorithm>

namespace gfx_test {
namespace {

using kel::gfx::Rbg0Line;

// Test present before using the rest: a screen that gives up halfway may already have filled in a
// colour.
struct Sample {
    bool present = false;
    int r = 0, g = 0, b = 0;
    int priority = 0;
    bool calc = false;
    int ratio = 0;
    bool offset = false;
    bool offsetB = false;
    bool msb = false;
    bool back = false;
};

// What one of RBG0 (0) and normal screens 0 to 3 (1 to 4) takes from the registers.
struct Layer {
    // The first four are bit numbers in 0x20 (on, transparent), 0xEC (calculation) and both 0x110
    // and 0x112 (offset).
    int onBit, transparentBit, calcBit, offsetBit;
    int prioReg, prioShift, windowReg, windowShift, calcModeShift, ratioReg, ratioShift;
    int charPrioShift, cramShift, cramReg;
    int countReg, countShift, countMask, sizeReg, sizeShift;
    int mapControl, planeShift, mapOffsetShift, mapOffsetReg, mapRegs;
};
// Normal screen k uses row k + 1. RBG0 hands row 0 to finish and reads its other registers by
// number in rbg0, so a change to those belongs there.
const Layer kLayers[5] = {
    {4, 12,   4,    4,  0xFC, 0,    0xD4, 0,    8, 0x10C, 0,    8,
     0, 0xE6, 0x2A, 12, 7,    0x2A, 8,    0x38, 8, 0,     0x3E, 0x50},
    {0, 8,    0,    0, 0xF8, 0,    0xD0, 0,    0, 0x108, 0,    0,
     0, 0xE4, 0x28, 4, 7,    0x28, 0,    0x30, 0, 0,     0x3C, 0x40},
    {1, 9,    1,    1,  0xF8, 8,    0xD0, 8,    2, 0x108, 8,    2,
     4, 0xE4, 0x28, 12, 3,    0x28, 8,    0x32, 2, 4,     0x3C, 0x44},
    {2, 10,   2,    2, 0xFA, 0,    0xD2, 0,    4, 0x10A, 0,    4,
     8, 0xE4, 0x2A, 1, 1,    0x2A, 0,    0x34, 4, 8,     0x3C, 0x48},
    {3,  11,   3,    3, 0xFA, 8,    0xD2, 8,    6, 0x10A, 8,    6,
     12, 0xE4, 0x2A, 5, 1,    0x2A, 4,    0x36, 6, 12,    0x3C, 0x4C},
};

class Display {
  public:
    explicit Display(const kel::gfx::DisplayState& s) : s_(s) {
        kel::gfx::rbg0_lines(s.registers, s.vram, 0, lines_);
        kel::gfx::rbg0_lines(s.registers, s.vram, 1, lines_ + 256);
    }

    uint32_t R(uint32_t o) const { return uint32_t(s_.registers[o]) << 8 | s_.registers[o + 1]; }
    bool bit(uint32_t o, int b) const { return (R(o) >> b) & 1; }
    uint32_t v8(uint32_t a) const { return s_.vram[a & 0x7FFFF]; }
    uint32_t v16(uint32_t a) const { return v8(a) << 8 | v8(a + 1); }

    // Modes 2 and 3 hold 4-byte colours with 8 bits a channel, the others 15-bit words. The index
    // wraps at the size of the table: 0x421 reads byte 0x42 in mode 0 and byte 0x842 in mode 1.
    void colour(uint32_t k, Sample& out) const {
        const uint32_t mode = (R(0x0E) >> 12) & 3;
        if (mode >= 2) {
            const uint32_t a = (4 * k) & 0xFFC;
            out.r = s_.colourRam[a + 3];
            out.g = s_.colourRam[a + 2];
            out.b = s_.colourRam[a + 1];
            out.msb = s_.colourRam[a] >> 7;
        } else {
            k &= mode == 0 ? 0x3FF : 0x7FF;
            const uint32_t a = (2 * k) & 0xFFE;
            rgb15(uint32_t(s_.colourRam[a]) << 8 | s_.colourRam[a + 1], out);
        }
    }
    static void rgb15(uint32_t c, Sample& out) {
        // Five bits are scaled by 8 without filling the low bits, so full intensity is 248, not
        // 255.
        out.r = int(c & 31) * 8;
        out.g = int((c >> 5) & 31) * 8;
        out.b = int((c >> 10) & 31) * 8;
        out.msb = (c >> 15) & 1;
    }

    // True when the layer is masked at (x, y).
    bool masked(uint32_t w, int x, int y) const {
        // In w, bits 1 and 3 turn on windows 0 and 1, bits 0 and 2 invert them, and bit 7 asks for
        // both instead of either. With no window on, nothing is masked.
        const bool use[2] = {bool(w & 2), bool(w & 8)};
        if (!use[0] && !use[1]) return false;
        bool all = true, any = false;
        for (int k = 0; k < 2; ++k) {
            if (!use[k]) continue;
            const uint32_t base = 0xC0 + 8 * k;
            int left = int(R(base) & 0x3FF), right = int(R(base + 4) & 0x3FF);
            const int top = int(R(base + 2) & 0x3FF), bottom = int(R(base + 6) & 0x3FF);
            // Window columns count half dots unless bit 1 of register 0 is set: 80 and 399 become
            // 40 and 199.
            if (!bit(0, 1)) left >>= 1, right >>= 1;
            // Both edges belong to the window. If left is greater than right it is empty, and
            // inverted it covers everything.
            bool in = left <= x && x <= right && top <= y && y <= bottom;
            if (w & (k == 0 ? 1 : 4)) in = !in;
            all = all && in;
            any = any || in;
        }
        return (w & 0x80) ? all : any;
    }

    // A dot of a cell or bitmap: dot number n of data at base, colour count, palette number
    // (or the bitmap palette bits), T. Returns false for an invisible dot.
    bool dot(uint32_t base, uint32_t n, uint32_t count, uint32_t palette, bool bitmap, bool t,
             uint32_t cramOffset, Sample& out) const {
        uint32_t index = 0;
        switch (count) {
        case 0: {
            const uint32_t byte = v8(base + n / 2);
            const uint32_t v = n % 2 ? byte & 15 : byte >> 4;
            if (v == 0 && !t) return false;
            // A bitmap's palette number selects 256 colours, a cell's selects 16.
            index = bitmap ? v | palette << 8 : v | palette << 4;
            break;
        }
        case 1: {
            const uint32_t v = v8(base + n);
            if (v == 0 && !t) return false;
            // Palette bits 4 to 6 alone choose the block of 256 colours: palette 0x35 gives 0x300.
            index = bitmap ? v | palette << 8 : v | ((palette << 4) & 0x700);
            break;
        }
        case 2: {
            // The test for an invisible dot sees just these 11 bits, so 0xF800 counts as 0.
            index = v16(base + 2 * n) & 0x7FF;
            if (index == 0 && !t) return false;
            break;
        }
        case 3: {
            const uint32_t c = v16(base + 2 * n);
            if (!(c & 0x8000) && !t) return false;
            rgb15(c, out);
            return true;
        }
        case 4: {
            const uint32_t a = base + 4 * n;
            if (!(v8(a) & 0x80) && !t) return false;
            out.r = int(v8(a + 3));
            out.g = int(v8(a + 2));
            out.b = int(v8(a + 1));
            out.msb = true;
            return true;
        }
        default: return false;
        }
        // The offset moves in steps of 256 colours. Direct colours have returned above and ignore
        // it.
        colour(index + 256 * cramOffset, out);
        return true;
    }

    // character counts units of 32 bytes of VRAM, palette units of 16 colours.
    struct Cell {
        uint32_t character = 0, palette = 0;
        bool hflip = false, vflip = false, prioBit = false, calcBit = false;
    };

    // The map entry for (X, Y) of a plane with the given map number.
    Cell entry(uint32_t control, uint32_t mapNumber, uint32_t planeW, uint32_t planeH, bool big,
               uint32_t count, uint32_t X, uint32_t Y) const {
        const uint32_t cd = big ? 16 : 8, perRow = big ? 32 : 64;
        // The pages of a plane follow row by row: in a 1024 x 1024 plane, (600, 700) lies in page
        // mapNumber + 3. The sum needs a map number whose low bits the callers have cleared for
        // large planes.
        const uint32_t page =
            mapNumber + ((Y & (planeH - 1)) >> 9) * (planeW / 512) + ((X & (planeW - 512)) >> 9);
        const uint32_t column = (X & 511) / cd, row = (Y & 511) / cd;
        Cell c;
        if (control & 0x8000) {
            // A page of one-word entries takes 0x2000 bytes with 8-dot characters and 0x800 with
            // 16-dot ones; two-word entries double that.
            const uint32_t address = ((page * perRow + row) * perRow + column) * 2;
            const uint32_t w = v16(address), s = control & 31;
            c.prioBit = (control >> 9) & 1;
            c.calcBit = (control >> 8) & 1;
            // With 16 colours the palette is four bits of the word under three of the control
            // register. Otherwise three bits are placed where dot expects them for a block of 256
            // colours.
            c.palette = count == 0 ? (w >> 12) | ((control >> 5) & 7) << 4 : ((w >> 12) & 7) << 4;
            if (!(control & 0x4000)) {
                c.vflip = (w >> 11) & 1;
                c.hflip = (w >> 10) & 1;
                const uint32_t n = w & 0x3FF;
                // A one-word entry has too few character bits, so s supplies the rest. With n = 5
                // and s = 0x1D a big character is 0x7015 and a small one 0x7405.
                c.character = big ? (s >> 2) << 12 | n << 2 | (s & 3) : n | s << 10;
            } else {
                const uint32_t n = w & 0xFFF;
                c.character = big ? (s >> 4) << 14 | n << 2 | (s & 3) : n | (s >> 2) << 12;
            }
        } else {
            const uint32_t address = ((page * perRow + row) * perRow + column) * 4;
            const uint32_t w1 = v16(address), w2 = v16(address + 2);
            c.vflip = (w1 >> 15) & 1;
            c.hflip = (w1 >> 14) & 1;
            c.prioBit = (w1 >> 13) & 1;
            c.calcBit = (w1 >> 12) & 1;
            c.palette = w1 & 0x7F;
            c.character = w2 & 0x7FFF;
        }
        return c;
    }

    // Cell dot of (X, Y): fills the colour; returns false when invisible.
    bool cell_dot(const Cell& c, bool big, uint32_t count, bool t, uint32_t cramOffset, uint32_t X,
                  uint32_t Y, Sample& out) const {
        const uint32_t m = big ? 15 : 7;
        uint32_t dx = X & m, dy = Y & m;
        // Flipping before the split into cells also swaps the cells of a big character: dx = 3
        // becomes 12, which is dot 4 of the right cell.
        if (c.hflip) dx = m - dx;
        if (c.vflip) dy = m - dy;
        const uint32_t cell = (dy >> 3) * 2 + (dx >> 3);
        // Size of an 8 x 8 cell in units of 32 bytes, by colour count: 4 bits a dot make 32 bytes,
        // 32 bits make 256.
        static constexpr uint32_t units[5] = {1, 2, 4, 4, 8};
        const uint32_t u = count < 5 ? units[count] : 8;
        return dot((c.character + u * cell) * 32, (dy & 7) * 8 + (dx & 7), count, c.palette, false,
                   t, cramOffset, out);
    }

    // Priority and colour calculation of a screen's sample (RBG0 step 7).
    void finish(const Layer& L, bool prioBit, bool calcBit, Sample& out) const {
        int p = int((R(L.prioReg) >> L.prioShift) & 7);
        // The entry's bit replaces bit 0 of the priority. Priority 1 with the bit clear becomes 0,
        // and compose then skips the dot.
        if (((R(0xEA) >> L.charPrioShift) & 3) == 1) p = (p & 6) | int(prioBit);
        out.priority = p;
        const bool enabled = bit(0xEC, L.calcBit);
        const uint32_t mode = (R(0xEE) >> L.calcModeShift) & 3;
        // Mode 1 also needs the entry's bit and mode 3 the colour's top bit, so the colour has to
        // be filled in before this call.
        out.calc = mode == 1 ? enabled && calcBit : mode == 3 ? enabled && out.msb : enabled;
        out.ratio = int((R(L.ratioReg) >> L.ratioShift) & 31);
        out.offset = bit(0x110, L.offsetBit);
        out.offsetB = bit(0x112, L.offsetBit);
        out.present = true;
    }

    Sample sprite(int x, int y) const {
        Sample s;
        if (!s_.zra1Pixels || x > 511 || y > 255) return s;
        if (masked(R(0xD4) >> 8, x, y)) return s;
        const uint32_t d = s_.zra1Pixels[y * 512 + x];
        if (d == 0) return s;
        uint32_t p = 0, c = 0;
        // A direct colour has no room for priority and ratio numbers, so p and c stay 0 and select
        // the first of each.
        if (bit(0xE0, 5) && (d & 0x8000)) {
            rgb15(d, s);
            s.msb = true;
        } else {
            struct Split {
                int pLow, pBits, cLow, cBits, codeBits;
            };
            // For sprite type 0 the dot 0x861F splits into priority number 2, ratio number 0 and
            // colour code 0x61F.
            static constexpr Split splits[8] = {
                {14, 2, 11, 3, 11}, {13, 3, 11, 2, 11}, {14, 1, 11, 3, 11}, {13, 2, 11, 2, 11},
                {13, 2, 10, 3, 10}, {12, 3, 11, 1, 11}, {12, 3, 10, 2, 10}, {12, 3, 9, 3, 9}};
            const Split& sp = splits[std::min<uint32_t>(R(0xE0) & 15, 7)];
            p = (d >> sp.pLow) & ((1u << sp.pBits) - 1);
            c = (d >> sp.cLow) & ((1u << sp.cBits) - 1);
            const uint32_t code = d & ((1u << sp.codeBits) - 1);
            // Code 0 is invisible whatever its priority and ratio bits say.
            if (code == 0) return s;
            colour(code + 256 * ((R(0xE6) >> 4) & 7), s);
        }
        // Two priorities share a register, the even number in the low byte: p = 2 reads the low
        // byte of 0xF2, p = 3 the high byte. The ratios below are packed alike.
        s.priority = int((R(0xF0 + 2 * (p / 2)) >> (p % 2 ? 8 : 0)) & 7);
        if (s.priority == 0) return s;
        const int n = int((R(0xE0) >> 8) & 7);
        const uint32_t select = (R(0xE0) >> 12) & 3;
        const bool cond = select == 0   ? s.priority <= n
                          : select == 1 ? s.priority == n
                          : select == 2 ? s.priority >= n
                                        : s.msb;
        s.calc = bit(0xEC, 6) && cond;
        s.ratio = int((R(0x100 + 2 * (c / 2)) >> (c % 2 ? 8 : 0)) & 31);
        s.offset = bit(0x110, 6);
        s.offsetB = bit(0x112, 6);
        s.present = true;
        return s;
    }

    Sample rbg0(int x, int y) const {
        Sample s;
        const Layer& L = kLayers[0];
        if (!bit(0x20, 4) || (R(0xFC) & 7) == 0) return s;
        if (masked(R(0xD4) & 0xFF, x, y)) return s;
        uint32_t p = 0;
        const uint32_t select = R(0xB0) & 3;
        if (select == 1) p = 1;
        // Value 3 chooses per dot: set 1 where the window byte in 0xD6 masks the dot, set 0
        // elsewhere.
        if (select == 3) p = masked(R(0xD6) & 0xFF, x, y) ? 1 : 0;
        const Rbg0Line& line = lines_[256 * p + std::min(y, 255)];
        // 16.16 fixed point, multiplied unsigned because signed overflow would be undefined. The
        // shift rounds down, so half a dot left of 0 is column -1.
        int32_t X = int32_t(uint32_t(line.xStep) * uint32_t(x) + uint32_t(line.xStart)) >> 16;
        int32_t Y = int32_t(uint32_t(line.yStep) * uint32_t(x) + uint32_t(line.yStart)) >> 16;
        const uint32_t plane = (R(0x3A) >> (p ? 12 : 8)) & 3;
        const int32_t planeW = plane & 1 ? 1024 : 512, planeH = plane & 2 ? 1024 : 512;
        const int32_t mapW = 4 * planeW, mapH = 4 * planeH;
        const uint32_t outside = (R(0x3A) >> (p ? 14 : 10)) & 3;
        // Value 3 shows just the first 512 x 512 dots, value 2 the map of 4 x 4 planes once. The
        // others repeat the map; its sizes are powers of two, so the mask also wraps negative
        // positions: -1 becomes 2047 in a map 2048 wide.
        const bool out = outside == 3 ? X < 0 || Y < 0 || X > 511 || Y > 511
                                      : X < 0 || Y < 0 || X >= mapW || Y >= mapH;
        if (outside >= 2 && out) return s;
        if (outside < 2) X &= mapW - 1, Y &= mapH - 1;
        const uint32_t count = (R(0x2A) >> 12) & 7;
        const bool t = bit(0x20, 12);
        const uint32_t cramOffset = R(0xE6) & 7;
        const uint32_t mapOffset = (R(0x3E) >> (4 * p)) & 7;
        bool prioBit = false, calcBit = false;
        if (bit(0x2A, 9)) {
            const uint32_t rowMask = bit(0x2A, 10) ? 511 : 255;
            const uint32_t n = (uint32_t(Y) & rowMask) * 512 + (uint32_t(X) & 511);
            if (!dot(mapOffset * 0x20000, n, count, R(0x2E) & 7, true, t, cramOffset, s)) return s;
            prioBit = bit(0x2E, 4);
            calcBit = bit(0x2E, 5);
        } else {
            // X and Y are no longer negative here. With 512-dot planes, (1500, 600) lies in plane
            // 6, whose number is in the low byte of 0x56 for set 0.
            const uint32_t i = uint32_t(Y >> (planeH == 1024 ? 10 : 9)) * 4 + uint32_t(X / planeW);
            uint32_t mapNumber =
                ((R(0x50 + 16 * p + 2 * (i / 2)) >> (8 * (i & 1))) & 63) | mapOffset << 6;
            // A plane two pages wide or high starts at a multiple of its size, which leaves these
            // bits free for the page offset in entry.
            if (planeW == 1024) mapNumber &= ~1u;
            if (planeH == 1024) mapNumber &= ~2u;
            const bool big = bit(0x2A, 8);
            const Cell c = entry(R(0x38), mapNumber, uint32_t(planeW), uint32_t(planeH), big, count,
                                 uint32_t(X), uint32_t(Y));
            if (!cell_dot(c, big, count, t, cramOffset, uint32_t(X), uint32_t(Y), s)) return s;
            prioBit = c.prioBit;
            calcBit = c.calcBit;
        }
        finish(L, prioBit, calcBit, s);
        return s;
    }

    Sample normal(int k, int x, int y) const {
        Sample s;
        const Layer& L = kLayers[k + 1];
        if (!bit(0x20, L.onBit) || ((R(L.prioReg) >> L.prioShift) & 7) == 0) return s;
        if (masked((R(L.windowReg) >> L.windowShift) & 0xFF, x, y)) return s;
        const uint32_t count = (R(L.countReg) >> L.countShift) & L.countMask;
        const bool big = (R(L.sizeReg) >> L.sizeShift) & 1;
        const bool t = bit(0x20, L.transparentBit);
        const uint32_t cramOffset = (R(L.cramReg) >> L.cramShift) & 7;
        const uint32_t mapOffset = (R(L.mapOffsetReg) >> L.mapOffsetShift) & 7;
        const uint32_t plane = (R(0x3A) >> L.planeShift) & 3;
        const uint32_t planeW = plane & 1 ? 1024 : 512, planeH = plane & 2 ? 1024 : 512;
        uint32_t X, Y;
        bool bitmapOn = false, wide = false, tall = false;
        uint32_t bitmapPalette = 0;
        bool bmPrio = false, bmCalc = false;
        if (k <= 1) {
            const uint32_t r0 = k == 0 ? 0x70 : 0x80;
            // Scroll has 11 whole bits and 8 bits of fraction, zoom 3 and 8. Zoom 0x100 is one
            // source dot per display dot; 0x180 puts display column 10 at source column 15.
            uint32_t scrollX = (R(r0) & 0x7FF) << 8 | R(r0 + 2) >> 8;
            uint32_t scrollY = (R(r0 + 4) & 0x7FF) << 8 | R(r0 + 6) >> 8;
            uint32_t zoomX = (R(r0 + 8) & 7) << 8 | R(r0 + 10) >> 8;
            const uint32_t zoomY = (R(r0 + 12) & 7) << 8 | R(r0 + 14) >> 8;
            const uint32_t control = (R(0x9A) >> (8 * k)) & 0xFF;
            if (control & 0xE) {
                const uint32_t interval = 1u << ((control >> 4) & 3);
                const uint32_t tr = k == 0 ? 0xA0 : 0xA4;
                const uint32_t table = 2 * ((R(tr) & 7) << 16 | (R(tr + 2) & 0xFFFE));
                const uint32_t items =
                    ((control >> 1) & 1) + ((control >> 2) & 1) + ((control >> 3) & 1);
                // Rows in the same interval share a table entry, which has 4 bytes for each
                // enabled item. The items are packed in the order column, row, zoom, so a must
                // advance past those that are on.
                uint32_t a = table + uint32_t(y) / interval * 4 * items;
                if (control & 2) {
                    scrollX += v16(a) << 8 | v16(a + 2) >> 8;
                    a += 4;
                }
                if (control & 4) {
                    scrollY += v16(a) << 8 | v16(a + 2) >> 8;
                    a += 4;
                }
                // Zoom from the table replaces the register value, while the two scroll values
                // above are added to theirs.
                if (control & 8) zoomX = (v16(a) & 7) << 8 | v16(a + 2) >> 8;
            }
            X = (zoomX * uint32_t(x) + scrollX) >> 8;
            Y = (scrollY + zoomY * uint32_t(y)) >> 8;
            bitmapOn = (R(0x28) >> (k == 0 ? 1 : 9)) & 1;
            wide = (R(0x28) >> (k == 0 ? 3 : 11)) & 1;
            tall = (R(0x28) >> (k == 0 ? 2 : 10)) & 1;
            bitmapPalette = (R(0x2C) >> (k == 0 ? 0 : 8)) & 7;
            bmPrio = (R(0x2C) >> (k == 0 ? 4 : 12)) & 1;
            bmCalc = (R(0x2C) >> (k == 0 ? 5 : 13)) & 1;
        } else {
            X = (R(k == 2 ? 0x90 : 0x94) & 0x7FF) + uint32_t(x);
            Y = (R(k == 2 ? 0x92 : 0x96) & 0x7FF) + uint32_t(y);
        }
        bool prioBit = false, calcBit = false;
        if (bitmapOn) {
            // The masks repeat the bitmap when scrolling passes its edge.
            const uint32_t width = wide ? 1024 : 512, rows = tall ? 511 : 255;
            if (!dot(mapOffset * 0x20000, (Y & rows) * width + (X & (width - 1)), count,
                     bitmapPalette, true, t, cramOffset, s))
                return s;
            prioBit = bmPrio;
            calcBit = bmCalc;
        } else {
            X &= 2 * planeW - 1;
            Y &= 2 * planeH - 1;
            // The map is 2 x 2 planes with two plane numbers to a register, the left one in the
            // low byte: with 512-dot planes, (600, 100) takes the high byte of the first register.
            const uint32_t i = (Y >> (planeH == 1024 ? 10 : 9)) * 2 + X / planeW;
            const uint32_t reg = R(L.mapRegs + (i >= 2 ? 2 : 0));
            uint32_t mapNumber = ((reg >> (i % 2 ? 8 : 0)) & 63) | mapOffset << 6;
            if (planeW == 1024) mapNumber &= ~1u;
            if (planeH == 1024) mapNumber &= ~2u;
            const Cell c = entry(R(L.mapControl), mapNumber, planeW, planeH, big, count, X, Y);
            if (!cell_dot(c, big, count, t, cramOffset, X, Y, s)) return s;
            prioBit = c.prioBit;
            calcBit = c.calcBit;
        }
        finish(L, prioBit, calcBit, s);
        return s;
    }

    Sample backScreen(int y) const {
        Sample s;
        // The registers hold a word address: 3 and 0xF800 give byte 0x7F000. Bit 15 of 0xAC steps
        // one colour per display row instead of using one for the whole screen.
        uint32_t a = 2 * ((R(0xAC) & 3) << 16 | R(0xAE));
        if (bit(0xAC, 15)) a += 2 * uint32_t(y);
        rgb15(v16(a), s);
        s.present = true;
        s.back = true;
        s.ratio = int((R(0x10E) >> 8) & 31);
        s.offset = bit(0x110, 5);
        s.offsetB = bit(0x112, 5);
        return s;
    }

    void compose(int x, int y, uint8_t* rgb) const {
        if (!bit(0, 15)) {
            rgb[0] = rgb[1] = rgb[2] = 0;
            return;
        }
        const Sample back = backScreen(y);
        const Sample spr = sprite(x, y);
        // The sprite comes first and then the screens in array order. Since a later sample needs a
        // strictly higher priority to pass an earlier one, this order settles ties.
        Sample top = spr.present && spr.priority > 0 ? spr : back;
        Sample second = back;
        const Sample layers[5] = {rbg0(x, y), normal(0, x, y), normal(1, x, y), normal(2, x, y),
                                  normal(3, x, y)};
        for (const Sample& s : layers) {
            if (!s.present || s.priority <= 0) continue;
            // The old top moves down to second. With sprite 3, RBG0 3 and normal screen 0 at 5,
            // the screen ends on top with the sprite second. The back screen gives way to any
            // visible sample.
            if (top.back || s.priority > top.priority) {
                second = top;
                top = s;
            } else if (second.back || s.priority > second.priority) {
                second = s;
            }
        }
        int c[3] = {top.r, top.g, top.b};
        const int d[3] = {second.r, second.g, second.b};
        if (!top.back && top.calc) {
            if (bit(0xEC, 8)) {
                for (int k = 0; k < 3; ++k) c[k] = std::min(c[k] + d[k], 255);
            } else {
                const int r = bit(0xEC, 9) ? second.ratio : top.ratio;
                // The weights add up to 32: ratio 15 mixes half and half, 31 shows just the second
                // colour, and 0 keeps 31/32 of the top.
                for (int k = 0; k < 3; ++k) c[k] = ((31 - r) * c[k] + (r + 1) * d[k]) >> 5;
            }
        }
        // Applied after blending and chosen by the top sample alone, which may be the back screen.
        if (top.offset) {
            const uint32_t base = top.offsetB ? 0x11A : 0x114;
            for (int k = 0; k < 3; ++k) {
                int v = int(R(base + 2 * k) & 0x1FF);
                // Offsets are 9-bit signed numbers: 0x1F0 is -16.
                if (v & 0x100) v -= 0x200;
                c[k] = std::clamp(c[k] + v, 0, 255);
            }
        }
        for (int k = 0; k < 3; ++k) rgb[k] = uint8_t(c[k]);
    }

  private:
    // A reference, so the state has to outlive the Display.
    const kel::gfx::DisplayState& s_;
    Rbg0Line lines_[512];
};

} // namespace

kel::gfx::Rgb24Picture reference_zra2(const kel::gfx::DisplayState& state) {
    kel::gfx::Rgb24Picture p;
    // The low byte of register 0 decides the picture size.
    kel::gfx::display_native_size(state.registers[1], p.width, p.height);
    p.pixels.resize(size_t(p.width) * size_t(p.height) * 3);
    const Display d(state);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) d.compose(x, y, &p.pixels[(size_t(y) * p.width + x) * 3]);
    return p;
}

} // namespace gfx_test
