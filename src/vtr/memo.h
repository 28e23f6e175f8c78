// The backup library MEMO, provided natively: its initialisation, which the
// game reaches through the BIOS-table word 0x06000358, and the routines that
// the initialisation places in the game's vector table (0x06000354).
#pragma once

#include "vtr/memo_calc.h"

#include <cstdint>
#include <optional>
#include <string>

namespace kel::vtr {

class Machine;

// The game's word that holds the address of the MEMO vector table.
constexpr uint32_t memo_vector_table_word = 0x06000354;
// The BIOS-table word that holds the address of the library's initialisation.
constexpr uint32_t memo_init_vector_word = 0x06000358;

// Registers the library's initialisation as "bios-memo-init" at the address
// the word 0x06000358 holds. The run calls it once, after the boot filled the
// BIOS table and before the game starts.
void register_memo(Machine& machine);

// The initialisation (base = the library's work area, device_table = the
// game's table of three {device id, partitions} pairs): registers the eleven
// routines at base + 0x200 + 4n, fills the vector table at base + 0x100 and
// points 0x06000354 at it, and describes the devices. Returns 0.
uint32_t memo_init(uint32_t base, uint32_t unused, uint32_t device_table, uint32_t r7);

// A save name in console memory: its bytes up to the first NUL, at most 11.
std::string read_memo_name(uint32_t address);

// The data size of the save named at name_address on the device; nothing when
// there is no such device or save. The game's read checks it before MEMO_Read.
std::optional<uint32_t> memo_save_size(uint32_t device, uint32_t name_address);

// For the saves-changed hook: the change that the hook is handling could not
// be kept (the save file was not written). The backup call that made the
// change then reports memo_status::write_failed to the game.
void memo_change_not_kept();

// The fatal text of the routines the library does not provide.
extern const char memo_unprovided_text[];

} // namespace kel::vtr
