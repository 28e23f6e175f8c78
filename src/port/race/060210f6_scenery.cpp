// Module 0x060210F6..0x06021450: per-course scenery, the background screen's line-scroll
// variants and the course-1 region palette swap.
// Also used by the core and the modes.
#include "port/race/060210f6_scenery.h"

#include "port/console_memory.h"
#include "port/core/06003000_main_loop.h"
#include "port/core/06026ce0_fixed_point_maths.h"
#include "port/core/06034f08_runtime_library.h"
#include "port/core/06038044_frame_pacing.h"
#include "port/core/core_ram.h"
#include "port/modes/modes_ram.h"
#include "port/race/race_car.h"
#include "port/race/race_ram.h"
#include "port/thunks.h"
#include "vtr/machine.h"

namespace kel::vtr {

using namespace mem;
using namespace race;

// ---- Line-scroll variants ----

namespace {

// DirtyFlag ends as 1 when it enters as 0 or 1. Any other value is left alone by both tests,
// unless f_06038120 changes it.
void line_scroll_variant(u8 variant) {
    using namespace zra2;
    if (rd16(DirtyFlag) == 1) wr16(DirtyFlag, 0); // the V-blank flush holds back meanwhile
    wr32(ScreenSelect, 8);                        // normal screen 1
    // The byte has to be in the block before f_06038120 is given the block's address.
    wr8(modes::HorizonLineScroll + 3, variant);   // vertical cell-scroll enable
    f_06038120(modes::HorizonLineScroll);
    if (rd16(DirtyFlag) == 0) wr16(DirtyFlag, 1);
}

} // namespace

void f_060210f6() {
    line_scroll_variant(0);
}

void f_06021128() {
    line_scroll_variant(1);
    wr8(modes::ShakeCounter, 0);
    wr8(modes::HardHitEvent, 0);
    wr32(modes::DamageShown, 0);
}

// ---- Course-1 region palette swap ----

namespace {

// The two bits keep "where the car is" apart from "colours still to copy", so a crossing copies
// once. Entering goes 0, 3, then 1 after the copy; leaving goes 1, 2, then 0.
constexpr u16 RegionInside = 1, SwapPending = 2;

bool in_corner_boxes(s32 x, s32 z) {
    return (x < -0x01660000 && z < -0x02330000) || (x < -0x016B0000 && z < -0x022D0000) ||
           (x < -0x01710000 && z < -0x02280000);
}

} // namespace

// Runs in two stages: the car's place updates the flags, then a pending flag has the colour tables
// copied. SwapPending already set in RegionPaletteFlags on entry causes a copy without a crossing.
u32 f_06021178() {
    using C = race::CarRecord;
    const u32 car = rd32(ViewedCar);
    const s32 x = get32(car, C::X), z = get32(car, C::Z), segment = get32(car, C::Segment);
    u16 flags = rd16(RegionPaletteFlags);
    // In 16.16 the box runs from just above 118.0 to just below 331.0 in x, and between -197.0 and
    // 208.0 in z.
    if (x >= 0x00760001 && x <= 0x014AFFFF && z >= -0x00C4FFFF && z <= 0x00CFFFFF) {
        // The segment test sits inside the box branch on purpose: in the box but outside segments
        // 88 to 121 the flags stay as they are. So the region is entered by segment, but left by
        // driving out of the box.
        if (segment >= 88 && segment <= 121 && (flags & RegionInside) == 0)
            flags |= RegionInside | SwapPending;
    } else if (in_corner_boxes(x, z)) {
        if ((flags & RegionInside) == 0) flags |= RegionInside | SwapPending;
    } else if ((flags & RegionInside) != 0) {
        // Leaving also sets SwapPending, because the plain colours must be copied back over the
        // shaded ones.
        flags = static_cast<u16>((flags & ~RegionInside) | SwapPending);
    }
    wr16(RegionPaletteFlags, flags);
    if ((flags & SwapPending) == 0) return 0;

    const bool shaded = (flags & RegionInside) != 0;
    if (shaded)
        f_060039f2();
    else
        f_060039c8();
    // ColourTableLocation counts in units of 8 bytes, hence the factor; a value of 0x100 lies
    // 0x800 bytes past the base.
    const u32 colours = rd32(CommandTableBase) + 8 * rd32(ColourTableLocation);
    // This copy has to come before the car colours below: offsets 64 and 256 lie inside the block
    // it fills, and would be overwritten by it.
    f_0602766c(colours, shaded ? RegionColoursShaded : RegionColours, 512);
    f_0602766c(colours + 960, shaded ? RegionCourseColoursShaded : RegionCourseColours, 6080);
    if (rd8(AlternateVehicle) != 0) {
        // Rows 0 and 1 hold the plain sources and rows 2 and 3 the shaded ones, so
        // TransmissionChoice must be 0 or 1. Choice 1 in the shaded region reads row 3.
        const u32 source =
            rd32(RegionAlternateColours[rd32(TransmissionChoice) + (shaded ? 2 : 0)]);
        // The course's first slot and AlternateColourSlot both count in 32-byte steps: 3 and 2
        // give an offset of 160 bytes.
        const u32 slot = rd8(AlternateColourSlots[rd32(CourseNumber)]);
        f_0602766c(rd32(CommandTableBase) + 32 * slot + 32 * rd16(AlternateColourSlot) +
                       8 * rd32(ColourTableLocation),
                   source, 32);
    } else {
        const Table<u32> table = shaded ? RegionCarColoursShaded : RegionCarColours;
        // The two cars' blocks lie back to back, 64 to 255 for CarChoice and 256 to 447 for
        // RecordedRunCar.
        f_0602766c(colours + 64, rd32(table[rd32(CarChoice)]), 192);
        f_0602766c(colours + 256, rd32(table[rd8(RecordedRunCar)]), 192);
    }
    // Written from the local copy, so a change made to RegionPaletteFlags by the calls above would
    // be lost.
    wr16(RegionPaletteFlags, static_cast<u16>(flags & ~SwapPending));
    return 0;
}

// ---- Scenery tables ----

namespace {

// One model, stored under its kind in the five parallel Scenery tables. launchScale is 16.16 and
// scales the car's speed at a hit: 0x10000 is 1.0, 0xF333 about 0.95 and 0xCCCC about 0.8.
struct KindModel {
    u32 kind, vertices, vertexCount, polygons, polygonCount, launchScale;
};

constexpr KindModel Course0Models[] = {
    {0, 0x00237F08, 12, 0x00237F98, 9, 0x10000},
};
constexpr KindModel Course1Models[] = {
    {1, 0x00289364, 18, 0x0028943C, 11, 0x10000},
    {2, 0x00289124, 28, 0x00289274, 10, 0xCCCC},
    {3, 0x00289544, 52, 0x002897B4, 28, 0xF333},
};
constexpr KindModel Course2Models[] = {
    {0, 0x002BE1F8, 12, 0x002BE288, 9, 0x10000}, {2, 0x002BE360, 28, 0x002BE4B0, 10, 0xCCCC},
    {4, 0x002BDBF8, 32, 0x002BDD78, 14, 0xF333}, {5, 0x002BDEC8, 14, 0x002BDF70, 10, 0xCCCC},
    {6, 0x002BE060, 14, 0x002BE108, 10, 0xCCCC},
};

// How a group of course records gives its angles (degrees x 65536).
enum class Angles {
    None,       // both 0
    Short12Y,   // s16 at +12 into the heading
    Word12Y,    // s32 at +12 into the heading
    Word12XY16, // s32 at +12 about X, s32 at +16 the heading
};

// Objects first to last, both included, share one kind and one record layout. The record field is
// the address of the first object's record and size is the stride. A course's groups must join
// without gaps, since the object number indexes the state tables too.
struct RecordGroup {
    u32 first, last, kind, record, size;
    Angles angles;
};

constexpr RecordGroup Course0Groups[] = {
    {0, 9, 0, 0x060507A4, 16, Angles::Short12Y},
};
constexpr RecordGroup Course1Groups[] = {
    {0, 3, 1, 0x06050844, 12, Angles::None},
    {4, 11, 2, 0x06050874, 20, Angles::Word12XY16},
    {12, 14, 3, 0x06050914, 16, Angles::Word12Y},
};
constexpr RecordGroup Course2Groups[] = {
    {0, 8, 0, 0x06050AE4, 12, Angles::None},      {9, 20, 2, 0x06050974, 16, Angles::Word12Y},
    {21, 23, 4, 0x06050944, 16, Angles::Word12Y}, {24, 28, 5, 0x06050A34, 16, Angles::Word12Y},
    {29, 34, 6, 0x06050A84, 16, Angles::Word12Y},
};

// Turns degrees x 65536 into 65536 units per turn. 90.0 is 0x5A0000, and divided by 360 gives
// 0x4000; -90.0 gives 0xC000 through the cut to 16 bits.
u16 degrees_to_angle(s32 degrees) {
    return static_cast<u16>(as_u32(div32(degrees, 360)));
}

// Writes just the kinds listed. Entries of other kinds keep their former contents, so every kind
// used in a course's groups must also be in its model list.
void write_models(const KindModel* models, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        const KindModel& k = models[i];
        wr32(SceneryVertexLists[k.kind], k.vertices);
        wr32(SceneryVertexCounts[k.kind], k.vertexCount);
        wr32(SceneryPolygonLists[k.kind], k.polygons);
        wr32(SceneryPolygonCounts[k.kind], k.polygonCount);
        wr32(SceneryLaunchScales[k.kind], k.launchScale);
    }
}

void fill_group(const RecordGroup& g) {
    using O = SceneryObject;
    for (u32 n = g.first; n <= g.last; ++n) {
        // For course 1, object 13 belongs to the group that starts at 12, so its record is
        // 0x06050914 + 16 = 0x06050924.
        const u32 r = g.record + g.size * (n - g.first);
        const u32 o = SceneryObjectList + O::Size * n;
        wr32(o + O::X, rd32(r + 0));
        // A Y of 0 has a meaning later: f_06022140 then looks up the ground under the resting
        // object instead of using Y as its height.
        wr32(o + O::Y, rd32(r + 4));
        // The records hold z with the opposite sign to the object list.
        put32(o, O::Z, neg32(get32(r, 8)));
        wr32(o + O::VelocityX, 0);
        wr32(o + O::VelocityZ, 0);
        // Both angles are cleared first, so each case below writes just the angles its records
        // carry.
        wr16(o + O::AngleX, 0);
        wr16(o + O::AngleY, 0);
        switch (g.angles) {
        case Angles::None: break;
        case Angles::Short12Y: wr16(o + O::AngleY, degrees_to_angle(get16(r, 12))); break;
        case Angles::Word12Y: wr16(o + O::AngleY, degrees_to_angle(get32(r, 12))); break;
        case Angles::Word12XY16:
            wr16(o + O::AngleX, degrees_to_angle(get32(r, 12)));
            wr16(o + O::AngleY, degrees_to_angle(get32(r, 16)));
            break;
        }
        // State 0 is at rest, which f_06022140 tests for a hit; this also puts an object that was
        // knocked away back in play.
        wr32(SceneryState[n], 0);
        wr32(SceneryFlightStep[n], 0);
        wr32(SceneryLift[n], 0);
        wr32(SceneryKind[n], g.kind);
    }
}

// IEEE binary64 bit patterns of the flight table's constants.
constexpr u64 ArcSpeedLow = 0x4054D33333333333;  // 83.3 = 17 x 4.9
// Both speeds are whole multiples of the gravity constant, so v i - 4.9 i^2 equals 4.9 i (17 - i)
// or 4.9 i (13 - i). That brings an arc back to about 0 exactly at the last row of its run.
constexpr u64 ArcSpeedHigh = 0x404FD9999999999A; // 63.7 = 13 x 4.9
constexpr u64 Gravity = 0x401399999999999A;      // 4.9
constexpr u64 Scale256 = 0x4070000000000000, Scale192 = 0x4068000000000000;
constexpr u64 Scale128 = 0x4060000000000000, Scale96 = 0x4058000000000000;

// Rows first to last, both included, make one run; the arc's time i starts at 0 in the first row.
// Spins are signed 16-bit angles per tick, 65536 to the turn, so 0x4000 is a quarter turn.
struct FlightRows {
    u32 first, last;
    u64 speed, scale; // scale 0: the arc height is 0
    s16 spinX, spinY;
};

// Rows 4 to 21 and 22 to 39 are the same 18-step arc at full and half height, so a flight that
// starts at row 4 makes a high hop and then a lower one. The runs must cover rows 0 to 79 without
// gaps.
constexpr FlightRows FlightTableRows[] = {
    {0, 0, 0, 0, -2384, 0x4000},
    {1, 3, 0, 0, 0, -0x8000},
    {4, 21, ArcSpeedLow, Scale192, 3641, 2048},
    {22, 39, ArcSpeedLow, Scale96, 2729, 1024},
    {40, 53, ArcSpeedHigh, Scale256, -4681, 0},
    {54, 67, ArcSpeedHigh, Scale128, 0, 0},
    {68, 79, 0, 0, -1517, 0},
};

// Takes nothing from the course, so the same rows serve every course.
void fill_flight_table() {
    using E = SceneryFlightEntry;
    for (const FlightRows& rows : FlightTableRows)
        for (u32 j = rows.first; j <= rows.last; ++j) {
            const u32 e = SceneryFlightTable + E::Size * j;
            const s32 h =
                rows.scale == 0 ? 0 : flight_arc_height(j - rows.first, rows.speed, rows.scale);
            put32(e, E::Height, h);
            put16(e, E::SpinX, rows.spinX);
            put16(e, E::SpinY, rows.spinY);
        }
}

} // namespace

// Works through a 40-byte block on the port stack, which the guard gives back on return. For i =
// 8, v = 83.3 and K = 192: 666.4 - 313.6 = 352.8, times 192 is 67737.6, and the result is 67737, a
// little over 1.0 in 16.16.
s32 flight_arc_height(u32 i, u64 v, u64 k) {
    restore_port_stack guard;
    // Five doubles, high word first: i, a = v i, b = i i then 4.9 b, d = a - b, K d.
    const u32 scratch = port_stack_alloc(40);
    const u32 di = scratch, a = scratch + 8, b = scratch + 16, d = scratch + 24, r = scratch + 32;
    const auto high = [](u32 at) { return rd32(at); };
    const auto low = [](u32 at) { return rd32(at + 4); };
    const auto hi64 = [](u64 x) { return static_cast<u32>(x >> 32); };
    const auto lo64 = [](u64 x) { return static_cast<u32>(x); };
    f_06035bc8(i, di);
    f_060359e4(a, hi64(v), lo64(v), high(di), low(di));
    f_060359e4(b, high(di), low(di), high(di), low(di));
    // The same cell is source and target. That works because both words of b are read as arguments
    // before the call starts.
    f_060359e4(b, hi64(Gravity), lo64(Gravity), high(b), low(b));
    // The value to subtract goes first, the reverse of the usual reading order.
    f_06035460(d, high(b), low(b), high(a), low(a)); // d = a - b
    f_060359e4(r, hi64(k), lo64(k), high(d), low(d));
    return as_s32(f_060357b8(high(r), low(r)));
}

// Any CourseNumber other than 0 and 1 gets the third set. The object count must equal the last
// group's last number plus one, since f_06022140 walks exactly that many objects.
void f_06021450() {
    const u32 course = rd32(CourseNumber);
    if (course == 0) {
        write_models(Course0Models, std::size(Course0Models));
        wr32(SceneryObjectCount, 10);
        for (const RecordGroup& g : Course0Groups) fill_group(g);
    } else if (course == 1) {
        write_models(Course1Models, std::size(Course1Models));
        wr32(SceneryObjectCount, 15);
        for (const RecordGroup& g : Course1Groups) fill_group(g);
    } else {
        write_models(Course2Models, std::size(Course2Models));
        wr32(SceneryObjectCount, 35);
        for (const RecordGroup& g : Course2Groups) fill_group(g);
    }
    fill_flight_table();
}

uint32_t entry_060210f6(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_060210f6>(r4, r5, r6, r7);
}
uint32_t entry_06021128(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06021128>(r4, r5, r6, r7);
}
uint32_t entry_06021178(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_06021178>(r4, r5, r6, r7);
}
uint32_t entry_06021450(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06021450>(r4, r5, r6, r7);
}

} // namespace kel::vtr
