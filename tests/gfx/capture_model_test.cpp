// The capture's shared machinery on synthetic console memory: the command builder, the
// transform, the capture's sine, the model cache and mesh building and ordering.
#include "gfx/capture.h"

#include "port/work_ram.h"
#include "vtr/machine.h"
#include "vtr/subframe.h"
#include "vtr/switches.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace {

using namespace kel::gfx;
using kel::vtr::Machine;
using kel::vtr::machine;

constexpr uint32_t kVertices = 0x06040000;
constexpr uint32_t kPolygons = 0x06048000;

struct Polygon {
    std::array<int32_t, 3> normal;
    uint16_t mode;
    uint16_t texture;
    std::array<uint16_t, 4> index;
};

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

uint16_t command16(const std::array<uint8_t, 32>& c, int at) {
    return static_cast<uint16_t>(c[at] << 8 | c[at + 1]);
}

class CaptureModel : public ::testing::Test {
  protected:
    void SetUp() override {
        kel::vtr::Machine::resetForTest();
        kel::vtr::capture_scene = false;
        kel::vtr::precise_trig = false;
        kel::vtr::precise_trig_scope = 0;
        reset_capture_caches();
    }
    void TearDown() override {
        kel::vtr::precise_trig = false;
        kel::vtr::precise_trig_scope = 0;
        reset_capture_caches();
    }
};

// ---- Command builder ----

TEST_F(CaptureModel, FlatPolygonCommandIgnoresTheBank) {
    const std::array<int32_t, 8> screen = {1, -2, 3, -4, 0x12345, 6, -0x8000, 0x7FFF};
    for (uint8_t bank : {0, 3, 255}) {
        const auto c = make_zra1_command(0xFFFF, 9, bank, screen);
        EXPECT_EQ(command16(c, 0), 0x0004);
        EXPECT_EQ(command16(c, 2), 0);
        EXPECT_EQ(command16(c, 4), 0x05C0);
        EXPECT_EQ(command16(c, 6), 0x8000);
        EXPECT_EQ(command16(c, 8), 0);
        EXPECT_EQ(command16(c, 10), 0);
        for (int k = 0; k < 8; ++k)
            EXPECT_EQ(command16(c, 12 + 2 * k), static_cast<uint16_t>(screen[k])) << k;
        for (int k = 28; k < 32; ++k) EXPECT_EQ(c[k], 0) << k;
    }
}

TEST_F(CaptureModel, TexturedCommandFollowsTheGameTables) {
    using namespace kel::vtr;
    Machine& m = *machine();
    m.write16(CommandDrawModePlain, 0x1111);
    m.write16(CommandDrawModeAlternate, 0x2222);
    for (uint32_t k = 0; k < 4; ++k) m.write32(CommandControlWords + 4 * k, 0xABCD0000u + k);
    m.write32(ColourTableLocation, 0x0001FFF0);
    m.write16(TextureIdMap + 128 * 2 + 2 * 17, 5); // bank 2, id 17: entry 5
    m.write32(TextureEntries + 8 * 5, 0x00071234);
    m.write16(TextureEntries + 8 * 5 + 4, 0x0820);
    m.write16(TextureEntries + 8 * 5 + 6, 0x0020);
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
        EXPECT_EQ(command16(c, 8), 0x1234);
        EXPECT_EQ(command16(c, 10), 0x0820);
    }
}

// ---- Transform and rotation ----

TEST_F(CaptureModel, TransformPointTable) {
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
    for (const Case& t : cases) EXPECT_EQ(transform_point(t.m, t.p), t.want) << t.what;
}

TEST_F(CaptureModel, RotateColumnsTable) {
    const Matrix34 identity = {0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x10000, 7, 8, 9};
    struct Case {
        const char* what;
        Matrix34 m;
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
    for (const Case& t : cases) {
        Matrix34 m = t.m;
        rotate_columns(m, t.i, t.j, t.s, t.c);
        EXPECT_EQ(m, t.want) << t.what;
    }
}

// ---- Sine ----

TEST_F(CaptureModel, SineFromTheGameTableOutsideAPreciseScope) {
    Machine& m = *machine();
    for (uint32_t k = 0; k < 4096; ++k) m.write32(kel::vtr::SineTable + 4 * k, 1000 + k);
    struct Case {
        uint32_t angle, entry;
    } cases[] = {{0, 0}, {7, 0}, {8, 1}, {0x4000, 0x400}, {0xFFF8, 0}, {0x1FFF7, 0xFFF}};
    for (const Case& t : cases) EXPECT_EQ(capture_sin(t.angle), 1000 + int32_t(t.entry)) << t.angle;
    // Precise values need both the switch and an open scope.
    kel::vtr::precise_trig = true;
    EXPECT_EQ(capture_sin(8), 1001);
    kel::vtr::precise_trig = false;
    kel::vtr::PreciseTrigScope scope;
    EXPECT_EQ(capture_sin(8), 1001);
}

TEST_F(CaptureModel, PreciseSineInsideAScope) {
    kel::vtr::precise_trig = true;
    kel::vtr::PreciseTrigScope scope;
    struct Case {
        uint32_t angle;
        int32_t want;
    } cases[] = {
        {0, 0},           {0x4000, 65536},  {0xC000, -65536}, {0x2000, 46341},
        {0x12000, 46341}, {0xE000, -46341}, {0x8000, 0},      {1, 6},
    };
    for (const Case& t : cases) EXPECT_EQ(capture_sin(t.angle), t.want) << t.angle;
    EXPECT_EQ(capture_sin(0 + 0x4000), 65536) << "cosine of 0";
}

// ---- Models and the cache ----

TEST_F(CaptureModel, ReadModelDecodesTheGameRecords) {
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
    EXPECT_EQ(p.wordA, 0u);
    EXPECT_EQ(p.wordB, 0u);
}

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
        EXPECT_TRUE(d.vertices.empty() && d.polygons.empty()) << t.what;
        const ModelData& c =
            cached_model(t.vertexTable, t.vertexCount, t.polygonTable, t.polygonCount);
        EXPECT_TRUE(c.vertices.empty() && c.polygons.empty()) << t.what;
    }
}

TEST_F(CaptureModel, CachedModelFollowsTheConsoleBytes) {
    write_model(kVertices, {{1, 2, 3}}, kPolygons, {{{0, 0, 0}, 0, 1, {0, 0, 0, 0}}});
    const ModelData* first = &cached_model(kVertices, 1, kPolygons, 1);
    EXPECT_EQ(first->vertices[0][0], 1);
    EXPECT_EQ(&cached_model(kVertices, 1, kPolygons, 1), first) << "unchanged bytes reuse it";
    machine()->write32(kVertices, 41);
    const ModelData& vertexChanged = cached_model(kVertices, 1, kPolygons, 1);
    EXPECT_EQ(&vertexChanged, first) << "the same entry is rebuilt";
    EXPECT_EQ(vertexChanged.vertices[0][0], 41);
    machine()->write16(kPolygons + 14, 77);
    EXPECT_EQ(cached_model(kVertices, 1, kPolygons, 1).polygons[0].textureId, 77);
    // Another count is another model.
    EXPECT_EQ(cached_model(kVertices, 1, kPolygons, 0).polygons.size(), 0u);
    EXPECT_TRUE(model_in_cache(kVertices, 1, kPolygons, 1));
    EXPECT_TRUE(model_in_cache(kVertices, 1, kPolygons, 0));
}

TEST_F(CaptureModel, CacheDropsTheOldestOfSixtyFiveModels) {
    write_model(kVertices, {{1, 2, 3}}, kPolygons, {{{0, 0, 0}, 0, 1, {0, 0, 0, 0}}});
    for (uint32_t k = 0; k < 64; ++k) cached_model(kVertices + 12 * k, 1, kPolygons, 1);
    for (uint32_t k = 0; k < 64; ++k)
        EXPECT_TRUE(model_in_cache(kVertices + 12 * k, 1, kPolygons, 1));
    const ModelData& kept = cached_model(kVertices + 12, 1, kPolygons, 1);
    cached_model(kVertices + 12 * 64, 1, kPolygons, 1);
    EXPECT_FALSE(model_in_cache(kVertices, 1, kPolygons, 1)) << "the oldest went";
    EXPECT_TRUE(model_in_cache(kVertices + 12, 1, kPolygons, 1));
    EXPECT_TRUE(model_in_cache(kVertices + 12 * 64, 1, kPolygons, 1));
    EXPECT_EQ(&cached_model(kVertices + 12, 1, kPolygons, 1), &kept)
        << "other entries stay where they were";
}

// ---- Meshes ----

// A flat-textured square facing the camera: the game draws a face whose normal, turned into
// camera space, points along the view (a positive product with its first vertex).
Polygon facing(uint16_t mode, std::array<uint16_t, 4> index = {0, 1, 2, 3}) {
    return {{0, 0, 0x10000}, mode, 9, index};
}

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
        add_model_to_mesh(t.m, square_model(z, {t.polygon}), 0, mesh);
        EXPECT_EQ(mesh.quads.size(), t.kept ? 1u : 0u) << t.what;
    }
}

TEST_F(CaptureModel, MeshQuadKeysCornersAndWords) {
    ModelData d;
    d.vertices = {{0, 0, 0x100000}, {0, 0, 0x200000}, {0, 0, 0x300000}, {0, 0, 0x600000}};
    struct Case {
        uint16_t mode;
        uint32_t depth;
    } cases[] = {
        {0x08, 0x300000}, {0x09, 0x100000}, {0x0A, 0x600000}, {0x0B, 0x800000}, {0x0C, 0xA00000}};
    for (const Case& t : cases) {
        ModelPolygonData q;
        q.modeWord = t.mode;
        q.textureId = 9;
        q.index[0] = 0, q.index[1] = 1, q.index[2] = 2, q.index[3] = 3;
        q.wordA = 0x3F800000u;
        q.wordB = 7;
        d.polygons.push_back(q);
    }
    SceneMesh mesh;
    const Matrix34 shifted = {0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x10000, 5, -6, 0};
    add_model_to_mesh(shifted, d, 3, mesh);
    ASSERT_EQ(mesh.quads.size(), std::size(cases));
    for (size_t k = 0; k < mesh.quads.size(); ++k) {
        const MeshQuad& q = mesh.quads[k];
        EXPECT_EQ(q.depthKey, static_cast<uint16_t>((0u - cases[k].depth) >> 12)) << k;
        EXPECT_EQ(q.item.corners[0], 5);
        EXPECT_EQ(q.item.corners[1], -6);
        EXPECT_EQ(q.item.corners[2], 0x100000);
        EXPECT_EQ(q.item.corners[11], 0x600000);
        EXPECT_EQ(q.item.corners[12], 1) << "near z";
        EXPECT_EQ(q.item.carFlag, 1);
        EXPECT_EQ(q.item.wordA, 0x3F800000u);
        EXPECT_EQ(q.item.wordB, 7u);
        EXPECT_EQ(q.item.commandOffset, 0u);
        EXPECT_EQ(q.item.sequence, 0u);
        EXPECT_EQ(command16(q.item.command, 6), 0x8000);
    }
}

TEST_F(CaptureModel, MeanDepthSumsAsUnsigned) {
    ModelData d;
    d.vertices = {{0, 0, 0x7FFFFFFF}, {0, 0, 0x7FFFFFFF}, {0, 0, 2}, {0, 0, 2}};
    ModelPolygonData q;
    q.modeWord = 0x08;
    q.textureId = 9;
    q.index[0] = 0, q.index[1] = 1, q.index[2] = 2, q.index[3] = 3;
    d.polygons.push_back(q);
    SceneMesh mesh;
    add_model_to_mesh(kIdentity, d, 0, mesh);
    ASSERT_EQ(mesh.quads.size(), 1u);
    const uint32_t mean = (0x7FFFFFFFu * 2 + 4) / 4; // 0x40000000, no signed overflow
    EXPECT_EQ(mesh.quads[0].depthKey, static_cast<uint16_t>((0u - mean) >> 12));
}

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
    std::vector<uint16_t> keys(65536 + 3);
    for (size_t k = 0; k < keys.size(); ++k) keys[k] = static_cast<uint16_t>(k % 3 == 0 ? 2 : 1);
    SceneMesh mesh = mesh_of_keys(keys);
    sort_mesh(mesh);
    ASSERT_EQ(mesh.quads.size(), keys.size());
    EXPECT_EQ(mesh.quads.front().item.wordA, 1u);
    EXPECT_EQ(mesh.quads.back().item.wordA, keys.size() - 1 - (keys.size() - 1) % 3);
    for (size_t k = 1; k < mesh.quads.size(); ++k) {
        const MeshQuad& a = mesh.quads[k - 1];
        const MeshQuad& b = mesh.quads[k];
        ASSERT_TRUE(a.depthKey < b.depthKey ||
                    (a.depthKey == b.depthKey && a.item.wordA < b.item.wordA))
            << k;
    }
}

} // namespace
