// The scene capture's cars and wheels on synthetic console memory: which cars are captured
// natively, the camera-depth bounds, the parts of a car mesh and their banks, native wheels
// and PELLIX_WHEELS, the pose smoothing at the hand-over to the game's drawing, and the
// ground heights and the sub-frame ground offset.
#include "gfx/capture.h"

#include "fixtures/race_rig.h"
#include "port/core/core_ram.h"
#include "port/race/race_ram.h"
#include "vtr/machine.h"
#include "vtr/subframe.h"
#include "vtr/switches.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <utility>
#include <vector>

namespace {

using namespace kel::gfx;
using kel::vtr::Machine;
using kel::vtr::machine;
namespace race = kel::vtr::race;
using C = race::CarRecord;

constexpr uint32_t kModels = 0x06040000; // model tables written by the tests
constexpr uint32_t kLists = 0x06050000;  // drawing lists of the course
constexpr uint32_t kLine = 0x0605C000;   // a driving line
constexpr uint32_t kDetailMiddle = 0x400000;

uint32_t car_at(uint32_t i) {
    return race::CarTable + C::Size * i;
}
void put(uint32_t car, uint32_t field, int32_t v) {
    machine()->write32(car + field, static_cast<uint32_t>(v));
}
void write_matrix(uint32_t at, const Matrix34& m) {
    for (uint32_t i = 0; i < 12; ++i) machine()->write32(at + 4 * i, static_cast<uint32_t>(m[i]));
}
Matrix34 identity_at(int32_t x, int32_t y, int32_t z) {
    return {0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x10000, x, y, z};
}

// The CourseGrid cell under (x, z) holds ground polygon 0: every edge inside, at height h.
void flat_ground(int32_t x, int32_t z, int32_t h) {
    Machine& m = *machine();
    const uint32_t cell = ((static_cast<uint32_t>(x) + 0x4000000u) >> 21) +
                          ((0x3FFFFFFu - static_cast<uint32_t>(z)) >> 21) * 64;
    m.write16(kel::vtr::CourseGridLists + 4 * cell, 0);
    m.write16(kel::vtr::CourseGridLists + 4 * cell + 2, 1);
    m.write16(kel::vtr::GroundPolygonList[0], 0);
    m.write32(kel::vtr::GroundPolygons + kel::vtr::GroundPolygon::Flags, 0x0F000000);
    m.write32(kel::vtr::GroundPolygons + kel::vtr::GroundPolygon::Height, static_cast<uint32_t>(h));
}

struct Vertex {
    int32_t x, y, z;
};
struct Face {
    uint16_t mode, texture;
    std::array<uint16_t, 4> index;
    std::array<int32_t, 3> normal{};
};

// CarModelTable slot k: its vertices and polygons at an address of its own.
void write_slot(uint32_t k, const std::vector<Vertex>& vertices, const std::vector<Face>& faces) {
    Machine& m = *machine();
    const uint32_t v = kModels + 0x2000 * k, p = v + 0x1000;
    for (size_t i = 0; i < vertices.size(); ++i) {
        m.write32(v + 12 * i, static_cast<uint32_t>(vertices[i].x));
        m.write32(v + 12 * i + 4, static_cast<uint32_t>(vertices[i].y));
        m.write32(v + 12 * i + 8, static_cast<uint32_t>(vertices[i].z));
    }
    for (size_t i = 0; i < faces.size(); ++i) {
        const uint32_t a = p + 24 * i;
        for (int j = 0; j < 3; ++j) m.write32(a + 4 * j, static_cast<uint32_t>(faces[i].normal[j]));
        m.write16(a + 12, faces[i].mode);
        m.write16(a + 14, faces[i].texture);
        for (int j = 0; j < 4; ++j) m.write16(a + 16 + 2 * j, faces[i].index[j]);
    }
    const race::ModelTableSet& t = race::CarModels;
    m.write32(t.polygons + 4 * k, p);
    m.write32(t.vertices + 4 * k, v);
    m.write32(t.polygonCounts + 4 * k, static_cast<uint32_t>(faces.size()));
    m.write32(t.vertexCounts + 4 * k, static_cast<uint32_t>(vertices.size()));
}

// A double-sided square of texture id k + 4 (never the flat id 9), corners (+-s, +-s, z).
void write_square(uint32_t k, int32_t z, int32_t s = 0x1000) {
    write_slot(k, {{-s, -s, z}, {s, -s, z}, {s, s, z}, {-s, s, z}},
               {{0x0008, uint16_t(k + 4), {0, 1, 2, 3}}});
}

// A game tyre of six tread quads, two caps and a face (as the game's wheel models are
// built) in slot k; its face texture draws every texel, so the wheel keeps its radius.
constexpr uint16_t kFaceTexture = 20;
void write_tyre(uint32_t k) {
    const int32_t r = 0x40000, w = 0x20000;
    std::vector<Vertex> v;
    for (int i = 0; i < 6; ++i) {
        const double a = 2 * 3.14159265358979 * i / 6;
        const auto y = static_cast<int32_t>(std::lround(std::cos(a) * r));
        const auto z = static_cast<int32_t>(std::lround(std::sin(a) * r));
        v.push_back({-w, y, z});
        v.push_back({w, y, z});
    }
    std::vector<Face> f;
    for (uint16_t i = 0; i < 6; ++i) {
        const uint16_t a = 2 * i, b = (2 * i + 2) % 12;
        const double m = 2 * 3.14159265358979 * (i + 0.5) / 6;
        f.push_back({0x0008,
                     9,
                     {a, b, uint16_t(b + 1), uint16_t(a + 1)},
                     {0, int32_t(std::lround(std::cos(m) * 65536)),
                      int32_t(std::lround(std::sin(m) * 65536))}});
    }
    f.push_back({0x0008, 9, {1, 3, 5, 7}, {0x10000, 0, 0}});
    f.push_back({0x0008, 9, {7, 9, 11, 1}, {0x10000, 0, 0}});
    for (auto [y, z] : {std::pair{-1, -1}, {1, -1}, {1, 1}, {-1, 1}})
        v.push_back({w, y * r, z * r});
    f.push_back({0x0008, kFaceTexture, {12, 13, 14, 15}, {0x10000, 0, 0}});
    write_slot(k, v, f);
    Machine& m = *machine();
    m.write16(kel::vtr::CommandDrawModePlain, 0x00D0); // transparent texels off
    m.write16(kel::vtr::TextureIdMap[kFaceTexture], 3);
    m.write32(kel::vtr::TextureEntries + 8 * 3, 0x100);
    m.write16(kel::vtr::TextureEntries + 8 * 3 + 4, (2 << 8) | 16);
}

class CaptureCarsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fixtures::reset_race_machine();
        reset_capture();
        reset_capture_caches();
        unsetenv("PELLIX_WHEELS");
        kel::vtr::capture_scene = true;
        kel::vtr::draw_distance_cells = 63;
        kel::vtr::draw_distance_full = true;
        // Exact sines, as inside the world step's precise-trig scope.
        kel::vtr::precise_trig = true;
        kel::vtr::precise_trig_scope = 1;
        write_matrix(machine()->read32(kel::vtr::MainMatrixTop), identity_at(0, 0, 0));
    }
    void TearDown() override {
        unsetenv("PELLIX_WHEELS");
        fixtures::reset_race_machine();
        reset_capture();
        reset_capture_caches();
    }
    SceneCapture capture_; // the game's hooks reach the capture
};

// ---- Cars the game does not draw ----

TEST_F(CaptureCarsTest, CarCountChoosesTheCarsExamined) {
    struct Case {
        uint32_t carCount;
        uint32_t farCar; // given the far level-of-detail bit; 0: none
        std::set<uint32_t> native;
    } cases[] = {
        {50, 0, {}}, // filled below: 1..39
        {1, 0, {}},
        {0, 0, {}},
        {5, 2, {1, 3, 4}},
    };
    for (uint32_t i = 1; i < 40; ++i) cases[0].native.insert(i);
    for (Case& t : cases) {
        for (uint32_t i = 0; i < 40; ++i) put(car_at(i), C::State.off, 0);
        if (t.farCar != 0) put(car_at(t.farCar), C::State.off, 0x200000);
        machine()->write32(race::CarCount, t.carCount);
        const uint64_t before = car_capture_count;
        capture_cars();
        EXPECT_EQ(car_capture_count, before + 1);
        std::set<uint32_t> native;
        for (uint32_t i = 0; i < 40; ++i)
            if (cars_native[i] != 0) native.insert(i);
        EXPECT_EQ(native, t.native) << t.carCount;
        EXPECT_TRUE(cars_captured);
    }
    // Switched off or in a race without rivals: the frame still counts and nothing is native.
    machine()->write32(race::CarCount, 5);
    for (int off = 0; off < 2; ++off) {
        kel::vtr::draw_distance_cells = off == 0 ? 0 : 63;
        machine()->write32(race::RaceKind, off == 0 ? 0 : 1);
        const uint64_t before = car_capture_count;
        capture_cars();
        EXPECT_EQ(car_capture_count, before + 1);
        EXPECT_FALSE(cars_captured);
        EXPECT_EQ(std::count(cars_native.begin(), cars_native.end(), 1), 0);
        EXPECT_EQ(cars_native_before[1], off == 0 ? 1 : 0) << "the previous frame's cars";
    }
}

TEST_F(CaptureCarsTest, CameraDepthBounds) {
    struct Case {
        int32_t tz, tx, ground;
        bool captured;
    } cases[] = {
        {0x3FFFF, 0, 0, false},         {0x40000, 0x100000, 0, true}, {0x40000, -0x100000, 0, true},
        {0x40000, 0x100001, 0, false},  {0x40000, 0, 0x100000, true}, // ty = 2 tz + 0x80000
        {0x40000, 0, -0x100001, false},
    };
    write_square(12, 0);
    machine()->write32(race::CarCount, 2);
    put(car_at(1), C::DrivingLine.off, static_cast<int32_t>(kLine));
    for (const Case& t : cases) {
        reset_capture();
        put(car_at(1), C::X.off, t.tx);
        put(car_at(1), C::Z.off, t.tz);
        flat_ground(t.tx, t.tz, t.ground);
        kel::vtr::draw_distance_full = false;
        capture_cars();
        ASSERT_EQ(scene_meshes.size(), t.captured ? 1u : 0u)
            << t.tz << " " << t.tx << " " << t.ground;
        if (!t.captured) continue;
        // The far model (draw distance not full) at the car's place on its ground.
        ASSERT_EQ(scene_meshes[0].quads.size(), 1u);
        const CornerRecord& c = scene_meshes[0].quads[0].item.corners;
        EXPECT_EQ(c[1] + c[4] + c[7] + c[10], 4 * t.ground);
        EXPECT_EQ(c[2], t.tz);
    }
}

TEST_F(CaptureCarsTest, CarsWithoutGroundOrOutsideTheGridAreNotCaptured) {
    machine()->write32(race::CarCount, 3);
    write_square(12, 0);
    kel::vtr::draw_distance_full = false;
    put(car_at(1), C::X.off, 0x7FF00000); // column beyond the grid
    put(car_at(1), C::Z.off, 0x100000);
    put(car_at(2), C::X.off, 0);
    put(car_at(2), C::Z.off, 0x100000); // in the grid, no ground polygon
    capture_cars();
    EXPECT_TRUE(scene_meshes.empty());
    EXPECT_EQ(cars_native[1], 1);
    EXPECT_EQ(cars_native[2], 1);
    // On its ground, but its driving line (the pose of a car the game does not draw) lies
    // outside RAM; and a matrix stack whose top leads outside RAM.
    flat_ground(0, 0x100000, 0);
    put(car_at(2), C::DrivingLine.off, 0x0A000000);
    capture_cars();
    EXPECT_TRUE(scene_meshes.empty());
    put(car_at(2), C::DrivingLine.off, static_cast<int32_t>(kLine));
    capture_cars();
    EXPECT_EQ(scene_meshes.size(), 1u);
    machine()->write32(kel::vtr::MainMatrixTop, 0x0A000000);
    capture_cars();
    EXPECT_FALSE(cars_captured);
    EXPECT_EQ(scene_meshes.size(), 1u);
}

// ---- Car meshes ----

// Bank and model slot of a mesh quad, from its command's texture entry (32 bank + slot + 4).
std::multiset<std::pair<int, int>> parts(const SceneMesh& mesh) {
    std::multiset<std::pair<int, int>> s;
    for (const MeshQuad& q : mesh.quads) {
        const int d = q.item.command[8] << 8 | q.item.command[9];
        s.insert({d / 32, d % 32 - 4});
    }
    return s;
}

TEST_F(CaptureCarsTest, CarMeshPartsAndBanks) {
    Machine& m = *machine();
    for (uint32_t bank = 0; bank < 4; ++bank)
        for (uint32_t id = 0; id < 32; ++id) {
            const uint32_t d = 32 * bank + id;
            m.write16(kel::vtr::TextureIdMap[64 * bank + id], static_cast<uint16_t>(d));
            m.write32(kel::vtr::TextureEntries + 8 * d, d);
        }
    const uint32_t car = car_at(1);
    m.write8(race::RivalBankIndices[1], 5);
    m.write16(kel::vtr::TextureBankTable[5], 2); // body bank 2
    m.write16(kel::vtr::TextureBankTable[2], 1); // shadow bank 1
    m.write8(race::WheelSets + 7, 6);
    m.write16(kel::vtr::TextureBankTable[6], 3); // wheel bank 3
    for (uint32_t k = 0; k < 3; ++k) m.write8(race::WheelSets + 4 + k, static_cast<uint8_t>(7 + k));
    for (uint32_t k : {6u, 7u, 8u, 9u, 10u, 12u}) write_square(k, 0);
    const Matrix34 at = identity_at(0, 0, 0x100000);

    using P = std::multiset<std::pair<int, int>>;
    EXPECT_EQ(parts(build_car_mesh(at, car)), (P{{1, 10}, {3, 7}, {3, 8}, {3, 9}, {2, 6}}));
    put(car, C::CrashTimer.off, 1);
    EXPECT_EQ(parts(build_car_mesh(at, car)), (P{{3, 7}, {3, 8}, {3, 9}, {2, 6}})) << "no shadow";
    EXPECT_EQ(parts(build_far_car_mesh(at, car)), (P{{2, 12}}));
    // A model whose counts are out of range is left out; so is a table outside RAM.
    m.write32(race::CarModels.vertexCounts + 4 * 8, 4097);
    m.write32(race::CarModels.vertices + 4 * 9, 0x0A000000);
    EXPECT_EQ(parts(build_car_mesh(at, car)), (P{{3, 7}, {2, 6}}));

    // Wheels at their offsets: the front pair steered, every wheel spun.
    put(car, C::CrashTimer.off, 0);
    write_square(8, 0);
    write_square(9, 0);
    m.write32(race::WheelOffsets[0][0], 0x20000); // x
    m.write32(race::WheelOffsets[2][2], 0x30000); // z, taken negated
    put(car, C::SteerAngle.off, 0x2000);          // steer 0x4000: a quarter turn
    const SceneMesh mesh = build_car_mesh(at, car);
    bool steered = false, rear = false;
    for (const MeshQuad& q : mesh.quads) {
        const int d = q.item.command[8] << 8 | q.item.command[9];
        const CornerRecord& c = q.item.corners;
        if (d == 32 * 3 + 7 + 4) {
            // Steered a quarter turn: vertex 0 (-s, -s, 0) keeps x at the offset, its x in z.
            EXPECT_EQ(c[0], 0x20000);
            EXPECT_EQ(std::abs(c[2] - 0x100000), 0x1000);
            steered = true;
        }
        if (d == 32 * 3 + 9 + 4) {
            EXPECT_EQ(c[0], -0x1000) << "not steered";
            EXPECT_EQ(c[2], 0x100000 - 0x30000);
            rear = true;
        }
    }
    EXPECT_TRUE(steered);
    EXPECT_TRUE(rear);
}

TEST_F(CaptureCarsTest, NativeWheelsAndPellixWheelsGame) {
    for (uint32_t k = 0; k < 3; ++k) machine()->write8(race::WheelSets + 4 + k, 7);
    write_tyre(7);
    const uint32_t car = car_at(1);
    put(car, C::CrashTimer.off, 1); // no shadow, no body model: the wheels alone
    write_matrix(machine()->read32(kel::vtr::MainMatrixTop), identity_at(0, 0, 0x200000));
    const Matrix34 at = identity_at(0, 0, 0x200000);
    const size_t gameWheel = 9;

    capture_object_model(0, 7, 0);
    ASSERT_EQ(scene_meshes.size(), 1u) << "the tyre is recognised";
    EXPECT_GT(scene_meshes[0].quads.size(), gameWheel);
    EXPECT_EQ(current_mesh, 0);
    EXPECT_TRUE(wheel_mesh_open);
    EXPECT_GT(build_car_mesh(at, car).quads.size(), 3 * gameWheel);
    // A wheel of a car mesh is not captured again.
    capture_object_model(0, 7, 0);
    EXPECT_EQ(scene_meshes.size(), 1u);

    reset_capture();
    setenv("PELLIX_WHEELS", "game", 1);
    reset_capture_caches();
    capture_object_model(0, 7, 0);
    EXPECT_TRUE(scene_meshes.empty());
    EXPECT_EQ(current_mesh, -1);
    EXPECT_FALSE(wheel_mesh_open);
    EXPECT_EQ(build_car_mesh(at, car).quads.size(), 3 * gameWheel) << "the game's wheel models";

    // A slot whose table lies outside RAM is not captured.
    unsetenv("PELLIX_WHEELS");
    reset_capture_caches();
    machine()->write32(race::CarModels.polygons + 4 * 7, 0x0A000000);
    capture_object_model(0, 7, 0);
    EXPECT_TRUE(scene_meshes.empty());
}

TEST_F(CaptureCarsTest, CarModelCaptureConditions) {
    write_square(6, 0);
    write_matrix(machine()->read32(kel::vtr::MainMatrixTop), identity_at(0, 0, 0x100000));
    struct Case {
        bool scene, full;
        uint8_t skip;
        bool captured;
    } cases[] = {
        {true, true, 0, true},
        {true, true, 1, false},
        {true, false, 0, false},
        {false, true, 0, false},
    };
    for (const Case& t : cases) {
        reset_capture();
        kel::vtr::capture_scene = t.scene;
        kel::vtr::draw_distance_full = t.full;
        current_mesh = 4;
        capture_car_model(0, car_at(1), t.skip);
        EXPECT_TRUE(car_polygons);
        EXPECT_EQ(current_mesh, t.captured ? 0 : -1);
        EXPECT_EQ(scene_meshes.size(), t.captured ? 1u : 0u);
    }
}

// ---- Pose smoothing and the hand-over ----

TEST_F(CaptureCarsTest, PoseApproachesTheGamesAnglesAndSettles) {
    const uint32_t car = car_at(1);
    put(car, C::DrivingLine.off, static_cast<int32_t>(kLine));
    put(car, C::LineIndex.off, 2);
    machine()->write16(kLine + 48 + 36, 0x0100); // X target while not drawn
    machine()->write16(kLine + 48 + 40, 0xFF00); // Z target: -0x100
    car_capture_count = 1;
    CarPose p = smoothed_car_angles(car).value();
    EXPECT_EQ(p.angleX, 0x100);
    EXPECT_EQ(p.angleZ, -0x100);
    EXPECT_FALSE(p.settled);

    // Drawn from now on: X toward 0x100 + 1000, Z toward -0x100 - 1000.
    put(car, C::State.off, kDetailMiddle);
    put(car, C::Pitch.off, 0x100 + 1000);
    put(car, C::Roll.off, 0x7FFF0000 | ((-0x100 - 1000) & 0xFFFF)); // only the low 16 bits count
    const int32_t steps[] = {206, 370, 500, 603, 685, 750, 802, 843, 875, 901,
                             921, 937, 950, 960, 968, 975, 980, 984, 1000};
    for (size_t k = 0; k < std::size(steps); ++k) {
        ++car_capture_count;
        p = smoothed_car_angles(car).value();
        EXPECT_EQ(p.angleX, 0x100 + steps[k]) << k;
        EXPECT_EQ(p.angleZ, -0x100 - steps[k]) << k;
        EXPECT_EQ(p.settled, k + 1 == std::size(steps)) << k;
        EXPECT_EQ(smoothed_car_angles(car)->angleX, p.angleX) << "once per capture frame";
    }
    // Settled and drawn: the game's angles at once.
    put(car, C::Pitch.off, 0x3000);
    ++car_capture_count;
    EXPECT_EQ(smoothed_car_angles(car)->angleX, 0x3000);

    // The difference is 16-bit: from 0x7F00 toward -0x7F00 is +0x200 across the wrap.
    put(car, C::State.off, 0);
    machine()->write16(kLine + 48 + 36, 0x8100);
    car_pose_cache[1].angleX = 0x7F00;
    car_pose_cache[1].settled = false;
    ++car_capture_count;
    EXPECT_EQ(smoothed_car_angles(car)->angleX, static_cast<int16_t>(0x7F00 + 106));
    // An entry more than 3 capture frames old starts over at the targets.
    car_capture_count += 4;
    EXPECT_EQ(smoothed_car_angles(car)->angleX, static_cast<int16_t>(0x8100));
    // A driving line outside RAM gives no pose.
    put(car, C::DrivingLine.off, 0x0A000000);
    ++car_capture_count;
    EXPECT_FALSE(smoothed_car_angles(car).has_value());
}

TEST_F(CaptureCarsTest, HandOverKeepsTheNativePlacementThenTheGamesHeightThenItsMatrix) {
    const uint32_t car = car_at(1);
    machine()->write32(race::CarCount, 2);
    write_square(6, 0, 0);
    put(car, C::X.off, 0x10000);
    put(car, C::Y.off, 0x5000);
    put(car, C::Z.off, 0x200000);
    put(car, C::Lift.off, 0x100);
    flat_ground(0x10000, 0x200000, 0x3000);
    put(car, C::DrivingLine.off, static_cast<int32_t>(kLine));
    const uint32_t stack = machine()->read32(kel::vtr::MainMatrixTop);
    // Frame 1: the car is beyond the game's drawing, captured natively on its ground.
    capture_cars();
    ASSERT_EQ(scene_meshes.size(), 1u);
    EXPECT_EQ(scene_meshes[0].quads[0].item.corners[1], 0x3000 + 0x100);
    // From frame 2 the game draws it, at its own matrix (translation 0x444 in y).
    put(car, C::State.off, kDetailMiddle);
    put(car, C::Pitch.off, 1000);
    std::vector<int32_t> heights;
    for (int frame = 2; frame <= 21; ++frame) {
        scene_meshes.clear();
        write_matrix(machine()->read32(kel::vtr::MainMatrixTop), identity_at(0, 0, 0));
        capture_cars();
        write_matrix(stack, identity_at(0x10000, 0x444, 0x200000));
        capture_car_model(0, car, 0);
        ASSERT_EQ(scene_meshes.size(), 1u);
        heights.push_back(scene_meshes[0].quads[0].item.corners[1]);
        current_mesh = -1;
    }
    std::vector<int32_t> want(20, 0x5000 + 0x100); // the game's height, smoothed angles
    want[0] = 0x3000 + 0x100;                      // the first frame keeps the ground
    want[18] = want[19] = 0x444;                   // settled: the game's own matrix
    EXPECT_EQ(heights, want);
}

// ---- Ground heights ----

TEST_F(CaptureCarsTest, TriangleHeightTable) {
    const GroundPoint p{0, 10, 0}, q{100, 20, 0}, r{0, 30, 100};
    struct Case {
        double x, z;
        bool inside;
        double height;
    } cases[] = {
        {0, 0, true, 10},     {100, 0, true, 20}, {0, 100, true, 30}, {50, 0, true, 15},
        {25, 25, true, 17.5}, {-1, 0, false, 0},  {60, 60, false, 0}, {0, -0.5, false, 0},
    };
    for (const Case& t : cases) {
        const std::optional<double> h = triangle_height(t.x, t.z, p, q, r);
        ASSERT_EQ(h.has_value(), t.inside) << t.x << " " << t.z;
        EXPECT_NEAR(h.value_or(0), t.height, 1e-9) << t.x << " " << t.z;
    }
    EXPECT_FALSE(triangle_height(0, 0, {0, 0, 0}, {1, 0, 0}, {0.5, 0, 0.5}).has_value())
        << "an area below one unit";
}

// Course 2's override list replaces a cell's own ground list while the car's segment is at
// most 70; a count of 0 ends the search. Own list: polygon 0 at 0x3000; override: polygon 1
// at 0x7000, at byte offset 2 of the polygon-number list.
TEST_F(CaptureCarsTest, GroundHeightTakesCourseTwosOverrideList) {
    namespace v = kel::vtr;
    Machine& m = *machine();
    const uint32_t car = car_at(1);
    const int32_t x = 0x10000, z = 0x200000;
    flat_ground(x, z, 0x3000);
    const uint32_t cell = ((static_cast<uint32_t>(x) + 0x4000000u) >> 21) +
                          ((0x3FFFFFFu - static_cast<uint32_t>(z)) >> 21) * 64;
    const uint32_t second = v::GroundPolygons + v::GroundPolygon::Size;
    m.write32(second + v::GroundPolygon::Flags, 0x0F000000);
    m.write32(second + v::GroundPolygon::Height, 0x7000);
    m.write16(v::GroundPolygonList[1], 1);
    struct Case {
        uint32_t course;
        int32_t segment;
        uint16_t listedCell, count;
        int32_t want;
    } cases[] = {
        {2, 70, static_cast<uint16_t>(cell), 1, 0x7000},
        {2, 0, static_cast<uint16_t>(cell), 1, 0x7000},
        {2, 71, static_cast<uint16_t>(cell), 1, 0x3000},
        {2, 70, static_cast<uint16_t>(cell), 0, 0x3000},
        {2, 70, static_cast<uint16_t>(cell + 1), 1, 0x3000},
        {1, 70, static_cast<uint16_t>(cell), 1, 0x3000},
    };
    for (const Case& t : cases) {
        m.write32(v::CourseNumber, t.course);
        put(car, C::Segment.off, t.segment);
        m.write16(v::GroundOverrideCells[0], t.listedCell);
        m.write16(v::GroundOverrideCells[1], 0);
        m.write16(v::GroundOverrideLists + v::GroundOverrideEntry::Offset, 2);
        m.write16(v::GroundOverrideLists + v::GroundOverrideEntry::Count, t.count);
        EXPECT_EQ(ground_polygon_height(car, x, z), std::optional<int32_t>(t.want))
            << t.course << " " << t.segment << " " << t.listedCell << " " << t.count;
    }
}

class GroundOffsetTest : public CaptureCarsTest {
  protected:
    // Course 0, list 0 of cell: one quadrangle; list 1 empty.
    void drawing_polygon(uint32_t cell, std::array<Vertex, 4> v, uint16_t mode = 0,
                         uint32_t slot = 0) {
        Machine& m = *machine();
        const uint32_t counts = kLists, pointers = kLists + 0x2000, empty = kLists + 0x6000;
        const uint32_t vertices = kLists + 0x8000, polygon = kLists + 0xA000 + 24 * slot;
        m.write32(race::CourseCellHeaders + 0, counts);
        m.write32(race::CourseCellHeaders + 4, pointers);
        m.write32(race::CourseCellHeaders + 8, empty);
        m.write32(race::CourseCellHeaders + 12, pointers);
        m.write32(race::CourseListBase1[0], 0);
        m.write32(race::CourseVertices1[0], vertices);
        m.write16(counts + 2 * cell, 1);
        m.write32(pointers + 4 * cell, polygon);
        m.write16(polygon + 12, mode);
        for (uint16_t j = 0; j < 4; ++j) {
            m.write16(polygon + 16 + 2 * j, static_cast<uint16_t>(4 * slot + j));
            const uint32_t a = vertices + 12 * (4 * slot + j);
            m.write32(a, static_cast<uint32_t>(v[j].x));
            m.write32(a + 4, static_cast<uint32_t>(v[j].y));
            m.write32(a + 8, static_cast<uint32_t>(v[j].z));
        }
    }
    static uint32_t cell_of(int32_t x, int32_t z) {
        return (((0x3FFFFFFu - static_cast<uint32_t>(z)) >> 21) & 63) * 64 +
               (((static_cast<uint32_t>(x) - 0x4000000u) >> 21) & 63);
    }
    static std::array<Vertex, 4> square(int32_t x, int32_t z, int32_t y, int32_t s = 0x10000) {
        return {{{x - s, y, z - s}, {x + s, y, z - s}, {x + s, y, z + s}, {x - s, y, z + s}}};
    }
};

TEST_F(GroundOffsetTest, DrawnGroundHeightSplitsNeighboursAndReference) {
    const int32_t x = 0x10000, z = 0x200000;
    const uint32_t cell = cell_of(x, z);
    // A twisted quadrangle: split A (0-1-2) meets the point on the rising diagonal, split B
    // (0-1-3) on the level one; the candidate is their mean.
    auto twisted = square(x, z, 0);
    twisted[2].y = 0x10000;
    drawing_polygon(cell, twisted);
    EXPECT_EQ(drawn_ground_height(x, z, 0x4000), 0x4000);
    EXPECT_EQ(drawn_ground_height(x, z, 0x4000 + 0x18000), 0x4000) << "at the reference limit";
    EXPECT_EQ(drawn_ground_height(x, z, 0x4000 + 0x18001), std::nullopt) << "too far";
    drawing_polygon(cell, square(x, z, 0x2000), 5);
    EXPECT_EQ(drawn_ground_height(x, z, 0), std::nullopt) << "depth mode above 4";
    // Nothing in the car's cell: the neighbour right of it is searched.
    drawing_polygon(cell, square(x + 0x100000, z, 0x2000));
    EXPECT_EQ(drawn_ground_height(x, z, 0), std::nullopt) << "the point lies outside it";
    drawing_polygon(cell + 1, square(x + 0x180000, z, 0x3000, 0x200000), 0, 1);
    EXPECT_EQ(drawn_ground_height(x, z, 0), 0x3000);
    machine()->write32(kel::vtr::CourseNumber, 3);
    EXPECT_EQ(drawn_ground_height(x, z, 0), std::nullopt) << "courses 0..2 only";
}

TEST_F(GroundOffsetTest, OffsetOnlyInSubFrameModeWithTheCapture) {
    const uint32_t car = car_at(1);
    const int32_t x = 0x10000, z = 0x200000;
    put(car, C::X.off, x);
    put(car, C::Z.off, z);
    drawing_polygon(cell_of(x, z), square(x, z, 0x8000));
    struct Case {
        bool subframes, scene;
        int32_t want;
    } cases[] = {
        {false, true, 0x1000},
        {true, false, 0x1000},
        {false, false, 0x1000},
        {true, true, 0x8000},
    };
    for (const Case& t : cases) {
        ground_offset_cache = {};
        fixtures::enter_race_state(t.subframes);
        ASSERT_EQ(kel::vtr::subframe_active(), t.subframes);
        kel::vtr::capture_scene = t.scene;
        EXPECT_EQ(car_ground_offset(car, 0x1000), t.want) << t.subframes << t.scene;
    }

    // Once per field; kept while no drawing polygon is found, dropped after 3 fields.
    Machine& m = *machine();
    m.fieldCounter = 10;
    ground_offset_cache = {};
    EXPECT_EQ(car_ground_offset(car, 0x1000), 0x8000);
    m.write16(kLists + 2 * cell_of(x, z), 0);
    EXPECT_EQ(car_ground_offset(car, 0x1000), 0x8000) << "same field and key";
    m.fieldCounter = 11;
    EXPECT_EQ(car_ground_offset(car, 0x1000), 0x8000) << "none found: the offset stays";
    m.fieldCounter = 15;
    EXPECT_EQ(car_ground_offset(car, 0x1000), 0x1000) << "more than 3 fields later";
}

} // namespace
