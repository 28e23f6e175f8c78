// The scene capture's hooks and frame queue on synthetic console memory: the corner banks, the
// wide records, the camera of the ground capture, the frame end's packing (commands, wide
// commands, draw items in order) and the queue of the four newest frames.
#include "gfx/capture.h"

#include "fixtures/race_rig.h"
#include "port/core/core_ram.h"
#include "port/race/0602c494_tyres_and_sort.h"
#include "port/race/race_ram.h"
#include "vtr/machine.h"
#include "vtr/switches.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace kel::gfx;
using kel::vtr::Machine;
using kel::vtr::machine;

// Expected offsets in these tests are this base plus 32 for each command: the command at drawing
// position r counts as kTable + 32 * (r + 1), so the first is at kTable + 32, not at kTable
// itself.
constexpr uint32_t kTable = 0x1000; // the command table's ZRA1 VRAM offset

// The tag sits in word 0, the first corner's x, so a test can tell from a draw item's corners
// which hook call it came from. Word 2 is that corner's depth.
CornerRecord tagged(int32_t tag) {
    CornerRecord c{};
    c[0] = tag;
    c[2] = 0x10000;
    c[12] = 1;
    return c;
}

// Each test plays one frame in the game's order: write_frame puts the frame-end words in console
// memory, the hooks hand over corners and wide records, and capture_frame packs both into a
// CaptureFrame at the back of the queue. Both switches are on by default, and the tests that need
// one off clear it themselves.
class CaptureFrameTest : public ::testing::Test {
  protected:
    // The fixture's members exist before SetUp runs, so a capture already holds the hooks when the
    // state is reset. The extra width of 40 is the one the screen edges in
    // WideRecordScreenTestAndKey are worked out for.
    void SetUp() override {
        fixtures::reset_race_machine();
        reset_capture();
        reset_capture_caches();
        kel::vtr::capture_scene = true;
        kel::vtr::wide_extra_width = 40;
    }
    void TearDown() override {
        fixtures::reset_race_machine();
        reset_capture();
    }
    // Held in an optional so that a test can end the capture and make another one midway.
    // Constructed in place, it is there from the start of every test.
    std::optional<SceneCapture> capture_{std::in_place}; // the game's hooks reach the capture

    // The frame end's words for polygons with these keys by merged place: the count, the
    // command table, command i filled with i + 1, and the radix sort's order and key copy.
    void write_frame(const std::vector<uint16_t>& keys) {
        // The key vector is indexed by merged place, with the first processor's polygons ahead of
        // the second's. The split between them is not stored here: it is the argument a test later
        // gives to capture_frame.
        Machine& m = *machine();
        const uint32_t n = static_cast<uint32_t>(keys.size());
        m.write32(kel::vtr::MasterSortCount, n);
        // The table base is written as a full address, while a captured frame carries just the
        // offset part, 0x1000.
        m.write32(kel::vtr::CommandTableBase, 0x25C00000 | kTable);
        // Commands are laid down in drawing order, not by place. With keys 0x100, 0x300, 0x200 the
        // polygon at place 2 is drawn second and therefore owns the command filled with 2.
        for (uint32_t i = 0; i < n; ++i)
            for (uint32_t b = 0; b < 32; ++b)
                m.write8(kel::vtr::CommandStagingBuffer + 32 * i + b, static_cast<uint8_t>(i + 1));
        std::vector<uint32_t> order(n);
        std::iota(order.begin(), order.end(), 0u);
        // The sort has to be stable: polygons with equal keys stay in the order of their places,
        // and the tests with equal keys count on that.
        std::stable_sort(order.begin(), order.end(),
                         [&](uint32_t a, uint32_t b) { return keys[a] < keys[b]; });
        // The two lists are indexed differently. The first maps a drawing position to a place and
        // the second maps a place to its key: keys 0x100, 0x300, 0x200 give the order 0, 2, 1,
        // while the key copy stays as passed in.
        for (uint32_t i = 0; i < n; ++i) {
            m.write16(kel::vtr::PolygonSortKeys[i], static_cast<uint16_t>(order[i]));
            m.write16(kel::vtr::RadixKeyCopy + 2 * i, keys[i]);
        }
    }
    // The screen corners are all zero, which lies inside the picture, so the record passes the
    // screen test. The mode, texture and bank are fixed, and the tests rebuild the expected
    // command from the same 0x10, 30 and 2.
    static void wide(uint8_t bank, uint32_t index, uint32_t depth, int32_t tag) {
        capture_wide_record(bank, index, {}, 0x10, 30, 2, depth, tagged(tag));
    }
    // The depth value whose key is k.
    static uint32_t depth_of_key(uint16_t k) { return 0u - (uint32_t{k} << 12); }
    // The car flag and word A get values other than zero so that a test can see them arrive
    // unchanged in the draw item.
    static MeshQuad quad(uint16_t key, int32_t tag) {
        MeshQuad q;
        q.item.corners = tagged(tag);
        q.item.carFlag = 1;
        q.item.wordA = 7;
        q.depthKey = key;
        return q;
    }
    // Reads the tags back in item order, so a whole drawing order can be compared in one line.
    static std::vector<int32_t> tags(const CaptureFrame& f) {
        std::vector<int32_t> t;
        for (const DrawItem& d : f.items) t.push_back(d.corners[0]);
        return t;
    }
};

// ---- Hooks ----

// The game's hooks reach the capture only while a scene capture exists: a second one going
// leaves the hooks to the first, the last one going empties the capture and leaves the hooks
// doing nothing until the next is made.
TEST_F(CaptureFrameTest, TheHooksReachTheCaptureWhileAnyIsHeld) {
    // A complete frame: both polygons have corners, and the wide record's key 0x150 falls between
    // their keys. Every hook whose effect is checked below is called once.
    const auto draw_frame = [this] {
        write_frame({0x100, 0x200});
        capture_corners(0, 0, tagged(100));
        capture_corners(0, 1, tagged(101));
        wide(0, 1, depth_of_key(0x150), 200);
        capture_cars();
        capture_frame(2);
    };
    // Captures are counted, so making a second and dropping it at once must not detach the first.
    std::optional<SceneCapture> second{std::in_place};
    second.reset();
    draw_frame();
    ASSERT_EQ(capture_queue.size(), 1u) << "the first capture still holds the hooks";
    EXPECT_EQ(capture_queue.back().cornersComplete, 1);
    EXPECT_EQ(capture_queue.back().wideBefore.size(), 1u);
    EXPECT_EQ(car_capture_count, 1u);

    capture_.reset();
    EXPECT_TRUE(capture_queue.empty()) << "the last capture going empties the queue";
    EXPECT_EQ(car_capture_count, 0u);
    // write_frame still fills console memory here. Just the hooks are idle, so the empty banks and
    // queue below show that they returned early.
    draw_frame();
    EXPECT_TRUE(capture_queue.empty()) << "without a capture the hooks do nothing";
    EXPECT_TRUE(corner_banks[0].present.empty());
    EXPECT_TRUE(wide_records.empty());
    EXPECT_EQ(car_capture_count, 0u);

    capture_.emplace();
    draw_frame();
    ASSERT_EQ(capture_queue.size(), 1u) << "a new capture takes the hooks again";
    // The serial is 1 again, not 2, because the last capture's end also reset the frame numbering.
    EXPECT_EQ(capture_queue.back().serial, 1u);
}

// Bank 1 is addressed by the second processor's list index, which starts at 600, so index 4696 is
// stored at 4096. Each bank takes the places 0 to 4096. An index below 600 must be refused before
// the subtraction, as the unsigned result would wrap.
TEST_F(CaptureFrameTest, CornerBankIndexBounds) {
    struct Case {
        uint8_t bank;
        uint32_t index;
        int64_t stored; // bank index, -1: ignored
    } cases[] = {
        {0, 0, 0},    {0, 4096, 4096}, {0, 4097, -1}, {1, 600, 0},
        {1, 599, -1}, {1, 4696, 4096}, {1, 4697, -1}, {1, 0xFFFFFFFF, -1},
    };
    for (const Case& t : cases) {
        clear_capture();
        // The hook takes the mesh and the car flag from these globals at the moment it stores the
        // corners, so they have to be set before the call.
        current_mesh = 3;
        car_polygons = true;
        capture_corners(t.bank, t.index, tagged(55));
        const CornerBank& b = corner_banks[t.bank];
        if (t.stored < 0) {
            EXPECT_TRUE(b.corners.empty()) << int{t.bank} << " " << t.index;
            continue;
        }
        const auto k = static_cast<size_t>(t.stored);
        // A bank grows just as far as the highest place stored: index 4096 leaves 4097 entries,
        // and the ones skipped on the way are filled with the absent values checked below.
        ASSERT_EQ(b.corners.size(), k + 1) << t.index;
        EXPECT_EQ(b.present.size(), k + 1);
        EXPECT_EQ(b.corners[k][0], 55);
        EXPECT_TRUE(b.present[k]);
        EXPECT_EQ(b.meshId[k], 3);
        EXPECT_TRUE(b.carFlag[k]);
        if (k > 0) {
            EXPECT_FALSE(b.present[0]) << "places never stored read as absent";
            EXPECT_EQ(b.meshId[0], -1);
            EXPECT_FALSE(b.carFlag[0]);
        }
    }
    current_mesh = -1;
    car_polygons = false;
    kel::vtr::capture_scene = false;
    clear_capture();
    capture_corners(0, 1, tagged(1));
    EXPECT_TRUE(corner_banks[0].corners.empty()) << "nothing without the scene capture";
}

TEST_F(CaptureFrameTest, WideRecordScreenTestAndKey) {
    // W = 40: x on screen from -216 to 215, y from -127 to 80.
    const auto quad_at = [](int32_t x, int32_t y) {
        return std::array<int32_t, 8>{x, y, x, y, x, y, x, y};
    };
    struct Case {
        std::array<int32_t, 8> screen;
        bool on;
    } cases[] = {
        {quad_at(-217, 0), false},
        {quad_at(-216, 0), true},
        {quad_at(216, 0), false},
        {quad_at(215, 0), true},
        {quad_at(0, -128), false},
        {quad_at(0, -127), true},
        {quad_at(0, 81), false},
        {quad_at(0, 80), true},
        {{-300, 0, 300, 0, 300, 0, -300, 0}, true}, // spans the screen
        {{-300, -200, -300, -200, 0, -200, 0, 200}, true},
    };
    // The box around the four corners decides, not the single corners. In the last case each
    // corner lies outside the picture, yet the box from (-300, -200) to (0, 200) overlaps it, so
    // the record counts as on screen.
    for (const Case& t : cases) EXPECT_EQ(wide_record_on_screen(t.screen), t.on) << t.screen[0];

    capture_wide_record(1, 650, quad_at(-217, 0), 0x53, 40, 3, 0x123456, tagged(1));
    EXPECT_TRUE(wide_records.empty());
    // Mesh ids start at 0, so 0 already means an open mesh and -1 means none.
    current_mesh = 0;
    capture_wide_record(1, 650, quad_at(0, 0), 0x53, 40, 3, 0x123456, tagged(1));
    EXPECT_TRUE(wide_records.empty()) << "polygons of a captured mesh are never widened";
    current_mesh = -1;
    capture_wide_record(1, 650, quad_at(0, 0), 0x53, 40, 3, 0x123456, tagged(9));
    ASSERT_EQ(wide_records.size(), 1u);
    const WideRecord& r = wide_records[0];
    EXPECT_EQ(r.bank, 1);
    EXPECT_EQ(r.sortIndex, 650u);
    EXPECT_EQ(r.modeWord, 0x53);
    EXPECT_EQ(r.textureId, 40);
    EXPECT_EQ(r.textureBank, 3);
    // In numbers, 0 - 0x123456 is 0xFFEDCBAA, shifted down 0xFFEDC, and the top digit falls away.
    // The negation gives a greater depth a smaller key, and smaller keys are drawn first.
    EXPECT_EQ(r.depthKey, 0xFEDC); // (0 - 0x123456) >> 12, low 16 bits
    EXPECT_EQ(r.corners[0], 9);
    kel::vtr::wide_extra_width = 0;
    capture_wide_record(0, 0, quad_at(0, 0), 0, 9, 0, 0, tagged(1));
    EXPECT_EQ(wide_records.size(), 1u) << "nothing without the wide picture";
}

TEST_F(CaptureFrameTest, CameraOfTheCourseDrawing) {
    Machine& m = *machine();
    // Word 1 is set and word 7 is zero, so the height depends on words 9 and 10 while word 11
    // drops out: 0x20000 + 0x30000 gives -0x50000. With word 4 negated it is 0x20000 - 0x30000,
    // hence +0x10000.
    const int32_t words[12] = {0x10000, 0x10000, 0,       0,       0x10000, 0,
                               0,       0,       0x10000, 0x20000, 0x30000, 5};
    // The skip word alone does not hide texture 151: on course 2 it is set and the texture stays.
    // The up sign follows the sign of word 4.
    struct Case {
        uint32_t course;
        uint16_t skipWord;
        int32_t m4;
        bool hide151;
        int32_t upSign, height;
    } cases[] = {
        // height = -((m1 m9 + m4 m10 + m7 m11) >> 16)
        {0, 1, 0x10000, true, 1, -0x50000},
        {1, 0, 0x10000, false, 1, -0x50000},
        {2, 1, 0x10000, false, 1, -0x50000},
        {0, 1, -0x10000, true, -1, 0x10000},
    };
    kel::vtr::draw_distance_cells = 63;
    for (const Case& t : cases) {
        const uint32_t top = m.read32(kel::vtr::SecondMatrixTop);
        for (uint32_t i = 0; i < 12; ++i)
            m.write32(top + 4 * i, static_cast<uint32_t>(i == 4 ? t.m4 : words[i]));
        m.write32(kel::vtr::NearLimit, 0x8000);
        m.write16(kel::vtr::race::CourseTextureBank, 0x0107);
        m.write32(kel::vtr::CourseNumber, t.course);
        m.write16(kel::vtr::Texture151Skip, t.skipWord);
        // Column and row follow the course grid's cells of 0x200000: (0x100000 + 0x4000000) >> 21
        // is 32 and (0x3FFFFFF - 0x40000) >> 21 is 31. Rows count down as z grows.
        m.write32(kel::vtr::race::FocusPoint[0], 0x100000);
        m.write32(kel::vtr::race::FocusPoint[2], 0x40000);
        // Cleared for each case, so a valid record can only come from the call that follows.
        capture_camera_record = {};
        capture_camera();
        const CaptureCamera& c = capture_camera_record;
        ASSERT_TRUE(c.valid);
        EXPECT_EQ(c.view[9], 0x20000);
        EXPECT_EQ(c.view[4], t.m4);
        EXPECT_EQ(c.nearZ, 0x8000);
        EXPECT_EQ(c.textureBank, 0x0107);
        EXPECT_EQ(c.course, static_cast<int32_t>(t.course));
        EXPECT_EQ(c.cellColumn, 32);
        EXPECT_EQ(c.cellRow, 31);
        EXPECT_EQ(c.hide151, t.hide151) << t.course;
        EXPECT_EQ(c.upSign, t.upSign);
        EXPECT_EQ(c.height, t.height);
    }
    // A stack top outside RAM is no camera, and no fault.
    capture_camera_record = {};
    m.write32(kel::vtr::SecondMatrixTop, 0x0A000000);
    // Makes sure that the 48 bytes of a matrix really have no host memory at this address;
    // otherwise the check below would prove nothing.
    ASSERT_EQ(m.hostPointer(0x0A000000, 48), nullptr);
    capture_camera();
    EXPECT_FALSE(capture_camera_record.valid);
    // Off without the draw distance.
    kel::vtr::draw_distance_cells = 0;
    // The stack top is valid again, so the switch alone keeps the record empty.
    m.write32(kel::vtr::SecondMatrixTop, kel::vtr::SecondMatrixFirst);
    capture_camera();
    EXPECT_FALSE(capture_camera_record.valid);
}

// ---- Frame end ----

TEST_F(CaptureFrameTest, OnlyTheWidePictureQueuesCommandsAndWideCommandsWithoutItems) {
    // Without the scene capture no corners are expected, so their absence must neither warn nor
    // hold back the commands.
    kel::vtr::capture_scene = false;
    write_frame({0x100, 0x200});
    wide(0, 1, depth_of_key(0x150), 200);
    wide(0, 2, depth_of_key(0x300), 201);
    testing::internal::CaptureStderr();
    capture_frame(2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(capture_queue.size(), 1u);
    const CaptureFrame& f = capture_queue.back();
    EXPECT_EQ(f.serial, 1u);
    EXPECT_EQ(f.tableOffset, kTable);
    EXPECT_EQ(f.commandCount, 2u);
    ASSERT_EQ(f.commands.size(), 64u);
    EXPECT_EQ(f.commands[0], 1);
    EXPECT_EQ(f.commands[63], 2);
    const auto command = make_zra1_command(0x10, 30, 2, {});
    ASSERT_EQ(f.wideBefore.size(), 1u);
    // A wide command ahead of a polygon takes the offset of that polygon's command: key 0x150
    // comes before the second polygon, so 2 * 32. One behind all polygons takes the last command's
    // offset, which is also 64 with two polygons.
    EXPECT_EQ(f.wideBefore[0].offset, kTable + 64);
    EXPECT_EQ(f.wideBefore[0].command, command);
    ASSERT_EQ(f.wideAfter.size(), 1u);
    EXPECT_EQ(f.wideAfter[0].offset, kTable + 64);
    EXPECT_EQ(f.cornersComplete, 0);
    EXPECT_TRUE(f.items.empty());
    EXPECT_EQ(f.groundCount, 0u);
}

TEST_F(CaptureFrameTest, ItemsInterleaveWideRecordsAndMeshQuadsByKeyAndPlace) {
    // Places 0 and 1 from the first processor, place 2 from the second's list (index 600).
    // Keys by place 0x100, 0x300, 0x200: drawing order 0, 2, 1. Place 1 belongs to mesh 0.
    write_frame({0x100, 0x300, 0x200});
    // Mesh and car flag are switched around each call because they are stored per polygon: place 1
    // alone joins mesh 0, and place 2 alone carries the car flag.
    capture_corners(0, 0, tagged(100));
    current_mesh = 0;
    capture_corners(0, 1, tagged(101));
    current_mesh = -1;
    car_polygons = true;
    capture_corners(1, 600, tagged(102));
    car_polygons = false;
    wide(0, 1, depth_of_key(0x200), 200);   // (0x200, 2): before the polygon at place 2
    wide(1, 601, depth_of_key(0x300), 201); // place 601 - 600 + 2 = 3: (0x300, 6) after all
    wide(0, 2, depth_of_key(0x200), 202);   // (0x200, 4): equal to place 2's, before it
    SceneMesh named, unnamed;
    named.quads = {quad(0x050, 301), quad(0x300, 300)}; // first place 1: (key, 3)
    unnamed.quads = {quad(0x200, 310)};                 // no polygon names it: (key, 0)
    // The order of the pushes sets the ids. The first mesh becomes 0, the one place 1 refers to,
    // and the second becomes 1, which no polygon mentions.
    push_scene_mesh(std::move(named));
    push_scene_mesh(std::move(unnamed));

    capture_frame(2);
    ASSERT_EQ(capture_queue.size(), 1u);
    const CaptureFrame& f = capture_queue.back();
    ASSERT_EQ(f.cornersComplete, 1);
    EXPECT_EQ(f.groundCount, 0u) << "no course camera this frame";
    // Between two polygons the wide records come before the mesh quads. So 310 follows 200 and 202
    // although its second key is 0, and 201 precedes 300 at the end. Place 1 belongs to a mesh, so
    // tag 101 is missing.
    EXPECT_EQ(tags(f), (std::vector<int32_t>{301, 100, 200, 202, 310, 102, 201, 300}));
    // An item shares the offset of the polygon command it is drawn before or with. The two at the
    // end share the third and last command, 96, whose polygon has no item here.
    const std::vector<uint32_t> offsets = {32, 32, 64, 64, 64, 64, 96, 96};
    for (size_t k = 0; k < f.items.size(); ++k) {
        EXPECT_EQ(f.items[k].sequence, k);
        EXPECT_EQ(f.items[k].commandOffset, kTable + offsets[k]) << f.items[k].corners[0];
    }
    // Polygon items carry their drawing-order command and their own car flag.
    EXPECT_EQ(f.items[1].command[0], 1);
    EXPECT_EQ(f.items[1].carFlag, 0);
    EXPECT_EQ(f.items[5].command[0], 2);
    EXPECT_EQ(f.items[5].carFlag, 1);
    EXPECT_EQ(f.items[2].command, make_zra1_command(0x10, 30, 2, {}));
    EXPECT_EQ(f.items[2].carFlag, 0);
    EXPECT_EQ(f.items[0].carFlag, 1);
    EXPECT_EQ(f.items[0].wordA, 7u);
    // The mesh member draws no item of its own, but its command stays in the frame.
    ASSERT_EQ(f.commandCount, 3u);
    // Place 1 is drawn last, so its command is the third and starts at byte 64. Keeping it in the
    // table leaves the other commands' offsets as they were.
    EXPECT_EQ(f.commands[64], 3);
    ASSERT_EQ(f.wideBefore.size(), 2u);
    EXPECT_EQ(f.wideBefore[0].offset, kTable + 64);
    EXPECT_EQ(f.wideBefore[1].offset, kTable + 64);
    ASSERT_EQ(f.wideAfter.size(), 1u);
    EXPECT_EQ(f.wideAfter[0].offset, kTable + 96);

    // Everything of the frame is reset for the next one.
    EXPECT_TRUE(wide_records.empty());
    EXPECT_TRUE(corner_banks[0].corners.empty());
    EXPECT_TRUE(corner_banks[1].present.empty());
    EXPECT_TRUE(scene_meshes.empty());
    EXPECT_EQ(current_mesh, -1);
}

TEST_F(CaptureFrameTest, CourseGroundOpensTheItemsFarToNear) {
    // Course 0, cell 0, list 0: two double-sided level quads ahead of an identity camera,
    // the nearer first in the list.
    Machine& m = *machine();
    namespace race = kel::vtr::race;
    const uint32_t counts = 0x06050000, offsets = 0x06051000, polygons = 0x06052000,
                   vertices = 0x06053000, empty = 0x06054000;
    m.write32(race::CourseCellHeaders + 0, counts);
    // A cell has two lists, each with its own table of counts, and both point to the same offset
    // table here. The second list's count stays zero, so nothing is read through its offset.
    m.write32(race::CourseCellHeaders + 4, offsets);
    m.write32(race::CourseCellHeaders + 8, empty);
    m.write32(race::CourseCellHeaders + 12, offsets);
    m.write32(race::CourseVertices1[0], vertices);
    m.write32(race::CourseListBase1[0], polygons);
    m.write16(counts, 2);
    // The offset is added to the list base, which already holds the polygons' address, so 0 leads
    // to the first one.
    m.write32(offsets, 0);
    for (uint32_t q = 0; q < 2; ++q) {
        // The near quad is stored first on purpose: the far-first order checked below can then
        // only come from sorting by depth.
        const int32_t z = q == 0 ? 0x40000 : 0x80000;
        const int32_t v[4][3] = {{-0x10000, 0x10000, z},
                                 {0x10000, 0x10000, z},
                                 {0x10000, 0x10000, z + 0x20000},
                                 {-0x10000, 0x10000, z + 0x20000}};
        m.write16(polygons + 24 * q + 12, 0x08);
        m.write16(polygons + 24 * q + 14, 9);
        for (uint32_t j = 0; j < 4; ++j) {
            // The indices run on across the two quads, 0 to 3 and 4 to 7, into one vertex table
            // with 12 bytes for each vertex.
            m.write16(polygons + 24 * q + 16 + 2 * j, static_cast<uint16_t>(4 * q + j));
            for (uint32_t a = 0; a < 3; ++a)
                m.write32(vertices + 12 * (4 * q + j) + 4 * a, static_cast<uint32_t>(v[j][a]));
        }
    }
    kel::vtr::draw_distance_cells = 63;
    // Fills the camera record directly in place of capture_camera, with an identity view so that
    // course and camera coordinates are equal. The near limit 0x1000 lies in front of both quads,
    // at 0x40000 and 0x80000.
    const auto camera = [] {
        CaptureCamera& c = capture_camera_record;
        c = CaptureCamera{};
        c.view = {0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x10000, 0, 0, 0};
        c.nearZ = 0x1000;
        c.valid = true;
    };
    camera();
    write_frame({0x100});
    capture_corners(0, 0, tagged(100));
    capture_frame(1);
    const CaptureFrame& f = capture_queue.back();
    ASSERT_EQ(f.groundCount, 2u);
    ASSERT_EQ(f.items.size(), 3u);
    EXPECT_EQ(f.items[0].corners[2], 0x80000) << "far first";
    EXPECT_EQ(f.items[1].corners[2], 0x40000);
    for (uint32_t k = 0; k < 3; ++k) {
        EXPECT_EQ(f.items[k].sequence, k);
        // Ground quads have no command in the table. They take the first command's offset, the
        // same as the polygon they are drawn before.
        EXPECT_EQ(f.items[k].commandOffset, kTable + 32);
    }
    EXPECT_EQ(f.items[2].corners[0], 100);
    EXPECT_FALSE(capture_camera_record.valid) << "the camera holds for one frame";

    // No ground without the course camera, and none in an incomplete frame.
    write_frame({0x100});
    capture_corners(0, 0, tagged(100));
    capture_frame(1);
    EXPECT_EQ(capture_queue.back().groundCount, 0u);
    // The camera is valid this time but the polygon's corners are left out, so the missing corners
    // alone must keep the ground away.
    camera();
    write_frame({0x100});
    capture_frame(1);
    EXPECT_EQ(capture_queue.back().groundCount, 0u);
    EXPECT_TRUE(capture_queue.back().items.empty());
}

TEST_F(CaptureFrameTest, SecondProcessorPlacesNeedAFirstCountBelow600) {
    // With 600 first-processor polygons the second's wide records have no merged place and
    // its polygons have no corners.
    std::vector<uint16_t> keys(601, 0x100);
    // All 601 keys are equal, so the drawing order equals the places, and place 600 is the one
    // polygon of the second processor.
    write_frame(keys);
    for (uint32_t i = 0; i < 600; ++i) capture_corners(0, i, tagged(static_cast<int32_t>(i)));
    // The corners do go into bank 1, but with a first count of 600 they are not matched to place
    // 600, which is why the warning names that record.
    capture_corners(1, 600, tagged(700));
    wide(1, 600, depth_of_key(0x100), 201);
    wide(0, 600, depth_of_key(0x100), 200);
    testing::internal::CaptureStderr();
    capture_frame(600);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "wide: record 600 of 601 written without its corners (modern off for the frame)\n");
    const CaptureFrame& f = capture_queue.back();
    EXPECT_EQ(f.cornersComplete, 0);
    EXPECT_TRUE(f.items.empty());
    // Bank 0's index 600 is itself a merged place and stays. The sum is compared because the side
    // it lands on does not matter here.
    EXPECT_EQ(f.wideBefore.size() + f.wideAfter.size(), 1u) << "the bank-1 record is dropped";
}

TEST_F(CaptureFrameTest, IncompleteCornersWarnOncePerProcess) {
    // Both frames lack the same corners, so the silence of the second can only come from the flag
    // the first one set. The warning names the lowest missing place, 1, although places 0 and 2
    // are present.
    for (int frame = 0; frame < 2; ++frame) {
        write_frame({0x100, 0x200, 0x300});
        capture_corners(0, 0, tagged(1));
        capture_corners(0, 2, tagged(3));
        wide(0, 1, depth_of_key(0x150), 200);
        testing::internal::CaptureStderr();
        capture_frame(3);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  frame == 0 ? "wide: record 1 of 3 written without its corners (modern off for "
                               "the frame)\n"
                             : "");
        const CaptureFrame& f = capture_queue.back();
        EXPECT_EQ(f.cornersComplete, 0);
        EXPECT_TRUE(f.items.empty());
        EXPECT_EQ(f.commands.size(), 96u);
        EXPECT_EQ(f.wideBefore.size(), 1u) << "wide commands are kept";
    }
    EXPECT_TRUE(wide_warning_shown);
}

TEST_F(CaptureFrameTest, NoPolygonsMakeNoWideCommands) {
    write_frame({});
    wide(0, 0, depth_of_key(0x100), 200);
    capture_frame(0);
    const CaptureFrame& f = capture_queue.back();
    EXPECT_TRUE(f.wideBefore.empty());
    EXPECT_TRUE(f.wideAfter.empty());
    EXPECT_EQ(f.commandCount, 0u);
    // A frame without polygons lacks no corners, so it still counts as complete and makes items.
    // There is no command for the record to precede, and its offset stays at the first position,
    // 32, not at 32 * 0.
    ASSERT_EQ(f.items.size(), 1u) << "the record is still a draw item";
    EXPECT_EQ(f.items[0].commandOffset, kTable + 32);
}

TEST_F(CaptureFrameTest, FifthFrameDropsTheFirstIntoTheSpare) {
    for (uint64_t frame = 1; frame <= 6; ++frame) {
        write_frame({0x100});
        capture_corners(0, 0, tagged(1));
        capture_frame(1);
        ASSERT_LE(capture_queue.size(), 4u);
        EXPECT_EQ(capture_queue.back().serial, frame);
        // The fifth frame pushes serial 1 into the spare and the sixth replaces it with serial 2,
        // so the queue ends with 3 to 6.
        if (frame >= 5) {
            EXPECT_EQ(capture_spare.serial, frame - 4);
        }
    }
    EXPECT_EQ(capture_queue.front().serial, 3u);
    EXPECT_EQ(capture_queue.size(), 4u);
    EXPECT_EQ(capture_queue.back().items.size(), 1u);
}

TEST_F(CaptureFrameTest, FrameWordsBeyondTheSortListAreNotCaptured) {
    // A count beyond the 1600 sort places, and a drawing order naming a place beyond the
    // frame's polygons, read nothing outside the lists and fault nowhere.
    write_frame({0x100});
    capture_corners(0, 0, tagged(1));
    wide(0, 0, depth_of_key(0x100), 200);
    // Overwrites the count after write_frame, so everything else in memory still describes a
    // proper frame of one polygon.
    machine()->write32(kel::vtr::MasterSortCount, 1601);
    capture_frame(1);
    EXPECT_TRUE(capture_queue.empty());
    EXPECT_EQ(capture_serial, 0u);
    EXPECT_TRUE(wide_records.empty()) << "the frame's state is reset all the same";
    EXPECT_TRUE(corner_banks[0].corners.empty());

    write_frame({0x100, 0x200});
    capture_corners(0, 0, tagged(1));
    capture_corners(0, 1, tagged(2));
    // Both polygons have their corners, so only this order word can make the frame incomplete.
    // Unlike the bad count above, it does not stop the frame from being queued.
    machine()->write16(kel::vtr::PolygonSortKeys[1], 0xFFFF);
    capture_frame(2);
    ASSERT_EQ(capture_queue.size(), 1u);
    EXPECT_EQ(capture_queue.back().cornersComplete, 0);
    EXPECT_TRUE(capture_queue.back().items.empty());
}

TEST_F(CaptureFrameTest, SwitchesOffCaptureNothing) {
    // Both switches have to be off for this: the wide picture alone already queues a frame, and
    // the serial advances only with queued frames.
    kel::vtr::capture_scene = false;
    kel::vtr::wide_extra_width = 0;
    write_frame({0x100});
    capture_frame(1);
    EXPECT_TRUE(capture_queue.empty());
    EXPECT_EQ(capture_serial, 0u);
}

} // namespace
