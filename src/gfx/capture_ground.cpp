// The course ground beyond the game's own drawing range: the polygons of every course cell
// within the draw distance that the game did not draw itself and whose bounding sphere lies in
// the widened view, in camera space, far to near.
#include "gfx/capture.h"
#include "gfx/capture_access.h"

#include "port/core/core_ram.h"
#include "port/race/race_ram.h"
#include "vtr/machine.h"
#include "vtr/switches.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace kel::gfx {
namespace {

using vtr::machine;

// A cell number is row * 64 + column. Rows and columns both run from 0 to 63, so row 2, column 5
// is cell 133.
constexpr int kGridSide = 64;
// This is 64 × 64, the length of the per-cell tables and of the sphere table; it has to change
// together with kGridSide.
constexpr uint32_t kCells = 4096;
constexpr uint16_t kHiddenTexture = 151;
constexpr int kNearCells = 5;

using namespace capture_access;

// One cell list's bytes, read only when its tables lie wholly in RAM: the polygon run and the
// vertices its polygons name.
struct CellList {
    const uint8_t* polygons = nullptr;
    const uint8_t* vertices = nullptr;
    uint32_t count = 0;
    uint32_t stride = 12;
    bool packed = false;

    // Number of corner j (0 to 3) of polygon k, a big-endian 16-bit word. The result counts
    // vertices, not bytes, and vertex() applies the stride.
    uint16_t index(uint32_t k, int j) const {
        return be16(polygons + vtr::ModelPolygon::Size * k + vtr::ModelPolygon::Indices + 2 * j);
    }
    // Packed vertices are three signed 16-bit words scaled by 2048 to the range of the 32-bit
    // form: the word 0xFFFF is -1 and gives -2048. The largest word, 32767, gives 67,106,816, so
    // the product fits int32_t.
    std::array<int32_t, 3> vertex(uint16_t i) const {
        const uint8_t* v = vertices + size_t{i} * stride;
        if (packed) {
            const auto unpack = [](uint16_t w) { return int32_t{static_cast<int16_t>(w)} * 2048; };
            return {unpack(be16(v)), unpack(be16(v + 2)), unpack(be16(v + 4))};
        }
        return {be32(v), be32(v + 4), be32(v + 8)};
    }
};

// Nothing passed in gives the length of the vertex table, so the highest vertex number the
// polygons use decides how many bytes must lie in RAM. With highest vertex 9 and packed vertices
// that is 10 * 6 = 60 bytes. Any failure yields a list with count 0, so callers can loop over it
// without a further test.
CellList cell_list(uint32_t polygonAddress, uint32_t vertexBase, int32_t count, bool packed) {
    CellList list;
    if (count <= 0) return list;
    const uint8_t* polygons = machine()->hostPointer(polygonAddress, static_cast<uint32_t>(count) *
                                                                         vtr::ModelPolygon::Size);
    if (polygons == nullptr) return list;
    list.polygons = polygons;
    list.count = static_cast<uint32_t>(count);
    list.packed = packed;
    list.stride = packed ? 6 : vtr::ModelVertex::Size;
    uint32_t highest = 0;
    for (uint32_t k = 0; k < list.count; ++k)
        for (int j = 0; j < 4; ++j) highest = std::max<uint32_t>(highest, list.index(k, j));
    list.vertices = machine()->hostPointer(vertexBase, (highest + 1) * list.stride);
    if (list.vertices == nullptr) list.count = 0;
    return list;
}

// The per-cell tables of the course's two lists, each wholly in RAM or not read at all.
struct CellTables {
    const uint8_t* counts[2] = {};
    const uint8_t* offsets[2] = {};

    CellTables(const std::array<uint32_t, 2>& countTables,
               const std::array<uint32_t, 2>& offsetTables) {
        for (int l = 0; l < 2; ++l) {
            counts[l] = machine()->hostPointer(countTables[l], 2 * kCells);
            offsets[l] = machine()->hostPointer(offsetTables[l], 4 * kCells);
            // Both tables of a list are dropped together, so count() needs to look at one pointer
            // only and a positive count implies that the offsets can be read.
            if (counts[l] == nullptr || offsets[l] == nullptr) counts[l] = offsets[l] = nullptr;
        }
    }
    // The stored count is signed and may come back negative; callers treat zero and below as an
    // empty list.
    int32_t count(int l, uint32_t cell) const {
        return counts[l] ? static_cast<int16_t>(be16(counts[l] + 2 * cell)) : 0;
    }
    // Call this only after count() gave a positive number, because the offset table is not tested
    // here. The cell's stored offset is added to the list's base modulo 2^32.
    uint32_t polygons(int l, uint32_t cell, uint32_t base) const {
        return static_cast<uint32_t>(be32(offsets[l] + 4 * cell)) + base;
    }
};

struct SphereTableKey {
    int32_t course = 0;
    std::array<uint32_t, 2> vertexBases{}, countTables{}, polygonBases{};
    bool operator==(const SphereTableKey&) const = default;
};
SphereTableKey sphere_key;
// Either empty, meaning not built yet, or exactly kCells entries indexed by cell number.
std::vector<CellSphere> sphere_table;

// Reused every frame.
std::vector<DrawItem> ground_items;
// Holds one cell's polygons at a time, so that capture_ground can still discard the whole cell
// once the heights of its corners are known.
std::vector<DrawItem> cell_items;
std::vector<std::pair<int64_t, uint32_t>> ground_keys;

} // namespace

// Walking all 4096 cells is costly, so the table is built once and returned again while the key
// stays equal. The reference is to the shared table: a later call with another key, or a reset,
// changes what it refers to.
const std::vector<CellSphere>& cell_bounding_spheres(int32_t course,
                                                     const std::array<uint32_t, 2>& vertexBases,
                                                     const std::array<uint32_t, 2>& countTables,
                                                     const std::array<uint32_t, 2>& offsetTables,
                                                     const std::array<uint32_t, 2>& polygonBases,
                                                     bool packed) {
    const SphereTableKey key{course, vertexBases, countTables, polygonBases};
    if (!sphere_table.empty() && key == sphere_key) return sphere_table;
    sphere_key = key;
    sphere_table.assign(kCells, CellSphere{});
    const CellTables tables(countTables, offsetTables);
    std::vector<std::array<int32_t, 3>> gathered;
    for (uint32_t cell = 0; cell < kCells; ++cell) {
        gathered.clear();
        for (int l = 0; l < 2; ++l) {
            const int32_t count = tables.count(l, cell);
            if (count <= 0) continue;
            const CellList list =
                cell_list(tables.polygons(l, cell, polygonBases[l]), vertexBases[l], count, packed);
            // Vertices shared by several polygons are gathered repeatedly. That does not matter,
            // since only minima and maxima are taken from them.
            for (uint32_t k = 0; k < list.count; ++k)
                for (int j = 0; j < 4; ++j) gathered.push_back(list.vertex(list.index(k, j)));
        }
        // A cell without vertices keeps its default CellSphere.
        if (gathered.empty()) continue;
        std::array<int32_t, 3> lo = gathered[0], hi = gathered[0];
        for (const auto& v : gathered)
            for (int a = 0; a < 3; ++a) {
                lo[a] = std::min(lo[a], v[a]);
                hi[a] = std::max(hi[a], v[a]);
            }
        CellSphere& s = sphere_table[cell];
        double centre[3];
        // The leading double makes the sum run in floating point; two coordinates of 1.5 billion
        // would overflow int32_t.
        for (int a = 0; a < 3; ++a) centre[a] = (double{0} + lo[a] + hi[a]) / 2;
        // The sphere sits at the middle of the bounding box and reaches the farthest vertex:
        // corners (0,0,0) and (6,8,0) give centre (3,4,0) and radius 5. Squares are compared so
        // that one root per cell is enough.
        double largest = 0;
        for (const auto& v : gathered) {
            const double dx = v[0] - centre[0], dy = v[1] - centre[1], dz = v[2] - centre[2];
            largest = std::max(largest, dx * dx + dy * dy + dz * dz);
        }
        s = {centre[0], centre[1], centre[2], std::sqrt(largest)};
    }
    return sphere_table;
}

// Appends to cell_items, which the caller clears for each cell, and lowers the caller's running
// minimum, which spans both lists of the cell.
void capture_cell_polygons(uint32_t polygonAddress, uint32_t vertexBase, int32_t count, bool packed,
                           int64_t& lowest) {
    const CaptureCamera& camera = capture_camera_record;
    const CellList list = cell_list(polygonAddress, vertexBase, count, packed);
    for (uint32_t k = 0; k < list.count; ++k) {
        const uint8_t* p = list.polygons + vtr::ModelPolygon::Size * k;
        const uint16_t mode = be16(p + vtr::ModelPolygon::Mode);
        const uint16_t texture = be16(p + vtr::ModelPolygon::TextureId);
        if ((mode & 7) > 4) continue;
        if (camera.hide151 && texture == kHiddenTexture) continue;
        std::array<std::array<int32_t, 3>, 4> position;
        for (int j = 0; j < 4; ++j) {
            const std::array<int32_t, 3> v = list.vertex(list.index(k, j));
            // Taken before the near and facing tests, so a polygon dropped by those still counts
            // towards the cell's height.
            lowest = std::min(lowest, camera.upSign * (int64_t{v[1]} - camera.height));
            position[j] = transform_point(camera.view, v);
        }
        // One corner at or before the near limit drops the whole polygon; nothing is clipped here.
        bool kept = std::all_of(position.begin(), position.end(),
                                [&](const auto& c) { return c[2] > camera.nearZ; });
        // Mode bit 0x08 switches the facing test off. Otherwise the normal in the polygon's first
        // twelve bytes is tested with the first corner, which must already be in camera space.
        if (kept && (mode & 0x08) == 0) {
            const int32_t normal[3] = {be32(p), be32(p + 4), be32(p + 8)};
            kept = faces_camera(camera.view, normal, position[0]);
        }
        if (!kept) continue;
        DrawItem& item = cell_items.emplace_back();
        item.command =
            make_zra1_command(mode, texture, static_cast<uint8_t>(camera.textureBank), {});
        // Corner j fills slots 3j to 3j + 2 with x, y and z; slot 12 carries the near limit.
        for (int j = 0; j < 4; ++j)
            for (int a = 0; a < 3; ++a) item.corners[3 * j + a] = position[j][a];
        item.corners[12] = camera.nearZ;
    }
}

void capture_ground(std::vector<DrawItem>& out) {
    using namespace vtr::race;
    ground_items.clear();
    const CaptureCamera& camera = capture_camera_record;
    const int32_t D = vtr::draw_distance_cells;
    // The course number indexes the address tables below, so it is checked first. Returning here
    // leaves out as it was.
    if (!camera.valid || D <= 0 || camera.course < 0 || camera.course > 2) return;

    vtr::Machine& m = *machine();
    const uint32_t c = static_cast<uint32_t>(camera.course);
    using H = CourseCellHeader;
    const uint32_t header = CourseCellHeaders + H::Size * c;
    const std::array<uint32_t, 2> vertexBases = {m.read32(CourseVertices1[c]),
                                                 m.read32(CourseVertices2[c])};
    const std::array<uint32_t, 2> countTables = {m.read32(header + H::Counts[0]),
                                                 m.read32(header + H::Counts[1])};
    const std::array<uint32_t, 2> offsetTables = {m.read32(header + H::Pointers[0]),
                                                  m.read32(header + H::Pointers[1])};
    const std::array<uint32_t, 2> polygonBases = {m.read32(CourseListBase1[c]),
                                                  m.read32(CourseListBase2[c])};
    const bool packed = camera.course == 2;
    const std::vector<CellSphere>& spheres = cell_bounding_spheres(
        camera.course, vertexBases, countTables, offsetTables, polygonBases, packed);
    const CellTables tables(countTables, offsetTables);
    const DrawnCellSet& drawn = drawn_cell_set();

    const Matrix34& v = camera.view;
    // Half the view's width per unit of depth: with no extra width, 192 / 160 = 1.2.
    const double W = (vtr::wide_extra_width + 192) / 160.0;
    // The distance of a point from the side plane |X| = Z * W is (|X| - Z * W) / sqrt(W * W + 1).
    // Multiplying the radius by this root instead avoids a division per cell; the vertical root is
    // the same for 0.89375, whose square is 0.7987890625.
    const double sideLimit = std::sqrt(W * W + 1);
    const double verticalLimit = std::sqrt(1.7987890625);
    for (int row = std::max(0, camera.cellRow - D); row <= std::min(63, camera.cellRow + D);
         ++row) {
        for (int column = std::max(0, camera.cellColumn - D);
             column <= std::min(63, camera.cellColumn + D); ++column) {
            const uint32_t cell = static_cast<uint32_t>(row * kGridSide + column);
            if (drawn.bits.test(cell)) continue;
            const CellSphere& s = spheres[cell];
            if (s.radius < 0) continue;
            double centre[3];
            // The rotation entries are 16.16 fixed point, hence the division by 65536; the
            // translation in entries 9 to 11 is added unscaled.
            for (int r = 0; r < 3; ++r)
                centre[r] =
                    (static_cast<double>(v[3 * r]) * s.x + static_cast<double>(v[3 * r + 1]) * s.y +
                     static_cast<double>(v[3 * r + 2]) * s.z) /
                        65536.0 +
                    v[9 + r];
            const double X = centre[0], Y = centre[1], Z = centre[2];
            // The radius is enlarged by one percent and a fixed margin, so borderline cells are
            // kept and left to the tests of their single polygons.
            const double U = s.radius * 1.01 + 131072;
            if (camera.nearZ >= U + Z) continue;
            // With W = 1.2, Z = 1,000,000 and |X| = 1,500,000 the left side is 300,000. U =
            // 200,000 gives a limit near 312,000 and keeps the cell; U = 180,000 gives about
            // 281,000 and drops it.
            if (std::fabs(X) - Z * W > sideLimit * U) continue;
            if (std::fabs(Y) - Z * 0.89375 > verticalLimit * U) continue;

            cell_items.clear();
            int64_t lowest = std::numeric_limits<int64_t>::max();
            for (int l = 0; l < 2; ++l) {
                const int32_t count = tables.count(l, cell);
                if (count > 0)
                    capture_cell_polygons(tables.polygons(l, cell, polygonBases[l]), vertexBases[l],
                                          count, packed, lowest);
            }
            const bool near = std::abs(row - camera.cellRow) <= kNearCells &&
                              std::abs(column - camera.cellColumn) <= kNearCells;
            // On course 2 a cell farther than five rows or columns is kept only if some measured
            // corner is level with the camera or below it, in the sense of upSign. With upSign 1
            // and camera height 1000, corners at 1200 and 1500 drop the cell, while one at 900
            // keeps all of it.
            if (camera.course == 2 && !near && lowest > 0) continue;
            ground_items.insert(ground_items.end(), cell_items.begin(), cell_items.end());
        }
    }

    ground_keys.clear();
    for (uint32_t k = 0; k < ground_items.size(); ++k) {
        const CornerRecord& c4 = ground_items[k].corners;
        // Sorting ascending on the negated depth of the farthest corner puts the farthest polygon
        // first: 900 becomes -900 and precedes -500. Equal depths fall back to the index and so
        // keep the order of collection.
        const int32_t zmax = std::max({c4[2], c4[5], c4[8], c4[11]});
        ground_keys.push_back({-int64_t{zmax}, k});
    }
    std::sort(ground_keys.begin(), ground_keys.end());
    out.reserve(out.size() + ground_keys.size());
    for (const auto& [key, k] : ground_keys) out.push_back(ground_items[k]);
}

// Emptying the table is what forces the next call to rebuild, even when it comes with an unchanged
// key.
void reset_cell_bounding_spheres() {
    sphere_table.clear();
    sphere_key = {};
}

} // namespace kel::gfx
