// Course map HUD: marker positions and corner orders, mirroring, the outline, the radar's
// nibble addressing and clipping, the rival window, and the V-blank copy.
#include "fixtures/race_rig.h"
#include "port/core/core_ram.h"
#include "port/modes/modes_ram.h"
#include "port/race/06033020_course_map.h"
#include "port/race/race_car.h"
#include "port/race/race_ram.h"
#include "port/race_rig_test.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace kel::vtr::testing {
namespace {

using race::MapMarker;
constexpr u32 Commands = 0x060E0000;

struct Point {
    s32 x, y;
    bool operator==(const Point&) const = default;
};
using Corners = std::array<Point, 4>;

class RaceMapTest : public RaceTest {
  protected:
    void SetUp() override {
        RaceTest::SetUp();
        m.write32(CourseNumber, 1);
        const u32 d = race::CourseMapDescriptors + 16;
        m.write16(d + 0, 100);
        m.write16(d + 2, 50);
        m.write16(d + 4, 7);
        m.write16(d + 6, 3);
        m.write32(d + 8, 0x20000);
        m.write32(d + 12, 0x10000);
        m.write16(race::MapOutlines[4], 10);
        m.write16(race::MapOutlines[5], 20);
        m.write16(race::MapOutlines[6], 30);
        m.write16(race::MapOutlines[7], 40);
        for (u32 k = 0; k < 16; ++k) { // texture offset k, quarter case k & 3
            m.write8(race::MapDirections + 2 * k, static_cast<u8>(k));
            m.write8(race::MapDirections + 2 * k + 1, static_cast<u8>(k & 3));
        }
        for (u32 i = 0; i < 16 * 24; ++i) m.write8(race::RadarMarks[i], 0x11);
        m.write32(CommandWritePointer, Commands);
        m.write32(CommandCountWord, 0);
        marker(0, 0, 0x3800, 20);
    }
    void marker(s32 x, s32 y, u32 angle, u16 texture) {
        m.write32(race::ViewedMarker + MapMarker::X, as_u32(x));
        m.write32(race::ViewedMarker + MapMarker::Y, as_u32(y));
        m.write32(race::ViewedMarker + MapMarker::Angle, angle);
        m.write16(race::ViewedMarker + MapMarker::FirstTexture, texture);
        m.write16(race::ViewedMarker + MapMarker::HalfSize, 8);
    }
    // The corners of the last command built.
    Corners last_command() const {
        const u32 c = m.read32(CommandWritePointer) - 32 + Zra1Command::Points;
        Corners p{};
        for (u32 k = 0; k < 4; ++k)
            p[k] = {sext16(m.read16(c + 4 * k)), sext16(m.read16(c + 4 * k + 2))};
        return p;
    }
    u16 texture() const { return m.read16(race::MapSpriteEntry + PolygonSortEntry::TextureId); }
    // Nibbles of the radar picture that are set, as (px, py).
    std::vector<Point> radar_pixels() const {
        std::vector<Point> out;
        for (s32 py = 0; py < 56; ++py)
            for (s32 px = 0; px < 72; ++px) {
                const u32 at = race::RadarImage +
                               4 * as_u32((py >> 3) * 72 + (px >> 3) * 8 + (py & 7)) +
                               ((as_u32(px) >> 1) & 3);
                const u32 v = (px & 1) == 0 ? m.read8(at) >> 4 : m.read8(at) & 0xF;
                if (v != 0) out.push_back({px, py});
            }
        return out;
    }
    void clear_radar() {
        for (u32 i = 0; i < race::RadarImageSize; ++i) m.write8(race::RadarImage + i, 0);
    }
};

TEST_F(RaceMapTest, MarkerCornerOrderByQuarterCase) {
    const Point p0{92, 42}, p1{108, 42}, p2{108, 58}, p3{92, 58};
    const Corners orders[4] = {
        {p0, p1, p2, p3}, {p3, p0, p1, p2}, {p2, p3, p0, p1}, {p1, p2, p3, p0}};
    for (u32 k = 0; k < 16; ++k) {
        marker(0, 0, 0x3800 + 0x1000 * k, 20);
        draw_map_marker(race::ViewedMarker);
        EXPECT_EQ(last_command(), orders[k & 3]) << k;
        EXPECT_EQ(texture(), 20 + k) << k;
    }
    EXPECT_EQ(m.read32(CommandCountWord), 16u);
    EXPECT_EQ(m.read32(CommandWritePointer), Commands + 16 * 32);
}

TEST_F(RaceMapTest, MarkerPositionScaleAndMirror) {
    marker(0x100000, -0x50000, 0x3800, 20); // 16.0 over x scale 2.0, -5.0 over 1.0
    draw_map_marker(race::ViewedMarker);
    EXPECT_EQ(last_command()[0], (Point{92 - 8, 55 - 8}));

    m.write8(race::MirrorFlag, 1);
    marker(0x100000, -0x50000, 0x4800 - 0x1000 * 5, 20); // mirrored direction 5
    draw_map_marker(race::ViewedMarker);
    EXPECT_EQ(texture(), 25);
    EXPECT_EQ(last_command()[1], (Point{115 - 8, 58 - 8})); // quarter case 1 starts at P3
    m.write8(race::MirrorFlag, 0x80);                       // a negative byte does not mirror
    marker(0x100000, -0x50000, 0x3800, 20);
    draw_map_marker(race::ViewedMarker);
    EXPECT_EQ(last_command()[0], (Point{92 - 8, 55 - 8}));

    m.write8(race::MirrorFlag, 0);
    m.write32(race::CourseMapDescriptors + 16 + 8, 0); // zero scale saturates
    marker(0x10000, 0, 0x3800, 20);
    draw_map_marker(race::ViewedMarker);
    EXPECT_EQ(last_command()[0].x, sext16(as_u32(100 - 0x7FFF - 8)));
}

TEST_F(RaceMapTest, QuarterCaseOutsideTheTableIsFatal) {
    // Tested unsigned: 4 and a negative byte both leave the four-way table.
    for (u8 q : {u8{4}, u8{0xFF}}) {
        m.write8(race::MapDirections + 1, q);
        const u32 at = race::MapQuarterCases + 4 * as_u32(sext8(q));
        char text[64];
        std::snprintf(text, sizeof text, "reached unported function f_%08x", at);
        EXPECT_EXIT(draw_map_marker(race::ViewedMarker), ::testing::ExitedWithCode(3), text)
            << int(q);
    }
}

TEST_F(RaceMapTest, MarkerPositionFromTheCar) {
    m.write32(race::MapAngleBases[1], 0x1000);
    m.write32(race::MapRotations[1], 0x4000); // a quarter turn: sine 1, cosine 0
    set(C::X, 0x30000);
    set(C::Z, 0x50000);
    set(C::DrawnYaw, 0x100);
    set(C::YawOffset, 0x20);
    set(C::Lean, 0x3);
    map_marker_position(Car0, race::ViewedMarker + 12);
    EXPECT_EQ(race::get32(race::ViewedMarker, MapMarker::Angle), 0x1000 - 0x100 - 0x20 - 0x3);
    const s32 s = as_s32(m.read32(SineTable[0x400])), c = as_s32(m.read32(SineTable[0]));
    ASSERT_EQ(s, 0x10000);
    (void)c;
    EXPECT_EQ(race::get32(race::ViewedMarker, MapMarker::Y), -0x50000);
    EXPECT_EQ(race::get32(race::ViewedMarker, MapMarker::X), 0x30000);
}

TEST_F(RaceMapTest, OutlineSwapsSidesWhenMirrored) {
    const u32 before = m.read32(CommandCountWord);
    m.write32(frame::RaceKind, 1); // only the outline and the viewed marker
    clear_radar();
    m.write8(race::RadarImage, 0x55);
    f_060333d8();
    EXPECT_EQ(m.read32(CommandCountWord), before + 2);
    EXPECT_EQ(m.read8(race::RadarImage), 0x55) << "no radar without rivals";
    const u32 outline = Commands + Zra1Command::Points;
    auto corner = [&](u32 k) {
        return Point{sext16(m.read16(outline + 4 * k)), sext16(m.read16(outline + 4 * k + 2))};
    };
    EXPECT_EQ(corner(0), (Point{10, 20}));
    EXPECT_EQ(corner(1), (Point{40, 20}));
    EXPECT_EQ(corner(2), (Point{40, 60}));
    EXPECT_EQ(corner(3), (Point{10, 60}));
    m.write8(race::MirrorFlag, 1);
    m.write32(CommandWritePointer, Commands);
    f_060333d8();
    EXPECT_EQ(corner(0), (Point{40, 20}));
    EXPECT_EQ(corner(1), (Point{10, 20}));
    EXPECT_EQ(corner(2), (Point{10, 60}));
    EXPECT_EQ(corner(3), (Point{40, 60}));
}

TEST_F(RaceMapTest, RivalChoiceAndRadarRebuild) {
    m.write32(race::CarCount, 4);
    for (u32 i = 0; i < 4; ++i) set(C::Position, s32(i == 0 ? 0 : 4 - i), Car0 + C::Size * i);
    // Player leads: the second car (position 1, the last in the table) with textures from 10.
    for (u32 i = 0; i < race::RadarImageSize; ++i) m.write8(race::RadarBackground + i, 0x22);
    set(C::X, 0x7000000, Car0 + 3 * C::Size);
    set(C::X, 0x100000, Car0 + 3 * C::Size);
    f_060333d8();
    EXPECT_EQ(m.read32(CommandCountWord), 3u);
    EXPECT_EQ(m.read16(race::RivalMarker + MapMarker::FirstTexture), 10u);
    EXPECT_EQ(race::get32(race::RivalMarker, MapMarker::X), 0); // rotation 0: map x = z
    EXPECT_EQ(race::get32(race::RivalMarker, MapMarker::Y), 0x100000);
    EXPECT_EQ(m.read8(race::RadarImage + 2015), 0x22) << "background copied";

    // Player third: the leader (position 0) with textures from 6.
    set(C::Position, 2);
    set(C::Position, 0, Car0 + 2 * C::Size);
    f_060333d8();
    EXPECT_EQ(m.read16(race::RivalMarker + MapMarker::FirstTexture), 6u);
    // Z held in the variant race: the car just ahead.
    m.write8(modes::RaceVariant, 1);
    m.write16(frame::PadBlock + frame::PadHeld, 0x10);
    set(C::Position, 1, Car0 + 1 * C::Size);
    set(C::Position, 3, Car0 + 3 * C::Size);
    set(C::X, 0x123456, Car0 + 1 * C::Size);
    f_060333d8();
    EXPECT_EQ(m.read16(race::RivalMarker + MapMarker::FirstTexture), 10u);
    EXPECT_EQ(race::get32(race::RivalMarker, MapMarker::Y), 0x123456);
    // No car of the race holds the wanted place: the walk ends at its last car, car 3, and
    // never looks at the car after it.
    set(C::Position, 7, Car0 + 1 * C::Size);
    set(C::Position, 1, Car0 + 4 * C::Size);
    set(C::X, 0x7654321, Car0 + 4 * C::Size);
    f_060333d8();
    EXPECT_EQ(race::get32(race::RivalMarker, MapMarker::Y), 0x100000);
}

TEST_F(RaceMapTest, RadarPixelNibblesAndClipping) {
    clear_radar();
    struct Case {
        s32 x, y;
        u32 colour;
        u32 byte;
        u8 value;
    } cases[] = {
        {-0x200000, -0x180000, 0xA, 4 * (0 * 72 + 0 * 8 + 4) + 2, 0xA0}, // px 4, py 4
        {-0x1F0000, -0x180000, 0x5, 4 * (0 * 72 + 0 * 8 + 4) + 2, 0xA5}, // px 5: low nibble
        {-0x170000, -0x130000, 0x3, 4 * (1 * 72 + 1 * 8 + 1) + 2, 0x03}, // px 13, py 9
        {0x220000, 0x1A0000, 0xF, 4 * (6 * 72 + 8 * 8 + 6) + 3, 0xF0},   // px 70, py 54
        {-0x1E8000, -0x17FFFF, 0x7, 4 * (0 * 72 + 0 * 8 + 4) + 3, 0x70}, // 5.5 rounds to 6
    };
    for (const Case& c : cases) {
        plot_map_pixel(c.x, c.y, c.colour);
        EXPECT_EQ(m.read8(race::RadarImage + c.byte), c.value) << c.x << " " << c.y;
    }
    const std::vector<Point> kept = radar_pixels();
    for (auto [x, y] : {std::pair{0x220001, 0}, {-0x200001, 0}, {0, 0x1A0001}, {0, -0x180001}})
        plot_map_pixel(x, y, 0xF);
    plot_map_pixel(0, 0, 0);
    EXPECT_EQ(radar_pixels(), kept);

    // A mark at the edge is clipped pixel by pixel: 8 x 6 inside, fewer at the border.
    clear_radar();
    plot_rival_marks(); // the second car sits on the first: a whole mark
    EXPECT_EQ(radar_pixels().size(), 48u);
}

TEST_F(RaceMapTest, RivalWindowAndMirroredRadar) {
    // 20.0 to the side counts as 30.0: inside, its mark clipped at the radar's edge on one
    // side (x -30.0) and whole on the other (x 30.0); 22.0 (33.0) keeps four columns; 23.0
    // (34.5) is left out.
    m.write32(race::CarCount, 1); // the second car is looked at all the same
    struct Case {
        s32 x_offset;
        size_t pixels;
    } cases[] = {{-0x140000, 42}, {-0x170000, 0}, {0x140000, 48}, {-0x160000, 24}};
    for (const Case& c : cases) {
        clear_radar();
        set(C::X, c.x_offset, race::SecondCar); // dx = 1.5 x distance
        plot_rival_marks();
        EXPECT_EQ(radar_pixels().size(), c.pixels) << c.x_offset;
    }
    // Near the edge of the window only part of the mark lands.
    clear_radar();
    set(C::X, -0x150000, race::SecondCar); // dx 31.5: x -31.5
    plot_rival_marks();
    const std::vector<Point> left = radar_pixels();
    EXPECT_GT(left.size(), 0u);
    EXPECT_LT(left.size(), 48u);
    for (const Point& p : left) EXPECT_LT(p.x, 36);
    // Mirrored: the x axis flips.
    clear_radar();
    m.write8(race::MirrorFlag, 1);
    plot_rival_marks();
    const std::vector<Point> right = radar_pixels();
    EXPECT_FALSE(right.empty());
    for (const Point& p : right) EXPECT_GT(p.x, 36);
}

TEST_F(RaceMapTest, RivalMarksStopAtTheTablesFortiethCar) {
    // A car count past the table: the walk ends with its 40th car; what lies after the
    // table is never a car, even where it would sit on the player.
    m.write32(race::CarCount, 41);
    for (u32 i = 1; i < race::CarCountMax; ++i) set(C::X, 0x7000000, Car0 + C::Size * i);
    const u32 past = Car0 + C::Size * race::CarCountMax;
    set(C::X, race::get32(Car0, C::X), past);
    set(C::Z, race::get32(Car0, C::Z), past);
    clear_radar();
    plot_rival_marks();
    EXPECT_EQ(radar_pixels().size(), 0u);
    // The table's last car is still looked at.
    set(C::X, race::get32(Car0, C::X), past - C::Size);
    plot_rival_marks();
    EXPECT_EQ(radar_pixels().size(), 48u);
}

TEST_F(RaceMapTest, ARivalsMarkDirectionWrapsAtTheTopOfItsYaw) {
    // A yaw word at the top of its range: the direction's rounding wraps instead of
    // overflowing, and the mark is still plotted.
    m.write32(race::CarCount, 2);
    set(C::DrawnYaw, -0x7FFFFFF0, race::SecondCar); // turned round: 0x7FFFFFF0
    clear_radar();
    plot_rival_marks();
    EXPECT_EQ(radar_pixels().size(), 48u);
}

TEST_F(RaceMapTest, VblankJobColoursRestoreAndCopy) {
    constexpr u32 SelectWord = 0x060E8000;
    m.write32(race::RadarColoursSelectHolder, SelectWord);
    for (u32 i = 0; i < 12; ++i) {
        m.write8(race::RadarColoursOn[i], static_cast<u8>(0x80 + i));
        m.write8(race::RadarColoursOff[i], static_cast<u8>(0x40 + i));
    }
    for (u32 i = 0; i < race::RadarImageSize; ++i) {
        m.write8(race::RadarImage + i, static_cast<u8>(i));
        m.write8(race::RadarBackground + i, 0xEE);
    }
    for (u32 j = 0; j < 6; ++j) {
        m.write16(race::RadarRestoreAreas + 4 * j, static_cast<u16>(100 * j));
        m.write16(race::RadarRestoreAreas + 4 * j + 2, static_cast<u16>(j == 5 ? 0 : 4));
    }
    m.write32(SelectWord, 1);
    f_06033354();
    for (u32 i = 0; i < 6; ++i) {
        EXPECT_EQ(m.read8(race::RadarColourPairs + 4 * i), 0x80 + 2 * i);
        EXPECT_EQ(m.read8(race::RadarColourPairs + 4 * i + 1), 0x81 + 2 * i);
    }
    EXPECT_EQ(m.read8(race::RadarImage + 103), 0xEE);
    EXPECT_EQ(m.read8(race::RadarImage + 104), 104);
    EXPECT_EQ(m.read8(race::RadarImage + 501), 0xEE) << "a zero count copies one halfword";
    EXPECT_EQ(m.read8(race::RadarImage + 502), 502 & 0xFF);
    for (u32 i = 0; i < race::RadarImageSize; i += 2)
        ASSERT_EQ(m.read16(race::RadarVram + i), m.read16(race::RadarImage + i)) << i;
    m.write32(SelectWord, 0);
    f_06033354();
    EXPECT_EQ(m.read8(race::RadarColourPairs), 0x40);
}

} // namespace
} // namespace kel::vtr::testing
