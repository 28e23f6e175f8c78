// The inline task handlers of the result actors and the scripted scene's actor routines,
// with the actor drawer, set-up and step load, the captions and the actor free seen by
// what they write.
#include "fixtures/write_order.h"
#include "port/core/060170fc_tasks_and_extras.h"
#include "port/core/core_ram.h"
#include "port/modes/0601fd74_car_scene.h"
#include "port/modes/modes_ram.h"
#include "port/modes_rig.h"
#include "port/race/06015474_result_actors.h"

#include <string>
#include <vector>

namespace kel::vtr::testing {
namespace {

using namespace modes;

// The sprite record of result actor s, which the actor drawer writes.
uint32_t sprite_at(uint32_t s) {
    return frame::TaskSprites + frame::TaskSpriteSize * s;
}

// The first byte of a slot is its handler number. The fixture's occupy writes it and freed reads
// it, and zero there means the slot is free.
uint32_t slot_at(uint32_t s) {
    return frame::TaskTable + frame::TaskSlotSize * s;
}

// Each test writes slot fields straight into emulated RAM, runs a handler by its address through
// m.call with the slot number as first argument, and reads the fields back. A handler ends its own
// task by clearing its slot, so a test must call occupy again before each run whose end it checks
// with freed.
class TaskHandlerTest : public ModesTest {
  protected:
    void SetUp() override {
        // The base set-up comes first, because the lines below it already work on the machine it
        // prepares.
        ModesTest::SetUp();
        start_sound_side(m);
        fixtures::stand_in({0x06014F00});
        m.write32(ViewedCar, CarTable);
    }
    // The default 7 is only a non-zero filler: the tests call handlers by address, so the number
    // matters only to freed.
    void occupy(uint32_t s, uint8_t handler = 7) { m.write8(slot_at(s), handler); }
    bool freed(uint32_t s) { return m.read8(slot_at(s)) == 0; }
    // Slot words are read as signed, so that negative spins, speeds and targets compare directly
    // with negative constants.
    int32_t w(uint32_t s, uint32_t field) {
        return static_cast<int32_t>(m.read32(slot_at(s) + field));
    }
    void setW(uint32_t s, uint32_t field, int32_t v) {
        m.write32(slot_at(s) + field, static_cast<uint32_t>(v));
    }
    uint8_t b(uint32_t s, uint32_t field) { return m.read8(slot_at(s) + field); }
    // The corners of the eight result actors' sprite records, which each drawing writes.
    static std::vector<fixtures::Mark> drawings() {
        // Each mark covers 16 bytes from offset 4 of a sprite record, and its label carries the
        // actor's number, so a recorded order tells which actors were drawn.
        std::vector<fixtures::Mark> v;
        for (uint32_t s = 0; s < 8; ++s)
            v.push_back({"actor " + std::to_string(s), sprite_at(s) + 4, 16});
        return v;
    }
};

// With kind 0, places 0 and 2 lead to state 22 and places 3 and 5 to state 24. With kind 1, place
// 0 gives 24, but bit 0x0400 on the second pad gives 22 even at place 7. Bit 0x0200 leaves the
// choice at 24.
TEST_F(TaskHandlerTest, GoalRunEndPicksTheSceneOrTheResults) {
    struct Case {
        uint32_t kind, place;
        uint16_t pad2;
        uint32_t state;
    };
    const Case cases[] = {
        {0, 0, 0, 22}, {0, 2, 0, 22},      {0, 3, 0, 24},
        {1, 0, 0, 24}, {1, 7, 0x0400, 22}, {0, 5, 0x0200, 24},
    };
    for (const Case& c : cases) {
        // The handler frees slot 9 on each run, so the slot has to be filled again for every case.
        occupy(9);
        m.write32(frame::RaceKind, c.kind);
        m.write32(CarTable + FlowCar::Place, c.place);
        set_pads(m, {0, 0, c.pad2});
        // The hold flag and the finish state start at values the handler must change, 1 to 0 and 2
        // to 3, so a case cannot pass on what the previous one left behind.
        m.write8(ResultsHold, 1);
        m.write32(RaceFinished, 2);
        m.call(0x06015482, 9, 0, 0);
        EXPECT_EQ(m.read32(GameState), c.state) << c.kind << " " << c.place;
        EXPECT_EQ(m.read32(RaceFinished), 3u);
        EXPECT_EQ(m.read8(ResultsHold), 0);
        EXPECT_TRUE(freed(9));
    }
}

// A tick moves a tilt by 0x2000: down towards 0 from the near side, up towards 0x10000 from the
// far side. Exactly 0x8000 belongs to neither and goes to 0 at once. The handler frees its slot
// only when all eight tilts are at rest.
TEST_F(TaskHandlerTest, TiltsComeToRestOnlyFromTheNearSide) {
    // All eight slots are written because the handler counts every one of them; a stray tilt in
    // one would keep slot 10 busy.
    for (uint32_t j = 0; j < 8; ++j) setW(j, ResultSlot::Tilt, 0);
    setW(3, ResultSlot::Tilt, 0x1000);
    setW(5, ResultSlot::Tilt, 0x8000);
    occupy(10);
    {
        fixtures::WriteOrder drawn(drawings());
        m.call(0x06015954, 10, 0, 0);
        EXPECT_EQ(drawn.order().size(), 8u) << "every actor drawn";
    }
    EXPECT_EQ(w(3, ResultSlot::Tilt), 0) << "not -0x1000";
    EXPECT_FALSE(freed(10)) << "slot 3 counts as done only on the next tick";
    EXPECT_EQ(b(0, ResultSlot::Step.off), 2);
    m.call(0x06015954, 10, 0, 0);
    EXPECT_TRUE(freed(10));
    setW(6, ResultSlot::Tilt, 0x9000);
    occupy(10);
    // From 0x9000 the tilt goes to 0xB000, 0xD000 and 0xF000, and the fourth tick is held at
    // 0x10000 instead of 0x11000. The last two ticks show that it stays there and still does not
    // count as rest.
    for (int i = 0; i < 6; ++i) m.call(0x06015954, 10, 0, 0);
    EXPECT_EQ(w(6, ResultSlot::Tilt), 0x10000);
    EXPECT_FALSE(freed(10)) << "a far tilt stays at a full turn";
    // One tick at the edges of the near and far sides: up to 0x7FFF steps down, 0 and
    // below and 0x8000 are at rest, above 0x8000 climbs.
    const struct {
        int32_t tilt, after;
    } edges[] = {{0x7FFF, 0x5FFF}, {0x8000, 0}, {0x8001, 0xA001},  {1, 0},
                 {0, 0},           {-5, 0},     {0xF000, 0x10000}, {0x2000, 0}};
    // One edge goes to each slot, so a single tick tests them all. For example 0xF000 + 0x2000 is
    // held at 0x10000, and 0x2000 - 0x2000 lands on 0.
    for (uint32_t j = 0; j < 8; ++j) setW(j, ResultSlot::Tilt, edges[j].tilt);
    occupy(10);
    m.call(0x06015954, 10, 0, 0);
    for (uint32_t j = 0; j < 8; ++j)
        EXPECT_EQ(w(j, ResultSlot::Tilt), edges[j].after) << std::hex << edges[j].tilt;
    EXPECT_FALSE(freed(10));
}

// Spins move by 0xC00 a tick, upwards in slots 0 to 6 and downwards in slot 7, and stop at 0
// instead of crossing it. Unlike the tilts, a spin that reaches 0 counts in the same tick, so the
// slot is freed on the tick the last one stops.
TEST_F(TaskHandlerTest, SpinsReturnByTheirSteps) {
    occupy(11);
    m.write8(slot_at(11) + ResultSlot::Param, 1);
    m.call(0x06015AA4, 11, 0, 0);
    EXPECT_EQ(w(4, ResultSlot::Spin), -0x2000);
    EXPECT_EQ(b(4, ResultSlot::Step.off), 2);
    EXPECT_EQ(b(11, ResultSlot::Step.off), 1);
    EXPECT_EQ(b(11, ResultSlot::Flag.off), 1);
    setW(7, ResultSlot::Spin, 0x1000);
    int ticks = 0;
    // Slot 4 goes through -0x1400 and -0x800 and would reach 0x400 on the third tick, so it sets
    // the count. The limit of ten ticks keeps a handler that never frees its slot from hanging the
    // test.
    while (!freed(11) && ticks < 10) {
        m.call(0x06015B48, 11, 0, 0);
        ++ticks;
    }
    EXPECT_EQ(ticks, 3); // -0x2000 + 3 x 0xC00 >= 0; 0x1000 - 2 x 0xC00 < 1
    EXPECT_EQ(w(0, ResultSlot::Spin), 0);
    EXPECT_EQ(w(7, ResultSlot::Spin), 0);
    // Spins that land exactly on 0 count at once: slots 0..6 from below, slot 7 from above.
    for (uint32_t j = 0; j < 8; ++j) setW(j, ResultSlot::Spin, j < 7 ? -0xC00 : 0xC00);
    occupy(11);
    m.call(0x06015B48, 11, 0, 0);
    EXPECT_TRUE(freed(11)) << "all eight at rest after one tick";
    occupy(11);
    m.call(0x06015C5E, 11, 0, 0);
    EXPECT_TRUE(freed(11));
    occupy(11);
    // The calls all run before the check, so this shows only that slot 11 is free by the fourth
    // tick, not on which tick it was freed.
    for (int i = 0; i < 4; ++i) m.call(0x06015CAC, 11, 0, 0);
    EXPECT_TRUE(freed(11));
    EXPECT_EQ(w(2, ResultSlot::Spin), 0);
}

// These handlers run in slot 12 but write to other slots, either fixed ones or the one named by
// their own parameter.
TEST_F(TaskHandlerTest, StepSettersAndTheirNamedSlots) {
    occupy(12);
    // Only slot 3 stands at step 2. It moves on to 5 while slot 4 at step 1 stays, so the setter
    // depends on the step it finds.
    for (uint32_t j = 0; j < 8; ++j) m.write8(slot_at(j) + ResultSlot::Step, j == 3 ? 2 : 1);
    m.call(0x06015D30, 12, 0, 0);
    EXPECT_EQ(b(3, ResultSlot::Step.off), 5);
    EXPECT_EQ(b(4, ResultSlot::Step.off), 1);
    occupy(12);
    // Parameter 14 shows that the named slot may lie beyond the eight result actors.
    m.write8(slot_at(12) + ResultSlot::Param, 14);
    m.call(0x06015DE8, 12, 0, 0);
    EXPECT_EQ(b(14, ResultSlot::Step.off), 5);
    occupy(12);
    m.write8(slot_at(12) + ResultSlot::Param, 200); // names no slot: nothing written
    m.call(0x060166E4, 12, 0, 0);
    EXPECT_TRUE(freed(12));
    EXPECT_EQ(m.read8(slot_at(200) + ResultSlot::Step), 0);
    occupy(12);
    setW(5, ResultSlot::TargetX, 0x123456);
    m.call(0x06015E26, 12, 0, 0);
    EXPECT_EQ(w(5, ResultSlot::X), 0x123456);
    EXPECT_EQ(b(5, ResultSlot::Step.off), 8);
    occupy(12);
    m.call(0x06015D94, 12, 0, 0);
    EXPECT_EQ(b(7, ResultSlot::Counter.off), 3);
    // The counter in slot 7 was just set to 3. The step still reads 9 after two calls and turns to
    // 7 on the third, when the count is used up.
    m.call(0x06016B98, 7, 0, 0);
    m.call(0x06016B98, 7, 0, 0);
    EXPECT_EQ(b(7, ResultSlot::Step.off), 9);
    m.call(0x06016B98, 7, 0, 0);
    EXPECT_EQ(b(7, ResultSlot::Step.off), 7);
}

// The parameter is an index into the four limits and goes up by one on each call. Within the table
// the call returns 64 and leaves step 1; at index 4 it returns 2 and moves to step 2.
TEST_F(TaskHandlerTest, TiltLimitsAndTheirEnd) {
    for (uint32_t k = 0; k < 4; ++k) m.write32(ResultTiltLimits[k], 0x1000 * (k + 1));
    m.write8(slot_at(2) + ResultSlot::Param, 1);
    EXPECT_EQ(m.call(0x06016750, 2, 0, 0), 64u);
    EXPECT_EQ(w(2, ResultSlot::TiltLimit), 0x2000);
    EXPECT_EQ(b(2, ResultSlot::Param), 2);
    EXPECT_EQ(b(2, ResultSlot::Step), 1);
    m.write8(slot_at(2) + ResultSlot::Param, 3); // the last limit of the table
    EXPECT_EQ(m.call(0x06016750, 2, 0, 0), 64u);
    EXPECT_EQ(w(2, ResultSlot::TiltLimit), 0x4000);
    EXPECT_EQ(b(2, ResultSlot::Param), 4);
    m.write8(slot_at(2) + ResultSlot::Param, 4);
    EXPECT_EQ(m.call(0x06016750, 2, 0, 0), 2u);
    EXPECT_EQ(w(2, ResultSlot::TiltLimit), 0x06017182);
    EXPECT_EQ(b(2, ResultSlot::Param.off), 5);
    EXPECT_EQ(b(2, ResultSlot::Step.off), 2);
}

TEST_F(TaskHandlerTest, StartValuesOfTheActors) {
    // Start records are 8 bytes apart, and their signed halfwords become the upper half of 16.16
    // words: 0xFFF0 is -16 and gives -0x100000. The halfword at 2 is used twice, as the speed
    // -0x20000 and negated in Word36.
    m.write16(ResultSlotStarts + 8 * 3 + 0, 0xFFF0);
    m.write16(ResultSlotStarts + 8 * 3 + 2, 0xFFFE);
    m.write16(ResultSlotStarts + 8 * 3 + 6, 0x0007);
    m.call(0x06016228, 3, 0, 0);
    EXPECT_EQ(w(3, ResultSlot::TargetX), -0x100000);
    EXPECT_EQ(w(3, ResultSlot::SpeedX), -0x20000);
    EXPECT_EQ(w(3, ResultSlot::Word36), 0x20000);
    EXPECT_EQ(w(3, ResultSlot::Word32), 0x70000);
    // Each slot takes a pair of words, so slot 1 gets entries 2 and 3, here 102 and 103. Word36
    // grows by 8 a slot between the two slots checked, from 80 in slot 1 to 96 in slot 3.
    for (uint32_t k = 0; k < 8; ++k) m.write32(ResultStartValues + 4 * k, 100 + k);
    m.call(0x0601550C, 9, 0, 0);
    EXPECT_EQ(w(1, ResultSlot::Word28), 102);
    EXPECT_EQ(w(1, ResultSlot::Word32), 103);
    EXPECT_EQ(w(1, ResultSlot::Word36), 80);
    EXPECT_EQ(w(3, ResultSlot::Word36), 96);
    m.call(0x060168DA, 2, 0, 0);
    // The target is slot x 0x800 - 0x4000, so -0x3000 for slot 2 and -0x1000 for slot 6. Slot 7
    // breaks the rule: it gets 0x4000, not -0x800.
    EXPECT_EQ(w(2, ResultSlot::TargetSpin), 2 * 2048 - 0x4000);
    m.call(0x060168DA, 6, 0, 0);
    EXPECT_EQ(w(6, ResultSlot::TargetSpin), 6 * 2048 - 0x4000);
    m.call(0x060168DA, 7, 0, 0);
    EXPECT_EQ(w(7, ResultSlot::TargetSpin), 0x4000);
    // The set-up from the start record its parameter names (0: x 0x12, y 0x34), then its
    // drawing.
    m.write8(ResultsStart, 1);
    m.write16(ResultActorStarts + 0, 0x0012);
    m.write16(ResultActorStarts + 2, 0x0034);
    m.write8(slot_at(4) + ResultSlot::Param, 0);
    {
        // The order matters because the drawing works from the position the set-up has just
        // stored.
        fixtures::WriteOrder order(
            {{"set-up", slot_at(4) + ResultSlot::Y}, {"drawing", sprite_at(4) + 4, 16}});
        m.call(0x06016468, 4, 0, 0);
        EXPECT_EQ(order.order(), (std::vector<std::string>{"set-up", "drawing"}));
    }
    EXPECT_EQ(w(4, ResultSlot::X), 0x120000);
    EXPECT_EQ(w(4, ResultSlot::Y), 0x340000);
    EXPECT_EQ(b(4, ResultSlot::Step.off), 3);
    EXPECT_EQ(w(4, ResultSlot::Scale), 0xB0000);
}

TEST_F(TaskHandlerTest, PlaceVoiceOnlyInARaceWithRivals) {
    m.write32(PlaceVoices[2], 0xAE1140FF);
    // The place is the index into the voice table, so place 2 must send entry 2.
    m.write32(FirstCarPlace, 2);
    occupy(5);
    m.call(0x060158DE, 5, 0, 0);
    EXPECT_EQ(m.read32(SoundMailboxCopy), 0xAE1140FFu);
    EXPECT_TRUE(freed(5));
    // The mailbox is cleared first, since the voice of the first half would otherwise still be
    // there and hide whether kind 1 sends one.
    m.write32(SoundMailboxCopy, 0);
    m.write32(frame::RaceKind, 1);
    occupy(5);
    m.call(0x060158DE, 5, 0, 0);
    EXPECT_EQ(m.read32(SoundMailboxCopy), 0u);
    EXPECT_EQ(m.read16(ResultsKindDone), 1);
    EXPECT_TRUE(freed(5));
}

TEST_F(TaskHandlerTest, TileWindowClosesInStepsOfSix) {
    occupy(6);
    m.write8(TileWindowCount, 5);
    m.call(0x06016C6A, 6, 0, 0);
    // The count is read as signed: 5 - 6 is stored as 0xFF, and a count below zero is what ends
    // the task.
    EXPECT_EQ(static_cast<int8_t>(m.read8(TileWindowCount)), -1);
    EXPECT_TRUE(freed(6));
    m.call(0x06016C40, 6, 0, 0);
    EXPECT_EQ(m.read8(TileWindowCount), 39);
    occupy(6);
    m.call(0x06016C6A, 6, 0, 0);
    EXPECT_EQ(m.read8(TileWindowCount), 33);
    EXPECT_FALSE(freed(6));
}

// Every dispatcher has its own table of 4-byte routine addresses, so step 2 reads the entry at
// offset 8. The two lists are matched by index and must stay in the same order.
TEST_F(TaskHandlerTest, StepDispatchersCallTheStepOfTheirTable) {
    const uint32_t tables[] = {0x0605B858, 0x0605B8A4, 0x0605B8B0,
                               0x0605BB1C, 0x0605BB48, 0x0605BB6C};
    const uint32_t dispatchers[] = {0x06015678, 0x060158B0, 0x06015C30,
                                    0x06016BD8, 0x06016C06, 0x06016CA4};
    fixtures::stand_in({0x06FF0000});
    for (size_t i = 0; i < 6; ++i) {
        fixtures::recorded_calls().clear();
        m.write8(slot_at(4) + ResultSlot::Step, 2);
        m.write32(tables[i] + 8, 0x06FF0000);
        m.call(dispatchers[i], 0x104, 0, 0); // the slot is R4's low byte
        EXPECT_EQ(fixtures::recorded_calls(),
                  (std::vector<fixtures::RecordedCall>{{0x06FF0000, 4, 0, 0}}));
    }
}

// A result equal to the table's size means not found, so callers must test for it before using it
// as an index. The key 0x1255 finds the entry 0x55, so only its low byte is compared.
TEST_F(TaskHandlerTest, SearchesGiveTheTableSizeWhenNothingMatches) {
    EXPECT_EQ(f_06017372(0x55), 18u);
    EXPECT_EQ(f_06020e3c(0x55), 16u);
    m.write8(SceneActors + 68 * 9, 0x55);
    EXPECT_EQ(f_06020e3c(0x1255), 9u);
}

// The scene's actors are 68-byte records with the handler in the first byte and, for the captioned
// actor, the caption number at offset 64. Freeing clears offset 64 too, so the caption has to be
// drawn before the actor is freed.
TEST_F(TaskHandlerTest, SceneActors) {
    fixtures::stand_in({0x06FF0100});
    m.write16(CarScriptState, 2);
    m.write32(SceneHandlerTable[2], 0x06FF0100);
    f_0601fd74();
    EXPECT_EQ(fixtures::recorded_calls().back().address, 0x06FF0100u);
    m.write16(SceneSpawnFlag, 1);
    m.write8(SceneActors + 68 * 3, 1);
    m.write8(SceneActors + 68 * 3 + 64, 7);
    // Caption 7: one line of one character, "A" (glyph cells 2 and 3).
    m.write32(CaptionLists[7], 0x060C0000);
    m.write8(0x060C0003, 255);
    m.write32(CaptionFirstTexts[0], 0x060C0100);
    m.write16(0x060C0100, 1);
    m.write16(0x060C0104, 0x41);
    {
        fixtures::WriteOrder order(
            {{"caption 7", CaptionGlyph + 4, 2, 2}, {"actor 3 freed", SceneActors + 68 * 3, 1, 0}});
        f_06020330(3);
        EXPECT_EQ(order.order(), (std::vector<std::string>{"caption 7", "actor 3 freed"}));
    }
    EXPECT_EQ(m.read8(SceneActors + 68 * 3 + 64), 0u);
    // Each call adds 0x180000 to the scroll: 0x800000 becomes 0x980000, then 0xB00000, and only
    // that second value ends the actor.
    m.write32(SceneScroll, 0x800000);
    m.write8(SceneActors + 68 * 2, 1);
    f_060204ce(2);
    EXPECT_EQ(m.read32(SceneScroll), 0x980000u);
    EXPECT_EQ(m.read8(SceneActors + 68 * 2), 1u) << "0x980000 is not past the end";
    f_060204ce(2);
    EXPECT_EQ(m.read8(SceneActors + 68 * 2), 0u) << "actor 2 freed";
    EXPECT_EQ(m.read32(SceneScroll), 0xB00000u);
}

} // namespace
} // namespace kel::vtr::testing
