/*
 * Provides the BIOS routine table as native functions. Table words point to pseudo addresses,
 * where a stub that ends the run is registered for each slot and provided routines are registered
 * for seven of them. The provided routines keep their state in the current machine: a vector array
 * and an interrupt mask that is also written to the mask register.
 */
#include "vtr/bios.h"

#include "vtr/machine.h"

#include <array>
#include <cstdio>
#include <utility>

namespace kel::vtr {

namespace {

// A routine receives just four register values and cannot tell which slot called it, so the slot
// number is compiled into a separate function per slot. Stub 81 reports 0x06000344.
template <uint32_t I> uint32_t unported_stub(uint32_t r4, uint32_t, uint32_t, uint32_t) {
    raise_unported_bios_routine(kBiosTableAddress + 4 * I, r4);
}

template <std::size_t... I>
constexpr std::array<BiosRoutine, sizeof...(I)> make_stubs(std::index_sequence<I...>) {
    return {&unported_stub<static_cast<uint32_t>(I)>...};
}

constexpr auto stubs = make_stubs(std::make_index_sequence<kBiosTableSlots>{});

} // namespace

BiosRoutine bios_unported_stub(uint32_t i) {
    return i < kBiosTableSlots ? stubs[i] : nullptr;
}

void raise_unported_bios_routine(uint32_t slotAddress, uint32_t r4) {
    char text[96];
    std::snprintf(text, sizeof text, "BIOS routine at table slot 0x%08X is not ported (r4=0x%X)",
                  slotAddress, r4);
    raise_fatal(text);
}

void install_unported_bios_stubs(Machine& machine) {
    for (uint32_t i = 0; i < kBiosTableSlots; ++i)
        machine.registerRoutine(kBiosPseudoBase + 4 * i, stubs[i], "bios-unported");
}

void install_bios_table(Machine& machine) {
    for (uint32_t i = 0; i < kBiosTableSlots; ++i)
        machine.write32(kBiosTableAddress + 4 * i, kBiosPseudoBase + 4 * i);
    // A pseudo address is 0x1000 plus four times the slot, so 0x1100 is slot 64, table word
    // 0x06000300. The two vector pairs share the same functions and therefore one vector array.
    machine.registerRoutine(0x1100, &bios_set_vector, "bios-set-mxu-vector");
    machine.registerRoutine(0x1104, &bios_get_vector, "bios-get-mxu-vector");
    machine.registerRoutine(0x1110, &bios_set_vector, "bios-set-cpu-vector");
    machine.registerRoutine(0x1114, &bios_get_vector, "bios-get-cpu-vector");
    machine.registerRoutine(0x1120, &bios_change_clock, "bios-change-clock");
    machine.registerRoutine(0x1140, &bios_set_mask, "bios-set-mxu-mask");
    machine.registerRoutine(0x1144, &bios_change_mask, "bios-change-mxu-mask");
    machine.interruptMask = 0xFFFFFFFF;
    machine.write32(kMxuInterruptMaskRegister, 0xFFFFFFFF);
}

// Vector numbers 128 and above are ignored (the game also sets 260, 262, 265).
uint32_t bios_set_vector(uint32_t r4, uint32_t r5, uint32_t, uint32_t) {
    if (r4 < 128) machine()->vectors[r4] = r5;
    return 0;
}

uint32_t bios_get_vector(uint32_t r4, uint32_t, uint32_t, uint32_t) {
    return r4 < 128 ? machine()->vectors[r4] : 0;
}

uint32_t bios_change_clock(uint32_t, uint32_t, uint32_t, uint32_t) {
    return 0;
}

// Stores the mask twice, in the machine and in the register; bios_change_mask computes from the
// machine's copy, so the two must change together.
uint32_t bios_set_mask(uint32_t r4, uint32_t, uint32_t, uint32_t) {
    Machine& m = *machine();
    m.interruptMask = r4;
    m.write32(kMxuInterruptMaskRegister, r4);
    return 0;
}

uint32_t bios_change_mask(uint32_t r4, uint32_t r5, uint32_t, uint32_t) {
    Machine& m = *machine();
    // Bits clear in r4 are dropped, then those in r5 are set, so r5 wins where both name a bit.
    // From 0xFFFFFFFF, r4 = 0xFFFFFFFE with r5 = 0 clears bit 0.
    m.interruptMask = (m.interruptMask & r4) | r5;
    m.write32(kMxuInterruptMaskRegister, m.interruptMask);
    return 0;
}

} // namespace kel::vtr
