// The course ground beyond the game's range on a synthetic course: cells, their spheres, the
// culling, the order and the guards against game data that points outside RAM.
#include "gfx/capture.h"

#include "port/core/core_ram.h"
#include "port/race/race_ram.h"
#include "vtr/machine.h"
#include "vtr/switches.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace {

using namespace kel::gfx;
using kel::vtr::Machine;
using kel::vtr::machine;

// One course unit in 16.16 fixed point. Vertices, normals and matrix entries here all use this
// scale, so a single unit is 65536.
constexpr int32_t kUnit = 0x10000;
// A count table holds two bytes for each of the 64 * 64 cells, 0x2000 in all, so the second table
// starts exactly where the first ends. The offset tables take four bytes a cell and need 0x4000
// each.
constexpr std::array<uint32_t, 2> kCountTables = {0x06090000, 0x06092000};
constexpr std::array<uint32_t, 2> kOffsetTables = {0x06094000, 0x06098000};
// Each polygon or vertex area has 0x10000 bytes before the next begins: room for 2730 polygons of
// 24 bytes, or 5461 unpacked vertices of 12 bytes.
constexpr std::array<uint32_t, 2> kPolygonBases = {0x060A0000, 0x060B0000};
constexpr std::array<uint32_t, 2> kVertexBases = {0x060C0000, 0x060D0000};
// A sixteenth of a unit, far nearer than the quads at z 5 to 20, so the near plane matters only
// where a test moves a vertex onto it.
constexpr int32_t kNearZ = 0x1000;
// Nine rotation entries come first, then the translation at indices 9 to 11. With this view,
// camera space equals world space and expected corners can be read straight from the quads.
const Matrix34 kIdentity = {kUnit, 0, 0, 0, kUnit, 0, 0, 0, kUnit, 0, 0, 0};

int32_t units(double v) {
    return static_cast<int32_t>(std::lround(v * kUnit));
}

struct Quad {
    std::array<std::array<int32_t, 3>, 4> v;
    uint16_t mode = 0x08; // double-sided unless a test asks for a face
    uint16_t texture = 9;
    std::array<int32_t, 3> normal{};
};

// A level quad of 2 x 2 units whose near edge lies at z, at height y; its first corner's x
// (x - 1) names it in the items.
Quad quad(double x, double z, double y = 1) {
    // Only the corners are given; mode, texture and normal keep the defaults of the struct.
    return {{{{units(x - 1), units(y), units(z)},
              {units(x + 1), units(y), units(z)},
              {units(x + 1), units(y), units(z + 2)},
              {units(x - 1), units(y), units(z + 2)}}}};
}

// The two lists of every cell of one course, written at fixed addresses; course 2's vertices
// are packed (three s16 of the value shifted right 11).
struct CourseBuilder {
    int course = 0;
    // Keyed by cell index (row * 64 + column) and list number 0 or 1. The quads under one key keep
    // the order in which they were added.
    std::map<std::pair<uint32_t, int>, std::vector<Quad>> lists;

    void add(int row, int column, int list, const Quad& q) {
        lists[{static_cast<uint32_t>(row * 64 + column), list}].push_back(q);
    }
    // Puts the tables into the machine's RAM, so it must follow a machine reset and precede the
    // capture. Cells without quads are not written at all: they count as empty only because their
    // count is already zero in a fresh machine.
    void write() const {
        using namespace kel::vtr::race;
        Machine& m = *machine();
        const uint32_t c = static_cast<uint32_t>(course);
        // A header takes 16 bytes per course: count and offset table of list 0, then the same pair
        // for list 1. The guard test overwrites single words of it by these offsets.
        m.write32(CourseCellHeaders + 16 * c + 0, kCountTables[0]);
        m.write32(CourseCellHeaders + 16 * c + 4, kOffsetTables[0]);
        m.write32(CourseCellHeaders + 16 * c + 8, kCountTables[1]);
        m.write32(CourseCellHeaders + 16 * c + 12, kOffsetTables[1]);
        m.write32(CourseVertices1[c], kVertexBases[0]);
        m.write32(CourseVertices2[c], kVertexBases[1]);
        m.write32(CourseListBase1[c], kPolygonBases[0]);
        m.write32(CourseListBase2[c], kPolygonBases[1]);
        const bool packed = course == 2;
        uint32_t polygonAt[2] = {0, 0}, vertexCount[2] = {0, 0};
        // The map runs by cell and then by list, while each list has its own running polygon and
        // vertex totals, so the two lists fill their areas independently.
        for (const auto& [key, quads] : lists) {
            const auto [cell, l] = key;
            m.write16(kCountTables[l] + 2 * cell, static_cast<uint16_t>(quads.size()));
            // The offset is in bytes from the list's polygon base, not a polygon number: a cell
            // that follows one quad of the same list gets 24.
            m.write32(kOffsetTables[l] + 4 * cell, polygonAt[l]);
            for (const Quad& q : quads) {
                const uint32_t p = kPolygonBases[l] + polygonAt[l];
                // A polygon record is 24 bytes: three normal words at 0, mode at 12, texture at 14
                // and four vertex indices of 16 bits from 16 on.
                for (int a = 0; a < 3; ++a)
                    m.write32(p + 4 * a, static_cast<uint32_t>(q.normal[a]));
                m.write16(p + 12, q.mode);
                m.write16(p + 14, q.texture);
                for (int j = 0; j < 4; ++j) {
                    // Corners are never shared between quads, so the second quad of a list uses
                    // vertices 4 to 7 and changing one vertex affects one quad only.
                    const uint32_t index = vertexCount[l]++;
                    m.write16(p + 16 + 2 * j, static_cast<uint16_t>(index));
                    for (int a = 0; a < 3; ++a) {
                        if (packed)
                            m.write16(kVertexBases[l] + 6 * index + 2 * a,
                                      static_cast<uint16_t>(q.v[j][a] / 2048));
                        else
                            m.write32(kVertexBases[l] + 12 * index + 4 * a,
                                      static_cast<uint32_t>(q.v[j][a]));
                    }
                }
                polygonAt[l] += 24;
            }
        }
    }
};

// Rebuilds the whole record, so hide151, height, upSign or a changed view must be set after this
// call or they are lost.
void set_camera(int course, int row, int column) {
    CaptureCamera& c = capture_camera_record;
    c = CaptureCamera{};
    c.view = kIdentity;
    c.nearZ = kNearZ;
    c.course = course;
    c.cellRow = row;
    c.cellColumn = column;
    c.valid = true;
    c.upSign = 1;
}

std::vector<DrawItem> ground() {
    std::vector<DrawItem> out;
    capture_ground(out);
    return out;
}

// The quads captured, by the x of their first corner.
std::vector<double> names(const std::vector<DrawItem>& items) {
    // The first corner's x is in camera space, so these names match the world x only while the
    // view has no sideways shift.
    std::vector<double> x;
    for (const DrawItem& item : items) x.push_back(static_cast<double>(item.corners[0]) / kUnit);
    return x;
}

// A fresh machine and sphere table for one case; the camera at cell (32, 32) of course 0.
void fresh_course() {
    // The caches must go together with the machine. Every case writes its lists at the same
    // addresses, and a sphere table kept from the previous case would be taken as still matching.
    Machine::resetForTest();
    reset_capture_caches();
    drawn_cell_set().bits.reset();
    // From cell (32, 32), 63 cells each way cover the whole 64 * 64 grid, so distance drops
    // nothing unless a test narrows it.
    kel::vtr::draw_distance_cells = 63;
    kel::vtr::wide_extra_width = 0;
    set_camera(0, 32, 32);
}

class CaptureGround : public ::testing::Test {
  protected:
    void SetUp() override { fresh_course(); }
    // These switches and records are globals shared by the whole test program, so they are put
    // back for whatever runs next.
    void TearDown() override {
        kel::vtr::draw_distance_cells = 0;
        kel::vtr::wide_extra_width = 0;
        drawn_cell_set().bits.reset();
        capture_camera_record = CaptureCamera{};
        reset_capture_caches();
    }
};

TEST_F(CaptureGround, CellsTheGameDrewAreNeverCaptured) {
    CourseBuilder course;
    course.add(0, 0, 0, quad(-4, 10));
    course.add(1, 36, 0, quad(0, 12));
    course.add(63, 63, 1, quad(4, 14));
    course.write();
    EXPECT_EQ(names(ground()), (std::vector<double>{3, -1, -5})) << "every cell, far first";
    // The bit index is row * 64 + column, here 100. Only the quad of that cell, named -1,
    // disappears; the far corners of the grid stay.
    drawn_cell_set().bits.set(1 * 64 + 36);
    EXPECT_EQ(names(ground()), (std::vector<double>{3, -5}));
}

TEST_F(CaptureGround, ItemsInCameraSpaceAppendedFarToNearWithTiesInCaptureOrder) {
    CourseBuilder course;
    course.add(3, 0, 0, quad(-6, 10));
    course.add(5, 0, 1, quad(-2, 10)); // list 1 of the same cell comes after list 0
    course.add(5, 0, 0, quad(-4, 10));
    course.add(5, 0, 0, quad(2, 20));
    course.add(9, 9, 0, quad(4, 5));
    course.write();
    // Index 9 is the x translation. The quad at x -6 has its first corner at -7 in the world and
    // is therefore named -6 below.
    capture_camera_record.view[9] = units(1); // camera space is world space moved right
    std::vector<DrawItem> out(1);
    out[0].sequence = 99;
    capture_ground(out);
    ASSERT_EQ(out.size(), 6u);
    EXPECT_EQ(out[0].sequence, 99u) << "appended behind what the list held";
    out.erase(out.begin());
    // The quad at z 20 leads and the one at z 5 ends the list. The three at z 10 tie and keep
    // capture order: cell (3, 0), then cell (5, 0) list 0, then its list 1.
    EXPECT_EQ(names(out), (std::vector<double>{2, -6, -4, -2, 4}));
    const DrawItem& item = out[0];
    EXPECT_EQ(item.corners[1], units(1));
    EXPECT_EQ(item.corners[2], units(20));
    // Corners are stored as x, y, z triples, so index 11 is the z of the fourth corner, 20 + 2.
    // The near z follows the twelve coordinates at index 12.
    EXPECT_EQ(item.corners[11], units(22));
    EXPECT_EQ(item.corners[12], kNearZ);
    // The command is stored high byte first.
    EXPECT_EQ(item.command[0] << 8 | item.command[1], 4) << "flat polygon command";
    EXPECT_EQ(item.carFlag, 0);
    EXPECT_EQ(item.commandOffset, 0u);
    EXPECT_EQ(item.wordA, 0u);
}

TEST_F(CaptureGround, PolygonsTheGameWouldNotDraw) {
    struct Case {
        const char* what;
        Quad q;
        bool hide151;
        bool kept;
    } cases[] = {
        {"a vertex at the near z",
         [] {
             Quad q = quad(0, 10);
             // One corner exactly at the near z is enough to drop the whole quad; one step of
             // 1/65536 further, in the next case, keeps it.
             q.v[2][2] = kNearZ;
             return q;
         }(),
         false, false},
        {"every vertex past the near z",
         [] {
             Quad q = quad(0, 10);
             q.v[2][2] = kNearZ + 1;
             return q;
         }(),
         false, true},
        {"depth mode 4",
         [] {
             Quad q = quad(0, 10);
             // 0x0C and 0x0D both keep the double-sided bit 0x08, so only the low bits, 4 against
             // 5, decide between these two cases.
             q.mode = 0x0C;
             return q;
         }(),
         false, true},
        {"depth mode 5",
         [] {
             Quad q = quad(0, 10);
             q.mode = 0x0D;
             return q;
         }(),
         false, false},
        {"texture 151 hidden",
         [] {
             Quad q = quad(0, 10);
             q.texture = 151;
             return q;
         }(),
         true, false},
        {"texture 151 shown",
         [] {
             Quad q = quad(0, 10);
             q.texture = 151;
             return q;
         }(),
         false, true},
        {"front face",
         [] {
             Quad q = quad(0, 10);
             // Mode 0 clears the double-sided bit and lets the normal count. The quad lies at y 1
             // with the camera at the origin, so normal times corner is +1 here and -1 for the
             // back face below.
             q.mode = 0;
             q.normal = {0, kUnit, 0};
             return q;
         }(),
         false, true},
        {"back face",
         [] {
             Quad q = quad(0, 10);
             q.mode = 0;
             q.normal = {0, -kUnit, 0};
             return q;
         }(),
         false, false},
    };
    for (const Case& t : cases) {
        fresh_course();
        CourseBuilder course;
        course.add(10, 10, 0, t.q);
        course.write();
        // Set after fresh_course, which clears the camera record.
        capture_camera_record.hide151 = t.hide151;
        EXPECT_EQ(ground().size(), t.kept ? 1u : 0u) << t.what;
    }
}

TEST_F(CaptureGround, CellsOutsideTheWidenedViewAreSkipped) {
    // Quads of 2 x 2 units at 10 to 12 units ahead: at 4:3 a side reaches 1.2 units a unit ahead.
    struct Case {
        const char* what;
        double x, y, z;
        int wide;
        bool kept;
    } cases[] = {
        {"ahead", 0, 1, 10, 0, true},
        {"right inside the 4:3 side", 12, 1, 10, 0, true},
        {"beyond the 4:3 side", 30, 1, 10, 0, false},
        {"beyond the left side", -30, 1, 10, 0, false},
        {"inside the widened side", 30, 1, 10, 160, true},
        {"far beyond the widened side", 60, 1, 10, 160, false},
        {"above the top", 0, -40, 10, 0, false},
        {"below the bottom", 0, 40, 10, 0, false},
        {"behind the camera", 0, 1, -20, 0, false},
    };
    for (const Case& t : cases) {
        fresh_course();
        CourseBuilder course;
        course.add(20, 20, 0, quad(t.x, t.z, t.y));
        course.write();
        // Must follow fresh_course, which sets the extra width back to 0.
        kel::vtr::wide_extra_width = t.wide;
        EXPECT_EQ(ground().size(), t.kept ? 1u : 0u) << t.what;
    }
}

TEST_F(CaptureGround, DrawDistanceWindowStaysInsideTheGrid) {
    CourseBuilder course;
    // Cell k is named k - 1. The first four lie in pairs just inside and just outside a window of
    // 2 around (10, 10); the last four sit at the left and right edges of the grid.
    const std::pair<int, int> cells[] = {{10, 12}, {10, 13}, {8, 10}, {7, 10},
                                         {0, 62},  {1, 63},  {1, 0},  {2, 0}};
    for (size_t k = 0; k < std::size(cells); ++k)
        course.add(cells[k].first, cells[k].second, 0, quad(static_cast<double>(k), 10));
    course.write();
    kel::vtr::draw_distance_cells = 2;
    set_camera(0, 10, 10);
    // All quads share one depth, so the result shows the row order: (8, 10), named 1, comes before
    // (10, 12), named -1.
    EXPECT_EQ(names(ground()), (std::vector<double>{1, -1})) << "rows 8..12, columns 8..12";
    kel::vtr::draw_distance_cells = 1;
    set_camera(0, 0, 63);
    // Column 64 of row 0 would have the index of cell (1, 0), named 5, so the window must be cut
    // at column 63 before an index is formed.
    EXPECT_EQ(names(ground()), (std::vector<double>{3, 4})) << "no wrap into the next row";
    set_camera(0, 1, 0);
    // The same at the left edge: column -1 of row 2 would reach cell (1, 63), named 4.
    EXPECT_EQ(names(ground()), (std::vector<double>{5, 6}));
}

TEST_F(CaptureGround, CourseTwoDropsFarCellsAboveTheCamera) {
    struct Case {
        const char* what;
        int course;
        int cameraRow;
        int32_t upSign;
        double lowestY; // y of the quad's lowest corner; the others at 3
        bool kept;
    } cases[] = {
        {"far, wholly above", 2, 10, 1, 2, false},
        {"near, wholly above", 2, 15, 1, 2, true},
        {"six rows away", 2, 14, 1, 2, false},
        {"far, one vertex at the height", 2, 10, 1, 1, true},
        {"far, upside down", 2, 10, -1, 2, true},
        {"far on course 0", 0, 10, 1, 2, true},
    };
    for (const Case& t : cases) {
        fresh_course();
        CourseBuilder course;
        course.course = t.course;
        Quad q = quad(0, 10, 3);
        // Only the second corner is lowered, which shows that one vertex decides; its y is checked
        // below as corners[4].
        q.v[1][1] = units(t.lowestY);
        course.add(20, 20, 0, q);
        course.write();
        // fresh_course left the camera on course 0 at (32, 32), so course and row have to be set
        // before height and upSign.
        set_camera(t.course, t.cameraRow, 20);
        capture_camera_record.height = units(1);
        capture_camera_record.upSign = t.upSign;
        const auto items = ground();
        ASSERT_EQ(items.size(), t.kept ? 1u : 0u) << t.what;
        if (!t.kept) continue;
        EXPECT_EQ(items[0].corners[4], units(t.lowestY)) << t.what;
    }
}

TEST_F(CaptureGround, SphereTableFollowsTheCourseAndItsLists) {
    CourseBuilder course;
    course.add(0, 7, 0, quad(0, 10, 1));
    course.add(0, 7, 1, quad(4, 12, 5));
    course.write();
    const auto spheres = [] {
        return cell_bounding_spheres(0, kVertexBases, kCountTables, kOffsetTables, kPolygonBases,
                                     false);
    };
    const std::vector<CellSphere> first = spheres();
    ASSERT_EQ(first.size(), 4096u);
    // The box from (-1, 1, 10) to (5, 5, 14): centre (2, 3, 12), farthest corner (-1, 1, 10).
    EXPECT_DOUBLE_EQ(first[7].x, units(2));
    EXPECT_DOUBLE_EQ(first[7].y, units(3));
    EXPECT_DOUBLE_EQ(first[7].z, units(12));
    // Half the box is 3 by 2 by 2 units, so the radius is the root of 17, about 4.12 units.
    EXPECT_DOUBLE_EQ(first[7].radius, std::sqrt(9.0 + 4 + 4) * kUnit);
    // A radius of -1 marks a cell without polygons, which a radius of 0 could not tell from a
    // single point.
    EXPECT_EQ(first[6].radius, -1);
    EXPECT_EQ(first[8].radius, -1);

    // Byte 8 of vertex 0 is its z. The table is keyed by course and addresses, not by RAM
    // contents, so this change stays unseen until the key differs or the caches are reset.
    machine()->write32(kVertexBases[0] + 8, static_cast<uint32_t>(units(50)));
    EXPECT_DOUBLE_EQ(spheres()[7].z, units(12)) << "same key: the stored table";
    const auto moved =
        cell_bounding_spheres(1, kVertexBases, kCountTables, kOffsetTables, kPolygonBases, false);
    // The rebuilt box now runs from z 10 to 50, which puts its centre at 30.
    EXPECT_GT(moved[7].z, units(20)) << "another course: built again";
    // A base 12 bytes higher makes every index of list 0 read the next vertex, so the one moved to
    // z 50 drops out of the box.
    const std::array<uint32_t, 2> otherVertices = {kVertexBases[0] + 12, kVertexBases[1]};
    EXPECT_NE(cell_bounding_spheres(1, otherVertices, kCountTables, kOffsetTables, kPolygonBases,
                                    false)[7]
                  .z,
              moved[7].z)
        << "other vertex bases: built again";
}

TEST_F(CaptureGround, PackedVerticesOfCourseTwo) {
    CourseBuilder course;
    course.course = 2;
    course.add(30, 30, 0, quad(-3, 10, 1));
    course.write();
    set_camera(2, 30, 30);
    const auto items = ground();
    ASSERT_EQ(items.size(), 1u);
    // -4 units is -262144, stored as -128 after division by 2048. Getting -4 back shows that the
    // 16-bit value is sign-extended before it is scaled up.
    EXPECT_EQ(items[0].corners[0], units(-4));
    EXPECT_EQ(items[0].corners[1], units(1));
    EXPECT_EQ(items[0].corners[11], units(12));
    const auto spheres =
        cell_bounding_spheres(2, kVertexBases, kCountTables, kOffsetTables, kPolygonBases, true);
    // The sphere is centred between x -4 and -2, so the table reads packed vertices the same way
    // as the capture does.
    EXPECT_DOUBLE_EQ(spheres[30 * 64 + 30].x, units(-3));
}

TEST_F(CaptureGround, NoGroundWithoutACourseDrawing) {
    CourseBuilder course;
    course.add(10, 10, 0, quad(0, 10));
    course.write();
    // Shows that the quad is captured under normal settings, so each empty result below comes from
    // the one condition changed.
    ASSERT_EQ(ground().size(), 1u);
    struct Case {
        const char* what;
        bool valid;
        int distance, course;
    } cases[] = {{"camera not valid", false, 63, 0},
                 {"draw distance 0", true, 0, 0},
                 {"course 3", true, 63, 3},
                 {"course -1", true, 63, -1}};
    for (const Case& t : cases) {
        set_camera(t.course, 32, 32);
        // set_camera marks the record valid, so this has to come after it.
        capture_camera_record.valid = t.valid;
        kel::vtr::draw_distance_cells = t.distance;
        EXPECT_TRUE(ground().empty()) << t.what;
    }
}

// Game data naming tables outside RAM: the list is skipped, the other list still captured.
TEST_F(CaptureGround, ListsOutsideRamAreSkipped) {
    using namespace kel::vtr::race;
    struct Case {
        const char* what;
        // The words changed here all belong to list 0 of course 0, so the quad of list 1 must
        // survive in every case.
        uint32_t address; // written over the header word or table entry below
        uint32_t value;
    } cases[] = {
        {"count table unmapped", CourseCellHeaders + 0, 0x04000000},
        {"count table past work RAM", CourseCellHeaders + 0, 0x060FF000},
        {"offset table past work RAM", CourseCellHeaders + 4, 0x060FD000},
        {"polygon run past work RAM", kOffsetTables[0] + 4 * (10 * 64 + 10), 0x0005FFF0},
        {"polygon run unmapped", CourseListBase1[0], 0x04000000},
        {"vertices past work RAM", CourseVertices1[0], 0x060FFFF8},
        {"vertices unmapped", CourseVertices1[0], 0x04000000},
    };
    for (const Case& t : cases) {
        fresh_course();
        CourseBuilder course;
        course.add(10, 10, 0, quad(-5, 10));
        course.add(10, 10, 1, quad(5, 10));
        course.write();
        // Comes after write(), which would otherwise put the good value back.
        machine()->write32(t.address, t.value);
        EXPECT_EQ(names(ground()), (std::vector<double>{4})) << t.what;
    }
    // A negative count reads nothing.
    fresh_course();
    CourseBuilder course;
    course.add(10, 10, 0, quad(-5, 10));
    course.write();
    // 0xFFFF is -1 as a signed 16-bit count and replaces the count of 1 that write() stored.
    machine()->write16(kCountTables[0] + 2 * (10 * 64 + 10), 0xFFFF);
    EXPECT_TRUE(ground().empty());
}

} // namespace
