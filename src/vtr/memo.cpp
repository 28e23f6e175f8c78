/*
 * Carries out the game's backup-library calls on the BackupDevice records in host memory.
 * memo_init registers the native routines and writes their addresses into the game's vector table;
 * a call through that table arrives with four 32-bit arguments, which are device numbers, guest
 * addresses or plain values. Routines that change a device end in report_change, which runs the
 * saves-changed hook and turns its outcome into the result the game gets.
 */
#include "vtr/memo.h"

#include "vtr/hooks.h"
#include "vtr/machine.h"

#include <cstring>

namespace kel::vtr {

const char memo_unprovided_text[] =
    "the game called a backup-library function the port does not provide yet "
    "(Dir, Verify or GetDate)";

namespace {

// Set by memo_change_not_kept while the saves-changed hook runs.
bool change_not_kept = false;

// Tells the application that a device changed; the result for the game.
uint32_t report_change() {
    // Clearing first makes a mark set outside the hook count for nothing: only a
    // memo_change_not_kept call during the hook yields write_failed. The change stays in the
    // device either way, and with no hook set the result is ok.
    change_not_kept = false;
    if (saves_changed_hook) saves_changed_hook();
    bool failed = change_not_kept;
    change_not_kept = false;
    return failed ? memo_status::write_failed : memo_status::ok;
}

// Ends in raise_fatal, which must not return, as no result follows it.
uint32_t memo_unprovided(uint32_t, uint32_t, uint32_t, uint32_t) {
    raise_fatal(memo_unprovided_text);
}

uint32_t memo_sel_part(uint32_t device, uint32_t, uint32_t, uint32_t) {
    return memo_device(device) ? memo_status::ok : memo_status::no_device;
}

uint32_t memo_format(uint32_t device, uint32_t, uint32_t, uint32_t) {
    BackupDevice* d = memo_device(device);
    if (!d) return memo_status::no_device;
    d->saves.clear();
    return report_change();
}

// Writes six consecutive words, 24 bytes, at out; when the device is missing, out is left
// untouched.
uint32_t memo_stat(uint32_t device, uint32_t size, uint32_t out, uint32_t) {
    BackupDevice* d = memo_device(device);
    if (!d) return memo_status::no_device;
    Machine& m = Machine::instance();
    auto words = memo_stat_words(*d, size);
    for (uint32_t i = 0; i < words.size(); ++i) m.write32(out + 4 * i, words[i]);
    return memo_status::ok;
}

uint32_t memo_write(uint32_t device, uint32_t dir_address, uint32_t data_address,
                    uint32_t no_overwrite) {
    BackupDevice* d = memo_device(device);
    if (!d) return memo_status::no_device;
    Machine& m = Machine::instance();
    std::string name = read_memo_name(dir_address);
    // With no_overwrite zero, a save of the same name is replaced whole, directory entry and data,
    // by the assignment at the end.
    if (no_overwrite != 0 && d->saves.count(name)) return memo_status::exists;

    BackupSave save;
    for (uint32_t i = 0; i < memo_dir::bytes; ++i) save.dir[i] = m.read8(dir_address + i);
    uint32_t size = m.read32(dir_address + memo_dir::size);
    // A save that would not fit is refused before anything is read or changed,
    // so that the next build of the image cannot fail on it.
    if (!backup_fits(*d, name, size)) return memo_status::full;
    // The size is the game's own number from the directory entry, so the check above must come
    // before this allocation.
    save.data.resize(size);
    if (size > 0) {
        // When hostPointer gives no pointer for the block, the data is read byte by byte instead.
        if (const uint8_t* p = m.hostPointer(data_address, size)) {
            std::memcpy(save.data.data(), p, size);
        } else {
            for (uint32_t i = 0; i < size; ++i) save.data[i] = m.read8(data_address + i);
        }
    }
    d->saves[name] = std::move(save);
    return report_change();
}

// Copies the whole save to dst. The length is that of the stored data and the game passes no
// limit, so dst needs room for all of it. Nothing changes, hence no report_change.
uint32_t memo_read(uint32_t device, uint32_t name_address, uint32_t dst, uint32_t) {
    BackupDevice* d = memo_device(device);
    if (!d) return memo_status::no_device;
    auto it = d->saves.find(read_memo_name(name_address));
    if (it == d->saves.end()) return memo_status::not_found;
    const std::vector<uint8_t>& data = it->second.data;
    write_guest_block(dst, data.data(), static_cast<uint32_t>(data.size()));
    return memo_status::ok;
}

uint32_t memo_delete(uint32_t device, uint32_t name_address, uint32_t, uint32_t) {
    BackupDevice* d = memo_device(device);
    if (!d) return memo_status::no_device;
    auto it = d->saves.find(read_memo_name(name_address));
    if (it == d->saves.end()) return memo_status::not_found;
    d->saves.erase(it);
    return report_change();
}

// The result is the minute count itself, not a memo_status value.
uint32_t memo_set_date(uint32_t address, uint32_t, uint32_t, uint32_t) {
    Machine& m = Machine::instance();
    uint8_t date[5];
    for (uint32_t i = 0; i < 5; ++i) date[i] = m.read8(address + i);
    return memo_date_minutes(date);
}

// An entry's position in slots decides where its routine is registered and which vector-table word
// leads to it, so reordering entries changes what the game calls.
struct Slot {
    PortRoutine routine;
    const char* name;
};

// Slot n is the routine whose address stands at vector-table word n.
constexpr Slot slots[] = {
    {memo_unprovided, "MEMO (none)"}, {memo_sel_part, "MEMO_SelPart"},
    {memo_format, "MEMO_Format"},     {memo_stat, "MEMO_Stat"},
    {memo_write, "MEMO_Write"},       {memo_read, "MEMO_Read"},
    {memo_delete, "MEMO_Delete"},     {memo_unprovided, "MEMO_Dir"},
    {memo_unprovided, "MEMO_Verify"}, {memo_unprovided, "MEMO_GetDate"},
    {memo_set_date, "MEMO_SetDate"},
};

} // namespace

void memo_change_not_kept() {
    change_not_kept = true;
}

std::optional<uint32_t> memo_save_size(uint32_t device, uint32_t name_address) {
    const BackupDevice* d = memo_device(device);
    if (!d) return std::nullopt;
    auto it = d->saves.find(read_memo_name(name_address));
    if (it == d->saves.end()) return std::nullopt;
    return static_cast<uint32_t>(it->second.data.size());
}

std::string read_memo_name(uint32_t address) {
    Machine& m = Machine::instance();
    std::string name;
    for (uint32_t i = 0; i < memo_name_max; ++i) {
        uint8_t c = m.read8(address + i);
        if (c == 0) break;
        name.push_back(static_cast<char>(c));
    }
    return name;
}

uint32_t memo_init(uint32_t base, uint32_t, uint32_t device_table, uint32_t) {
    Machine& m = Machine::instance();
    for (uint32_t i = 0; i < std::size(slots); ++i) {
        // For slot 4, MEMO_Write, the routine is registered at base + 0x210 and that address is
        // stored in the word at base + 0x110.
        uint32_t address = base + 0x200 + 4 * i;
        m.registerRoutine(address, slots[i].routine, slots[i].name);
        m.write32(base + 0x100 + 4 * i, address);
    }
    m.write32(memo_vector_table_word, base + 0x100);
    // The game's table gives the devices ids 1 and 2, while the routines take device numbers 0 and
    // 1. Presence is sampled here once; a cartridge that appears later does not alter the table.
    bool cartridge = backup_device(1).present != 0;
    const uint16_t table[6] = {
        1, 1, static_cast<uint16_t>(cartridge ? 2 : 0), static_cast<uint16_t>(cartridge ? 1 : 0),
        0, 0};
    for (uint32_t i = 0; i < 6; ++i) m.write16(device_table + 2 * i, table[i]);
    return 0;
}

void register_memo(Machine& machine) {
    machine.registerRoutine(machine.read32(memo_init_vector_word), memo_init, "bios-memo-init");
}

} // namespace kel::vtr
