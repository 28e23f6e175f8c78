// Module 0x06012B58..0x06012F60: the game's file layer: every game file reaches console memory
// through f_06012c3c; the named-file loads pass it fixed names from the game's data. Also used by
// the race and the modes.
#include "port/core/06012b58_file_layer.h"

#include "port/compound_thunks.h"
#include "port/core/core_ram.h"
#include "port/thunks.h"
#include "vtr/flx.h"
#include "vtr/machine.h"

namespace kel::vtr {

namespace {

// Starts the disc file system and loads files by name into console memory, repeating steps that
// fail. f_06012b58 makes a single start attempt and records the outcome in DiscCheckByte, while
// f_06012cf4 clears that byte and loops until the start succeeds. The loader f_06012c3c reads the
// byte first, then turns the name into an id and loads by that id, so the file system has to be
// started before it is used. Both starts write the directory table before initialising, and the
// entry_ functions at the end give the routines a common four-word signature.
void write_directory_table() {
    Machine& m = *machine();
    m.write32(DirectoryTableKind, 1);
    m.write32(DirectoryTableCapacity, 80);
    m.write32(DirectoryTableEntries, DirectoryEntryArray);
}

int32_t init_file_system() {
    return f_0603ac1c(kFileSystemOpenFiles, kFileSystemWorkArea);
}

// From the fifth attempt on the game hands over to the BIOS routine of its
// retry slot; the machine provides none, so the run ends there.
void after_attempt(uint32_t attempts) {
    // Attempts 1 to 4 return at once, so the caller's loop simply tries again; the routine's
    // address is read from the slot at the time of the call.
    if (attempts >= kFileRetryAttempts) {
        Machine& m = *machine();
        m.call(m.read32(BiosRetrySlot), 0, 0, 0);
    }
}

} // namespace

void f_06012b58() {
    Machine& m = *machine();
    write_directory_table();
    const int32_t files = init_file_system();
    // A result below 3, negative ones included, counts as a failed start, and the probe file is
    // then not looked up at all.
    if (files < 3) {
        m.write8(DiscCheckByte, 1);
        return;
    }
    // The byte ends as 1 when the probe lookup gives a negative id and as 0 otherwise, so 0 needs
    // both a good start and a found file.
    m.write8(DiscCheckByte, f_0603ae08(ProbeFileName) < 0 ? 1 : 0);
}

void f_06012cf4() {
    machine()->write8(DiscCheckByte, 0);
    // Written once before the loop; the repeated initialisations all work with this same table.
    write_directory_table();
    uint32_t attempts = 0;
    int32_t files;
    do {
        files = init_file_system();
        after_attempt(++attempts);
    } while (files < 3);
}

void f_06012c3c(uint32_t name, uint32_t dest) {
    // Tested once per load, before the name lookup; a nonzero byte comes from a failed start or a
    // failed probe in f_06012b58.
    if (machine()->read8(DiscCheckByte) != 0) f_06012bdc();
    uint32_t attempts = 0;
    int32_t id;
    do {
        id = f_0603ae08(name);
        after_attempt(++attempts);
    } while (id < 0);
    // The load gets its own allowance: four lookups followed by four loads stay below the limit of
    // five.
    attempts = 0;
    int32_t loaded;
    do {
        // Each retry passes the same id and destination again, so dest must stay valid until a
        // result of zero or more ends the loop.
        loaded = f_0603b1b6(id, 0, dest, -1);
        after_attempt(++attempts);
    } while (loaded < 0);
}

// The first argument is the console address of the name, not the name itself. This load and the
// three below share SoundBankArea as destination, so each replaces what the previous one put
// there.
void f_06012f20() {
    f_06012c3c(0x06044A1C, SoundBankArea);
}
void f_06012f50() {
    f_06012c3c(0x06044A34, SoundBankArea);
}
void f_06012f58() {
    f_06012c3c(0x06044A40, SoundBankArea);
}
void f_06012f60() {
    f_06012c3c(0x06044A4C, SoundBankArea);
}

uint32_t entry_06012b58(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06012b58>(r4, r5, r6, r7);
}
uint32_t entry_06012c3c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06012c3c>(r4, r5, r6, r7);
}
uint32_t entry_06012cf4(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06012cf4>(r4, r5, r6, r7);
}

// The named-file loads.
uint32_t entry_06012d7c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    // The loader is passed in as a template argument, so these loads share the retry rules of
    // f_06012c3c.
    return thunk_06012d7c<f_06012c3c>(r4, r5, r6, r7);
}
uint32_t entry_06012db4(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return thunk_06012db4<f_06012c3c>(r4, r5, r6, r7);
}
uint32_t entry_06012e00(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return thunk_06012e00<f_06012c3c>(r4, r5, r6, r7);
}
uint32_t entry_06012e08(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return thunk_06012e08<f_06012c3c>(r4, r5, r6, r7);
}
uint32_t entry_06012e62(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return thunk_06012e62<f_06012c3c>(r4, r5, r6, r7);
}
uint32_t entry_06012e6a(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return thunk_06012e6a<f_06012c3c>(r4, r5, r6, r7);
}
uint32_t entry_06012e7c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return thunk_06012e7c<f_06012c3c>(r4, r5, r6, r7);
}
uint32_t entry_06012e84(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return thunk_06012e84<f_06012c3c>(r4, r5, r6, r7);
}
uint32_t entry_06012ebc(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return thunk_06012ebc<f_06012c3c>(r4, r5, r6, r7);
}
uint32_t entry_06012ec4(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return thunk_06012ec4<f_06012c3c>(r4, r5, r6, r7);
}
uint32_t entry_06012edc(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return thunk_06012edc<f_06012c3c>(r4, r5, r6, r7);
}
uint32_t entry_06012f00(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return thunk_06012f00<f_06012c3c>(r4, r5, r6, r7);
}
uint32_t entry_06012f10(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return thunk_06012f10<f_06012c3c>(r4, r5, r6, r7);
}
// This wrapper and the three below name f_06012c3c as their callee, not the f_ functions of the
// same address above.
uint32_t entry_06012f20(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return thunk_06012f20<f_06012c3c>(r4, r5, r6, r7);
}
uint32_t entry_06012f50(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return thunk_06012f50<f_06012c3c>(r4, r5, r6, r7);
}
uint32_t entry_06012f58(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return thunk_06012f58<f_06012c3c>(r4, r5, r6, r7);
}
uint32_t entry_06012f60(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return thunk_06012f60<f_06012c3c>(r4, r5, r6, r7);
}

} // namespace kel::vtr
