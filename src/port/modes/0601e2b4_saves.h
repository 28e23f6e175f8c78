// Module 0x0601E2B4..0x0601FD74: the records file and the game's layer over the backup
// library (device scan, device choice, read, write, date), the start-up load, the save and
// the backup status screen.
#pragma once

#include "port/arith.h"

#include <cstdint>

namespace kel::vtr {

// One ORMA command: wait while busy, command, wait while busy.
void orma_command(u8 command);
// Direction 0: save buffer into the record tables and settings; 1: the other way.
void copy_record_tables(u32 direction);

void f_0601e2b4();                               // library start and device scan
void f_0601e37c();                               // device scan
u32 f_0601e488(u32 entry);                       // MEMO_Stat of a device entry
u32 f_0601e4d4();                                // device choice: 0..2 found, 3..5 room, 8 neither
u32 f_0601e6a4(u32 device);                      // format a device
u32 f_0601e764(u32 entry, u32 name, u32 buffer); // read
u32 f_0601e810(u32 entry, u32 name, u32 buffer); // write the current kind
void f_0601e958();                               // load flow
u32 f_0601eaa0();                                // 1 when a device holds the file
void f_0601eb1c();                               // write without the record copy
void f_0601eb70();                               // fresh buffer
void f_0601ebda();                               // records from the buffer
void f_0601efc4();                               // records into the buffer
void f_0601f40c();                               // write the current file
void f_0601f4b4(u32 dest);                       // BackupDate bytes from the clock
u32 f_0601f5e0();                                // save
void f_0601f784();                               // recorded-run preparation
void f_0601f87a(u32 kind);                       // select the SaveKind
u32 f_0601f8c0();                                // save of GameState 30: 1 saved, 0 failed
u32 f_0601f900();                                // status wait of GameState 31: 1 on START
void f_0601f936();                               // start-up load
void f_0601f9cc();                               // backup status screen
void f_0601fd20();                               // plain frame

uint32_t entry_0601e2b4(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0601e37c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0601e488(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0601e4d4(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0601e6a4(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0601e764(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0601e810(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0601e958(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0601eaa0(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0601eb1c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0601eb70(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0601ebda(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0601efc4(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0601f40c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0601f4b4(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0601f5e0(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0601f784(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0601f87a(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0601f8c0(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0601f900(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0601f936(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0601f9cc(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0601fd20(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);

} // namespace kel::vtr
