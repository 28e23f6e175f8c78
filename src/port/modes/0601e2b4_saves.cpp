// Module 0x0601E2B4..0x0601FD74: records and saves. The backup memories and the MEMO
// routines are the machine's; the game reaches them only through the MEMO vector table by
// Machine::call, each read and write between the ORMA commands 0x1A and 0x19.
// Also used by the core.
#include "port/modes/0601e2b4_saves.h"

#include "port/console_memory.h"
#include "port/core/06026ce0_fixed_point_maths.h"
#include "port/core/060280c4_zra1_commands.h"
#include "port/core/06036e90_screen_library.h"
#include "port/core/06038044_frame_pacing.h"
#include "port/core/core_ram.h"
#include "port/modes/modes_ram.h"
#include "port/thunks.h"
#include "vtr/machine.h"
#include "vtr/memo.h"

#include <algorithm>
#include <optional>

namespace kel::vtr {

using namespace mem;
using namespace modes;

namespace {

// MEMO vector table slots.
constexpr u32 kMemoSelPart = 1;
constexpr u32 kMemoFormat = 2;
constexpr u32 kMemoStat = 3;
constexpr u32 kMemoWrite = 4;
constexpr u32 kMemoRead = 5;
constexpr u32 kMemoSetDate = 10;

constexpr u8 kOrmaBackupBegin = 0x1A;
constexpr u8 kOrmaBackupEnd = 0x19;
constexpr u32 kRecordedRunBuffer = 0x0607ED90;
constexpr u16 kStartButton = 0x0800;
// Bounds what f_0601f87a may store in SaveKind. The helpers below use kind() unchecked as an index
// into the size, name, comment and device tables, so a larger value would read past them.
constexpr u32 kBackupKinds = 4;
// The read's result for a save of the file's name whose stored size is not the file size.
constexpr u32 kReadSizeDiffers = 0x100;

// Two reads lead to the routine: the word at memo_vector_table_word gives the table's address, and
// the table holds one 4-byte routine address per slot. Slot 5, the read, is thus fetched from
// table + 20.
u32 memo(u32 slot, u32 r4 = 0, u32 r5 = 0, u32 r6 = 0) {
    Machine& m = *machine();
    return m.call(rd32(rd32(memo_vector_table_word) + 4 * slot), r4, r5, r6);
}

u32 kind() {
    return rd8(SaveKind);
}
u32 file_size() {
    return rd32(SaveSizes[kind()]);
}
u32 buffer() {
    return rd32(SaveBufferWord);
}
// Names lie 12 bytes apart, 11 characters and a NUL, so kind 2 has its name at SaveNames + 24.
u32 file_name() {
    return SaveNames + 12 * kind();
}
// True for kind 0 alone, as f_0601f87a sets the flag for the other kinds. Those use another
// buffer, which must not be treated as record tables.
bool records_file() {
    return rd8(SaveRunFlag) == 0;
}
// An entry index is not a device number. The scan packs the devices it keeps, so entry 0 may stand
// for device 1 or 2.
u32 device_of(u32 entry) {
    return rd16(BackupDeviceEntries + BackupDeviceEntry::Size * entry + BackupDeviceEntry::Device);
}

// A text of the game's data longer than max characters is cut by a NUL at byte max.
void cut_text(u32 text, u32 max) {
    // The bound is inclusive: a text of exactly max characters has its NUL at byte max and is left
    // alone. With max 11, bytes 0 to 11 are looked at and only a text without a NUL among them is
    // cut, in place.
    for (u32 i = 0; i <= max; ++i)
        if (rd8(text + i) == 0) return;
    wr8(text + max, 0);
}

// Copies a NUL-ended text of at most bytes bytes (NUL included).
void copy_text(u32 dest, u32 source, u32 bytes) {
    // When no NUL turns up within the limit the copy ends without one. f_0601e810 therefore runs
    // cut_text first, with a maximum one below the byte count given here.
    for (u32 i = 0; i < bytes; ++i) {
        const u8 c = rd8(source + i);
        wr8(dest + i, c);
        if (c == 0) return;
    }
}

void copy_bytes(u32 dest, u32 source, u32 n) {
    for (u32 i = 0; i < n; ++i) wr8(dest + i, rd8(source + i));
}

// The settings areas of the records file, in file order.
struct SettingsArea {
    u32 address;
    u32 bytes;
};
// Areas are packed in the file without gaps, 72 bytes in all, so order and sizes are the file
// format. The fourth area starts at offset 12, the fifth at 14 and the sixth at 16; inserting or
// resizing one shifts all that follow and misreads existing saves.
constexpr SettingsArea kSettingsAreas[] = {
    {0x0605AD00, 4}, {0x0605AD04, 4}, {0x0605AD0C, 4}, {0x0605AB16, 2},
    {0x0605D240, 2}, {0x06060D44, 4}, {0x06060D40, 4}, {0x06060D48, 8},
    {0x06060D54, 4}, {0x06060D58, 4}, {0x06060D50, 4}, {0x06060D60, 4},
    {0x06060D5C, 4}, {0x06060D64, 8}, {0x06060D70, 8}, {0x06060D6C, 4},
};

// Settings from a save file may lie outside their ranges; tables are indexed with them.
void clamp_loaded_settings() {
    // The limits are the highest values allowed, not counts. The comparison is unsigned, so a
    // stored 0xFFFFFFFF, which would be -1 if signed, becomes 2 here.
    wr32(ModeIndex, std::min<u32>(rd32(ModeIndex), 2));
    wr32(TimeSetting, std::min<u32>(rd32(TimeSetting), 4));
    wr32(DifficultyOption, std::min<u32>(rd32(DifficultyOption), 4));
    wr8(ButtonPage, std::min<u8>(rd8(ButtonPage), 4));
    wr8(AudioOutput, std::min<u8>(rd8(AudioOutput), 1));
}

// The high digit counts tens: 0x59 gives 10 * 5 + 9 = 59.
u8 from_bcd(u8 v) {
    return static_cast<u8>(10 * (v >> 4) + (v & 15));
}

// Message rows of the backup status screen: a text (index into the status texts) or a
// graphic entry at a map offset of plane 3.
struct StatusItem {
    u16 offset;
    bool graphic;
    u16 item;
};
constexpr StatusItem kNoDeviceRows[] = {
    {128, false, 0},   {152, true, 179},  {384, false, 1},   {640, false, 2},  {662, true, 178},
    {1024, false, 3},  {1280, false, 4},  {1334, true, 178}, {1536, false, 5}, {1792, false, 6},
    {1840, true, 178}, {2048, false, 7},  {2304, false, 8},  {2560, false, 9}, {2816, false, 10},
    {2830, true, 178}, {3200, false, 16}, {3282, true, 178},
};
constexpr StatusItem kUnreadableRows[] = {
    {896, false, 11},  {920, true, 179},  {1280, false, 12}, {1310, true, 178},
    {1664, false, 13}, {1714, true, 178}, {2176, false, 16}, {2258, true, 178},
};
constexpr StatusItem kWriteFailedRows[] = {
    {1152, false, 14}, {1176, true, 179}, {1536, false, 15},
    {1568, true, 178}, {2048, false, 16}, {2130, true, 178},
};

constexpr u32 kStatusPlane = 12;
constexpr u32 kStatusFont = 144;

void put_graphic(u32 n, u32 offset) {
    f_06028400(kStatusPlane, rd32(GraphicTable + GraphicEntry::Size * n + GraphicEntry::Block),
               offset, rd32(GraphicTable + GraphicEntry::Size * n + GraphicEntry::Cell));
}

// The row count comes from the array type, so a table can gain or lose rows without a change here.
template <size_t N> void draw_rows(const StatusItem (&rows)[N]) {
    for (const StatusItem& r : rows) {
        if (r.graphic)
            put_graphic(r.item, r.offset);
        else
            f_060284ae(kStatusPlane, r.offset, kStatusFont, rd32(StatusTexts[r.item]));
    }
}

void copy_colours(u32 source) {
    for (u32 i = 0; i < 32; i += 2) wr16(0x25F00600 + i, rd16(source + i));
}

// FrameReady is set again before each f_06026ce0 call, the same pairing as in f_0601fd20.
void two_frames() {
    for (int i = 0; i < 2; ++i) {
        wr32(frame::FrameReady, 1);
        f_06026ce0();
    }
}

bool start_pressed() {
    return (rd16(frame::PadBlock + frame::PadNew) & kStartButton) != 0;
}

} // namespace

void orma_command(u8 command) {
    // Lets a command still in progress finish before its flag and command byte are overwritten.
    // Neither wait has a time limit; the function returns only when bit 0 reads clear.
    while ((rd8(frame::OrmaFlag) & 1) != 0) {
    }
    // The flag goes up before the command is written. Raised afterwards, it could overwrite the
    // clear that marks completion, and the second wait would not end.
    wr8(frame::OrmaFlag, 1);
    wr8(frame::OrmaCommand, command);
    while ((rd8(frame::OrmaFlag) & 1) != 0) {
    }
}

void copy_record_tables(u32 direction) {
    const u32 p = buffer();
    // Both directions run through this one list of moves, so the layout written and the layout
    // read cannot drift apart. Any direction other than 0 copies towards the buffer.
    auto move = [direction](u32 area, u32 at, u32 n) {
        if (direction == 0)
            copy_bytes(area, at, n);
        else
            copy_bytes(at, area, n);
    };
    // Only the even words of RankingList are used as table addresses. The last pass, k = 8, takes
    // word 16 and file offset 1920 within the rankings, which fill 2160 bytes.
    for (u32 k = 0; k < 9; ++k)
        move(rd32(RankingList[2 * k]), p + RecordsFile::Rankings + 240 * k, 240);
    for (u32 k = 0; k < 6; ++k) move(rd32(RecordBlockList[k]), p + RecordsFile::Blocks + 8 * k, 8);
    move(CheckpointRecords.addr, p + RecordsFile::Checkpoints, 64); // both checkpoint tables
    move(BestTotals.addr, p + RecordsFile::Totals, 36);
    u32 at = p + RecordsFile::Settings;
    for (const SettingsArea& a : kSettingsAreas) {
        move(a.address, at, a.bytes);
        at += a.bytes;
    }
    // Needed on load only, and after the moves, since these are what bring in the unchecked
    // values.
    if (direction == 0) clamp_loaded_settings();
}

void f_0601ebda() {
    // With another kind selected, buffer() is the recorded-run buffer, and copying from it would
    // fill the record tables with unrelated bytes.
    if (records_file()) copy_record_tables(0);
}

void f_0601efc4() {
    if (records_file()) copy_record_tables(1);
}

void f_0601e2b4() {
    Machine& m = *machine();
    if (records_file() && file_size() != 0) {
        const u32 clear = rd32(LibraryClearWord);
        for (u32 i = 0; i < file_size(); ++i) wr8(clear + i, 0);
    }
    orma_command(kOrmaBackupBegin);
    // The init must come before the scan: it is handed BackupDeviceTable, which f_0601e37c then
    // reads to see which devices exist.
    m.call(rd32(memo_init_vector_word), rd32(MemoWorkWord1), rd32(MemoWorkWord2),
           BackupDeviceTable.addr);
    f_0601e37c();
    orma_command(kOrmaBackupEnd);
}

void f_0601e37c() {
    // n counts the devices kept and is also the next entry to fill. It does not advance for a
    // dropped device, whose entry is then overwritten. If device 0 is dropped and 1 and 2 stay,
    // entries 0 and 1 hold devices 1 and 2 and the count is 2.
    u32 n = 0;
    for (u32 s = 0; s < 3; ++s) {
        if (rd16(BackupDeviceTable[s]) == 0) continue;
        const u32 e = BackupDeviceEntries + BackupDeviceEntry::Size * n;
        // Must be stored before f_0601e488 runs, because that function reads the device number
        // back from the entry.
        wr16(e + BackupDeviceEntry::Device, static_cast<u16>(s));
        if (f_0601e488(n) == 1) continue; // the device is dropped
        // Room for the file and its 32-byte directory entry, without a wrapping sum.
        const bool room = rd32(e + BackupDeviceEntry::FreeBytes) >= u64{file_size()} + 32;
        // An exact fit counts as room: a file of 4064 bytes needs 4096 free.
        wr8(e + BackupDeviceEntry::Room, room ? 1 : 0);
        ++n;
    }
    wr16(BackupDeviceCount, static_cast<u16>(n));
}

// The entry's Device field must be filled in already. The part is selected before the status is
// asked for, and the entry's address is passed for the answer. The scan drops the device on result
// 1 only; any other result keeps it.
u32 f_0601e488(u32 entry) {
    const u32 device = device_of(entry);
    memo(kMemoSelPart, device, 0);
    return memo(kMemoStat, device, file_size(),
                BackupDeviceEntries + BackupDeviceEntry::Size * entry);
}

u32 f_0601e4d4() {
    // Caps the count at the size of the two arrays and keeps the result codes apart: 0 to 2 for
    // found, 3 to 5 for room.
    const u32 count = std::min<u32>(rd16(BackupDeviceCount), 3);
    bool found[3] = {}, room[3] = {};
    // Finding the file means really reading it, so each probe may overwrite the save buffer, and a
    // later device's copy can replace an earlier one's. Callers must read the chosen entry again,
    // as f_0601e958 does, and must not keep unsaved data there.
    for (u32 i = 0; i < count; ++i) {
        orma_command(kOrmaBackupBegin);
        memo(kMemoSelPart, device_of(i), 0);
        // A save of the file's name but another size is found all the same: the load's read
        // then fails (status 8) and the next save replaces it.
        const u32 r = f_0601e764(i, file_name(), buffer());
        found[i] = r == 0 || r == kReadSizeDiffers;
        orma_command(kOrmaBackupEnd);
        room[i] =
            rd8(BackupDeviceEntries + BackupDeviceEntry::Size * i + BackupDeviceEntry::Room) != 0;
    }
    // An existing file wins over free room, whatever the order: if entry 0 has room and entry 1
    // holds the file, the result is 1, not 3. Among equals the lowest entry is taken.
    for (u32 i = 0; i < count; ++i)
        if (found[i]) return i;
    for (u32 i = 0; i < count; ++i)
        if (room[i]) return 3 + i;
    return 8;
}

// Takes a device number, where the read and write functions take an entry index and translate it
// with device_of.
u32 f_0601e6a4(u32 device) {
    orma_command(kOrmaBackupBegin);
    const u32 r = memo(kMemoFormat, device);
    orma_command(kOrmaBackupEnd);
    return r;
}

u32 f_0601e764(u32 entry, u32 name, u32 buffer) {
    // An 11-character limit leaves the NUL inside the 12-byte name field. The cut changes the
    // caller's text itself.
    cut_text(name, 11);
    orma_command(kOrmaBackupBegin);
    // The read copies at most the file size the game asks for: a stored save of another
    // size is not read at all (a larger one would run past the buffer, a shorter one leave
    // a stale tail behind a valid header).
    const std::optional<u32> stored = memo_save_size(device_of(entry), name);
    // When no stored size is found, the MEMO read is still called, so its own result reaches the
    // caller. The comparison uses the size of the current kind, whichever name was passed.
    const u32 r = stored && *stored != file_size()
                      ? kReadSizeDiffers
                      : memo(kMemoRead, device_of(entry), name, buffer);
    orma_command(kOrmaBackupEnd);
    return r;
}

u32 f_0601e810(u32 entry, u32 name, u32 buffer) {
    // Comment and file size come from the current kind, not from the name argument, so f_0601f87a
    // must have selected the matching kind before the call.
    const u32 comment = SaveComments + 11 * kind();
    cut_text(name, 11);
    cut_text(comment, 10);
    // The date bytes must be refreshed before kMemoSetDate turns them into the record's date word
    // below.
    f_0601f4b4(BackupDate);
    // The directory record takes 32 bytes: name at 0, comment at 12, a zero byte at 23, date at 24
    // and file size at 28.
    copy_text(MemoDirRecord, name, 12);
    copy_text(MemoDirRecord + 12, comment, 11);
    wr8(MemoDirRecord + 23, 0);
    wr32(MemoDirRecord + 24, memo(kMemoSetDate, BackupDate));
    wr32(MemoDirRecord + 28, file_size());
    orma_command(kOrmaBackupBegin);
    // The overwrite flag, MEMO_Write's fourth argument, is R7 = 0: overwrite allowed.
    const u32 r = memo(kMemoWrite, device_of(entry), MemoDirRecord, buffer);
    orma_command(kOrmaBackupEnd);
    return r;
}

void f_0601f4b4(u32 dest) {
    const u32 clock = rd32(frame::PeripheralClockOther);
    wr32(BackupDateSource, clock);
    const u32 c = rd8(clock + 6), y = rd8(clock + 5), mo = rd8(clock + 4);
    // Gives the year less 1980, correct only in its low byte, which is all that is stored. Modulo
    // 256, 1000 equals -24 and -1980 equals 68, hence the odd constants. 1998 (c = 0x19, y = 0x98)
    // gives 900 + 90 + 8 + 68 - 24 = 1042, stored as 18; 2005 gives 5 + 68 - 48 = 25.
    const u32 year = 100 * (c & 15) + 10 * (y >> 4) + (y & 15) + 68 - 24 * (c >> 4);
    wr8(dest + 0, static_cast<u8>(year));
    // The clock packs two plain numbers into this byte, month low and weekday high, so from_bcd
    // does not apply: 0x6C is month 12, weekday 6.
    wr8(dest + 1, static_cast<u8>(mo & 15));
    wr8(dest + 2, from_bcd(rd8(clock + 3)));
    wr8(dest + 3, from_bcd(rd8(clock + 2)));
    wr8(dest + 4, from_bcd(rd8(clock + 1)));
    wr8(dest + 5, static_cast<u8>(mo >> 4));
}

void f_0601eb70() {
    if (!records_file()) return;
    const u32 p = buffer();
    // Clearing comes before the header copy, which it would wipe if done later. It also leaves
    // zeros in bytes that copy_record_tables does not fill.
    for (u32 i = 0; i < file_size(); ++i) wr8(p + i, 0);
    copy_bytes(rd32(FreshHeaderWord), RecordsHeader, RecordsHeaderBytes);
}

void f_0601f40c() {
    // With no device assigned, this returns without a write and without touching BackupStatus;
    // f_0601f5e0 reports that case itself.
    if (rd8(SaveAssigned[kind()]) == 0) return;
    if (records_file()) copy_record_tables(1);
    if (f_0601e810(rd8(SaveDeviceIndex[kind()]), file_name(), buffer()) != 0) wr8(BackupStatus, 12);
}

void f_0601eb1c() {
    if (rd8(SaveAssigned[kind()]) == 0) return;
    // Writes the buffer as it stands, without gathering the record tables, and drops the result,
    // so a failure does not show in BackupStatus.
    f_0601e810(rd8(SaveDeviceIndex[kind()]), file_name(), buffer());
}

void f_0601e958() {
    // A successful load leaves BackupStatus unchanged, so the caller has to clear it first, as
    // f_0601f936 does. Only this skip path sets it to 0.
    if (rd8(LoadSkip) != 0) {
        wr8(BackupStatus, 0);
        return;
    }
    f_0601e2b4();
    const u32 r = f_0601e4d4();
    if (r == 8) {
        // The record tables in memory keep their present values; only the buffer is made fresh.
        f_0601eb70();
        wr8(SaveAssigned[kind()], 0);
        wr8(BackupStatus, 4);
    } else if (r >= 3) {
        wr8(SaveAssigned[kind()], 1);
        // Results 3 to 5 carry the entry index plus 3, so 4 means room on entry 1.
        wr8(SaveDeviceIndex[kind()], static_cast<u8>(r - 3));
        f_0601eb70();
        // Creates the file at once. For the records file the tables now in memory are copied in
        // behind the fresh header, so the first save holds the current values.
        f_0601f40c();
    } else {
        // Set before the read is tried. If the file proves unreadable the device stays assigned,
        // and a later save can write over it.
        wr8(SaveAssigned[kind()], 1);
        wr8(SaveDeviceIndex[kind()], static_cast<u8>(r));
        // A failed read leaves the buffer untrusted: the tables are not touched.
        if (f_0601e764(r, file_name(), buffer()) != 0) {
            wr8(BackupStatus, 8);
            return;
        }
        if (!records_file()) return;
        // A save of the right size but with a different header is refused before
        // copy_record_tables runs, so a foreign file cannot reach the tables or settings.
        for (u32 i = 0; i < RecordsHeaderBytes; ++i) {
            if (rd8(buffer() + i) != rd8(RecordsHeader + i)) {
                wr8(BackupStatus, 8);
                return;
            }
        }
        copy_record_tables(0);
    }
}

u32 f_0601eaa0() {
    // Runs the full probe, so asking this question can overwrite the save buffer.
    return f_0601e4d4() <= 2 ? 1 : 0;
}

// Kinds beyond the four files of the game's data change nothing.
void f_0601f87a(u32 kind) {
    // Only the low byte counts: 0x101 selects kind 1, while 0x104 becomes 4 and is refused.
    kind &= 0xFF;
    if (kind >= kBackupKinds) return;
    wr8(SaveKind, static_cast<u8>(kind));
    // Kinds 1 to 3 share a single buffer, so reading one of them replaces whatever another left
    // there.
    wr32(SaveBufferWord, kind == 0 ? SaveBuffer : kRecordedRunBuffer);
    wr8(SaveRunFlag, kind != 0 ? 1 : 0);
}

// A save with no device chosen (none held the file or had room at start-up) writes
// nothing and says so through BackupStatus 4.
u32 f_0601f5e0() {
    // The kind is selected first because size, name and buffer all follow from it. The buffer is
    // then made fresh, and f_0601f40c fills it from the tables and writes it. The return value is
    // 0 in every case; the outcome is in BackupStatus alone.
    f_0601f87a(0);
    f_0601e2b4();
    f_0601eb70();
    if (rd8(SaveAssigned[0]) == 0) wr8(BackupStatus, 4);
    f_0601f40c();
    return 0;
}

// A recorded run lives only in work RAM.
void f_0601f784() {}

u32 f_0601f8c0() {
    // Cleared first because f_0601f5e0 writes a status only on failure, and an old one would be
    // taken for a new error.
    wr8(BackupStatus, 0);
    f_0601f5e0();
    if (rd8(BackupStatus) == 0) return 1;
    zra2_display_off();
    f_0601f9cc();
    zra2_display_on();
    return 0;
}

u32 f_0601f900() {
    // Meant to be called repeatedly: without START each call runs one frame and returns 0. On
    // START it sets the back colour and returns 1 without running a frame.
    if (start_pressed()) {
        restore_port_stack keep;
        const u32 colour = port_stack_alloc(4);
        wr16(colour, 0x4210);
        f_06036e90(BackScreenColour, 1, colour);
        return 1;
    }
    f_0601fd20();
    return 0;
}

void f_0601f936() {
    wr8(BackupStatus, 0);
    f_0601f87a(0);
    f_0601e958();
    // A load that went well shows no screen. Otherwise the status screen is built and held, frame
    // by frame, until START is pressed.
    if (rd8(BackupStatus) == 0) return;
    wr32(frame::VblankRequestMask, rd32(frame::VblankRequestMask) | 0x80000000u);
    two_frames();
    f_0601f9cc();
    wr32(frame::VblankRequestMask, rd32(frame::VblankRequestMask) | 0x40000000u);
    while (!start_pressed()) f_0601fd20();
    f_0601fd20();
    wr32(frame::VblankRequestMask, rd32(frame::VblankRequestMask) | 0x80000000u);
}

void f_0601f9cc() {
    restore_port_stack keep;
    const u32 s = rd8(BackupStatus);
    const u32 colour = port_stack_alloc(4);
    // The colour is placed in machine memory because f_06036e90 is given its address, not its
    // value.
    wr16(colour, 0x7C00);
    f_0602853e(kStatusPlane);
    text_buffer_clear();
    // Variant 1 draws each message as one ready-made graphic; any other value builds it from rows
    // of text and graphics. A status other than 4, 8 or 12 draws no message in either case.
    if (rd32(MessageVariant) == 1) {
        f_06028654(0x25E72194, 0x25E17700);
        copy_colours(0x0604894C);
        if (s == 4) put_graphic(88, 0);
        if (s == 8) put_graphic(89, 896);
        if (s == 12) put_graphic(90, 1024);
    } else {
        copy_colours(0x0605CD9C);
        if (s == 4) draw_rows(kNoDeviceRows);
        if (s == 8) draw_rows(kUnreadableRows);
        if (s == 12) draw_rows(kWriteFailedRows);
    }
    for (u32 mask : {0x100u, 4u, 8u, 16u}) f_06038bd4(mask, 0);
    f_06038bd4(32, 7);
    f_06038bd4(1, 0);
    f_06036e90(BackScreenColour, 1, colour);
    f_06038bd4(32, 7);
}

void f_0601fd20() {
    wr32(frame::VblankRequestMask, rd32(frame::VblankRequestMask) | 4);
    wr32(frame::FrameReady, 1);
    f_06026ce0();
    // Zeroed after the frame call, so the next pass starts its counts from 0.
    for (u32 a : {MasterSortCount.addr, FrameCounterA.addr, FrameCounterB.addr,
                  CommandCountWord.addr, frame::VblanksThisFrame.addr})
        wr32(a, 0);
}

// The entry functions give every routine the same four-register signature. Routines without a
// result go through forward, those with one through forward_result.
uint32_t entry_0601e2b4(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0601e2b4>(r4, r5, r6, r7);
}
uint32_t entry_0601e37c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0601e37c>(r4, r5, r6, r7);
}
uint32_t entry_0601e488(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_0601e488>(r4, r5, r6, r7);
}
uint32_t entry_0601e4d4(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_0601e4d4>(r4, r5, r6, r7);
}
uint32_t entry_0601e6a4(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_0601e6a4>(r4, r5, r6, r7);
}
uint32_t entry_0601e764(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_0601e764>(r4, r5, r6, r7);
}
uint32_t entry_0601e810(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_0601e810>(r4, r5, r6, r7);
}
uint32_t entry_0601e958(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0601e958>(r4, r5, r6, r7);
}
uint32_t entry_0601eaa0(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_0601eaa0>(r4, r5, r6, r7);
}
uint32_t entry_0601eb1c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0601eb1c>(r4, r5, r6, r7);
}
uint32_t entry_0601eb70(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0601eb70>(r4, r5, r6, r7);
}
// Written out by hand: the register arguments are ignored and the result is 0.
uint32_t entry_0601ebda(uint32_t, uint32_t, uint32_t, uint32_t) {
    f_0601ebda();
    return 0;
}
uint32_t entry_0601efc4(uint32_t, uint32_t, uint32_t, uint32_t) {
    f_0601efc4();
    return 0;
}
uint32_t entry_0601f40c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0601f40c>(r4, r5, r6, r7);
}
uint32_t entry_0601f4b4(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0601f4b4>(r4, r5, r6, r7);
}
uint32_t entry_0601f5e0(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_0601f5e0>(r4, r5, r6, r7);
}
uint32_t entry_0601f784(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0601f784>(r4, r5, r6, r7);
}
uint32_t entry_0601f87a(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0601f87a>(r4, r5, r6, r7);
}
uint32_t entry_0601f8c0(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_0601f8c0>(r4, r5, r6, r7);
}
uint32_t entry_0601f900(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_0601f900>(r4, r5, r6, r7);
}
uint32_t entry_0601f936(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0601f936>(r4, r5, r6, r7);
}
uint32_t entry_0601f9cc(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0601f9cc>(r4, r5, r6, r7);
}
uint32_t entry_0601fd20(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0601fd20>(r4, r5, r6, r7);
}

} // namespace kel::vtr
