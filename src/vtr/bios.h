// The console's BIOS routine table, provided natively: each table word holds a
// pseudo address below 0x2000 that the port map resolves. Seven routines are
// provided; every other slot ends the run naming the slot the game read.
#pragma once

#include <cstdint>

namespace kel::vtr {

class Machine;

inline constexpr uint32_t kBiosTableAddress = 0x06000200; // 128 big-endian words
inline constexpr uint32_t kBiosTableSlots = 128;
inline constexpr uint32_t kBiosPseudoBase = 0x1000; // slot i holds 0x1000 + 4i
inline constexpr uint32_t kBiosMemoInitSlot = 0x06000358;
inline constexpr uint32_t kMxuInterruptMaskRegister = 0x25FE00A0;

// Registers the 128 "bios-unported" stubs at the pseudo addresses.
void install_unported_bios_stubs(Machine& machine);

// Writes the 128 table words, registers the seven provided routines and masks
// every interrupt.
void install_bios_table(Machine& machine);

// Ends the run: the BIOS routine the game reached through slotAddress is not provided.
[[noreturn]] void raise_unported_bios_routine(uint32_t slotAddress, uint32_t r4);

// Stub i of the family (i < 128): the unported error for table slot i.
using BiosRoutine = uint32_t (*)(uint32_t, uint32_t, uint32_t, uint32_t);
BiosRoutine bios_unported_stub(uint32_t i);

// The provided routines.
uint32_t bios_set_vector(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t bios_get_vector(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t bios_change_clock(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t bios_set_mask(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t bios_change_mask(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);

} // namespace kel::vtr
