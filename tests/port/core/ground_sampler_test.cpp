#include "fixtures/maths_memory.h"
#include "port/core/06026ce0_fixed_point_maths.h"
#include "port/core/core_ram.h"
#include "port/core/maths_core.h"
#include "vtr/machine.h"

#include <gtest/gtest.h>

namespace kel::vtr {
namespace {

constexpr u32 Wheel = 0x06070000; // a WheelContact
constexpr u32 Point = 0x06070040;
constexpr u32 Out = 0x06070060;
constexpr u32 Car = CarTable;
constexpr u32 Sentinel = 0xA5A5A5A5;

// A point of cell 2016 and the cell's list: polygon 3 (surface 0x01) covers x, z in
// [0, 0x80000]; polygon 5 (surface 0x04) x in [0x80000, 0x200000], z in [0, 0x200000].
constexpr s32 PointX = 0x100000, PointZ = 0x100000;
constexpr u32 Cell = 2016;
constexpr u32 EmptyCell = 2017;

class GroundSampler : public ::testing::Test {
  protected:
    void SetUp() override {
        Machine::resetForTest();
        ASSERT_EQ(core::ground_cell(PointX, PointZ), Cell);
        fixtures::write_ground_polygon(3, fixtures::ground_rectangle(0x01, 0, 0x80000, 0, 0x80000));
        auto p5 = fixtures::ground_rectangle(0x04, 0x80000, 0x200000, 0, 0x200000);
        p5.direction = -0x4000;
        p5.slopeX = 0x8000;
        p5.slopeZ = -0x10000;
        p5.height = 0x50000;
        fixtures::write_ground_polygon(5, p5);
        fixtures::write_cell_list(Cell, 0x40, {3, 5});
        fixtures::write_cell_list(EmptyCell, 0x60, {});
        // Course 2's override for the same cell: polygon 7 (surface 0x10) covers it all.
        fixtures::write_ground_polygon(7,
                                       fixtures::ground_rectangle(0x10, 0, 0x200000, 0, 0x200000));
        machine()->write16(GroundPolygonList[0x40], 7);
        machine()->write16(GroundOverrideCells[0], 0x0123);
        machine()->write16(GroundOverrideCells[1], Cell);
        machine()->write16(GroundOverrideCells[2], 0);
        machine()->write16(GroundOverrideLists + 4, 0x80);
        machine()->write16(GroundOverrideLists + 6, 1);
        machine()->write16(GroundOverrideLast, 0xBEEF);

        machine()->write32(CurrentCar, Car);
        machine()->write32(CourseNumber, 0);
        const u16 fields[4] = {288, 292, 296, 300};
        for (u32 n = 0; n < 4; ++n) {
            machine()->write16(WheelSurfaceFieldTable[n], fields[n]);
            machine()->write32(Car + fields[n], Sentinel);
        }
        machine()->write32(Car + CarRecord::RoadDirection, Sentinel);
        place_wheel(PointX, PointZ);
    }
    static void place_wheel(s32 x, s32 z) {
        machine()->write32(Wheel + WheelContact::X, as_u32(x));
        machine()->write32(Wheel + WheelContact::Z, as_u32(z));
        machine()->write16(Wheel + WheelContact::Surface, 0xEEEE);
        machine()->write16(Wheel + WheelContact::Polygon, 0xEEEE);
        machine()->write32(Wheel + WheelContact::Direction, Sentinel);
    }
    static u16 surface() { return machine()->read16(Wheel + WheelContact::Surface); }
    static u16 polygon() { return machine()->read16(Wheel + WheelContact::Polygon); }
    static u32 car(u32 offset) { return machine()->read32(Car + offset); }
};

TEST_F(GroundSampler, WheelOnTheSecondPolygonOfItsCell) {
    entry_06027ca4(Wheel, 0, 0, 0);
    EXPECT_EQ(surface(), 0x04);
    EXPECT_EQ(polygon(), 5);
    EXPECT_EQ(machine()->read32(Wheel + WheelContact::Direction), 0xFFFFC000u);
    EXPECT_EQ(car(CarRecord::RoadDirection.off), 0xFFFFC000u) << "wheel 0 sets the car's direction";
    EXPECT_EQ(car(288), 0x04u);
    EXPECT_EQ(car(292), Sentinel);

    machine()->write32(Car + CarRecord::RoadDirection, Sentinel);
    f_06027ca4(Wheel, 2);
    EXPECT_EQ(car(296), 0x04u);
    EXPECT_EQ(car(CarRecord::RoadDirection.off), Sentinel) << "other wheels leave it";
}

// A point exactly on an edge line passes that edge in either sense: on polygon 3's far
// x edge (reversed sense) and on its near edges, polygon 3 comes first in the list.
TEST_F(GroundSampler, PointsOnEdgeLinesPass) {
    const s32 edges[][2] = {{0x80000, 0x40000}, {0, 0x40000}, {0x40000, 0}, {0x40000, 0x80000}};
    for (const auto& e : edges) {
        place_wheel(e[0], e[1]);
        f_06027ca4(Wheel, 1);
        EXPECT_EQ(surface(), 0x01) << e[0] << ", " << e[1];
        EXPECT_EQ(polygon(), 3) << e[0] << ", " << e[1];
    }
    place_wheel(0x80001, 0x40000); // just past it: polygon 5
    f_06027ca4(Wheel, 1);
    EXPECT_EQ(polygon(), 5);
}

TEST_F(GroundSampler, NoPolygonReportsSurfaceZero) {
    place_wheel(0x40000, 0x100000); // in the cell, on neither polygon
    f_06027ca4(Wheel, 1);
    EXPECT_EQ(surface(), 0);
    EXPECT_EQ(car(292), 0u);
    EXPECT_EQ(polygon(), 0xEEEE) << "only the surface is reported";
    EXPECT_EQ(machine()->read32(Wheel + WheelContact::Direction), Sentinel);

    // A cell with an empty list.
    const s32 x = PointX + 0x200000;
    ASSERT_EQ(core::ground_cell(x, PointZ), EmptyCell);
    place_wheel(x, PointZ);
    f_06027ca4(Wheel, 3);
    EXPECT_EQ(surface(), 0);
    EXPECT_EQ(car(300), 0u);
}

TEST_F(GroundSampler, PointLookupWritesHeightAndPolygon) {
    machine()->write32(Point, as_u32(PointX));
    machine()->write32(Point + 4, Sentinel);
    machine()->write32(Point + 8, as_u32(PointZ));
    machine()->write16(Out, 0xEEEE);
    entry_06027ede(Cell, Point, Out, 0);
    // 0x8000 · x - 1.0 · z + 0x50000.
    EXPECT_EQ(as_s32(machine()->read32(Point + 4)), PointX / 2 - PointZ + 0x50000);
    EXPECT_EQ(machine()->read16(Out), 5);

    // Out = 0 writes nothing; an empty cell finds nothing.
    machine()->write32(Point + 4, Sentinel);
    f_06027ede(Cell, Point, 0);
    EXPECT_EQ(machine()->read32(Point + 4), Sentinel);
    machine()->write16(Out, 0xEEEE);
    f_06027ede(EmptyCell, Point, Out);
    EXPECT_EQ(machine()->read32(Point + 4), Sentinel);
    EXPECT_EQ(machine()->read16(Out), 0xEEEE);
}

// On course 2 the override list replaces the cell's list while the current car's segment
// is at most 70 and the override's count is not 0.
TEST_F(GroundSampler, CourseTwoOverride) {
    struct Case {
        u32 course;
        s32 segment;
        u16 override_count;
        u16 polygon;
        u16 last_offset;
    };
    const Case cases[] = {
        {2, 70, 1, 7, 0x80}, {2, -5, 1, 7, 0x80},  {2, 71, 1, 5, 0xBEEF},
        {2, 0, 0, 5, 0x80},  {1, 0, 1, 5, 0xBEEF},
    };
    for (const Case& c : cases) {
        machine()->write32(CourseNumber, c.course);
        machine()->write32(Car + CarRecord::Segment, as_u32(c.segment));
        machine()->write16(GroundOverrideLists + 6, c.override_count);
        machine()->write16(GroundOverrideLast, 0xBEEF);
        place_wheel(PointX, PointZ);
        f_06027ca4(Wheel, 0);
        EXPECT_EQ(polygon(), c.polygon) << c.course << " " << c.segment << " " << c.override_count;
        EXPECT_EQ(machine()->read16(GroundOverrideLast), c.last_offset);

        machine()->write16(GroundOverrideLast, 0xBEEF);
        machine()->write32(Point, as_u32(PointX));
        machine()->write32(Point + 8, as_u32(PointZ));
        machine()->write16(Out, 0xEEEE);
        f_06027ede(Cell, Point, Out);
        EXPECT_EQ(machine()->read16(Out), c.polygon) << "point lookup, same list";
        EXPECT_EQ(machine()->read16(GroundOverrideLast), c.last_offset);
    }
}

} // namespace
} // namespace kel::vtr
