// The depth sort, the merge of both processors' lists, command emission through the
// TextureTable, texture registration and the course texture walks.
#include "cd/iso9660.h"
#include "fixtures/boot_disc.h"
#include "fixtures/maths_memory.h"
#include "port/attached_disc.h"
#include "port/core/06007268_sort_and_frame_end.h"
#include "port/core/0602304c_course_textures.h"
#include "port/core/060280c4_zra1_commands.h"
#include "port/core/core_ram.h"
#include "port/modes/modes_ram.h"
#include "port/race/0602c494_tyres_and_sort.h"
#include "port/registry.h"
#include "vtr/bios.h"
#include "vtr/flx.h"
#include "vtr/machine_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <optional>
#include <random>
#include <utility>
#include <vector>

namespace kel::vtr {
namespace {

class SortTest : public testing::MachineTest {};

TEST_F(SortTest, RadixSortMatchesAStableSortOfFifteenBits) {
    std::mt19937 rng(13);
    for (u32 n : {1u, 2u, 31u, 600u, 1001u, 1600u}) {
        std::vector<u16> keys(n);
        // Few distinct values so that equal keys are common; bit 15 varies freely.
        for (u16& k : keys) k = static_cast<u16>((rng() % 40) * 613 + ((rng() & 1) << 15));
        for (u32 i = 0; i < n; ++i) m.write16(PolygonSortKeys[i], keys[i]);
        std::vector<u32> want(n);
        std::iota(want.begin(), want.end(), 0u);
        std::stable_sort(want.begin(), want.end(),
                         [&](u32 a, u32 b) { return (keys[a] & 0x7FFF) < (keys[b] & 0x7FFF); });
        f_0602c494(n, PolygonSortKeys.addr);
        for (u32 i = 0; i < n; ++i)
            ASSERT_EQ(m.read16(PolygonSortKeys[i]), want[i]) << "n " << n << " at " << i;
        EXPECT_EQ(m.read32(RadixBucketBaseWord), RadixBuckets);
    }
}

TEST_F(SortTest, CountZeroProcessesOneKey) {
    m.write16(PolygonSortKeys[0], 0x1234);
    f_0602c494(0, PolygonSortKeys.addr);
    EXPECT_EQ(m.read16(PolygonSortKeys[0]), 0);
}

// More than a bucket's 800 indices run on into the next bucket, and from the last into the
// key copy. In place and through the accessors (a set watch sends every store through them)
// the sort leaves the same bytes everywhere.
TEST_F(SortTest, OverfullBucketsLeaveTheSameBytesInPlaceAndThroughTheAccessors) {
    struct Case {
        u32 n;
        u16 key;
        bool into_key_copy;
    } cases[] = {{1000, 0, false}, {1600, 0x7FFF, true}, {900, 0x03E0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.n << " keys of " << std::hex << c.key);
        std::vector<u8> results[2];
        for (int watched = 0; watched < 2; ++watched) {
            Machine::resetForTest();
            for (u32 i = 0; i < c.n; ++i) m.write16(PolygonSortKeys[i], c.key);
            if (watched) m.writeWatch = [](uint32_t, uint32_t) {};
            f_0602c494(c.n, PolygonSortKeys.addr);
            m.writeWatch = nullptr;
            results[watched].assign(m.workRamHigh.begin(), m.workRamHigh.end());
        }
        EXPECT_TRUE(results[0] == results[1]);
        EXPECT_EQ(m.read16(RadixKeyCopy) != c.key, c.into_key_copy);
    }
}

class CommandTest : public testing::MachineTest {
  protected:
    // One flat quadrangle of colour 0x1234 in the front sprite queue, which the emission
    // flushes after the sorted polygons (and the overlays).
    void queue_front_sprite() {
        m.write16(modes::FrontSpriteCount, 1);
        m.write8(modes::FrontSprites + modes::FrontSprite::Mode, 0);
        m.write8(modes::FrontSprites + modes::FrontSprite::Flat, 1);
        m.write16(modes::FrontSprites + modes::FrontSprite::Key, 0x1234);
        for (u32 k = 0; k < 8; ++k)
            m.write16(modes::FrontSprites + modes::FrontSprite::Corners + 2 * k, k);
    }
    // Whether command k of the staging buffer is the queued quadrangle.
    bool front_sprite_at(u32 k) const {
        const u32 c = CommandStagingBuffer + 32 * k;
        return m.read16(c) == 4 && m.read16(c + 4) == 0x14C0 && m.read16(c + 6) == 0x1234;
    }
    void SetUp() override {
        MachineTest::SetUp();
        // Seeded texture table: bank 2, id 5 is entry 7.
        m.write16(TextureIdMap[64 * 2 + 5], 7);
        m.write32(TextureEntries + 8 * 7, 0x11234);
        m.write16(TextureEntries + 8 * 7 + 4, 0x0810);
        m.write16(TextureEntries + 8 * 7 + 6, 0x20);
        m.write32(ColourTableLocation, 0x100);
        m.write16(0x06028174, 0xAAAA);
        m.write16(0x06028176, 0xBBBB);
        for (u32 k = 0; k < 4; ++k) m.write32(0x06028178 + 4 * k, 0x10000 + 0x40 + k);
    }
    void entry(u32 index, u8 mode, u8 bank, u16 id) {
        const u32 e = PolygonSortEntries + 24 * index;
        m.write8(e + 4, mode);
        m.write8(e + 5, bank);
        m.write16(e + 6, id);
        for (u32 i = 0; i < 8; ++i) m.write16(e + 8 + 2 * i, static_cast<u16>(100 * index + i));
    }
};

TEST_F(CommandTest, TexturedCommandFields) {
    constexpr u32 C = 0x06070000;
    entry(0, 0x5, 2, 5); // draw-mode bit 0 set, control entry 1
    f_060280f8(PolygonSortEntries, C);
    EXPECT_EQ(m.read16(C + 0), 0x41);
    EXPECT_EQ(m.read16(C + 4), 0xBBBB);
    EXPECT_EQ(m.read16(C + 6), 0x120);
    EXPECT_EQ(m.read16(C + 8), 0x1234) << "low 16 bits of the location";
    EXPECT_EQ(m.read16(C + 10), 0x0810);
    for (u32 i = 0; i < 8; ++i) EXPECT_EQ(m.read16(C + 12 + 2 * i), i);
    entry(0, 0x8, 2, 5);
    f_060280f8(PolygonSortEntries, C);
    EXPECT_EQ(m.read16(C + 0), 0x42);
    EXPECT_EQ(m.read16(C + 4), 0xAAAA);
}

TEST_F(CommandTest, EmissionInSortedOrderWithFlatPolygons) {
    queue_front_sprite();
    entry(0, 0x5, 2, 5);
    entry(1, 0xD, 7, 9); // id 9: flat, whatever the bank and mode
    m.write32(MasterSortCount, 2);
    m.write16(PolygonSortKeys[0], 1); // sorted order: entry 1, then entry 0
    m.write16(PolygonSortKeys[1], 0);
    m.write32(CommandWritePointer, CommandStagingBuffer);
    m.write32(CommandCountWord, 1);
    f_06007bcc();
    EXPECT_EQ(m.read16(CommandStagingBuffer + 0), 4);
    EXPECT_EQ(m.read16(CommandStagingBuffer + 4), 0x5C0);
    EXPECT_EQ(m.read16(CommandStagingBuffer + 6), 0x8000);
    EXPECT_EQ(m.read16(CommandStagingBuffer + 12), 100);
    EXPECT_EQ(m.read16(CommandStagingBuffer + 32 + 6), 0x120);
    // The front sprite queue after the polygons, and emptied.
    EXPECT_TRUE(front_sprite_at(2));
    EXPECT_EQ(m.read32(CommandWritePointer), CommandStagingBuffer + 96);
    EXPECT_EQ(m.read32(CommandCountWord), 4u);
    EXPECT_EQ(m.read16(modes::FrontSpriteCount), 0u);
}

TEST_F(CommandTest, RaceStatesAddTheCourseMapAndTheRevCounterMarker) {
    fixtures::write_sine_table();
    m.write32(ViewedCar, CarTable);
    queue_front_sprite();
    m.write32(MasterSortCount, 0);
    m.write32(CommandWritePointer, CommandStagingBuffer);
    m.write32(CommandCountWord, 1);
    m.write32(0x0607EBC4, 1u << 17);
    f_06007bcc();
    // The course map's commands, then the marker, then the front sprite queue last.
    const u32 count = m.read32(CommandCountWord);
    ASSERT_GE(count, 4u) << "the course map's commands";
    EXPECT_EQ(m.read32(CommandWritePointer), CommandStagingBuffer + 32 * (count - 1));
    EXPECT_TRUE(front_sprite_at(count - 2));
    EXPECT_EQ(m.read16(CommandStagingBuffer + 32 * (count - 3) + 6), 0xA3FF) << "the marker";
    m.write32(0x0607EBC4, 1u << 16);
    m.write32(CommandWritePointer, CommandStagingBuffer);
    m.write32(CommandCountWord, 1);
    f_06007bcc();
    EXPECT_EQ(m.read32(CommandCountWord), 1u)
        << "no course map and no marker outside states 15, 17, 21, 29";
}

class TextureTest : public testing::MachineTest {
  protected:
    void SetUp() override {
        MachineTest::SetUp();
        m.write32(CommandTableBase, 0x25C00000);
        m.write32(TextureCursor, 9320);
        m.write32(TextureEntryCount, 0);
        // An empty compressed stream wherever the tests point a source.
        for (u32 a : {Empty, CourseTextureData}) m.write32(a, 0);
    }
    static constexpr u32 Empty = 0x06070000;
    u32 entry_of(u32 id) { return TextureEntries + 8 * m.read16(TextureIdMap[id]); }
    u16 colour_of(u32 id) { return m.read16(entry_of(id) + 6); }
};

TEST_F(TextureTest, RegistrationCursorsAndAliases) {
    f_06007658(10, 0x0A28, 60, Empty); // 80 x 40
    EXPECT_EQ(m.read32(Texture10Address), 0x25C00000u + 8 * 9320);
    EXPECT_EQ(m.read32(TextureCursor), 9320u + ((40 * 10) >> 1));

    const u32 before = m.read32(TextureCursor);
    f_06007658(14, 0x0430, 8, Empty); // 32 x 48
    EXPECT_EQ(m.read16(entry_of(14) + 4), 0x0410) << "a third of the height";
    EXPECT_EQ(m.read32(TextureReducedCursor), before);
    EXPECT_EQ(m.read32(TextureCursor), before + ((48 * 4) >> 1)) << "the whole height";
    EXPECT_EQ(m.read32(entry_of(14)), before);

    f_06007540(80, 14, 32);
    EXPECT_EQ(m.read32(entry_of(80)), before) << "the alias shares the location";
    EXPECT_EQ(m.read16(entry_of(80) + 4), 0x0410) << "and the size word as stored";
    EXPECT_EQ(colour_of(80), 32);
    const u32 cursor = m.read32(TextureCursor);
    f_06007658(14, 0x0430, 8, Empty);
    EXPECT_EQ(m.read32(entry_of(14)), cursor);
    EXPECT_EQ(m.read32(entry_of(80)), before) << "a later re-registration does not move it";
    EXPECT_EQ(m.read32(TextureEntryCount), 4u);

    // Alias records add the colour base only for existing ids above 12.
    constexpr u32 R = 0x06071000;
    m.write16(R, 81), m.write16(R + 2, 14), m.write16(R + 4, 2);
    f_06007590(R, 10);
    EXPECT_EQ(colour_of(81), 42);
    m.write16(R, 82), m.write16(R + 2, 10), m.write16(R + 4, 2);
    f_06007590(R, 10);
    EXPECT_EQ(colour_of(82), 2);
    for (const auto& [existing, colour] : {std::pair{12u, 2u}, {13u, 42u}}) {
        f_06007658(existing, 0x0108, 0, Empty);
        m.write16(R, 83), m.write16(R + 2, static_cast<u16>(existing)), m.write16(R + 4, 2);
        f_06007590(R, 10);
        EXPECT_EQ(colour_of(83), colour) << existing;
    }
}

// Only ids 13 to 15 store a third of the height.
TEST_F(TextureTest, ReducedHeightIds) {
    for (const auto& [id, stored] :
         {std::pair{12u, 0x0430u}, {13u, 0x0410u}, {15u, 0x0410u}, {16u, 0x0430u}}) {
        f_06007658(id, 0x0430, 8, Empty);
        EXPECT_EQ(m.read16(entry_of(id) + 4), stored) << id;
    }
}

// Synthetic course tables: record j registers id 200 + j (colour 0) and aliases id 600 + j
// to it (colour 0), so the entries' colours show the running colour base.
class CourseWalkTest : public TextureTest {
  protected:
    static constexpr u32 Items = 0x06072000;
    void write_records(u32 table, u32 count, u32 extra_items_record = ~0u, u32 extra = 0) {
        u32 items = Items;
        for (u32 j = 0; j < count; ++j) {
            const u32 n = j == extra_items_record ? 1 + extra : 1;
            const u32 reg = items, al = items + 12 * n;
            for (u32 i = 0; i < n; ++i) {
                m.write16(reg + 12 * i, static_cast<u16>(i == 0 ? 200 + j : 1000 + i));
                m.write16(reg + 12 * i + 2, 0x0108);
                m.write16(reg + 12 * i + 4, 0);
                m.write32(reg + 12 * i + 8, 0);
            }
            m.write16(al, static_cast<u16>(600 + j));
            m.write16(al + 2, static_cast<u16>(200 + j));
            m.write16(al + 4, 0);
            items = al + 8;
            m.write32(table + 12 * j, reg);
            m.write32(table + 12 * j + 4, al);
            m.write16(table + 12 * j + 8, static_cast<u16>(n));
            m.write16(table + 12 * j + 10, 1);
        }
    }
};

TEST_F(CourseWalkTest, Course0) {
    write_records(0x06054380, 41); // the 41st is the final list at 0x06054560
    f_0602304c();
    EXPECT_EQ(colour_of(200), 4 * 30);
    EXPECT_EQ(colour_of(238), 4 * 410);
    EXPECT_EQ(colour_of(239), 4 * 420);
    EXPECT_EQ(colour_of(639), 4 * 467) << "the last record's aliases take d + 47";
    EXPECT_EQ(colour_of(240), 4 * 488) << "the final list: colour + 4d + 84";
    EXPECT_EQ(m.read32(CourseColourBaseWord), 488u);
    EXPECT_EQ(m.read16(TextureBankTable[2]), 3);
    EXPECT_EQ(m.read16(TextureBankTable[43]), 55);
}

TEST_F(CourseWalkTest, Course1) {
    write_records(0x06056940, 21, 19, 22);
    f_06023290();
    EXPECT_EQ(colour_of(218), 4 * 210);
    EXPECT_EQ(colour_of(219), 4 * 220);
    EXPECT_EQ(colour_of(619), 4 * 303);
    EXPECT_EQ(colour_of(220), 4 * 357);
    EXPECT_EQ(colour_of(620), 4 * 357);
    EXPECT_EQ(m.read32(CourseColourBaseWord), 357u);
    // Item 21 of record 19 notes the cursor before it: 20 8x8 textures after the first.
    const u32 first = m.read32(entry_of(219));
    EXPECT_EQ(m.read32(0x06089E30), first + 21 * 4);
}

// A record whose alias list address is 0 still registers its textures; the walk ends before
// its aliases and the colour base word is not stored.
TEST_F(CourseWalkTest, Course1EndsAtAZeroAliasList) {
    const struct {
        u32 record, entries, colour;
    } cases[] = {{5, 11, 4 * 80}, {19, 39, 4 * 220}, {20, 41, 4 * 357}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.record);
        m.write32(TextureCursor, 9320);
        m.write32(TextureEntryCount, 0);
        write_records(0x06056940, 21);
        m.write32(0x06056940 + 12 * c.record + 4, 0);
        m.write32(CourseColourBaseWord, 0xDEAD);
        f_06023290();
        EXPECT_EQ(m.read32(TextureEntryCount), c.entries) << "its registrations, no alias";
        EXPECT_EQ(colour_of(200 + c.record), c.colour);
        EXPECT_EQ(m.read32(CourseColourBaseWord), 0xDEADu);
    }
}

TEST_F(CourseWalkTest, Course2) {
    write_records(0x06060A48, 33);
    for (u32 j = 29; j < 33; ++j) m.write16(0x06060A06 + 2 * j, static_cast<u16>(j - 27));
    f_06023574();
    EXPECT_EQ(colour_of(228), 4 * 310);
    EXPECT_EQ(colour_of(229), 4 * 320);
    EXPECT_EQ(colour_of(629), 4 * 322);
    EXPECT_EQ(colour_of(230), 4 * 322);
    EXPECT_EQ(colour_of(631), 4 * 329);
    EXPECT_EQ(colour_of(232), 4 * 371);
    EXPECT_EQ(colour_of(632), 4 * 376);
    EXPECT_EQ(m.read32(CourseColourBaseWord), 376u);
}

TEST_F(TextureTest, FixedRegistrationList) {
    m.write32(CourseNumber, 2);
    f_0602382c();
    EXPECT_EQ(m.read16(TextureBankTable[46]), 58);
    EXPECT_EQ(m.read16(entry_of(3726) + 4), 0x0C40);
    EXPECT_EQ(m.read32(entry_of(3741)), m.read32(entry_of(3738)));
    EXPECT_EQ(colour_of(3741), 80);
    EXPECT_EQ(m.read32(0x06085F98), m.read16(TextureIdMap[3735]));
    EXPECT_EQ(m.read32(entry_of(3649)), m.read32(entry_of(1)));
    // Steps: 52 registrations, 52 aliases, 4, 4 gauges, 8, the course's map, 16 dials and
    // markers, 10 aliases, 46.
    EXPECT_EQ(m.read32(TextureEntryCount), 52u + 52 + 4 + 4 + 8 + 1 + 16 + 10 + 46);
}

// The scene set-up on a synthetic disc with the texture file; the frame wait ends at the
// first V-blank-IN, whose vector clears the frame-ready word.
class SceneSetupTest : public TextureTest {
  protected:
    static constexpr u32 ShownVector = 0x06000800;
    static uint32_t frame_shown(uint32_t, uint32_t, uint32_t, uint32_t) {
        machine()->write32(0x060635C4, 0);
        return 0;
    }
    void SetUp() override {
        TextureTest::SetUp();
        textures = fixtures::pattern_bytes(2000, 9);
        disc.attach(m, {{"TEX.BIN", textures}});
        const char name[] = "TEX.BIN";
        for (u32 i = 0; i < sizeof name; ++i) m.write8(0x06044960 + i, static_cast<u8>(name[i]));
        m.registerRoutine(ShownVector, frame_shown, "frame-shown");
        m.vectors[0x40] = ShownVector;
        m.interruptMask = 0;
    }
    void TearDown() override {
        disc.detach();
        TextureTest::TearDown();
    }
    testing::AttachedDisc disc;
    std::string textures;
};

TEST_F(SceneSetupTest, BuildsTheCommandTableAndTheTextureTable) {
    m.write32(ColourTableLocation, 0x400);
    m.write16(CommandTemplates + 94, 0x2468);
    m.write16(0x060635E8, 352);
    m.write16(0x060635EA, 224);
    f_0600736c();
    EXPECT_EQ(m.read32(CommandTableBase), 0x25C00000u);
    EXPECT_EQ(m.read32(CommandCountWord), 3u);
    EXPECT_EQ(m.read16(0x25C00000 + 94), 0x2468);
    EXPECT_EQ(m.read16(0x25C00000 + 96), 0x8000);
    const u32 colours = 0x25C00000 + 8 * 0x400;
    EXPECT_EQ(m.read8(colours), static_cast<u8>(textures[0]));
    EXPECT_EQ(m.read8(colours + 959), static_cast<u8>(textures[959]));
    EXPECT_EQ(m.read32(Zra1FrameWidth), 352u);
    EXPECT_EQ(m.read16(Zra1EraseBottomRight), 223 + 44 * 512);
    EXPECT_EQ(m.read32(TextureEntryCount), 193u);
    EXPECT_EQ(m.read32(0x060635C4), 0u) << "the frame wait ran to the shown frame";
}

} // namespace
} // namespace kel::vtr
