// Module 0x06039250..0x0603AB46: ZRA1 command helpers, peripheral and controller library.
#pragma once

#include "port/arith.h"
#include "vtr/machine.h"

#include <cstdint>

namespace kel::vtr {

// ---- ZRA1 frame-buffer control shadow ----
void f_060394f0(u32 flag); // shadow = 16 when flag is non-zero, else 0

// ---- Peripheral and controller library ----
// Peripheral step: stores at slot the record buffer to read; 1 with the library off, 0 on
// a skipped step, else the controller read's result.
u32 f_06039808(u32 slot);
u32 f_0603a72c();          // controller read: 1 while the ORMA flag is busy, else 0
void f_0603a6c0();         // read reset
void f_0603a766();         // empty records for every port not read yet
u32 f_0603a7b0();          // empty record of the port under way, in the requested format
void f_0603ab46(u32 kind); // the peripheral kind at the format's kind place

// The machine's pads turned into the game's peripheral records (in place of the ORMA
// answer and the game's interrupt handler).
void read_host_pads();
void write_digital_pad_record(u16 buttons);
void write_analog_pad_record(u16 buttons, const AnalogPad& pad);
// Write buffer + size x port index.
u32 peripheral_record_address(u32 size);
// The game clock's seven BCD bytes made from the field counter.
void field_clock_bytes(u32 dest);

uint32_t entry_060394f0(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06039808(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0603a6c0(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0603a72c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0603a766(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0603a7b0(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0603ab46(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);

// ---- Peripheral start-up ----

// Sets up the controller library's work area; the result of the first controller read.
uint32_t f_0603950c(uint32_t mode, uint32_t ports, uint32_t format, uint32_t size, uint32_t buffer,
                    uint32_t skip);
uint32_t entry_0603950c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);

// ---- ZRA1 set-up (drawing section) ----
u32 f_06039250(u32 base_word);                          // initialisation; gives the ready value 1
u16 f_0603931c(u32 mode, u32 index, u32 double_height); // gives mode & 7
void f_060393fc(u32 colour, u32 x1, u32 y1, u32 x2, u32 y2);
void set_tv_mode_register(u32 mode); // shadow and register

uint32_t entry_06039250(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0603931c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_060393fc(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);

} // namespace kel::vtr
