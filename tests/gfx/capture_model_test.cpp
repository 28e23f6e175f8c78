// The capture's shared machinery on synthetic console memory: the command builder, the
// transform, the capture's sine, the model cache and mesh building and ordering.
#include "gfx/capture.h"

#include "port/core/core_ram.h"
#include "vtr/machine.h"
#include "vtr/subframe.h"
#include "vtr/switches.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numbers>
#include <utility>
#include <vector>

namespace {

using namespace kel::gfx;
using kel::vtr::Machine;
using kel::vtr::machine;

// The vertex table has 0x8000 bytes before the polygon table begins, room for 2730 vertices of 12
// bytes. The tests rely on this gap when they step the vertex address by 12 and share one polygon
// table.
constexpr uint32_t kVertices = 0x06040000;
constexpr uint32_t kPolygons = 0x06048000;

// Holds the fields of one 24-byte polygon record in memory order: three 32-bit normal components
// at bytes 0 to 11, mode at 12, texture id at 14 and four 16-bit vertex indices from byte 16.
struct Polygon {
    std::array<int32_t, 3> normal;
    uint16_t mode;
    uint16_t texture;
    std::array<uint16_t, 4> index;
};

// Lays both tables out as read_model expects them, with vertices 12 bytes apart and polygons 24.
// It writes through machine(), so the fixture must have reset the machine first. Neither the
// counts nor the addresses are checked, and overlapping tables would overwrite each other.
void write_model(uint32_t vertexTable, const std::vector<std::array<int32_t, 3>>& vertices,
                 uint32_t polygonTable, const std::vector<Polygon>& polygons) {
    kel::vtr::Machine& m = *machine();
    for (size_t k = 0; k < vertices.size(); ++k)
        for (int a = 0; a < 3; ++a)
            m.write32(vertexTable + 12 * k + 4 * a, static_cast<uint32_t>(vertices[k][a]));
    for (size_t k = 0; k < polygons.size(); ++k) {
        const uint32_t p = polygonTable + 24 * k;
        for (int a = 0; a < 3; ++a)
            m.write32(p + 4 * a, static_cast<uint32_t>(polygons[k].normal[a]));
        m.write16(p + 12, polygons[k].mode);
        m.write16(p + 14, polygons[k].texture);
        for (int a = 0; a < 4; ++a) m.write16(p + 16 + 2 * a, polygons[k].index[a]);
    }
}

// Joins two command bytes with the high byte first: bytes 0x12, 0x34 give 0x1234. The offset is in
// bytes, not words, and must be at most 30.
uint16_t command16(const std::array<uint8_t, 32>& c, int at) {
    return static_cast<uint16_t>(c[at] << 8 | c[at + 1]);
}

class CaptureModel : public ::testing::Test {
  protected:
    // The machine, the switches and the capture caches outlive a single test, so each test starts
    // by putting them into a known state. Otherwise a model cached by an earlier test at the same
    // addresses could still count towards the 64 entries.
    void SetUp() override {
        kel::vtr::Machine::resetForTest();
        kel::vtr::capture_scene = false;
        kel::vtr::precise_trig = false;
        kel::vtr::precise_trig_scope = 0;
        reset_capture_caches();
    }
    // Closes the precise sine switch and scope and drops cached models, so tests outside this
    // fixture do not inherit them. It leaves capture_scene alone; a test that turns that on has to
    // turn it off itself.
    void TearDown() override {
        kel::vtr::precise_trig = false;
        kel::vtr::precise_trig_scope = 0;
        reset_capture_caches();
    }
};

// ---- Command builder ----

TEST_F(CaptureModel, FlatPolygonCommandIgnoresTheBank) {
    // The coordinates include values outside 16 bits to show that the command keeps the low half:
    // 0x12345 is stored as 0x2345 and -2 as 0xFFFE.
    const std::array<int32_t, 8> screen = {1, -2, 3, -4, 0x12345, 6, -0x8000, 0x7FFF};
    for (uint8_t bank : {0, 3, 255}) {
        // Texture id 9 selects the flat command. The mode is all ones, which would pick other
        // control and draw mode words for a textured polygon, yet the expected words stay fixed.
        const auto c = make_zra1_command(0xFFFF, 9, bank, screen);
        EXPECT_EQ(command16(c, 0), 0x0004);
        EXPECT_EQ(command16(c, 2), 0);
        EXPECT_EQ(command16(c, 4), 0x05C0);
        EXPECT_EQ(command16(c, 6), 0x8000);
        EXPECT_EQ(command16(c, 8), 0);
        EXPECT_EQ(command16(c, 10), 0);
        for (int k = 0; k < 8; ++k)
            EXPECT_EQ(command16(c, 12 + 2 * k), static_cast<uint16_t>(screen[k])) << k;
        // The coordinates end at byte 27, and the last four bytes must be zero rather than left
        // over.
        for (int k = 28; k < 32; ++k) EXPECT_EQ(c[k], 0) << k;
    }
}

TEST_F(CaptureModel, TexturedCommandFollowsTheGameTables) {
    using namespace kel::vtr;
    Machine& m = *machine();
    m.write16(CommandDrawModePlain, 0x1111);
    m.write16(CommandDrawModeAlternate, 0x2222);
    // The high half 0xABCD must not reach the command. The low half is the table index itself, so
    // the control word shows which entry was chosen.
    for (uint32_t k = 0; k < 4; ++k) m.write32(CommandControlWords[k], 0xABCD0000u + k);
    // The location is picked so that adding the colour word carries out of the low half:
    // 0x0001FFF0 + 0x0020 = 0x00020010, and the command holds 0x0010.
    m.write32(ColourTableLocation, 0x0001FFF0);
    // Each bank has 64 ids, so bank 2, id 17 is map index 145. The map yields an entry number, and
    // the entry at 8 times that number holds the address, size and colour words.
    m.write16(TextureIdMap[64 * 2 + 17], 5); // bank 2, id 17: entry 5
    m.write32(TextureEntries + 8 * 5, 0x00071234);
    m.write16(TextureEntries + 8 * 5 + 4, 0x0820);
    m.write16(TextureEntries + 8 * 5 + 6, 0x0020);
    // Bits 6 and 7 of the mode form the control index and bit 4 picks the alternate draw mode. For
    // 0x00D0 all three are set, giving control word 3 and 0x2222.
    struct Case {
        uint16_t mode;
        uint16_t control, drawMode;
    } cases[] = {
        {0x0000, 0x0000, 0x1111}, {0x0010, 0x0000, 0x2222}, {0x0040, 0x0001, 0x1111},
        {0x00D0, 0x0003, 0x2222}, {0xFF2F, 0x0000, 0x1111}, // only bits 4, 6 and 7 choose
    };
    for (const Case& t : cases) {
        const auto c = make_zra1_command(t.mode, 17, 2, {});
        EXPECT_EQ(command16(c, 0), t.control) << t.mode;
        EXPECT_EQ(command16(c, 4), t.drawMode) << t.mode;
        EXPECT_EQ(command16(c, 6), 0x0010) << "colour word plus table location, low 16 bits";
        // The 32-bit entry word 0x00071234 is cut to its low half, as the control word is.
        EXPECT_EQ(command16(c, 8), 0x1234);
        EXPECT_EQ(command16(c, 10), 0x0820);
    }
}

// ---- Transform and rotation ----

TEST_F(CaptureModel, TransformPointTable) {
    // Matrices are 16.16 fixed point, so 0x10000 is 1. The first nine elements are three rows and
    // the last three the translation, which is added after the shift and so is in plain coordinate
    // units.
    const Matrix34 identity = {0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x10000, 0, 0, 0};
    struct Case {
        const char* what;
        Matrix34 m;
        std::array<int32_t, 3> p, want;
    } cases[] = {
        {"identity", identity, {5, -7, 0x7FFFFFFF}, {5, -7, 0x7FFFFFFF}},
        {"translation",
         {0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x10000, 10, -20, 30},
         {1, 2, 3},
         {11, -18, 33}},
        {"arithmetic shift of a negative sum",
         {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0},
         {-1, 1, 0x10000},
         {-1, 0, 1}},
        {"64-bit sum wraps, then the shift",
         {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0, 0, 0, -0x7FFFFFFF, 0, 0, 0, 0, 0},
         {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF},
         {-196608, 0, 65535}},
        {"translation wraps",
         {0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x10000, 0x7FFFFFFF, 0, 0},
         {1, 0, 0},
         {static_cast<int32_t>(0x80000000u), 0, 0}},
        {"rows", {0, 0x10000, 0, 0, 0, 0x20000, 0x8000, 0, 0, 0, 0, 0}, {4, 5, 6}, {5, 12, 2}},
    };
    // The wrapping case sums three products of 0x7FFFFFFF squared, 3 * 2^62 - 3 * 2^32 + 3. In
    // signed 64 bits this wraps, and after the shift by 16 the low 32 bits are -196608.
    // Saturating, or shifting each product before adding, would give another result.
    for (const Case& t : cases) EXPECT_EQ(transform_point(t.m, t.p), t.want) << t.what;
}

TEST_F(CaptureModel, RotateColumnsTable) {
    // The translation is 7, 8, 9 so that a rotation touching it would show.
    const Matrix34 identity = {0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x10000, 7, 8, 9};
    struct Case {
        const char* what;
        Matrix34 m;
        // In each row, column i becomes c * i - s * j and column j becomes s * i + c * j, both
        // from the old values and shifted down by 16. With s = 1.0 and c = 0, row (1, 0, 0) turns
        // into (0, 0, 1) and row (0, 0, 1) into (-1, 0, 0).
        int i, j;
        int32_t s, c;
        Matrix34 want;
    } cases[] = {
        {"quarter turn of x and z",
         identity,
         0,
         2,
         0x10000,
         0,
         {0, 0, 0x10000, 0, 0x10000, 0, -0x10000, 0, 0, 7, 8, 9}},
        {"no turn", identity, 1, 2, 0, 0x10000, identity},
        {"negative products shift down",
         {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         0,
         1,
         1,
         0,
         {-1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"64-bit products",
         {0x7FFFFFFF, 0x7FFFFFFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         0,
         1,
         0x7FFFFFFF,
         0x7FFFFFFF,
         {0, -131072, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    // In the 64-bit case the two products add up to 2^63 - 2^33 + 2, which still fits. Shifted by
    // 16 and cut to 32 bits, that is -131072. The sum must therefore be formed before the shift.
    for (const Case& t : cases) {
        // rotate_columns changes its argument in place, so it works on a copy and the table row
        // stays intact for the comparison.
        Matrix34 m = t.m;
        rotate_columns(m, t.i, t.j, t.s, t.c);
        EXPECT_EQ(m, t.want) << t.what;
    }
}

// ---- Sine ----

TEST_F(CaptureModel, SineFromTheGameTableOutsideAPreciseScope) {
    Machine& m = *machine();
    // Each entry holds 1000 plus its own index, not a real sine, so the value returned tells which
    // entry was read.
    for (uint32_t k = 0; k < 4096; ++k) m.write32(kel::vtr::SineTable[k], 1000 + k);
    // A full turn is 0x10000 and the table has 4096 entries, so one entry covers 16 angle units
    // and the nearest is taken: (angle + 8) >> 4, modulo 4096. Angle 7 gives entry 0 and 8 gives
    // entry 1; 0xFFF8 rounds up past the end and wraps to 0.
    struct Case {
        uint32_t angle, entry;
    } cases[] = {{0, 0}, {7, 0}, {8, 1}, {0x4000, 0x400}, {0xFFF8, 0}, {0x1FFF7, 0xFFF}};
    for (const Case& t : cases) EXPECT_EQ(capture_sin(t.angle), 1000 + int32_t(t.entry)) << t.angle;
    // Precise values need both the switch and an open scope.
    kel::vtr::precise_trig = true;
    EXPECT_EQ(capture_sin(8), 1001);
    kel::vtr::precise_trig = false;
    // The scope stays open until the test ends. With the switch off again it must not change the
    // lookup.
    kel::vtr::PreciseTrigScope scope;
    EXPECT_EQ(capture_sin(8), 1001);
}

TEST_F(CaptureModel, PreciseSineInsideAScope) {
    kel::vtr::precise_trig = true;
    kel::vtr::PreciseTrigScope scope;
    // Results are 65536 times the sine, rounded to the nearest integer. Angle 0x2000 is an eighth
    // of a turn, 46340.95, so 46341; angle 1 gives 6.28, so 6. Angle 0x12000 is a whole turn more
    // than 0x2000 and gives the same value.
    struct Case {
        uint32_t angle;
        int32_t want;
    } cases[] = {
        {0, 0},           {0x4000, 65536},  {0xC000, -65536}, {0x2000, 46341},
        {0x12000, 46341}, {0xE000, -46341}, {0x8000, 0},      {1, 6},
    };
    for (const Case& t : cases) EXPECT_EQ(capture_sin(t.angle), t.want) << t.angle;
    // Callers get a cosine by adding a quarter turn, 0x4000, to the angle.
    EXPECT_EQ(capture_sin(0 + 0x4000), 65536) << "cosine of 0";
}

// ---- Models and the cache ----

TEST_F(CaptureModel, ReadModelDecodesTheGameRecords) {
    // The values cover negative and large components and ids with the top bit set. Index 0xFFFF
    // points far past the two vertices, yet reading keeps it unchanged; such a polygon is dropped
    // later, when the mesh is built.
    write_model(kVertices, {{1, -2, 3}, {-0x7FFFFFFF, 0x10000, 0}}, kPolygons,
                {{{-5, 6, 0x20000}, 0x8012, 0xFFFE, {1, 0, 1, 0xFFFF}}});
    const ModelData d = read_model(kVertices, 2, kPolygons, 1);
    ASSERT_EQ(d.vertices.size(), 2u);
    EXPECT_EQ(d.vertices[0], (std::array<int32_t, 3>{1, -2, 3}));
    EXPECT_EQ(d.vertices[1], (std::array<int32_t, 3>{-0x7FFFFFFF, 0x10000, 0}));
    ASSERT_EQ(d.polygons.size(), 1u);
    const ModelPolygonData& p = d.polygons[0];
    EXPECT_EQ(p.normal[0], -5);
    EXPECT_EQ(p.normal[1], 6);
    EXPECT_EQ(p.normal[2], 0x20000);
    EXPECT_EQ(p.modeWord, 0x8012);
    EXPECT_EQ(p.textureId, 0xFFFE);
    EXPECT_EQ(p.index[3], 0xFFFF);
    // These two words are not part of the 24-byte record, so a model read from console memory has
    // them at zero. build_wheel_model fills them for the wheel's face.
    EXPECT_EQ(p.wordA, 0u);
    EXPECT_EQ(p.wordB, 0u);
}

// Both tables have to lie wholly in mapped memory. A polygon at 0x060FFFF0 would end at
// 0x06100008, and 0x10000 polygons take 0x180000 bytes. For 0x20000000 vertices the size is
// 0x180000000, which does not fit in 32 bits, so a truncated product must not pass the check.
TEST_F(CaptureModel, TablesOutsideOneRamRegionAreNotRead) {
    struct Case {
        const char* what;
        uint32_t vertexTable, vertexCount, polygonTable, polygonCount;
    } cases[] = {
        {"vertices unmapped", 0x04000000, 1, kPolygons, 1},
        {"polygons past work RAM", kVertices, 1, 0x060FFFF0, 1},
        {"count overflows the span", kVertices, 0x20000000, kPolygons, 1},
        {"polygon count past work RAM", kVertices, 1, kPolygons, 0x10000},
    };
    for (const Case& t : cases) {
        const ModelData d =
            read_model(t.vertexTable, t.vertexCount, t.polygonTable, t.polygonCount);
        // One bad table empties the whole model, even where the other could be read. A half-read
        // model would have polygons without their vertices.
        EXPECT_TRUE(d.vertices.empty() && d.polygons.empty()) << t.what;
        // The cached path still returns a reference to a model for a refused request, an empty
        // one, so callers need no separate failure check.
        const ModelData& c =
            cached_model(t.vertexTable, t.vertexCount, t.polygonTable, t.polygonCount);
        EXPECT_TRUE(c.vertices.empty() && c.polygons.empty()) << t.what;
    }
}

TEST_F(CaptureModel, CachedModelFollowsTheConsoleBytes) {
    write_model(kVertices, {{1, 2, 3}}, kPolygons, {{{0, 0, 0}, 0, 1, {0, 0, 0, 0}}});
    // The address is kept, not a copy, because the test checks which entry answers as well as its
    // content.
    const ModelData* first = &cached_model(kVertices, 1, kPolygons, 1);
    EXPECT_EQ(first->vertices[0][0], 1);
    EXPECT_EQ(&cached_model(kVertices, 1, kPolygons, 1), first) << "unchanged bytes reuse it";
    machine()->write32(kVertices, 41);
    // The request is the same but the bytes differ, so the entry is rebuilt in place. A reference
    // taken earlier therefore sees the new content and must not be treated as a snapshot.
    const ModelData& vertexChanged = cached_model(kVertices, 1, kPolygons, 1);
    EXPECT_EQ(&vertexChanged, first) << "the same entry is rebuilt";
    EXPECT_EQ(vertexChanged.vertices[0][0], 41);
    // Byte 14 of the record is the texture id, so polygon bytes are watched as well as vertex
    // bytes.
    machine()->write16(kPolygons + 14, 77);
    EXPECT_EQ(cached_model(kVertices, 1, kPolygons, 1).polygons[0].textureId, 77);
    // Another count is another model.
    EXPECT_EQ(cached_model(kVertices, 1, kPolygons, 0).polygons.size(), 0u);
    // The counts are part of the key: both requests use the same addresses and both entries stay
    // in the cache.
    EXPECT_TRUE(model_in_cache(kVertices, 1, kPolygons, 1));
    EXPECT_TRUE(model_in_cache(kVertices, 1, kPolygons, 0));
}

TEST_F(CaptureModel, CacheDropsTheOldestOfSixtyFiveModels) {
    write_model(kVertices, {{1, 2, 3}}, kPolygons, {{{0, 0, 0}, 0, 1, {0, 0, 0, 0}}});
    // The 64 requests differ just in their vertex address, which is enough to make 64 entries and
    // fill the cache.
    for (uint32_t k = 0; k < 64; ++k) cached_model(kVertices + 12 * k, 1, kPolygons, 1);
    for (uint32_t k = 0; k < 64; ++k)
        EXPECT_TRUE(model_in_cache(kVertices + 12 * k, 1, kPolygons, 1));
    // Takes a reference to the second entry before the cache overflows, to compare its address
    // afterwards.
    const ModelData& kept = cached_model(kVertices + 12, 1, kPolygons, 1);
    // The 65th model needs a place, and the entry for k = 0, the first one added, gives it up.
    cached_model(kVertices + 12 * 64, 1, kPolygons, 1);
    EXPECT_FALSE(model_in_cache(kVertices, 1, kPolygons, 1)) << "the oldest went";
    EXPECT_TRUE(model_in_cache(kVertices + 12, 1, kPolygons, 1));
    EXPECT_TRUE(model_in_cache(kVertices + 12 * 64, 1, kPolygons, 1));
    // Dropping one model must not move another, since callers may still hold a reference from
    // cached_model. Storage that shifts or reallocates its entries would break this.
    EXPECT_EQ(&cached_model(kVertices + 12, 1, kPolygons, 1), &kept)
        << "other entries stay where they were";
}

// ---- Meshes ----

// A flat-textured square facing the camera: the game draws a face whose normal, turned into
// camera space, points along the view (a positive product with its first vertex).
Polygon facing(uint16_t mode, std::array<uint16_t, 4> index = {0, 1, 2, 3}) {
    // The normal is (0, 0, 1.0), so its product with a first vertex at positive z is positive and
    // the face is drawn. Texture id 9 makes its command flat, so no texture tables need to be set
    // up.
    return {{0, 0, 0x10000}, mode, 9, index};
}

// Builds the decoded model directly, without console memory. The four corners share one z, so a
// single number sets both the depth and the sign of the facing product.
ModelData square_model(int32_t z, std::vector<Polygon> polygons) {
    ModelData d;
    d.vertices = {{-0x10000, -0x10000, z},
                  {0x10000, -0x10000, z},
                  {0x10000, 0x10000, z},
                  {-0x10000, 0x10000, z}};
    for (const Polygon& p : polygons) {
        ModelPolygonData q;
        for (int a = 0; a < 3; ++a) q.normal[a] = p.normal[a];
        q.modeWord = p.mode;
        q.textureId = p.texture;
        for (int a = 0; a < 4; ++a) q.index[a] = p.index[a];
        d.polygons.push_back(q);
    }
    return d;
}

const Matrix34 kIdentity = {0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x10000, 0, 0, 0};

TEST_F(CaptureModel, MeshDropsPolygonsItCannotDraw) {
    const int32_t z = 0x100000;
    struct Case {
        const char* what;
        // The low three bits of the mode choose the depth rule, where 0 to 4 are drawn and 5 and 7
        // are not. Bit 3 makes a polygon double-sided. Mode 0x0F has both, which shows that being
        // double-sided does not rescue an unknown depth rule.
        Matrix34 m;
        Polygon polygon;
        bool kept;
    } cases[] = {
        {"front face", kIdentity, facing(0), true},
        {"back face", kIdentity, {{0, 0, -0x10000}, 0, 9, {0, 1, 2, 3}}, false},
        {"zero product", kIdentity, {{0, 0, 0}, 0, 9, {0, 1, 2, 3}}, false},
        {"double-sided back face", kIdentity, {{0, 0, -0x10000}, 0x08, 9, {0, 1, 2, 3}}, true},
        {"depth mode 4", kIdentity, facing(4), true},
        {"depth mode 5", kIdentity, facing(5), false},
        {"depth mode 7", kIdentity, facing(0x0F), false},
        {"index past the vertices", kIdentity, facing(0, {0, 1, 2, 4}), false},
        {"z 0 after the transform",
         {0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x10000, 0, 0, -z},
         facing(0),
         false},
        {"z 1 after the transform",
         {0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x10000, 0, 0, 1 - z},
         facing(0x08),
         true},
    };
    for (const Case& t : cases) {
        SceneMesh mesh;
        // The square's z is cancelled or brought to 1 by the translation in the last two cases, so
        // the limit applies to camera space z and not to the model's own. An index equal to the
        // vertex count, 4 here, is already out of range.
        add_model_to_mesh(t.m, square_model(z, {t.polygon}), 0, mesh);
        EXPECT_EQ(mesh.quads.size(), t.kept ? 1u : 0u) << t.what;
    }
}

TEST_F(CaptureModel, MeshQuadKeysCornersAndWords) {
    ModelData d;
    // Four different z values make the depth rules distinguishable, which a flat square could not
    // do.
    d.vertices = {{0, 0, 0x100000}, {0, 0, 0x200000}, {0, 0, 0x300000}, {0, 0, 0x600000}};
    // Rule 0 is the mean, (1 + 2 + 3 + 6) / 4 = 3 in units of 0x100000. Rule 1 is the nearest z
    // and rule 2 the farthest. Rules 3 and 4 give the farthest plus 0x200000 and plus 0x400000.
    struct Case {
        uint16_t mode;
        uint32_t depth;
    } cases[] = {
        {0x08, 0x300000}, {0x09, 0x100000}, {0x0A, 0x600000}, {0x0B, 0x800000}, {0x0C, 0xA00000}};
    for (const Case& t : cases) {
        ModelPolygonData q;
        // Bit 3 is set in each mode so that the facing test, for which no normal is set here,
        // cannot drop the quad.
        q.modeWord = t.mode;
        q.textureId = 9;
        q.index[0] = 0, q.index[1] = 1, q.index[2] = 2, q.index[3] = 3;
        q.wordA = 0x3F800000u;
        q.wordB = 7;
        d.polygons.push_back(q);
    }
    SceneMesh mesh;
    const Matrix34 shifted = {0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x10000, 5, -6, 0};
    // One call turns all five polygons into quads in model order, which lets the loop below match
    // quad k with case k.
    add_model_to_mesh(shifted, d, 3, mesh);
    ASSERT_EQ(mesh.quads.size(), std::size(cases));
    for (size_t k = 0; k < mesh.quads.size(); ++k) {
        const MeshQuad& q = mesh.quads[k];
        // The depth is negated before it is cut to 16 bits, so a farther quad has a smaller key:
        // 0x300000 gives 0xFD00 and 0x600000 gives 0xFA00. Sorting by ascending key then puts the
        // farthest first.
        EXPECT_EQ(q.depthKey, static_cast<uint16_t>((0u - cases[k].depth) >> 12)) << k;
        // Corners are stored after the transform as x, y, z for each vertex, so the translation
        // shows in elements 0 and 1, and element 11 is the z of the fourth vertex.
        EXPECT_EQ(q.item.corners[0], 5);
        EXPECT_EQ(q.item.corners[1], -6);
        EXPECT_EQ(q.item.corners[2], 0x100000);
        EXPECT_EQ(q.item.corners[11], 0x600000);
        EXPECT_EQ(q.item.corners[12], 1) << "near z";
        EXPECT_EQ(q.item.carFlag, 1);
        EXPECT_EQ(q.item.wordA, 0x3F800000u);
        EXPECT_EQ(q.item.wordB, 7u);
        // Adding a model leaves the offset and the sequence number at zero.
        EXPECT_EQ(q.item.commandOffset, 0u);
        EXPECT_EQ(q.item.sequence, 0u);
        // The command comes from the polygon's mode, id and bank; id 9 gives the flat word
        // although bank 3 was passed.
        EXPECT_EQ(command16(q.item.command, 6), 0x8000);
    }
}

TEST_F(CaptureModel, MeanDepthSumsInThirtyTwoBits) {
    ModelData d;
    // The sum is 2 * 0x7FFFFFFF + 2 + 2 = 0x100000002, one more than 32 bits can hold, and a
    // quarter of the remaining 2 is 0.
    d.vertices = {{0, 0, 0x7FFFFFFF}, {0, 0, 0x7FFFFFFF}, {0, 0, 2}, {0, 0, 2}};
    ModelPolygonData q;
    q.modeWord = 0x08;
    q.textureId = 9;
    q.index[0] = 0, q.index[1] = 1, q.index[2] = 2, q.index[3] = 3;
    d.polygons.push_back(q);
    SceneMesh mesh;
    add_model_to_mesh(kIdentity, d, 0, mesh);
    ASSERT_EQ(mesh.quads.size(), 1u);
    // The four z add up to 2 in unsigned 32 bits, as the game adds them: depth 0, key 0.
    EXPECT_EQ(mesh.quads[0].depthKey, 0);
}

// Makes quads that carry just a key and, in wordA, their original position. The tag travels with
// the quad, so the order after sorting can be read back from it.
SceneMesh mesh_of_keys(std::vector<uint16_t> keys) {
    SceneMesh mesh;
    for (size_t k = 0; k < keys.size(); ++k) {
        MeshQuad q;
        q.depthKey = keys[k];
        q.item.wordA = static_cast<uint32_t>(k); // the model order
        mesh.quads.push_back(q);
    }
    return mesh;
}

std::vector<uint32_t> model_order(const SceneMesh& mesh) {
    std::vector<uint32_t> order;
    for (const MeshQuad& q : mesh.quads) order.push_back(q.item.wordA);
    return order;
}

TEST_F(CaptureModel, SortMeshOrdersFarFirstWithTiesInModelOrder) {
    // Keys compare as unsigned numbers. In the last case 0x7FFF comes first and 0xFFFF last; a
    // signed comparison would give 1, 0, 2. In the third case the two fives keep their order, 0
    // before 2, because later quads are drawn over earlier ones.
    struct Case {
        std::vector<uint16_t> keys;
        std::vector<uint32_t> order;
    } cases[] = {
        {{}, {}},
        {{1, 1, 2, 0xFFFF}, {0, 1, 2, 3}},
        {{5, 1, 5, 0, 1}, {3, 1, 4, 0, 2}},
        {{0xFFFF, 0x8000, 0x7FFF}, {2, 1, 0}},
    };
    for (const Case& t : cases) {
        SceneMesh mesh = mesh_of_keys(t.keys);
        sort_mesh(mesh);
        EXPECT_EQ(model_order(mesh), t.order);
    }
}

TEST_F(CaptureModel, SortMeshOfSixtyFiveThousandQuadsIsStable) {
    // The count exceeds 65536, so a sort that kept positions in 16 bits would mix up the last
    // three quads.
    std::vector<uint16_t> keys(65536 + 3);
    for (size_t k = 0; k < keys.size(); ++k) keys[k] = static_cast<uint16_t>(k % 3 == 0 ? 2 : 1);
    SceneMesh mesh = mesh_of_keys(keys);
    sort_mesh(mesh);
    ASSERT_EQ(mesh.quads.size(), keys.size());
    EXPECT_EQ(mesh.quads.front().item.wordA, 1u);
    // Key 2 sits at multiples of 3, so the last quad must be the largest such position: 65538 -
    // 65538 % 3 = 65538. The front is position 1, the first with key 1.
    EXPECT_EQ(mesh.quads.back().item.wordA, keys.size() - 1 - (keys.size() - 1) % 3);
    for (size_t k = 1; k < mesh.quads.size(); ++k) {
        const MeshQuad& a = mesh.quads[k - 1];
        const MeshQuad& b = mesh.quads[k];
        // Each neighbouring pair must rise strictly by key and then by position. Together with the
        // size check this proves that no quad was lost or duplicated.
        ASSERT_TRUE(a.depthKey < b.depthKey ||
                    (a.depthKey == b.depthKey && a.item.wordA < b.item.wordA))
            << k;
    }
}

} // namespace

// ---- Texture clear radius ----

constexpr uint16_t kFaceTexture = 20;
// The map gives this number for the face's id, and the entry itself is found 8 bytes per entry
// into the table.
constexpr uint32_t kFaceEntry = 3;

// A texture of bank 0 (id kFaceTexture) drawn with drawMode: width units x 8 by height texels
// at VRAM byte location, every byte fill, then the listed bytes.
struct TextureLayout {
    // Bits 3 to 5 are the colour mode and bit 6 turns transparency off. Thus 0x0090 and 0x00D0
    // have the same 8-bit colours, but zero texels are clear in the first and drawn in the second.
    uint16_t drawMode;
    uint8_t widthUnits, height;
    uint32_t location;
    uint8_t fill;
    // Pairs of VRAM byte offset and value, applied after the fill. Offsets past the end wrap
    // round.
    std::vector<std::pair<uint32_t, uint8_t>> bytes;
};

void write_texture(const TextureLayout& t) {
    using namespace kel::vtr;
    Machine& m = *machine();
    m.write16(CommandDrawModePlain, t.drawMode);
    m.write16(TextureIdMap[kFaceTexture], kFaceEntry);
    // The entry counts the address in units of 8 bytes, so a location that is not a multiple of 8
    // would be rounded down.
    m.write32(TextureEntries + 8 * kFaceEntry, t.location / 8);
    m.write16(TextureEntries + 8 * kFaceEntry + 4,
              static_cast<uint16_t>(t.widthUnits << 8 | t.height));
    // The whole VRAM is refilled, which also removes the listed bytes of the previous texture.
    // Just one texture exists at a time.
    for (uint32_t k = 0; k < Zra1VramSize; ++k) m.zra1Vram[k] = t.fill;
    for (const auto& [offset, value] : t.bytes) m.zra1Vram[offset % Zra1VramSize] = value;
}

// The mode word keeps its default, and write_texture sets the plain draw mode to match.
ModelPolygonData face_polygon() {
    ModelPolygonData p;
    p.textureId = kFaceTexture;
    return p;
}

TEST_F(CaptureModel, TextureClearRadiusTable) {
    const uint32_t at = 0x800;
    const uint32_t n = 8 * 16 + 12; // row 8, column 12: four texels right of the centre
    // The result is the distance from the centre to the nearest point of a clear texel, at most
    // the smaller half size, less half the longer texel side. Column 12 starts 4 texels from the
    // centre, giving 4 - 0.5 = 3.5. With half width 16 a texel is 2 wide, so column 11 gives 3 * 2
    // - 1 = 5. With transparency off nothing is subtracted.
    struct Case {
        const char* what;
        TextureLayout texture;
        double hw, hh, want;
    } cases[] = {
        {"8-bit, no clear texel", {0x0090, 2, 16, at, 1, {}}, 8, 8, 7.5},
        {"8-bit, clear texel four right", {0x0090, 2, 16, at, 1, {{at + n, 0}}}, 8, 8, 3.5},
        {"8-bit, clear texel beside the centre",
         {0x0090, 2, 16, at, 1, {{at + 8 * 16 + 8, 0}}},
         8,
         8,
         -0.5},
        {"clear corner beyond the half size", {0x0090, 2, 16, at, 1, {{at, 0}}}, 8, 8, 7.5},
        {"texel scale", {0x0090, 2, 16, at, 1, {{at + 8 * 16 + 11, 0}}}, 16, 8, 5.0},
        {"transparency off", {0x00D0, 2, 16, at, 1, {{at + n, 0}}}, 8, 6, 6.0},
        {"4-bit high nibble first", {0x0000, 2, 16, at, 0x11, {{at + n / 2, 0x01}}}, 8, 8, 3.5},
        {"4-bit, colour mode 8", {0x0008, 2, 16, at, 0x11, {{at + n / 2, 0x10}}}, 8, 8, 4.5},
        {"16-bit clear while bit 15 is",
         {0x00A8, 2, 16, at, 0x80, {{at + 2 * n, 0x7F}, {at + 2 * n + 1, 0xFF}}},
         8,
         8,
         3.5},
        {"16-bit 0x8000 is drawn", {0x00A8, 2, 16, at, 0x00, {}}, 8, 8, -0.5},
        {"reads wrap at the VRAM end",
         {0x0090, 2, 16, 0x80000 - 64, 1, {{36, 0}}},
         8,
         8,
         std::hypot(3.0, 1.0) - 0.5},
        {"no width", {0x0090, 0, 16, at, 1, {}}, 8, 8, -1.0},
        {"no height", {0x0090, 2, 0, at, 1, {}}, 8, 8, -1.0},
        {"colour mode 48", {0x00B0, 2, 16, at, 1, {}}, 8, 8, -1.0},
    };
    for (const Case& t : cases) {
        // The wrapping case starts 64 bytes before the VRAM end, so byte 36 is texel 100: row 6,
        // column 4. Its nearest corner is 3 across and 1 down from the centre, hence the
        // hypotenuse. In 4-bit textures byte 70 holds columns 12 and 13, the high nibble first. A
        // result of -1 means that there is no usable texture.
        write_texture(t.texture);
        EXPECT_DOUBLE_EQ(texture_clear_radius(face_polygon(), 0, t.hw, t.hh), t.want) << t.what;
    }
    ModelPolygonData flat = face_polygon();
    flat.textureId = 9;
    EXPECT_EQ(texture_clear_radius(flat, 0, 8, 8), -1.0);
}

// ---- Native wheels ----

constexpr int32_t kTyreRadius = 0x40000;
// Tyre sizes are 16.16 too: radius 4.0, and 2.0 to each side of the centre along x.
constexpr int32_t kTyreHalfWidth = 0x20000;

// The defaults describe a tyre that build_wheel_model accepts. Each test changes the one or two
// fields whose effect it checks.
struct TyreShape {
    int sides = 6;
    int caps = 2;
    double discTexels = 8; // opaque disc of the 16 x 16 face texture
    double phase = 0;      // angle of the first tread vertex
    // Swaps the starting edge of the first tread quad, so its vertex 0 is at the next angle
    // instead of at phase.
    bool firstQuadFromItsFarEdge = false;
    bool inwardNormals = false;
    // Unused vertices added at the end to bring the vertex count near the limit of 16-bit indices.
    size_t extraVertices = 0;
};

// A tyre of `sides` tread quads (vertex 2k at x min, 2k + 1 at x max, angle k turns / sides),
// cap polygons on the x max side and a square face quad at x max, its texture a disc.
ModelData tyre(const TyreShape& t) {
    // The layout matters to the tests: tread vertices 0 to 2 * sides - 1, then the four face
    // corners, then any padding. For six sides that makes 16 vertices before the rings. Polygons
    // go tread, caps, face, so the face is the last one.
    ModelData d;
    const double pi = std::numbers::pi;
    const auto at = [](double a, double r) {
        return std::array<int32_t, 2>{static_cast<int32_t>(std::lround(std::cos(a) * r)),
                                      static_cast<int32_t>(std::lround(std::sin(a) * r))};
    };
    for (int k = 0; k < t.sides; ++k) {
        const auto p = at(t.phase + 2 * pi * k / t.sides, kTyreRadius);
        d.vertices.push_back({-kTyreHalfWidth, p[0], p[1]});
        d.vertices.push_back({kTyreHalfWidth, p[0], p[1]});
    }
    const auto polygon = [](std::array<int, 4> index, std::array<int32_t, 2> normal) {
        ModelPolygonData p;
        p.normal[1] = normal[0];
        p.normal[2] = normal[1];
        p.textureId = 9;
        for (int j = 0; j < 4; ++j) p.index[j] = static_cast<uint16_t>(index[j]);
        return p;
    };
    const int v = 2 * t.sides;
    for (int k = 0; k < t.sides; ++k) {
        // Normals point along the middle of the quad, half a step past its first edge, with length
        // 1.0 in 16.16.
        const auto n = at(t.phase + 2 * pi * (k + 0.5) / t.sides, t.inwardNormals ? -65536 : 65536);
        // The remainder closes the ring: with six sides the last quad goes from vertex 10 back to
        // vertex 0.
        const int a = 2 * k, b = (2 * k + 2) % v;
        if (k == 0 && t.firstQuadFromItsFarEdge)
            d.polygons.push_back(polygon({b, a, a + 1, b + 1}, n));
        else
            d.polygons.push_back(polygon({a, b, b + 1, a + 1}, n));
    }
    // Odd vertices lie at x max. For a hexagon the caps use corners 0, 1, 2, 3 and 3, 4, 5, 0,
    // which together cover the side.
    const auto odd = [v](int i) { return (2 * i + 1) % v; };
    d.polygons.push_back(polygon({odd(0), odd(1), odd(2), odd(3)}, {0, 0}));
    d.polygons.push_back(polygon({odd(3), odd(4), odd(5), odd(0)}, {0, 0}));
    if (t.caps == 3) d.polygons.push_back(polygon({odd(1), odd(2), odd(3), odd(4)}, {0, 0}));
    // Marks the last cap with a different normal, so a test can tell which cap's normal the
    // rebuilt wheel took over.
    d.polygons.back().normal[0] = 0x10000;
    const int f = static_cast<int>(d.vertices.size());
    for (auto [y, z] : {std::pair{-1, -1}, {1, -1}, {1, 1}, {-1, 1}})
        d.vertices.push_back({kTyreHalfWidth, y * kTyreRadius, z * kTyreRadius});
    ModelPolygonData face = polygon({f, f + 1, f + 2, f + 3}, {0, 0});
    face.textureId = kFaceTexture;
    d.polygons.push_back(face);
    d.vertices.resize(d.vertices.size() + t.extraVertices, {0, 0, 0});

    // The texture starts wholly clear, and texels whose centre lies within the disc become opaque.
    // A disc of 0 leaves nothing opaque, since the nearest texel centre is about 0.71 away.
    TextureLayout texture{0x0090, 2, 16, 0x800, 0, {}};
    for (uint32_t i = 0; i < 16; ++i)
        for (uint32_t j = 0; j < 16; ++j)
            if (std::hypot(j + 0.5 - 8, i + 0.5 - 8) <= t.discTexels)
                texture.bytes.push_back({0x800 + 16 * i + j, 1});
    // Writing the texture is a side effect on the shared machine: the wheel functions read it from
    // VRAM, so a model has to be used before tyre() is called again with another disc.
    write_texture(texture);
    return d;
}

TEST_F(CaptureModel, TyreRebuiltAsARoundWheel) {
    const ModelData model = tyre({});
    const auto wheel = build_wheel_model(model, 0);
    ASSERT_TRUE(wheel.has_value());
    // The nearest clear texel begins 7 across and 3 down from the centre, 7.62 texels away. Less
    // 0.5 and divided by 8, the wheel's radius is about 0.89 of the tread's, between the limits
    // asserted below.
    const double radius = texture_clear_radius(model.polygons.back(), 0, kTyreRadius, kTyreRadius);
    ASSERT_GT(radius, 0.7 * kTyreRadius);
    ASSERT_LT(radius, kTyreRadius);

    // The model's 16 vertices are followed by two rings of 96 positions with two vertices each,
    // then one centre vertex: 16 + 192 + 192 = 400, so 401 in all.
    const uint32_t tread = 16, cap = tread + 192, centre = cap + 192;
    ASSERT_EQ(wheel->vertices.size(), centre + 1u);
    EXPECT_EQ(wheel->vertices[11], model.vertices[11]) << "the model's vertices come first";
    // Tread and cap rings have separate vertices at equal positions. Even offsets are at x min and
    // odd ones at x max; every 13th position is sampled.
    for (uint32_t base : {tread, cap})
        for (int i = 0; i < 96; i += 13) {
            const double a = 2 * std::numbers::pi * i / 96;
            const int32_t y = static_cast<int32_t>(std::lround(std::cos(a) * radius));
            const int32_t z = static_cast<int32_t>(std::lround(std::sin(a) * radius));
            EXPECT_EQ(wheel->vertices[base + 2 * i],
                      (std::array<int32_t, 3>{-kTyreHalfWidth, y, z}))
                << i;
            EXPECT_EQ(wheel->vertices[base + 2 * i + 1],
                      (std::array<int32_t, 3>{kTyreHalfWidth, y, z}))
                << i;
        }
    EXPECT_EQ(wheel->vertices[centre], (std::array<int32_t, 3>{kTyreHalfWidth, 0, 0}));

    // Model order: the tread in place of the first tread quad, the cap in place of the first
    // cap polygon, the face; the other tread quads and the second cap are gone.
    ASSERT_EQ(wheel->polygons.size(), 96u + 48u + 1u);
    for (int k = 0; k < 96; ++k) {
        const ModelPolygonData& q = wheel->polygons[k];
        // Quad k uses the same vertex order as the model's tread quads, and quad 95 joins position
        // 95 to position 0.
        const uint16_t a = static_cast<uint16_t>(tread + 2 * k);
        const uint16_t b = static_cast<uint16_t>(tread + 2 * ((k + 1) % 96));
        EXPECT_EQ(std::vector<uint16_t>(q.index, q.index + 4),
                  (std::vector<uint16_t>{a, b, static_cast<uint16_t>(b + 1),
                                         static_cast<uint16_t>(a + 1)}))
            << k;
        const double m = 2 * std::numbers::pi * (k + 0.5) / 96;
        EXPECT_EQ(q.normal[0], 0);
        EXPECT_EQ(q.normal[1], std::lround(65536 * std::cos(m))) << k;
        EXPECT_EQ(q.normal[2], std::lround(65536 * std::sin(m))) << k;
    }
    for (int k = 0; k < 48; ++k) {
        // Each cap quad spans two ring steps and ends at the centre, so 48 quads cover 96 steps.
        // The last one uses positions 94, 95 and 0. The odd vertices are used because the caps are
        // at x max.
        const ModelPolygonData& q = wheel->polygons[96 + k];
        const auto ring = [&](int i) { return static_cast<uint16_t>(cap + 2 * (i % 96) + 1); };
        EXPECT_EQ(std::vector<uint16_t>(q.index, q.index + 4),
                  (std::vector<uint16_t>{ring(2 * k), ring(2 * k + 1), ring(2 * k + 2),
                                         static_cast<uint16_t>(centre)}))
            << k;
        EXPECT_EQ(q.normal[0], 0) << "the first cap polygon's normal";
    }
    const ModelPolygonData& face = wheel->polygons.back();
    EXPECT_EQ(face.textureId, kFaceTexture);
    const double h = kTyreRadius; // half the face's side
    // The word holds the bits of a float, not an integer: the wheel's radius, enlarged by 0.4
    // percent, as a fraction of half the face's side, here about 0.89. Both words are equal
    // because the face is square.
    EXPECT_EQ(face.wordA, std::bit_cast<uint32_t>(static_cast<float>(radius * 1.004 / h)));
    EXPECT_EQ(face.wordB, face.wordA);
}

TEST_F(CaptureModel, WheelRingStartsAtTheFirstTreadQuadsNearEdge) {
    const double phase = 0.3;
    // The first quad begins at its far edge, one step after phase. The ring must still start at
    // phase itself, or the wheel would be turned against the game's tread.
    const ModelData model =
        tyre({.phase = phase, .firstQuadFromItsFarEdge = true, .inwardNormals = true});
    const auto wheel = build_wheel_model(model, 0);
    ASSERT_TRUE(wheel.has_value());
    const double radius = texture_clear_radius(model.polygons.back(), 0, kTyreRadius, kTyreRadius);
    EXPECT_EQ(wheel->vertices[16][1], std::lround(std::cos(phase) * radius));
    EXPECT_EQ(wheel->vertices[16][2], std::lround(std::sin(phase) * radius));
    // The quad's own vertex order is kept: its vertex 0 lies on the far edge.
    const ModelPolygonData& q = wheel->polygons[5];
    // For quad 5 the near edge is vertex 26 and the far edge 28, so the order is 28, 26, 27, 29.
    // This keeps the winding of the game's first quad.
    EXPECT_EQ(std::vector<uint16_t>(q.index, q.index + 4),
              (std::vector<uint16_t>{16 + 12, 16 + 10, 16 + 11, 16 + 13}));
    const double m = phase + 2 * std::numbers::pi * 5.5 / 96;
    EXPECT_EQ(q.normal[1], std::lround(-65536 * std::cos(m))) << "inward normals stay inward";
    EXPECT_EQ(q.normal[2], std::lround(-65536 * std::sin(m)));
}

TEST_F(CaptureModel, ModelsThatAreNotTyresKeepTheGameModel) {
    struct Case {
        const char* what;
        TyreShape shape;
    } cases[] = {
        {"eight tread quads", {.sides = 8}},
        {"three cap polygons", {.caps = 3}},
        {"clear disc below 0.7 of the tread", {.discTexels = 4}},
        {"face texture wholly clear", {.discTexels = 0}},
        {"65536 vertices with the rings", {.extraVertices = 65536 - 16 - 385}},
    };
    for (const Case& t : cases) {
        // Built inside the loop because tyre() also replaces the face texture that the next two
        // calls read.
        const ModelData model = tyre(t.shape);
        EXPECT_FALSE(build_wheel_model(model, 0).has_value()) << t.what;
        EXPECT_FALSE(native_wheel_model(model, kVertices, 0).has_value()) << t.what;
    }
    // One padding vertex fewer gives 65535 in all, the largest count that is still rebuilt.
    EXPECT_TRUE(build_wheel_model(tyre({.extraVertices = 65536 - 16 - 386}), 0).has_value())
        << "65535 vertices";
}

TEST_F(CaptureModel, NativeWheelCacheFollowsTheModelsContent) {
    const ModelData model = tyre({});
    // The address is passed as part of the request, but the model is never written there. Later
    // calls repeat the address with other content, so a cache that trusted the address alone would
    // return the wrong wheel.
    const auto first = native_wheel_model(model, kVertices, 0);
    ASSERT_TRUE(first.has_value());
    ModelData other = model;
    // Polygons 0 to 5 are the tread, so 6 is the first cap.
    other.polygons.push_back(other.polygons[6]); // a third cap polygon
    EXPECT_FALSE(native_wheel_model(other, kVertices, 0).has_value());
    // Going back to the first content must give the wheel again; the refusal in between must not
    // stick to the address.
    const auto again = native_wheel_model(model, kVertices, 0);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->vertices, first->vertices);
    EXPECT_NE(wheel_model_hash(model), wheel_model_hash(other));
    ModelData moved = model;
    // One coordinate changes, to a negative value, and the hash has to notice it.
    moved.vertices[0][0] = -1; // x sign-extended into the hash
    EXPECT_NE(wheel_model_hash(model), wheel_model_hash(moved));
}

TEST_F(CaptureModel, PellixWheelsGameTurnsNativeWheelsOffForTheRun) {
    // Native wheels depend on the scene capture, which the fixture switches off, so the variable's
    // effect shows only with it on.
    kel::vtr::capture_scene = true;
    struct Case {
        // Just the exact lower-case word "game" turns the wheels off. Other spellings, an empty
        // value and no value leave them on.
        const char* value; // null: unset
        bool enabled;
    } cases[] = {{nullptr, true}, {"game", false}, {"GAME", true}, {"", true}, {"native", true}};
    for (const Case& t : cases) {
        if (t.value != nullptr)
            setenv("PELLIX_WHEELS", t.value, 1);
        else
            unsetenv("PELLIX_WHEELS");
        // The variable is read once and remembered until the caches are reset, so the reset has to
        // come after the environment changes.
        reset_capture_caches();
        EXPECT_EQ(native_wheels_enabled(), t.enabled) << (t.value ? t.value : "unset");
    }
    // Read once: a later change does not count.
    setenv("PELLIX_WHEELS", "game", 1);
    reset_capture_caches();
    EXPECT_FALSE(native_wheels_enabled());
    unsetenv("PELLIX_WHEELS");
    // No reset has happened since the variable was removed, so the remembered "game" still holds.
    EXPECT_FALSE(native_wheels_enabled());
    reset_capture_caches();
    kel::vtr::capture_scene = false;
    EXPECT_FALSE(native_wheels_enabled()) << "only with the scene capture";
    // No reset is needed here: the capture switch is looked at on each call, unlike the variable.
    kel::vtr::capture_scene = true;
    EXPECT_TRUE(native_wheels_enabled());
    // TearDown does not restore this switch, so the test does.
    kel::vtr::capture_scene = false;
}
