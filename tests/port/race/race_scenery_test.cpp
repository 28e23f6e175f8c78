// Per-course scenery and the knockable trackside objects: the flight table through the
// runtime doubles, the course fills, the line-scroll variants, the course-1 region palette,
// launches, flights, landings and lost ground, and the two quad clamps.
#include "fixtures/race_rig.h"
#include "port/core/06026ce0_fixed_point_maths.h"
#include "port/core/0603136e_collision_and_models.h"
#include "port/core/core_ram.h"
#include "port/modes/modes_ram.h"
#include "port/race/060210f6_scenery.h"
#include "port/race/06022140_trackside_objects.h"
#include "port/race/race_car.h"
#include "port/race/race_ram.h"
#include "port/race_rig_test.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace kel::vtr::testing {
namespace {

using race::SceneryFlightEntry;
using race::SceneryObject;
using Words = std::vector<u32>;

s32 entry_height(u32 j) {
    return as_s32(machine()->read32(race::SceneryFlightTable + SceneryFlightEntry::Size * j));
}

// ---- Flight table and course fills ----

class SceneryTablesTest : public RaceTest {};

// One call to f_06021450 fills the flight table, and the whole of it is then read back. The stack
// marks around the call show that the scratch space for the floating-point work has been given
// back.
TEST_F(SceneryTablesTest, FlightTableHeightsAndSpins) {
    const fixtures::StackMarks before = fixtures::stack_marks();
    m.write32(CourseNumber, 0);
    f_06021450();
    EXPECT_EQ(fixtures::stack_marks(), before) << "the doubles' scratch is released";
    struct Arc {
        u32 first;
        std::vector<s32> heights;
    };
    // Entries 4 to 21 and 22 to 39 are two arcs of 18 steps, the second half as high as the first;
    // 40 to 53 and 54 to 67 are two of 14 steps in the same relation. The lists are written out in
    // full because mirrored steps can differ by one unit: entry 11 holds 65856 and entry 14 holds
    // 65855.
    const Arc arcs[] = {
        {4,
         {0, 15052, 28224, 39513, 48921, 56448, 62092, 65856, 67737, 67737, 65855, 62092, 56447,
          48921, 39513, 28224, 15052, 0}},
        {22,
         {0, 7526, 14112, 19756, 24460, 28224, 31046, 32928, 33868, 33868, 32927, 31046, 28223,
          24460, 19756, 14112, 7526, 0}},
        {40,
         {0, 15052, 27596, 37632, 45158, 50176, 52684, 52684, 50176, 45158, 37631, 27596, 15052,
          0}},
        {54,
         {0, 7526, 13798, 18816, 22579, 25088, 26342, 26342, 25088, 22579, 18815, 13798, 7526, 0}},
    };
    for (const Arc& a : arcs)
        for (u32 i = 0; i < a.heights.size(); ++i)
            EXPECT_EQ(entry_height(a.first + i), a.heights[i]) << "entry " << a.first + i;
    for (u32 j : {0u, 1u, 2u, 3u, 68u, 79u}) EXPECT_EQ(entry_height(j), 0) << j;

    struct Spins {
        u32 first, last;
        u16 x, y;
    };
    // Both ends of each range are included, and together the seven ranges cover entries 0 to 79
    // without a gap. The values are 16-bit angles added at each step, so 0xF6B0 turns backwards.
    const Spins spins[] = {{0, 0, 0xF6B0, 0x4000},   {1, 3, 0, 0x8000},   {4, 21, 0x0E39, 0x0800},
                           {22, 39, 0x0AA9, 0x0400}, {40, 53, 0xEDB7, 0}, {54, 67, 0, 0},
                           {68, 79, 0xFA13, 0}};
    for (const Spins& s : spins)
        for (u32 j = s.first; j <= s.last; ++j) {
            const u32 e = race::SceneryFlightTable + SceneryFlightEntry::Size * j;
            EXPECT_EQ(m.read16(e + SceneryFlightEntry::SpinX), s.x) << j;
            EXPECT_EQ(m.read16(e + SceneryFlightEntry::SpinY), s.y) << j;
        }
}

// Each course's record groups, with the record layouts and angle fields they read; the
// records are synthetic, numbered by the object they fill.
struct Group {
    // The range first to last is inclusive. Object n reads its record at record + size * (n -
    // first), so for course 1 object 6 is two records of 20 bytes into its group, at 0x0605089C.
    u32 first, last, kind, record, size;
    int angles; // 0 none, 1 s16 at +12, 2 s32 at +12, 3 s32 at +12 (X) and +16 (Y)
};
struct CourseCase {
    u32 course, count;
    std::vector<Group> groups;
    std::vector<u32> kindsWritten;
};

// The tables are filled with junk before each course. That shows two things at once: the fields a
// course must write have lost the junk, and the rows of kinds it does not use still hold it.
TEST_F(SceneryTablesTest, CourseFillsTakeTheirRecordsAndLeaveOtherKinds) {
    const CourseCase cases[] = {
        {0, 10, {{0, 9, 0, 0x060507A4, 16, 1}}, {0}},
        {1,
         15,
         {{0, 3, 1, 0x06050844, 12, 0},
          {4, 11, 2, 0x06050874, 20, 3},
          {12, 14, 3, 0x06050914, 16, 2}},
         {1, 2, 3}},
        {2,
         35,
         {{0, 8, 0, 0x06050AE4, 12, 0},
          {9, 20, 2, 0x06050974, 16, 2},
          {21, 23, 4, 0x06050944, 16, 2},
          {24, 28, 5, 0x06050A34, 16, 2},
          {29, 34, 6, 0x06050A84, 16, 2}},
         {0, 2, 4, 5, 6}},
    };
    constexpr u32 Junk = 0xAAAAAAAA;
    // Degrees x 65536 and the 16-bit angles they give (division toward zero).
    const std::pair<s32, u16> word_angles[] = {
        {360 * 65536 - 1, 0xFFFF}, {-(90 * 65536 + 1), 0xC000}, {45 * 65536, 0x2000}};
    // The 16-bit field is divided by 360 without any scaling. So 0x7FFF gives 91, -360 gives -1
    // (0xFFFF), and -359 is cut to 0. The 32-bit field carries 16 fraction bits, and there 45
    // degrees does give 0x2000.
    const std::pair<s32, u16> short_angles[] = {{0x7FFF, 91}, {-360, 0xFFFF}, {-359, 0}};
    for (const CourseCase& c : cases) {
        SCOPED_TRACE(c.course);
        for (u32 a = race::SceneryVertexLists.addr; a < race::SceneryObjectCount.addr; a += 4)
            m.write32(a, Junk);
        for (u32 a = race::SceneryKind.addr; a < race::SceneryObjectList + 35 * SceneryObject::Size;
             a += 4)
            m.write32(a, Junk);
        for (const Group& g : c.groups)
            for (u32 n = g.first; n <= g.last; ++n) {
                const u32 r = g.record + g.size * (n - g.first);
                m.write32(r + 0, 0x10000 * (n + 1));
                m.write32(r + 4, n);
                m.write32(r + 8, 0x20000 * (n + 1));
                // Each group holds at least three objects, so the remainder takes every group with
                // angles through all three samples.
                const u32 k = n % 3;
                if (g.angles == 1) {
                    m.write16(r + 12, static_cast<u16>(short_angles[k].first));
                    m.write16(r + 14, 0x5A5A); // not read
                }
                if (g.angles >= 2) m.write32(r + 12, as_u32(word_angles[k].first));
                // The Y angle takes the next sample after the X angle's, so the two always differ
                // in a record and reading them the wrong way round would fail.
                if (g.angles == 3) m.write32(r + 16, as_u32(word_angles[(k + 1) % 3].first));
            }
        m.write32(CourseNumber, c.course);
        f_06021450();
        EXPECT_EQ(m.read32(race::SceneryObjectCount), c.count);
        for (const Group& g : c.groups)
            for (u32 n = g.first; n <= g.last; ++n) {
                SCOPED_TRACE(n);
                const u32 o = race::SceneryObjectList + SceneryObject::Size * n;
                const u32 k = n % 3;
                EXPECT_EQ(m.read32(o + SceneryObject::X), 0x10000 * (n + 1));
                EXPECT_EQ(m.read32(o + SceneryObject::Y), n);
                // The fill turns the sign of Z while X and Y are copied as they are: object 0's
                // record holds 0x20000 and the object gets -0x20000.
                EXPECT_EQ(as_s32(m.read32(o + SceneryObject::Z)),
                          -static_cast<s32>(0x20000 * (n + 1)));
                EXPECT_EQ(m.read32(o + SceneryObject::VelocityX), 0u);
                EXPECT_EQ(m.read32(o + SceneryObject::VelocityZ), 0u);
                // Only the layout with two angles sets the X angle. The others have to write 0
                // there, as the junk would otherwise remain.
                const u16 x = g.angles == 3 ? word_angles[k].second : 0;
                const u16 y = g.angles == 0   ? 0
                              : g.angles == 1 ? short_angles[k].second
                              : g.angles == 2 ? word_angles[k].second
                                              : word_angles[(k + 1) % 3].second;
                EXPECT_EQ(m.read16(o + SceneryObject::AngleX), x);
                EXPECT_EQ(m.read16(o + SceneryObject::AngleY), y);
                EXPECT_EQ(m.read32(race::SceneryKind[n]), g.kind);
                EXPECT_EQ(m.read32(race::SceneryState[n]), 0u);
                EXPECT_EQ(m.read32(race::SceneryFlightStep[n]), 0u);
                EXPECT_EQ(m.read32(race::SceneryLift[n]), 0u);
            }
        for (u32 kind = 0; kind < 7; ++kind) {
            const bool written = std::find(c.kindsWritten.begin(), c.kindsWritten.end(), kind) !=
                                 c.kindsWritten.end();
            EXPECT_EQ(m.read32(race::SceneryVertexLists[kind]) != Junk, written) << kind;
            EXPECT_EQ(m.read32(race::SceneryLaunchScales[kind]) != Junk, written) << kind;
        }
    }
    // One model row of each kind of launch scale.
    EXPECT_EQ(m.read32(race::SceneryVertexLists[4]), 0x002BDBF8u);
    // These checks read what course 2 left behind, since it is the last case. The 32 vertices of
    // 12 bytes take 0x180 bytes, which is the distance from the vertex list to the polygon list.
    EXPECT_EQ(m.read32(race::SceneryVertexCounts[4]), 32u);
    EXPECT_EQ(m.read32(race::SceneryPolygonLists[4]), 0x002BDD78u);
    EXPECT_EQ(m.read32(race::SceneryPolygonCounts[4]), 14u);
    // The scales are 16.16 fractions: 0xF333 is 0.95, 0x10000 is 1.0 and 0xCCCC is 0.8.
    EXPECT_EQ(m.read32(race::SceneryLaunchScales[4]), 0xF333u);
    EXPECT_EQ(m.read32(race::SceneryLaunchScales[0]), 0x10000u);
    EXPECT_EQ(m.read32(race::SceneryLaunchScales[5]), 0xCCCCu);
}

// ---- Line-scroll variants ----

TEST_F(SceneryTablesTest, LineScrollVariants) {
    // Both variants start from the same non-zero values. The first has to leave the shake counter,
    // the hit event and the damage shown as they were, while the second clears all three along
    // with switching the cell scroll on.
    for (u32 variant : {0u, 1u}) {
        SCOPED_TRACE(variant);
        m.write16(zra2::DirtyFlag, 1);
        m.write32(zra2::ScreenSelect, 0);
        m.write8(modes::ShakeCounter, 3);
        m.write8(modes::HardHitEvent, 1);
        m.write32(modes::DamageShown, 0x12);
        if (variant == 0)
            f_060210f6();
        else
            f_06021128();
        EXPECT_EQ(m.read32(zra2::ScreenSelect), 8u);
        EXPECT_EQ(m.read8(modes::HorizonLineScroll + 3), variant);
        // The second variant sets bit 8 of the register image and a count of 64. The first writes
        // 0 to both, so calling it after the second turns the scroll off again.
        EXPECT_EQ(m.read16(zra2::Image + 0x9A), variant << 8) << "screen 1's cell-scroll enable";
        EXPECT_EQ(m.read16(zra2::CellScrollCount), 64 * variant);
        EXPECT_EQ(m.read16(zra2::DirtyFlag), 2) << "the rebuilt tables wait for the flush";
        const bool cleared = variant == 1;
        EXPECT_EQ(m.read8(modes::ShakeCounter), cleared ? 0 : 3);
        EXPECT_EQ(m.read8(modes::HardHitEvent), cleared ? 0 : 1);
        EXPECT_EQ(m.read32(modes::DamageShown), cleared ? 0u : 0x12u);
    }
}

// ---- Course-1 region palette ----

class RegionPaletteTest : public RaceTest {
  protected:
    static constexpr u32 ColourBase = 0x100;
    // The colour table location counts in units of 8 bytes, so 0x100 puts the tables 0x800 bytes
    // into video memory, at 0x25C00800.
    static constexpr u32 Tables = 0x25C00000 + 8 * ColourBase;
    // The four blocks lie 0x100 bytes apart and are 192 bytes long, so filling one does not reach
    // the next.
    static constexpr u32 CarBlockPlain = 0x060E8000, CarBlockShaded = 0x060E8100;
    static constexpr u32 RecordedPlain = 0x060E8200, RecordedShaded = 0x060E8300;
    void SetUp() override {
        RaceTest::SetUp();
        m.mapDevices(); // the block copies run through the MXU
        m.write32(CommandTableBase, 0x25C00000);
        m.write32(ColourTableLocation, ColourBase);
        m.write32(CourseNumber, 1);
        fill(race::RegionColours, 512, 0x11);
        fill(race::RegionColoursShaded, 512, 0x22);
        fill(race::RegionCourseColours, 6080, 0x33);
        fill(race::RegionCourseColoursShaded, 6080, 0x44);
        m.write32(race::CarChoice, 1);
        m.write8(race::RecordedRunCar, 2);
        fill(CarBlockPlain, 192, 0x55);
        fill(CarBlockShaded, 192, 0x66);
        fill(RecordedPlain, 192, 0x77);
        fill(RecordedShaded, 192, 0x88);
        m.write32(race::RegionCarColours[1], CarBlockPlain);
        m.write32(race::RegionCarColoursShaded[1], CarBlockShaded);
        m.write32(race::RegionCarColours[2], RecordedPlain);
        m.write32(race::RegionCarColoursShaded[2], RecordedShaded);
        // The car palette loads read their own tables: any block in work RAM will do.
        for (u32 a : {0x0605C97Cu, 0x0605C9A4u, 0x0605CA4Cu, 0x0605CA54u})
            m.write32(a + 4, CarBlockPlain);
    }
    void fill(u32 a, u32 n, u8 v) {
        for (u32 i = 0; i < n; ++i) m.write8(a + i, v);
    }
    // The byte the swap left at the start of the first colour table (0: no swap).
    u8 swap(s32 x, s32 z, s32 segment, u16 flags) {
        // The destination is zeroed before each call, so a 0 at its start means that nothing was
        // copied. That first byte lies below the car blocks, which begin at +64, and so still
        // shows the course block after a full swap.
        fill(Tables, 960 + 6080, 0);
        set(C::X, x);
        set(C::Z, z);
        set(C::Segment, segment);
        m.write16(race::RegionPaletteFlags, flags);
        EXPECT_EQ(f_06021178(), 0u);
        return m.read8(Tables);
    }
};

TEST_F(RegionPaletteTest, RegionStatesAndSwaps) {
    constexpr s32 InX = 0x00A00000, InZ = 0;
    struct Case {
        const char* what;
        s32 x, z, segment;
        u16 before, after;
        u8 swapped; // 0x22 shaded, 0x11 plain, 0 none
    };
    // Entering the box needs a segment from 88 to 121, but a region that is already on stays on at
    // 122. The box begins just above x = 0x00760000, and a position exactly on an edge is outside.
    // The corner cases are further areas, entered here at segment 0. Flag value 2 asks for a swap
    // even though the position calls for no change.
    const Case cases[] = {
        {"enter the box at segment 88", InX, InZ, 88, 0, 1, 0x22},
        {"enter the box at segment 121", InX, InZ, 121, 0, 1, 0x22},
        {"segment 87 in the box", InX, InZ, 87, 0, 0, 0},
        {"segment 122 in the box", InX, InZ, 122, 0, 0, 0},
        {"segment 122 in the box, region on", InX, InZ, 122, 1, 1, 0},
        {"still inside", InX, InZ, 100, 1, 1, 0},
        {"box's first x", 0x00760001, InZ, 100, 0, 1, 0x22},
        {"just left of the box", 0x00760000, InZ, 100, 1, 0, 0x11},
        {"box's last z", InX, 0x00CFFFFF, 100, 0, 1, 0x22},
        {"box's first z", InX, -0x00C4FFFF, 100, 0, 1, 0x22},
        {"leave into nowhere", 0x02000000, 0, 100, 1, 0, 0x11},
        {"nowhere, region off", 0x02000000, 0, 100, 0, 0, 0},
        {"first corner keeps the region", -0x01660001, -0x02330001, 0, 1, 1, 0},
        {"second corner enters", -0x016B0001, -0x022D0001, 0, 0, 1, 0x22},
        {"third corner enters", -0x01710001, -0x02280001, 0, 0, 1, 0x22},
        {"on the first corner's edge", -0x01660000, -0x02330000, 0, 1, 0, 0x11},
        {"a pending swap is done", 0x02000000, 0, 100, 2, 0, 0x11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(swap(c.x, c.z, c.segment, c.before), c.swapped);
        EXPECT_EQ(m.read16(race::RegionPaletteFlags), c.after);
    }
}

TEST_F(RegionPaletteTest, SwapCopiesTheCourseAndCarBlocks) {
    // A failed swap would make all the offsets below meaningless, so the test stops here if the
    // shaded colours did not arrive.
    ASSERT_EQ(swap(0x00A00000, 0, 100, 0), 0x22);
    EXPECT_EQ(m.read8(Tables + 511), 0x22);
    EXPECT_EQ(m.read8(Tables + 960), 0x44);
    EXPECT_EQ(m.read8(Tables + 960 + 6079), 0x44);
    EXPECT_EQ(m.read8(Tables + 64), 0x66) << "the chosen car's block over the first copy";
    EXPECT_EQ(m.read8(Tables + 256), 0x88) << "the recorded run's car";
    // The car blocks must be copied after the course block, which covers the same bytes. The
    // chosen car fills +64 to +255 and the recorded car +256 to +447, so +448 shows the course
    // colours again.
    EXPECT_EQ(m.read8(Tables + 255), 0x66) << "192 bytes each: the chosen car's ends at +255";
    EXPECT_EQ(m.read8(Tables + 447), 0x88);
    EXPECT_EQ(m.read8(Tables + 448), 0x22);
    ASSERT_EQ(swap(0x02000000, 0, 100, 1), 0x11);
    EXPECT_EQ(m.read8(Tables + 960), 0x33);
    EXPECT_EQ(m.read8(Tables + 64), 0x55);
    EXPECT_EQ(m.read8(Tables + 256), 0x77);

    // The alternate vehicle: one 32-byte block by transmission, into its own slot.
    constexpr u32 AltShaded = 0x060E8400;
    fill(AltShaded, 32, 0x99);
    m.write8(race::AlternateVehicle, 1);
    m.write32(race::TransmissionChoice, 1);
    // The index is the transmission choice, 1, plus 2 for the shaded set, which gives entry 3.
    m.write32(race::RegionAlternateColours[1 + 2], AltShaded);
    m.write8(race::AlternateColourSlots[1], 3);
    m.write16(race::AlternateColourSlot, 2);
    ASSERT_EQ(swap(0x00A00000, 0, 100, 0), 0x22);
    // Two slot numbers add up here: 3 from the table by transmission and 2 from the slot word,
    // each worth 32 bytes. That is 0xA0 bytes past the start of the colour tables, at 0x25C008A0.
    const u32 slot = 0x25C00000 + 32 * 3 + 32 * 2 + 8 * ColourBase;
    EXPECT_EQ(m.read8(slot), 0x99);
    EXPECT_EQ(m.read8(slot + 31), 0x99);
    EXPECT_EQ(m.read8(Tables + 256), 0x22) << "no car blocks over the course block";
}

// ---- Knockable trackside objects ----

struct Drawn {
    // The position is compared as a whole, and through std::optional it also compares with
    // "nothing drawn", so one check covers both.
    s32 x, y, z;
    bool operator==(const Drawn&) const = default;
};

// A single vertex at the model's origin stands in for each model, and the main matrix is the
// identity. The transformed vertex is then the object's own drawn position, which the tests can
// read back directly.
class TracksideTest : public RaceTest {
  protected:
    // The car on the oval's middle at segment 0, where the road runs along z: road cells
    // for x in 448..544, a wall cell from 544 to 576, no ground beyond 576.
    static constexpr s32 CarX = 0x2000000;
    static constexpr s32 Beside = CarX - 0x200000; // on the road, out of reach
    // In whole units these are x = 560, inside the wall cell, and x = 610, beyond the last ground.
    static constexpr s32 WallX = 0x2300000, NoGroundX = 0x2620000;
    static constexpr u32 ModelOrigin = 0x060E8000; // one vertex at the model's origin
    static constexpr s32 NotDrawn = 0x7EADBEEF;

    fixtures::OvalOptions courseOptions() const override {
        fixtures::OvalOptions o;
        o.wall = true;
        return o;
    }
    void SetUp() override {
        RaceTest::SetUp();
        observer = std::make_unique<fixtures::MailboxObserver>();
        m.write32(CourseNumber, 0);
        // The course fill has to come first. It builds the flight table the tests need, but it
        // also writes the model rows, which the loop below replaces for all seven kinds with scale
        // and radius 1.0.
        f_06021450();
        for (u32 k = 0; k < 3; ++k) m.write32(ModelOrigin + 4 * k, 0);
        for (u32 kind = 0; kind < 7; ++kind) {
            m.write32(race::SceneryVertexLists[kind], ModelOrigin);
            m.write32(race::SceneryVertexCounts[kind], 1);
            m.write32(race::SceneryPolygonCounts[kind], 0);
            m.write32(race::SceneryLaunchScales[kind], 0x10000);
            m.write32(race::SceneryHitRadius[kind], 0x10000);
        }
        f_06026e02(); // the main stack: identity, so the drawn origin is the object's place
        m.write32(race::SceneryObjectCount, 1);
        set(C::X, CarX);
        set(C::Z, 0);
        set(C::Heading, 0);
        set(C::Speed, 0x4000);
        set(C::DisplaySpeed, 71);
        place(0, 0, Beside, 0, 0);
    }
    // The observer is released before the base fixture is taken down, the reverse of the order in
    // SetUp, so it does not outlive the machine it watches.
    void TearDown() override {
        observer.reset();
        RaceTest::TearDown();
    }
    // The whole object is written, with its velocity, angles, state and step, so a test can place
    // the same object again and nothing of the last flight carries over. The lift starts at 1.0.
    void place(u32 n, u32 kind, s32 x, s32 y, s32 z, u32 state = 0, u32 step = 0) {
        const u32 o = object(n);
        m.write32(o + SceneryObject::X, as_u32(x));
        m.write32(o + SceneryObject::Y, as_u32(y));
        m.write32(o + SceneryObject::Z, as_u32(z));
        m.write32(o + SceneryObject::VelocityX, 0);
        m.write32(o + SceneryObject::VelocityZ, 0);
        m.write16(o + SceneryObject::AngleX, 0);
        m.write16(o + SceneryObject::AngleY, 0);
        m.write32(race::SceneryKind[n], kind);
        m.write32(race::SceneryState[n], state);
        m.write32(race::SceneryFlightStep[n], step);
        m.write32(race::SceneryLift[n], 0x10000);
    }
    static u32 object(u32 n) { return race::SceneryObjectList + SceneryObject::Size * n; }
    s32 field(u32 off, u32 n = 0) const { return as_s32(m.read32(object(n) + off)); }
    u32 state(u32 n = 0) const { return m.read32(race::SceneryState[n]); }
    u32 step(u32 n = 0) const { return m.read32(race::SceneryFlightStep[n]); }
    s32 lift(u32 n = 0) const { return as_s32(m.read32(race::SceneryLift[n])); }
    // One frame of the objects: where the last drawn object went, if one was drawn.
    std::optional<Drawn> frame() {
        // The marker in the first vertex word tells a skipped object from a drawn one: if it is
        // still there after the call, no vertex was transformed. With several objects only the
        // last one drawn remains readable.
        m.write32(MainModelVertices, as_u32(NotDrawn));
        f_06022140();
        if (as_s32(m.read32(MainModelVertices)) == NotDrawn) return std::nullopt;
        return Drawn{as_s32(m.read32(MainModelVertices)), as_s32(m.read32(MainModelVertices + 4)),
                     as_s32(m.read32(MainModelVertices + 8))};
    }
    std::unique_ptr<fixtures::MailboxObserver> observer;
};

TEST_F(TracksideTest, StandingObjectsStandOnTheGroundByKind) {
    const std::pair<u32, s32> offsets[] = {{0, 0x100},  {1, 0x100}, {2, 0x100}, {3, 0x13433},
                                           {4, 0xCDCC}, {5, 0x100}, {6, 0x100}};
    // The ground is at height 0 here, so the drawn height is the kind's offset alone. Kinds 3 and
    // 4 stand higher than the common 0x100, by 0x13333 (1.2) and 0xCCCC (0.8).
    for (auto [kind, offset] : offsets) {
        place(0, kind, Beside, 0, 0x100000);
        EXPECT_EQ(frame(), (Drawn{Beside, offset, 0x100000})) << kind;
        EXPECT_EQ(state(), 0u);
    }
    EXPECT_TRUE(observer->take().empty());
}

// A height of 0 means "put it on the ground", and any other value is drawn as given without the
// kind's offset. An object moved over bad ground therefore survives only if its height was set.
TEST_F(TracksideTest, GivenHeightIsNeverProbed) {
    place(0, 3, NoGroundX, 0x50000, 0);
    EXPECT_EQ(frame(), (Drawn{NoGroundX, 0x50000, 0})) << "no kind offset, no ground needed";
    EXPECT_EQ(field(SceneryObject::X.off), NoGroundX);
    // Standing at y = 0 where there is no ground: out of reach for the rest of the race.
    place(0, 3, NoGroundX, 0, 0);
    EXPECT_EQ(frame(), std::nullopt);
    // The object is removed by moving its x to 0x4E200000, which is 20000.0 and far outside the
    // window, so later frames skip it without a separate flag.
    EXPECT_EQ(field(SceneryObject::X.off), 0x4E200000);
    EXPECT_EQ(frame(), std::nullopt);
}

TEST_F(TracksideTest, HitRadiusAndTheWindow) {
    // Estimate max + min / 4 = 0x30000 + 0x4000.
    for (auto [radius, hit] : {std::pair{0x34000u, true}, std::pair{0x33FFFu, false}}) {
        place(0, 0, CarX + 0x30000, 0, -0x10000);
        m.write32(race::SceneryHitRadius[0], radius);
        frame();
        EXPECT_EQ(state(), hit ? 1u : 0u) << std::hex << radius;
    }
    // A flying object at the window's edge freezes in the air; one unit less and it flies.
    for (auto [z, moves] : {std::pair{0x6A0000, false}, std::pair{0x69FFFF, true}}) {
        place(0, 0, CarX, 0, z, 1, 5);
        m.write32(object(0) + SceneryObject::VelocityZ, 0x1000);
        const std::optional<Drawn> d = frame();
        EXPECT_EQ(d.has_value(), moves) << z;
        EXPECT_EQ(step(), moves ? 6u : 5u) << z;
        EXPECT_EQ(field(SceneryObject::Z.off), moves ? z + 0x1000 : z) << z;
    }
}

TEST_F(TracksideTest, LaunchBands) {
    struct Band {
        s32 displaySpeed;
        u32 kind, firstStep;
        s32 lift;
        u32 word;
    };
    // Car speed 0x8000: 3 x speed = 0x18000; v = s x 1.3 (0xA666 at scale 1.0, 0x851D at 0.8).
    const Band bands[] = {
        {30, 0, 22, 0x20000, 0xAE110BFF}, {31, 0, 4, 0x18000, 0xAE110BFF},
        {70, 2, 4, 0x18000, 0xAE110DFF},  {71, 0, 0, 0xA666, 0xAE110BFF},
        {71, 2, 4, 0x851D, 0xAE110DFF},   {71, 5, 4, 0x851D, 0xAE110DFF},
        {71, 3, 0, 0x18000, 0xAE110DFF},  {31, 4, 14, 0x18000, 0xAE110DFF},
        {30, 3, 14, 0x18000, 0xAE110DFF}, {71, 1, 4, 0xA666, 0xAE110DFF},
    };
    set(C::Speed, 0x8000);
    for (const Band& b : bands) {
        SCOPED_TRACE(::testing::Message() << b.displaySpeed << " km/h, kind " << b.kind);
        m.write32(race::SceneryLaunchScales[b.kind], b.kind == 2 || b.kind == 5 ? 0xCCCC : 0x10000);
        // The object is placed exactly on the car, so the distance is 0 and it is hit whatever the
        // radius.
        place(0, b.kind, CarX, 0, 0);
        set(C::DisplaySpeed, b.displaySpeed);
        EXPECT_TRUE(frame().has_value());
        EXPECT_EQ(state(), 1u);
        EXPECT_EQ(step(), b.firstStep + 1) << "the first flight step runs in the launch frame";
        EXPECT_EQ(lift(), b.lift);
        // The list must hold exactly one word, so a sound sent twice fails as well as a missing
        // one. Taking the words also leaves the observer empty for the next band.
        EXPECT_EQ(observer->take(), Words{b.word});
    }
}

TEST_F(TracksideTest, LaunchDirectionFollowsTheSpeedParity) {
    set(C::Speed, 0x10000);
    // Only the lowest bit of the display speed picks the side. The turn of 448 units is about 2.5
    // degrees, so the object still flies mostly forward, which the positive Z velocity confirms.
    for (auto [speed, sign] : {std::pair{71, 1}, std::pair{72, -1}}) {
        place(0, 0, CarX, 0, 0);
        set(C::DisplaySpeed, speed);
        frame();
        // Heading 0 turned by +448 (odd) or -448 (even): the sine's sign.
        EXPECT_EQ(field(SceneryObject::VelocityX.off) > 0 ? 1 : -1, sign) << speed;
        EXPECT_GT(field(SceneryObject::VelocityZ.off), 0);
        // The X velocity is subtracted while the Z velocity is added, so a positive X velocity
        // carries the object toward smaller x. One step has run by now, and the angles therefore
        // equal one step's spin.
        EXPECT_EQ(field(SceneryObject::X.off), CarX - field(SceneryObject::VelocityX.off));
        EXPECT_EQ(m.read16(object(0) + SceneryObject::AngleX), 0xF6B0) << "entry 0's spins";
        EXPECT_EQ(m.read16(object(0) + SceneryObject::AngleY), 0x4000);
    }
}

// The launch itself must not depend on the sound setting: the state still goes to 1, and only the
// mailbox stays empty.
TEST_F(TracksideTest, SoundOffLaunchesSilently) {
    m.write32(SoundOffFlag, 1);
    place(0, 0, CarX, 0, 0);
    frame();
    EXPECT_EQ(state(), 1u);
    EXPECT_TRUE(observer->take().empty());
}

TEST_F(TracksideTest, FlightFollowsTheTableAndLands) {
    const fixtures::StackMarks before = fixtures::stack_marks();
    place(0, 0, CarX, 0, 0);
    std::vector<std::optional<Drawn>> drawn;
    // Kind 0 at display speed 71 starts at table step 0, so 40 frames fly steps 0 to 39 and the
    // 41st lands.
    for (int f = 0; f < 41; ++f) drawn.push_back(frame());
    EXPECT_EQ(fixtures::stack_marks(), before);
    const s32 v = 0x5333, vx = field(SceneryObject::VelocityX.off),
              vz = field(SceneryObject::VelocityZ.off);
    EXPECT_EQ(lift(), v);
    for (u32 s = 0; s < 40; ++s) {
        ASSERT_TRUE(drawn[s].has_value()) << s;
        // The lift is the car's speed of 0x4000 times 1.3, or 0x5333, and it scales each table
        // height. At step 12 the table holds 67737, which becomes 22014, and with the ground
        // offset of 0x100 the object is drawn at 22270.
        EXPECT_EQ(drawn[s]->y, fixmul(v, entry_height(s)) + 0x100) << "step " << s;
        EXPECT_EQ(drawn[s]->x, CarX - static_cast<s32>(s + 1) * vx);
        EXPECT_EQ(drawn[s]->z, static_cast<s32>(s + 1) * vz);
    }
    // Past step 39: standing where it came down, on the ground from now on.
    EXPECT_EQ(drawn[40], (Drawn{CarX - 40 * vx, 0x100, 40 * vz}));
    EXPECT_EQ(state(), 0u);
    EXPECT_EQ(step(), 0u);
    // The height is set back to 0 on landing, so the object is again placed on the ground below it
    // in later frames.
    EXPECT_EQ(field(SceneryObject::Y.off), 0);
}

TEST_F(TracksideTest, LostGroundRemovesTheObject) {
    struct Case {
        const char* what;
        s32 x;
        u32 step;
    };
    // Step 40 is past the end of the flight, so the last case tests the landing itself while the
    // others are still in the air. Each ends the same way, with the state and step at 0 and
    // nothing drawn.
    const Case cases[] = {{"flying over a wall", WallX, 5},
                          {"flying where there is no ground", NoGroundX, 5},
                          {"landing on a wall", WallX, 40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        place(0, 0, c.x, 0, 0, 1, c.step);
        EXPECT_EQ(frame(), std::nullopt);
        EXPECT_EQ(field(SceneryObject::X.off), 0x4E200000);
        EXPECT_EQ(state(), 0u);
        EXPECT_EQ(step(), 0u);
        EXPECT_EQ(frame(), std::nullopt) << "out of every later window";
    }
}

TEST_F(TracksideTest, SubFramesInterpolateTheArcAndSplitTheMoves) {
    subframes(true);
    // Kind 3 flies along entries 40..; give entry 40 a height to see step 0 uninterpolated.
    const u32 e40 = race::SceneryFlightTable + SceneryFlightEntry::Size * 40;
    // Entry 40 normally holds 0, which would make the first tick look the same with or without the
    // lift. A height of 3.0 makes it visible.
    m.write32(e40, 0x30000);
    place(0, 3, CarX, 0, 0);
    std::vector<s32> heights;
    std::vector<u32> steps;
    std::vector<s32> xs;
    for (int tick = 0; tick < 2; ++tick)
        for (u8 k = 0; k < 3; ++k)
            on_subframe(k, [&] {
                const std::optional<Drawn> d = frame();
                ASSERT_TRUE(d.has_value());
                heights.push_back(d->y - 0x13433);
                steps.push_back(step());
                xs.push_back(d->x);
            });
    const s32 l = 0x18000, p = 0x30000, h = entry_height(41);
    // In the first tick there is no earlier height to start from, so all three sub-frames show
    // entry 40. In the second they go one, two and three thirds of the way from entry 40 to entry
    // 41, and the last lands exactly on the table value.
    EXPECT_EQ(heights, (std::vector<s32>{fixmul(l, p), fixmul(l, p), fixmul(l, p),
                                         fixmul(l, p + (h - p) / 3), fixmul(l, p + (h - p) * 2 / 3),
                                         fixmul(l, h)}));
    // The step moves on only in the last sub-frame of a tick. Moving it in each would run through
    // the arc three times too fast.
    EXPECT_EQ(steps, (std::vector<u32>{0, 0, 1, 1, 1, 2})) << "one table step per tick";
    const s32 vx = field(SceneryObject::VelocityX.off);
    // The thirds must not lose the remainder of the division, or the object would fall short of
    // the console's path by a little more in each tick.
    EXPECT_EQ(xs[2], CarX - vx) << "the thirds of a tick add up to one step";
    EXPECT_EQ(xs[5], CarX - 2 * vx);
    EXPECT_EQ(xs[0], CarX - vx / 3);
}

TEST_F(TracksideTest, CountIsReadAfterEachObject) {
    m.write32(race::SceneryObjectCount, 3);
    place(1, 0, Beside, 0, 0x200000);
    place(2, 0, Beside, 0, 0x300000);
    // Only the last drawn object can be read back, so its z tells how far the loop went: 0x300000
    // is object 2, and with a count of 2 it stops after object 1 at 0x200000.
    EXPECT_EQ(frame(), (Drawn{Beside, 0x100, 0x300000}));
    m.write32(race::SceneryObjectCount, 2);
    EXPECT_EQ(frame(), (Drawn{Beside, 0x100, 0x200000}));
}

// ---- Quad clamps ----

using Quad = std::array<std::array<s32, 2>, 4>;
// Four vertices of 8 bytes end at +0x20, well before the flags at +0x40, so writing the quad does
// not touch them.
constexpr u32 Vertices = 0x060E9000, Flags = 0x060E9040;

void write_quad(const Quad& q, std::array<u16, 4> flags) {
    for (u32 i = 0; i < 4; ++i) {
        machine()->write32(Vertices + 8 * i, as_u32(q[i][0]));
        machine()->write32(Vertices + 8 * i + 4, as_u32(q[i][1]));
        machine()->write16(Flags + 2 * i, flags[i]);
    }
}
Quad read_quad() {
    Quad q{};
    for (u32 i = 0; i < 4; ++i)
        q[i] = {as_s32(machine()->read32(Vertices + 8 * i)),
                as_s32(machine()->read32(Vertices + 8 * i + 4))};
    return q;
}
// The range is not symmetric: x runs from -405 to 405, but y from -405 to only 305. Both ends
// belong to it.
bool in_range(const std::array<s32, 2>& p) {
    return p[0] >= -405 && p[0] <= 405 && p[1] >= -405 && p[1] <= 305;
}

class QuadClampTest : public RaceTest {};

TEST_F(QuadClampTest, PullIsAQuarterWayWithArithmeticShifts) {
    // The new position is three times the vertex plus its neighbour, shifted right by two. From
    // -1001 toward 0 that is -3003 >> 2 = -751, rounded down, while 1001 gives 750. The result
    // says whether the vertex is now inside the range, so the first pull returns false and the
    // second true.
    write_quad({{{-1001, 1001}, {0, 0}, {406, 306}, {405, 305}}}, {1, 0, 1, 0});
    EXPECT_FALSE(pull_vertex_toward(Vertices, 0, 1));
    EXPECT_EQ(read_quad()[0], (std::array<s32, 2>{-751, 750})); // -3003 >> 2, 3003 >> 2
    EXPECT_TRUE(pull_vertex_toward(Vertices, 2, 3));            // 1623 >> 2 = 405, 1223 >> 2 = 305
    EXPECT_EQ(read_quad()[2], (std::array<s32, 2>{405, 305}));
}

TEST_F(QuadClampTest, ValidFlagSetsEndInsideTheRange) {
    struct Case {
        const char* what;
        Quad q;
        std::array<u16, 4> flags;
        bool three;
    };
    // The flags mark the vertices to be moved. Each pull leaves about three quarters of the
    // distance, so the vertex at 3000000 needs some thirty pulls, and a pass limit set too low
    // would fail on it. In the same case vertices 3 and 0 are neighbours, which tests the step
    // from the last index to the first.
    const Case cases[] = {
        {"two adjacent far out",
         {{{-90000, -120000}, {70000, -4000}, {100, 100}, {-100, 100}}},
         {1, 1, 0, 0},
         false},
        {"two opposite", {{{-5000, 0}, {0, -100}, {0, 9000}, {100, 0}}}, {1, 0, 1, 0}, false},
        {"two, wrapping past 3",
         {{{0, 0}, {10, 10}, {0, 20}, {3000000, -3000000}}},
         {1, 0, 0, 1},
         false},
        {"three toward the last",
         {{{-8000, 0}, {0, 60000}, {4000, 4000}, {10, 10}}},
         {1, 1, 1, 0},
         true},
        {"three toward the first",
         {{{-399, 299}, {900, 900}, {-900, 900}, {-900, -900}}},
         {0, 1, 1, 1},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_quad(c.q, c.flags);
        if (c.three)
            f_06022ae0(Vertices, Flags);
        else
            EXPECT_EQ(f_06022820(Vertices, Flags), 0u);
        const Quad out = read_quad();
        for (u32 i = 0; i < 4; ++i) {
            // A vertex with flag 0 is what the others are pulled toward, so it must come out
            // unchanged. A flagged one needs only to end inside the range, because its exact place
            // depends on the number of pulls.
            if (c.flags[i] == 0)
                EXPECT_EQ(out[i], c.q[i]) << "on-screen vertex " << i << " stays";
            else
                EXPECT_TRUE(in_range(out[i])) << i << ": " << out[i][0] << ", " << out[i][1];
        }
        // The clamps only read the flags, so the caller can still use them afterwards.
        for (u32 i = 0; i < 4; ++i) EXPECT_EQ(machine()->read16(Flags + 2 * i), c.flags[i]);
    }
}

// Flag sets the pipeline never passes end after the pass limit instead of looping.
TEST_F(QuadClampTest, InvalidFlagSetsStop) {
    // Three flags to the two-vertex clamp: the middle one has no on-screen neighbour.
    write_quad({{{0, 0}, {-2000, 0}, {0, 5000}, {2000, 0}}}, {0, 1, 1, 1});
    f_06022820(Vertices, Flags);
    Quad out = read_quad();
    EXPECT_EQ(out[2], (std::array<s32, 2>{0, 5000})) << "only tested, never moved";
    EXPECT_TRUE(in_range(out[1]));
    EXPECT_TRUE(in_range(out[3]));
    // All four flagged: neither clamp has a vertex to pull toward.
    const Quad far = {{{-2000, 0}, {0, 5000}, {2000, 0}, {0, -5000}}};
    write_quad(far, {1, 1, 1, 1});
    f_06022820(Vertices, Flags);
    EXPECT_EQ(read_quad(), far);
    f_06022ae0(Vertices, Flags);
    EXPECT_EQ(read_quad(), far);
}

} // namespace
} // namespace kel::vtr::testing
