// Module 0x06039250..0x0603AB46: ZRA1 command helpers, peripheral and controller library.
#include "port/mod_06039250.h"

#include "port/console_memory.h"
#include "port/thunks.h"
#include "port/work_ram.h"

namespace kel::vtr {

using namespace mem;

// ---- ZRA1 set-up (drawing section) ----

namespace {

// Each table entry is four bytes, a signed 16-bit width followed by a signed 16-bit height. The
// index is not checked here; f_0603931c replaces 8 and above with 0 before calling.
void frame_size_from_pair(u32 index) {
    wr32(Zra1FrameWidth, as_u32(sext16(rd16(Zra1SizeTable + 4 * index))));
    wr32(Zra1FrameHeight, as_u32(sext16(rd16(Zra1SizeTable + 4 * index + 2))));
}

} // namespace

void set_tv_mode_register(u32 mode) {
    wr16(Zra1TvModeShadow, static_cast<u16>(mode));
    wr16(Zra1RegTvMode, static_cast<u16>(mode));
}

u32 f_06039250(u32 base_word) {
    wr16(Zra1FrameControlShadow, 0);
    set_tv_mode_register(0);
    frame_size_from_pair(0);
    wr16(Zra1HighResolution, 0);
    wr16(Zra1DoubleHeight, 0);
    wr16(Zra1DoubleHeight + 2, 0);
    wr16(Zra1RegFrameControl, rd16(Zra1FrameControlShadow));
    wr16(Zra1RegPlotTrigger, 2);
    wr16(Zra1RegEraseColour, 0x8000);
    wr16(Zra1RegEraseTopLeft, 0);
    wr16(Zra1RegEraseBottomRight, 0xFFFF);
    // This replaces the fixed corners written just above with ones derived from the frame size, so
    // the size and both mode flags must be set before it.
    f_060393fc(0x8000, 0, 0, rd32(Zra1FrameWidth) - 1, rd32(Zra1FrameHeight) - 1);
    wr32(base_word, 0x25C00000);
    wr8(0x25C00000, 0x80);
    wr8(0x25C00001, 0);
    wr32(Zra1ReadyWord, 1);
    return 1;
}

// A double_height of 1 doubles the stored height, while any non-zero value sets the flag that
// makes f_060393fc halve its y values.
u16 f_0603931c(u32 mode, u32 index, u32 double_height) {
    const u32 m = mode & 7;
    set_tv_mode_register(m);
    frame_size_from_pair(index < 8 ? index : 0);
    if (double_height == 1) wr32(Zra1FrameHeight, rd32(Zra1FrameHeight) * 2);
    wr16(Zra1HighResolution, (m == 1 || m == 3) ? 1 : 0);
    wr16(Zra1DoubleHeight, double_height != 0 ? 8 : 0);
    wr16(Zra1DoubleHeight + 2, 0);
    return static_cast<u16>(m);
}

// Keeps the raw parameters, then packs each corner as y plus x units times 512. A unit is 8
// pixels, or 16 with the high-resolution flag. x2 is inclusive, hence the + 1: corner (351, 223)
// with both flags clear gives 223 + 44 * 512 = 0x58DF.
void f_060393fc(u32 colour, u32 x1, u32 y1, u32 x2, u32 y2) {
    const u32 values[5] = {colour, x1, y1, x2, y2};
    for (u32 i = 0; i < 5; ++i) wr16(Zra1EraseParams + 2 * i, static_cast<u16>(values[i]));
    wr16(Zra1RegEraseColour, static_cast<u16>(colour));
    const unsigned s = rd16(Zra1HighResolution) != 0 ? 4 : 3;
    const bool halve = rd16(Zra1DoubleHeight) != 0;
    const u32 top = (halve ? (y1 >> 1) : y1) + (x1 >> s) * 512;
    const u32 bottom = (halve ? (y2 >> 1) : y2) + ((x2 + 1) >> s) * 512;
    wr16(Zra1EraseTopLeft, static_cast<u16>(top));
    wr16(Zra1EraseBottomRight, static_cast<u16>(bottom));
    wr16(Zra1RegEraseTopLeft, static_cast<u16>(top));
    wr16(Zra1RegEraseBottomRight, static_cast<u16>(bottom));
}

uint32_t entry_06039250(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_06039250>(r4, r5, r6, r7);
}
uint32_t entry_0603931c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_0603931c>(r4, r5, r6, r7);
}
uint32_t entry_060393fc(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_060393fc>(r4, r5, r6, r7);
}

} // namespace kel::vtr
