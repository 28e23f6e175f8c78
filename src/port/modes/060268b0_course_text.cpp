// Module 0x060268B0..0x06026CE0: the timed course text. Rows of a course's text appear on
// map plane 3 at times of the game's data counted in units of three fields; each row is
// drawn in one colour and each of its characters is redrawn in the other when its time has
// come. The rows run in a loop: after the last one the field timer starts again from 0.
#include "port/modes/060268b0_course_text.h"

#include "port/console_memory.h"
#include "port/core/060280c4_zra1_commands.h"
#include "port/core/core_ram.h"
#include "port/modes/modes_ram.h"
#include "port/thunks.h"

namespace kel::vtr {

using namespace mem;
using namespace modes;

namespace {

constexpr u32 kPlane3 = 12;
constexpr u32 kRowOffset = 0xC04;
constexpr u32 kFirstColour = 0xF000;

// CourseTextTable: one record per course, compiled into the program; the addresses are those
// of the course's data in the game's program.
struct CourseText {
    s32 rows;
    u32 starts;  // u16 per row, in units of 3 fields
    u32 indexes; // u8 string index per row
    u32 strings; // u32 string address per string
    u32 timing;  // u8 per character of a string, 255 ends
    s32 stride;  // characters of a row at most
};
constexpr CourseText kCourseText[3] = {
    {54, 0x060597B8, 0x060591BA, 0x060611FC, 0x060595D8, 32},
    {58, 0x060591F0, 0x0605914C, 0x0606119C, 0x06059266, 36},
    {52, 0x0605956E, 0x06059186, 0x060611DC, 0x060594A6, 25},
};

s32 start_time(const CourseText& t, u32 entry) {
    return 3 * static_cast<s32>(rd16(t.starts + 2 * entry));
}

// The string index of row r (1-based).
s32 string_of_row(const CourseText& t, u32 r) {
    return sext8(rd8(t.indexes + r - 1));
}

// The timing row of string d: its place in the timing table by course.
u32 timing_row(u32 course, s32 d) {
    if (course == 0) return as_u32(mul32(d, 32));
    if (course == 1) return as_u32(mul32(d, 36));
    return as_u32(mul32(d, 25)) & 0xFF;
}

} // namespace

void f_060268b0(u32 reset) {
    if ((reset & 0xFFFF) != 0) {
        wr16(CourseTextRedraw, 0);
        wr16(CourseTextChar, 0);
        wr16(CourseTextRow, 0);
        wr16(CourseTextWrap, 0);
        wr32(frame::VblankInCounter, 0);
        return;
    }
    const u32 course = rd32(CourseNumber);
    if (course <= 2) {
        const CourseText& t = kCourseText[course];
        const s32 timer = as_s32(rd32(frame::VblankInCounter));
        const u32 row = rd16(CourseTextRow);
        if (static_cast<s32>(row) < t.rows) {
            if (timer >= start_time(t, row)) {
                wr16(CourseTextRow, static_cast<u16>(row + 1));
                wr16(CourseTextChar, 0);
                f_060283e0(kPlane3, kRowOffset, kFirstColour, CourseTextBlank);
                wr16(CourseTextRedraw, 1);
            }
        } else if (static_cast<s32>(row) == t.rows) {
            if (timer >= start_time(t, row)) {
                f_060283e0(kPlane3, kRowOffset, kFirstColour, CourseTextBlank);
                wr16(CourseTextRow, 0);
                wr16(CourseTextChar, 0);
                wr16(CourseTextWrap, 1);
            }
        }
        const u32 r = rd16(CourseTextRow);
        if (rd16(CourseTextRedraw) != 0) {
            const s32 d = string_of_row(t, r);
            f_060283e0(kPlane3, kRowOffset, kFirstColour, rd32(t.strings + 4 * as_u32(d)));
        }
        wr16(CourseTextRedraw, 0);
        while (r > 0) {
            const s32 d = string_of_row(t, r);
            const u32 c = rd16(CourseTextChar);
            const u8 raw = rd8(t.timing + c + timing_row(course, d));
            const s32 b = sext8(raw);
            if (timer < add32(start_time(t, r - 1), mul32(3, b)) || raw == 255 ||
                static_cast<s32>(c) >= t.stride)
                break;
            f_06026ca4(rd32(t.strings + 4 * as_u32(d)), c);
            wr16(CourseTextChar, static_cast<u16>(c + 1));
        }
    }
    if (rd16(CourseTextWrap) != 0) {
        wr32(frame::VblankInCounter, 0);
        wr16(CourseTextWrap, 0);
    }
}

void f_06026ca4(u32 string, u32 index) {
    const u32 map = rd32(rd32(MapPlaneWriterBases + kPlane3));
    const u8 c = rd8(string + index);
    wr16(map + kRowOffset + 2 * index, static_cast<u16>(as_u32(sext8(c)) - 0x2000));
}

uint32_t entry_060268b0(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_060268b0>(r4, r5, r6, r7);
}
uint32_t entry_06026ca4(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06026ca4>(r4, r5, r6, r7);
}

} // namespace kel::vtr
