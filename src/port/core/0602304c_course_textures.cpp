// Module 0x0602304C..0x0602382C: course texture set-ups and the fixed registration list.
// Also used by the race and the modes.
#include "port/core/0602304c_course_textures.h"

#include "port/console_memory.h"
#include "port/core/06007268_sort_and_frame_end.h"
#include "port/core/060280c4_zra1_commands.h"
#include "port/core/core_ram.h"
#include "port/thunks.h"

namespace kel::vtr {

using namespace mem;

namespace {

// Registers textures by id, size word, colour and source address, and adds aliases that give an
// existing id a second id with its own colour. The fixed set comes from tables in the code, while
// the course set-ups walk 12-byte records in console memory. Those walks carry a running colour
// base that starts at 30, is raised between records and counts four colours per step. A record's
// textures are registered before its aliases, often with a different base for the two. The base
// reached at the end goes to CourseColourBaseWord.
struct Registration {
    u16 id, size, colour;
    u32 source;
};
struct Alias {
    u16 new_id, existing_id, colour;
};

// Packs the width in units of 8 into the high byte and the height into the low byte: 72 x 64 gives
// 9 << 8 | 64 = 0x0940. The width must be a multiple of 8, or the remainder is lost, and the
// height must stay below 256, or it runs into the width.
constexpr u16 size_word(u32 w, u32 h) {
    return static_cast<u16>(((w / 8) << 8) | h);
}

// The sizes are in size_word's form, so 0x0A28 is 80 x 40.
constexpr Registration FixedFirst[] = {
    {1, 0x0108, 0, 0x002A299B},   {2, 0x0810, 0, 0x002A29A3},   {3, 0x0512, 0, 0x002A2A53},
    {4, 0x083C, 0, 0x002A2B27},   {5, 0x0519, 0, 0x002A2E73},   {6, 0x080F, 0, 0x002A2F93},
    {7, 0x0738, 4, 0x002A3027},   {8, 0x0738, 4, 0x002A325B},   {9, 0x0208, 0, 0x002A3433},
    {10, 0x0A28, 60, 0x002A3457}, {16, 0x0228, 8, 0x002A0640},  {17, 0x0428, 8, 0x002A06AC},
    {18, 0x0418, 8, 0x002A074C},  {19, 0x0820, 8, 0x002A07E4},  {20, 0x0518, 8, 0x002A09B4},
    {21, 0x0518, 8, 0x002A0A34},  {22, 0x0508, 12, 0x002A0AA4}, {23, 0x0D10, 8, 0x002A0AD8},
    {24, 0x041C, 28, 0x002A0C14}, {25, 0x0348, 16, 0x002A0D7C}, {26, 0x0348, 16, 0x002A0F58},
    {27, 0x0348, 16, 0x002A1140}, {28, 0x0630, 28, 0x002A12F8}, {29, 0x0A28, 16, 0x002A1484},
    {30, 0x0C08, 24, 0x002A1890}, {31, 0x0C10, 24, 0x002A1908}, {32, 0x0308, 12, 0x002A1AC4},
    {33, 0x0410, 12, 0x002A1B04}, {34, 0x0308, 12, 0x002A1B9C}, {35, 0x0308, 12, 0x002A1BC8},
    {36, 0x0410, 12, 0x002A1C04}, {37, 0x060C, 20, 0x002A1CC8}, {38, 0x060C, 20, 0x002A1D2C},
    {39, 0x0610, 12, 0x002A1D84}, {40, 0x0510, 20, 0x002A1E20}, {41, 0x0310, 20, 0x002A1E8C},
    {42, 0x090C, 20, 0x002A1EFC}, {43, 0x080C, 20, 0x002A1FC8}, {44, 0x0110, 12, 0x002A2060},
    {45, 0x0110, 12, 0x002A2080}, {46, 0x0510, 20, 0x002A20A0}, {47, 0x0310, 20, 0x002A211C},
    {48, 0x090C, 20, 0x002A2194}, {49, 0x080C, 20, 0x002A225C}, {50, 0x0108, 20, 0x002A22F4},
    {51, 0x0108, 20, 0x002A22FC}, {52, 0x0108, 20, 0x002A2304}, {53, 0x0108, 20, 0x002A230C},
    {54, 0x0108, 16, 0x002A2314}, {55, 0x0108, 28, 0x002A231C}, {56, 0x0108, 8, 0x002A2324},
    {57, 0x0108, 16, 0x002A232C},
};

// The new id is the existing id + 64 throughout. Ids 65..74 keep the colour of their originals;
// from 80 on the colour is the original's + 24, as with 16 (colour 8), which becomes 80 (colour
// 32).
constexpr Alias FixedAliases[] = {
    {65, 1, 0},    {66, 2, 0},    {67, 3, 0},    {68, 4, 0},    {69, 5, 0},    {70, 6, 0},
    {71, 7, 4},    {72, 8, 4},    {73, 9, 0},    {74, 10, 60},  {80, 16, 32},  {81, 17, 32},
    {82, 18, 32},  {83, 19, 32},  {84, 20, 32},  {85, 21, 32},  {86, 22, 36},  {87, 23, 32},
    {88, 24, 52},  {89, 25, 40},  {90, 26, 40},  {91, 27, 40},  {92, 28, 52},  {93, 29, 40},
    {94, 30, 48},  {95, 31, 48},  {96, 32, 36},  {97, 33, 36},  {98, 34, 36},  {99, 35, 36},
    {100, 36, 36}, {101, 37, 44}, {102, 38, 44}, {103, 39, 36}, {104, 40, 44}, {105, 41, 44},
    {106, 42, 44}, {107, 43, 44}, {108, 44, 36}, {109, 45, 36}, {110, 46, 44}, {111, 47, 44},
    {112, 48, 44}, {113, 49, 44}, {114, 50, 44}, {115, 51, 44}, {116, 52, 44}, {117, 53, 44},
    {118, 54, 40}, {119, 55, 52}, {120, 56, 32}, {121, 57, 40},
};

constexpr Registration FixedRound[] = {
    {3600, 0x0630, 64, 0x002A3987},
    {3601, 0x0630, 116, 0x002A3C2F},
    {3602, 0x0630, 116, 0x002A3D23},
    {3603, 0x0630, 116, 0x002A3E23},
};

// Ids 1..10 once more, now at + 3648 and with their original colours.
constexpr Alias FixedSecondAliases[] = {
    {3649, 1, 0}, {3650, 2, 0}, {3651, 3, 0}, {3652, 4, 0}, {3653, 5, 0},
    {3654, 6, 0}, {3655, 7, 4}, {3656, 8, 4}, {3657, 9, 0}, {3658, 10, 60},
};

// Ordered by source address, not by id: 3705..3707 stand before 3701..3704.
constexpr Registration FixedLast[] = {
    {3664, 0x0108, 104, 0x002A7D76}, {3665, 0x0108, 104, 0x002A7D8E},
    {3666, 0x0108, 108, 0x002A7DA6}, {3667, 0x0108, 108, 0x002A7DC6},
    {3668, 0x0108, 108, 0x002A7DE6}, {3669, 0x010C, 108, 0x002A7DF2},
    {3670, 0x0108, 104, 0x002A7E0A}, {3671, 0x040C, 108, 0x002A7E16},
    {3672, 0x0108, 104, 0x002A7E9E}, {3673, 0x0108, 100, 0x002A7EB6},
    {3674, 0x0208, 100, 0x002A7ECA}, {3675, 0x0108, 108, 0x002A7EFE},
    {3676, 0x0108, 108, 0x002A7F0A}, {3677, 0x0108, 108, 0x002A7F12},
    {3678, 0x0108, 108, 0x002A7F1A}, {3679, 0x011C, 100, 0x002A7F3A},
    {3680, 0x021C, 100, 0x002A7FB6}, {3681, 0x0508, 108, 0x002A8072},
    {3682, 0x0210, 96, 0x002A80FA},  {3683, 0x0210, 96, 0x002A8172},
    {3684, 0x0210, 104, 0x002A81F6}, {3685, 0x0108, 108, 0x002A8276},
    {3686, 0x0108, 108, 0x002A8292}, {3687, 0x0108, 96, 0x002A829A},
    {3688, 0x0108, 96, 0x002A82A2},  {3689, 0x0108, 108, 0x002A82B2},
    {3690, 0x0108, 108, 0x002A82BA}, {3691, 0x021C, 100, 0x002A82CE},
    {3692, 0x0320, 108, 0x002A8372}, {3693, 0x0120, 108, 0x002A84BE},
    {3694, 0x0108, 108, 0x002A854A}, {3695, 0x0308, 108, 0x002A8572},
    {3696, 0x0320, 96, 0x002A85C6},  {3697, 0x0308, 96, 0x002A86EE},
    {3698, 0x0110, 96, 0x002A873E},  {3699, 0x0110, 96, 0x002A878A},
    {3700, 0x0110, 104, 0x002A87C6}, {3705, 0x0116, 100, 0x002A8812},
    {3706, 0x0116, 100, 0x002A8852}, {3707, 0x0216, 100, 0x002A8896},
    {3701, 0x020A, 100, 0x002A8906}, {3702, 0x020C, 100, 0x002A8926},
    {3703, 0x020A, 100, 0x002A897E}, {3704, 0x020C, 100, 0x002A89A6},
    {3708, 0x0108, 100, 0x002A89F6}, {3709, 0x0108, 100, 0x002A8A06},
};

void register_all(const Registration* r, u32 n) {
    for (u32 i = 0; i < n; ++i) f_06007658(r[i].id, r[i].size, r[i].colour, r[i].source);
}
void alias_all(const Alias* a, u32 n) {
    for (u32 i = 0; i < n; ++i) f_06007540(a[i].new_id, a[i].existing_id, a[i].colour);
}
// Takes the count from the array type, so a table can grow without a separate length to keep in
// step.
template <std::size_t N> void register_all(const Registration (&r)[N]) {
    register_all(r, N);
}
template <std::size_t N> void alias_all(const Alias (&a)[N]) {
    alias_all(a, N);
}

constexpr u16 S16x16 = size_word(16, 16);
constexpr u16 S32x24 = size_word(32, 24);

// ---- Course record walks ----

struct CourseRecord {
    u32 registrations, aliases, registration_count, alias_count;
};
// A record is 12 bytes: the addresses of the two lists, then their 16-bit counts. An alias address
// of 0 means that there is no alias list, which the course 0 and course 1 walks test for.
CourseRecord read_record(u32 a) {
    return {rd32(a), rd32(a + 4), rd16(a + 8), rd16(a + 10)};
}

// Cursor notes of the animated textures: (item, word).
struct CursorNote {
    u32 item, word;
};

// Both ways read 12-byte items. The direct one takes id, size and colour from the first three
// halfwords and the source as an offset into CourseTextureData at + 8; it adds 4 * base to the
// colour, so colour 8 with base 30 becomes 128. The other hands over the item's address and the
// unscaled base. notes may be null when note_count is 0.
void register_items(const CourseRecord& r, u32 base, bool through_790, const CursorNote* notes,
                    u32 note_count) {
    for (u32 i = 0; i < r.registration_count; ++i) {
        // The cursor is noted before the item is registered, so the word holds the position from
        // which that item starts.
        for (u32 k = 0; k < note_count; ++k)
            if (notes[k].item == i) wr32(notes[k].word, rd32(TextureCursor));
        const u32 item = r.registrations + 12 * i;
        if (through_790)
            f_06007790(item, base, CourseTextureData);
        else
            f_06007658(rd16(item), rd16(item + 2), rd16(item + 4) + 4 * base,
                       CourseTextureData + rd32(item + 8));
    }
}
// Alias entries are 6 bytes long, and the base is passed on without the factor of 4.
void alias_items(const CourseRecord& r, u32 base) {
    for (u32 i = 0; i < r.alias_count; ++i) f_06007590(r.aliases + 6 * i, base);
}

// Fills entries 2..43 of the bank table; f_0602382c writes 0, 1 and 44..46. It then copies the
// course's colours, which lie at the start of CourseTextureData, the same address the items'
// source offsets count from. colour_bytes is expected to be even, as the copy goes by halfwords.
void course_common(u32 colour_bytes) {
    for (u32 k = 2; k <= 41; ++k) wr16(TextureBankTable[k], static_cast<u16>(k + 1));
    wr16(TextureBankTable[42], 54);
    wr16(TextureBankTable[43], 55);
    // 960 is 8 * 120, and 120 is the 4 * base that the walks add at their starting base of 30. A
    // change to one needs the other changed with it.
    const u32 dest = rd32(CommandTableBase) + 8 * rd32(ColourTableLocation) + 960;
    for (u32 i = 0; i < colour_bytes; i += 2) wr16(dest + i, rd16(CourseTextureData + i));
}

} // namespace

// Course 0: the last record's aliases take d + 47; the final list then registers with the
// base d + 21 (colour + 4d + 84), which is also the course's last colour base.
void f_0602304c() {
    course_common(15040);
    // The final record directly follows the walked ones: 40 * 12 = 0x1E0 bytes after 0x06054380 is
    // 0x06054560.
    constexpr u32 Records = 0x06054380, Count = 40, FinalRecord = 0x06054560;
    u32 d = 30;
    for (u32 j = 0; j < Count; ++j) {
        const CourseRecord r = read_record(Records + 12 * j);
        register_items(r, d, false, nullptr, 0);
        // Records 0..38 have raised d from 30 to 420 by now. This record's textures were
        // registered with 420, its aliases take 467, and the final list below uses 488.
        if (j == Count - 1) {
            d += 47;
            alias_items(r, d);
        } else {
            alias_items(r, d);
            d += 10;
        }
    }
    const CourseRecord last = read_record(FinalRecord);
    register_items(last, d + 21, false, nullptr, 0);
    if (last.aliases != 0) alias_items(last, d + 21);
    wr32(CourseColourBaseWord, d + 21);
}

// Course 1: record 19 registers with d and aliases with d + 83, which becomes d; record 20
// then registers and aliases with d + 54. A record without an alias list ends the walk
// after its registrations, before its aliases. Gives the running colour base where the walk
// stopped.
u32 f_06023290() {
    course_common(16960);
    constexpr u32 Records = 0x06056940, Count = 21;
    // These item numbers belong to record 19, the one call that passes the notes.
    constexpr CursorNote Notes[] = {{21, 0x06089E30}, {39, 0x06089E2C},  {64, 0x06089E34},
                                    {68, 0x06089E38}, {130, 0x06089E28}, {136, 0x06089E3C},
                                    {169, 0x06089E40}};
    // With no early end, d is 220 at record 19, whose aliases take 303, and record 20 works with
    // 357, which is both stored and returned.
    u32 d = 30;
    for (u32 j = 0; j < Count; ++j) {
        const CourseRecord r = read_record(Records + 12 * j);
        if (j == 19) {
            register_items(r, d, false, Notes, 7);
            if (r.aliases == 0) return d;
            d += 83;
            alias_items(r, d);
        } else if (j == 20) {
            register_items(r, d + 54, false, nullptr, 0);
            if (r.aliases == 0) return d + 54;
            alias_items(r, d + 54);
            d += 54;
            // Written only when the walk gets through record 20's aliases; the early returns give
            // the base as the result alone.
            wr32(CourseColourBaseWord, d);
        } else {
            register_items(r, d, false, nullptr, 0);
            if (r.aliases == 0) return d;
            alias_items(r, d);
            d += 10;
        }
    }
    return d;
}

// Course 2: from record 29 on the aliases take d + a per-record step; the growth after
// record j is 10 below 29, 42 after record 31, else 0.
void f_06023574() {
    course_common(22400);
    // Steps is placed so that the record number indexes it directly: record 29 reads 0x06060A40,
    // and the four halfwords for records 29..32 end where Records begins.
    constexpr u32 Records = 0x06060A48, Count = 33, Steps = 0x06060A06;
    constexpr CursorNote Notes[] = {{23, 0x06089E30}, {58, 0x06089E2C}, {208, 0x06089E28}};
    u32 d = 30;
    for (u32 j = 0; j < Count; ++j) {
        const CourseRecord r = read_record(Records + 12 * j);
        // Record 29 is the one whose items have cursor notes; d is 320 when it registers.
        register_items(r, d, true, j == 29 ? Notes : nullptr, j == 29 ? 3 : 0);
        // Added between registrations and aliases, and kept in d, so the later records start from
        // the raised base as well.
        if (j >= 29) d += rd16(Steps + 2 * j);
        alias_items(r, d);
        d += j < 29 ? 10 : (j == 31 ? 42 : 0);
    }
    wr32(CourseColourBaseWord, d);
}

// Gives the first list without the bank table writes that f_0602382c makes around it.
void register_fixed_textures() {
    register_all(FixedFirst);
}
void alias_fixed_textures() {
    alias_all(FixedAliases);
}

// The bank table writes are interleaved with the registrations, each standing directly before the
// group it precedes. The aliases rely on ids registered earlier in this routine, so the lists
// can't be reordered freely.
void f_0602382c() {
    wr16(TextureBankTable[0], 0);
    register_all(FixedFirst);
    wr16(TextureBankTable[1], 1);
    alias_all(FixedAliases);
    wr16(TextureBankTable[44], 56);
    register_all(FixedRound);
    wr16(TextureBankTable[46], 58);
    // A nonzero word selects the second row of images; the ids 3714..3717 are the same either way.
    const bool transmission = rd32(0x0607EAB8) != 0;
    constexpr u32 Gauges[2][4] = {{0x2A452A, 0x2A455C, 0x2A45CD, 0x2A463C},
                                  {0x2A43A6, 0x2A43D8, 0x2A4450, 0x2A44BF}};
    for (u32 i = 0; i < 4; ++i) f_06007658(3714 + i, S16x16, 56, Gauges[transmission ? 1 : 0][i]);
    constexpr u32 More[8] = {0x2A4836, 0x2A4862, 0x2A48CF, 0x2A4946,
                             0x2A49B3, 0x2A49F0, 0x2A4A61, 0x2A4AD7};
    for (u32 i = 0; i < 8; ++i) f_06007658(3718 + i, S16x16, 56, More[i]);
    // Id 3726 has one image per course, wider on course 2 (96 instead of 72). With another course
    // number it isn't registered here.
    switch (rd32(CourseNumber)) {
    case 0: f_06007658(3726, size_word(72, 64), 56, 0x2A3F1F); break;
    case 1: f_06007658(3726, size_word(72, 64), 56, 0x2A405A); break;
    case 2: f_06007658(3726, size_word(96, 64), 56, 0x2A41C5); break;
    default: break;
    }
    f_06007658(3735, S32x24, 76, 0x2A7A5E);
    // The count less one is the index of the entry just made for 3735, so this must stay ahead of
    // the next registration.
    wr32(0x06085F98, rd32(TextureEntryCount) - 1);
    constexpr u32 Dials[5] = {0x2A7AC5, 0x2A7B1F, 0x2A7BA0, 0x2A7BE9, 0x2A7C3B};
    for (u32 i = 0; i < 5; ++i) f_06007658(3736 + i, S32x24, 76, Dials[i]);
    // Shares the image of the third dial, 3738, but with colour 80 instead of 76.
    f_06007540(3741, 3738, 80);
    f_06007658(3742, S32x24, 76, 0x2A7CA5);
    f_06007658(3743, S32x24, 76, 0x2A7CFA);
    f_06007658(3728, size_word(8, 16), 68, 0x2A8B47);
    f_06007658(3729, size_word(16, 16), 68, 0x2A8B7E);
    // One 32 x 32 image serves four ids: 3730 with colour 72, and its aliases 3731..3733 with 76,
    // 80 and 84.
    f_06007658(3730, size_word(32, 32), 72, 0x2A8BBB);
    f_06007540(3731, 3730, 76);
    f_06007540(3732, 3730, 80);
    f_06007540(3733, 3730, 84);
    f_06007658(3734, size_word(128, 32), 88, 0x2A92CB);
    wr16(TextureBankTable[45], 57);
    // Needs ids 1..10 from FixedFirst, registered at the top.
    alias_all(FixedSecondAliases);
    register_all(FixedLast);
}

uint32_t entry_0602304c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0602304c>(r4, r5, r6, r7);
}
// Uses forward_result because this set-up returns its colour base; the other three return nothing.
uint32_t entry_06023290(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_06023290>(r4, r5, r6, r7);
}
uint32_t entry_06023574(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06023574>(r4, r5, r6, r7);
}
uint32_t entry_0602382c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0602382c>(r4, r5, r6, r7);
}

} // namespace kel::vtr
