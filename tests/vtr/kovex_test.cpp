// The Kovex driver's host interface: detection and start-up, the handshake, the
// command log, the command codes, the area map and the two periodic steps.
#include "kovex_rig.h"

#include <cstring>
#include <string>

namespace kel::vtr::testing {
namespace {

using KovexHost = KovexRig;

// The start value of each case shows whether the kind was written: text that matches nothing
// leaves it alone, yet the Kovex driver is still made active. The full "Ver1.40-c<KOVEX>" has to
// win over the shorter "Ver1.", which alone gives kind 0.
TEST(KovexDetect, VersionKindFromTheDriverText) {
    struct Case {
        const char* text;
        uint8_t before, kind;
    } cases[] = {
        {"Kovex Sound Driver", 2, 1},
        {"Ver1.40-c<KOVEX>", 0, 2},
        {"Ver1.37", 2, 0},
        {"Ver1.40-c<KOVEX", 1, 0}, // one byte short of kind 2: still "Ver1."
        {"Something else", 2, 2},  // neither: the kind stays
        {"", 1, 1},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> ram = fixtures::kovex_sound_ram(c.text);
        SoundSystem s(ram.data());
        s.kovex_version_kind = c.before;
        detect_sound_driver(s);
        EXPECT_EQ(s.kovex_version_kind, c.kind) << c.text;
        EXPECT_TRUE(s.kovex_active);
        EXPECT_FALSE(s.brume_active);
    }
}

// The first detection works on a fresh system. Fields are then changed by hand and detection is
// run again, which separates what a start resets (tick counts, work bytes) from what it keeps
// (modulation cursor, last_82).
TEST(KovexDetect, StartValues) {
    std::vector<uint8_t> ram = fixtures::kovex_sound_ram();
    SoundSystem s(ram.data());
    EXPECT_EQ(s.kovex.free_count, 32);
    EXPECT_EQ(s.kovex.modulation_cursor, 0x300);
    EXPECT_EQ(s.kovex.stream_step, 0xFF);
    s.kovex.modulation_cursor = 0x100; // kept by the start
    s.kovex.tick_count = 77;
    s.kovex_timer_count = 50;
    s.kovex.last_82 = 9;
    detect_sound_driver(s);
    const uint8_t work[8] = {0x00, 0x07, 0xF0, 0x00, 0x00, 0x00, 0x08, 0x00};
    EXPECT_EQ(std::memcmp(ram.data() + 0x7D8, work, 8), 0);
    EXPECT_EQ(s.kovex.tick_count, 0u);
    EXPECT_EQ(s.kovex_timer_count, 0u);
    EXPECT_EQ(s.kovex.modulation_cursor, 0x100);
    EXPECT_EQ(s.kovex.last_82, 9);
    const uint32_t ring[8] = {0, 8, 16, 24, 1, 9, 17, 25};
    // Ring entries hold the slot number shifted left by 6. Slots are handed out in steps of 8, so
    // entry i is slot (i & 3) * 8 + i / 4, for example 17 for i = 6.
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(s.kovex.ring[i], ring[i] << 6) << i;
    EXPECT_EQ(s.kovex.ring[31], 31u << 6);
    EXPECT_EQ(s.kovex.pcm[3][0], 6);
    EXPECT_EQ(s.kovex.pcm[3][1], 7);
    EXPECT_EQ(s.audx.regs[0x400], 0x02);
    EXPECT_EQ(s.audx.regs[0x401], 0x0F);
    for (uint32_t slot = 0; slot < 32; ++slot) {
        EXPECT_EQ(s.audx.regs[0x20 * slot + 0x0D], 0xFF);
        EXPECT_EQ(s.audx.regs[0x20 * slot], 0x00) << "key execute bit never stored";
    }
}

// Unknown text starts Kovex beside a running Brume driver instead of replacing it, so both flags
// are set. Only finding the Brume text again clears kovex_active.
TEST(KovexDetect, ABrumeDriverThatRunsStaysInCharge) {
    std::vector<uint8_t> ram = fixtures::brume_sound_ram();
    SoundSystem s(ram.data());
    detect_sound_driver(s);
    ASSERT_TRUE(s.brume_active);
    // Exactly five characters are replaced in place, without a terminator, so the text after them
    // stays as it was.
    std::memcpy(ram.data() + 0x111, "Other", 5);
    detect_sound_driver(s);
    EXPECT_TRUE(s.brume_active);
    EXPECT_TRUE(s.kovex_active);
    std::memcpy(ram.data() + 0x111, "Brume", 5);
    detect_sound_driver(s);
    EXPECT_FALSE(s.kovex_active);
}

// Bit 7 of 0x4E1 turns the handshake on, and bit 7 of 0x4E0 is then the host's permission to take
// the blocks. Only that bit is cleared afterwards, so 0x81 becomes 0x01. Command 0x82 serves as a
// probe because its operand appears in register 0x401.
TEST_F(KovexHost, HandshakeHoldsTheBlocksUntilTheHostSetsItsBit) {
    ram[0x4E1] = 0x80;
    put_block(2, {0x82, 0, 0x05});
    sound_field_tick(sound);
    EXPECT_EQ(u8(0x720), 0x82) << "not taken";
    EXPECT_EQ(reg(0x401), 0x0F);
    ram[0x4E0] = 0x81;
    sound_field_tick(sound);
    EXPECT_EQ(u8(0x720), 0);
    EXPECT_EQ(reg(0x401), 0x05);
    EXPECT_EQ(u8(0x4E0), 0x01) << "the driver clears the host's bit";
    // Without the mode bit the blocks are always taken and 0x4E0 is left alone.
    ram[0x4E1] = 0;
    ram[0x4E0] = 0x80;
    command({0x82, 0, 0x07});
    EXPECT_EQ(reg(0x401), 0x07);
    EXPECT_EQ(u8(0x4E0), 0x80);
}

// A log entry is the first 14 bytes of the block followed by a 16-bit tick stamp, which is why the
// two 0xEE bytes never appear. Both blocks are taken in one pass, so the second stamp is 0.
TEST_F(KovexHost, BlocksAreTakenInOrderAndLoggedWithTheirTickStamps) {
    const uint16_t first = u16(0x41A);
    EXPECT_EQ(first, 0x10) << "the map command of the set-up";
    timer_ticks(5);
    put_block(0, {0x82, 0x55, 0x03, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0xEE, 0xEE});
    put_block(7, {0x82, 0, 0x09});
    sound_field_tick(sound);
    EXPECT_EQ(reg(0x401), 0x09) << "block 7 after block 0";
    const uint32_t e = 0x800 + first;
    const uint8_t logged[14] = {0x82, 0x55, 0x03, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
    for (uint32_t i = 0; i < 14; ++i) EXPECT_EQ(u8(e + i), logged[i]) << i;
    EXPECT_EQ(u16(e + 14), 5) << "ticks since the previous logged command";
    EXPECT_EQ(u16(e + 16 + 14), 0);
    // Clearing the code frees the block for the host's next command.
    EXPECT_EQ(u8(0x700), 0);
    EXPECT_EQ(u8(0x701), 0);
    EXPECT_EQ(u8(0x702), 3) << "operands stay";
    // The entry after the newest is filled with 0xFF, which marks the end of the log for a reader.
    for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(u8(e + 32 + i), 0xFF);
    EXPECT_EQ(u16(0x41A), first + 32);
}

// 128 entries of 16 bytes fill 0x800 bytes, and then the offset at 0x41A returns to 0. Only the
// entry about to be written is blanked, so the third still holds its old command after the wrap.
TEST_F(KovexHost, TheLogWrapsAfter128Entries) {
    for (int i = 0; i < 127; ++i) command({0x0A});
    EXPECT_EQ(u16(0x41A), 0) << "128 commands with the set-up's";
    for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(u8(0x800 + i), 0xFF);
    command({0x0B});
    EXPECT_EQ(u8(0x800), 0x0B) << "the 129th overwrites the first";
    EXPECT_EQ(u16(0x41A), 0x10);
    for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(u8(0x810 + i), 0xFF);
    EXPECT_EQ(u8(0x820), 0x0A);
}

// 0x785 is the status byte of player 2 and shows that the reset clears the players' bytes. The
// stamps of 3 and 4 show that the time between commands is still counted correctly across it.
TEST_F(KovexHost, ResetKeepsTheLogPositionAndTheTickCount) {
    ram[0x785] = 0x33;
    timer_ticks(3);
    command({0x0D});
    EXPECT_EQ(u16(0x41A), 0x20);
    EXPECT_EQ(u8(0x785), 0);
    EXPECT_EQ(u16(0x810 + 14), 3);
    timer_ticks(4);
    command({0x0A});
    EXPECT_EQ(u8(0x820), 0x0A) << "logged after the reset";
    EXPECT_EQ(u16(0x820 + 14), 4);
    EXPECT_EQ(k().channels[0].bank, 0u) << "the reset clears the channels";
}

TEST_F(KovexHost, CodesByTheirLowNibbleAndCodesThatDoNothing) {
    // The two operands go to byte 0x17 of slots 16 and 17, and the first is also kept in
    // saved_returns.
    command({0x90, 0, 0xA0, 0x40});
    EXPECT_EQ(k().saved_returns[16], 0xA0);
    EXPECT_EQ(reg(0x217), 0xA0);
    EXPECT_EQ(reg(0x237), 0x40);
    // The copy of all registers is compared after the whole list, so a write by any of these codes
    // would show. They are still logged and their blocks freed. 0x91 is among them even though
    // 0x81 acts.
    std::vector<uint8_t> regs(sound.audx.regs, sound.audx.regs + kAudxRegisterBytes);
    for (uint8_t code : {0x84, 0x8B, 0x0F, 0x11, 0x14, 0x7F, 0x91, 0xFF}) {
        uint16_t log = u16(0x41A);
        command({code, 0x12, 0x34, 0x56});
        EXPECT_EQ(u8(0x800 + log), code);
        EXPECT_EQ(u8(0x700), 0);
        EXPECT_EQ(u8(0x701), 0);
    }
    EXPECT_TRUE(std::equal(regs.begin(), regs.end(), sound.audx.regs));
    // 0x81 takes the pans and keeps the levels.
    command({0x81, 0, 0x05, 0x1F});
    EXPECT_EQ(reg(0x217), 0xA5);
    EXPECT_EQ(reg(0x237), 0x5F);
}

// 0x81 is nonzero and has bit 0 set, so it rules out both a test for nonzero and a test of one
// bit. The third switch clears slot 16's return and the fifth clears slot 3's. The fifth must
// clear the saved byte too, because the end of mono writes returns back from there.
TEST_F(KovexHost, SwitchesActOnlyOnBytesEqualToOne) {
    audx_write_byte(sound.audx, 0x217, 0xE0);
    audx_write_byte(sound.audx, 0x20 * 3 + 0x17, 0xC0);
    k().saved_returns[3] = 0xC0;
    command({0x10, 0, 0x81, 0x81, 0x81, 0x81, 0x81});
    EXPECT_EQ(reg(0x217), 0xE0);
    EXPECT_EQ(slot(3, 0x17), 0xC0);
    command({0x10, 0, 0, 0, 1, 0, 0});
    EXPECT_EQ(reg(0x217), 0);
    EXPECT_EQ(slot(3, 0x17), 0xC0);
    command({0x10, 0, 0, 0, 0, 0, 1});
    EXPECT_EQ(slot(3, 0x17), 0);
    EXPECT_EQ(k().saved_returns[3], 0);
}

// 0x1000 stands for 1. A positive value multiplies, so 0x0800 gives 491 * 1.5 = 736, and a
// negative one divides, so -0x1000 gives 491 / 2 = 245. Scaling starts from base_step each time,
// so the cases do not build on each other.
TEST_F(KovexHost, TempoScale) {
    KovexPlayer& p = k().players[2];
    p.base_step = 491;
    struct Case {
        int16_t d;
        uint32_t step;
    } cases[] = {
        {0, 491}, {0x1000, 982}, {-0x1000, 245}, {0x0800, 736}, {-0x7FFF, 0x1000 * 491 / 0x8FFF}};
    for (const Case& c : cases) {
        command({0x07, 0, 0x0A, 0, static_cast<uint8_t>(c.d >> 8), static_cast<uint8_t>(c.d)});
        EXPECT_EQ(p.step, c.step) << c.d;
    }
}

TEST_F(KovexHost, AreaMapImages) {
    // The fixture's image 1 begins one byte after image 0's end entry.
    command({0x08, 0, 1});
    EXPECT_EQ(u8(0x500), 0x00);
    EXPECT_EQ(u8(0x508), 0x80) << "only the bank, then the end";
    EXPECT_EQ(k().channels[77].bank, fixtures::kKovexBank);
    EXPECT_EQ(k().channels[77].volume_product, 0x80);
    // An image 0 of only an end entry: image 1 at 0xA001.
    ram[0xA000] = 0x80;
    fixtures::put_u32(ram, 0xA001, 0x00000000 | fixtures::kKovexBank);
    fixtures::put_u32(ram, 0xA005, 0x80000000);
    ram[0xA009] = 0x80;
    command({0x08, 0, 1});
    EXPECT_EQ(u8(0x501), 0x02) << "the image at 0xA001 holds the bank";
    EXPECT_EQ(k().channels[0].bank, fixtures::kKovexBank);
    EXPECT_EQ(u8(0x423), 0);
    // No image 200 before 0xB000.
    k().voices[4].pcm_owner = 0x81;
    command({0x08, 0, 200});
    for (uint32_t a = 0x500; a < 0x600; ++a) ASSERT_EQ(u8(a), 0) << a;
    for (const KovexChannel& c : k().channels) EXPECT_EQ(c.bank, 0u);
    EXPECT_EQ(u8(0x423), 0x06);
    EXPECT_EQ(k().voices[4].pcm_owner, 0);
}

// Bit 7 of the last operand asks for the control change, and without it a stopped player posts
// nothing. The target 0xA0 is group 5, channel 0.
TEST_F(KovexHost, StopPostsItsControlChangeEvenWhenStopped) {
    const uint8_t before = k().event_write;
    command({0x02, 0, 0x05, 0x80});
    ASSERT_EQ(k().event_write, static_cast<uint8_t>(before + 1));
    const KovexEvent& e = k().events[before];
    EXPECT_EQ(e.kind, 3);
    EXPECT_EQ(e.target, 0xA0);
    EXPECT_EQ(e.data1, 0x78);
    EXPECT_EQ(e.data2, 0x40);
    EXPECT_EQ(u8(0x422), 0) << "controller 120 is ignored";
    EXPECT_EQ(k().event_read, k().event_write);
    command({0x02, 0, 0x05, 0x00});
    EXPECT_EQ(k().event_write, static_cast<uint8_t>(before + 1));
}

// 0x421 to 0x423 hold separate errors, and a later start clears one only when it passes that
// check. The last start passes them all, so every byte must be 0.
TEST_F(KovexHost, StartErrors) {
    command({0x01, 0, 0, 3, 0}); // no sequence block 3
    EXPECT_EQ(u8(0x423), 0x40);
    command({0x01, 0, 0, 0, 4}); // four sequences: number 4 is beyond
    EXPECT_EQ(u8(0x423), 0x00) << "cleared by the passing check";
    EXPECT_EQ(u8(0x421), 0x04);
    // Bit 7 of this byte in the area map marks the sequence block as loaded.
    ram[0x50C] = 0; // not loaded
    command({0x01, 0, 0, 0, 0});
    EXPECT_EQ(u8(0x422), 0x01);
    ram[0x50C] = 0x80;
    command({0x01, 0, 0, 0x10, 0}); // the whole byte is the id
    EXPECT_EQ(u8(0x423), 0x40);
    command({0x01, 0, 0, 0, 1});
    EXPECT_EQ(u8(0x421), 0x00);
    EXPECT_EQ(u8(0x422), 0x00);
    EXPECT_EQ(u8(0x423), 0x00);
}

// Remainders must carry over between calls. Counting 100 and 256 separately would give 1 + 2 timer
// steps instead of 4, and 0 + 1 voice steps instead of 2.
TEST_F(KovexHost, StepsRunEvery88And178SamplesAcrossCalls) {
    run_sound(sound, 100);
    run_sound(sound, 256);
    EXPECT_EQ(k().tick_count, 356u / 88u);
    EXPECT_EQ(k().voice_ticks, 356u / 178u);
    EXPECT_EQ(k().modulation_cursor, 0x100);
}

// Command 0x0A turns the decay on and 0x0B turns it off. The first tick halves at once and the
// next halving comes eight ticks later, hence the steps of 1, 7 and 1. An odd value rounds down,
// so 3 becomes 1.
TEST_F(KovexHost, MeterDecayHalvesEveryEighthTick) {
    fixtures::put_u16(ram, 0x790, 0x8000);
    fixtures::put_u16(ram, 0x79E, 0x0003);
    command({0x0A});
    timer_ticks(1);
    EXPECT_EQ(u16(0x790), 0x4000);
    EXPECT_EQ(u16(0x79E), 0x0001);
    timer_ticks(7);
    EXPECT_EQ(u16(0x790), 0x4000);
    timer_ticks(1);
    EXPECT_EQ(u16(0x790), 0x2000);
    command({0x0B});
    timer_ticks(16);
    EXPECT_EQ(u16(0x790), 0x2000);
}

TEST_F(KovexHost, DspProgramZeroing) {
    // The filled range reaches 16 bytes past each end of the program area, so clearing too much
    // would show at 0x7FF or 0xC00.
    for (uint32_t r = 0x7F0; r < 0xC10; ++r) audx_write_byte(sound.audx, r, 0x5A);
    // Cleared after the fill, so the 1 checked at the end can come only from the command.
    sound.audx.program_changed = 0;
    command({0x0C});
    EXPECT_EQ(reg(0x7FF), 0x5A);
    for (uint32_t r = 0x800; r < 0xC00; ++r) ASSERT_EQ(reg(r), 0) << r;
    EXPECT_EQ(reg(0xC00), 0x5A);
    EXPECT_EQ(sound.audx.program_changed, 1);
}

// The bytes set beforehand show that 0x4C0 is really written with 0 and that 0x48F, which lies
// between the others, is left alone.
TEST_F(KovexHost, ParameterBytes) {
    ram[0x48F] = 0x5A;
    ram[0x4C0] = 0x11;
    command({0x13});
    EXPECT_EQ(u8(0x48A), 0x20);
    EXPECT_EQ(u8(0x492), 0x20);
    EXPECT_EQ(u8(0x4AC), 0x20);
    EXPECT_EQ(u8(0x4B8), 0x20);
    EXPECT_EQ(u8(0x4C0), 0);
    EXPECT_EQ(u8(0x48F), 0x5A);
}

// Bit 7 of 0x483 switches mono on, and the voice tick notices the change. Mono clears the low five
// pan bits and keeps the level bits, so 0xEF becomes 0xE0 and 0xB3 becomes 0xA0.
TEST_F(KovexHost, MonoSwitchAndItsEnd) {
    note_on(0, 60, 100); // pan byte 0xE0 from the layer
    control(0, 10, 127); // the channel's pan: 15 on its voices
    const uint32_t s = in_use().at(0);
    EXPECT_EQ(slot(s, 0x16), 0xEF);
    command({0x88, 0, 5, 0xB3});
    command({0x88, 0, 17, 0x6A});
    ram[0x483] = 0x80;
    voice_ticks(2);
    EXPECT_EQ(slot(s, 0x16), 0xE0);
    EXPECT_EQ(slot(5, 0x17), 0xA0);
    EXPECT_EQ(slot(17, 0x17), 0x60);
    EXPECT_EQ(slot(20, 0x16), 0x00);
    // No change: nothing is rewritten.
    audx_write_byte(sound.audx, 0x20 * s + 0x16, 0xEF);
    voice_ticks(2);
    EXPECT_EQ(slot(s, 0x16), 0xEF);
    audx_write_byte(sound.audx, 0x20 * s + 0x16, 0xE0);
    ram[0x483] = 0;
    voice_ticks(2);
    // The slot gets the voice's own pan byte, 0xE0, and not the 0xEF that controller 10 had
    // produced.
    EXPECT_EQ(slot(s, 0x16), k().voices[s].pan) << "the voice's pan byte";
    EXPECT_EQ(k().voices[s].pan, 0xE0);
    EXPECT_EQ(slot(5, 0x17), 0xB3) << "returns from the saved bytes";
    EXPECT_EQ(slot(17, 0x17), 0x60) << "the CD-DA pair is not restored";
}

} // namespace
} // namespace kel::vtr::testing
