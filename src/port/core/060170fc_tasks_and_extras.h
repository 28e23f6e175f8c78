// Module 0x060170FC..0x06017CEC: task scheduler and task-module helpers.
#pragma once

#include "port/arith.h"

#include <cstdint>

namespace kel::vtr {

// ---- Task scheduler ----
void f_0601712c();           // run the task table once per game tick
void f_060171ac();           // result sprites into ZRA1 commands (states 25 and 21)
void f_060172e4(u32 slot);   // free a task slot
u32 f_06017330(u32 record);  // clear a sprite record
u32 f_06017372(u32 handler); // first slot with this handler byte, 18 when none
// The tile buffer of the results windows.
void f_06017784(u32 block, u32 cell_add, u32 row, u32 column);
void f_0601772e(u32 first_column);
u32 f_06017c9c(u32 address); // round the u16 at address to a multiple of 6; gives it

// ---- The results window ----
u32 f_060173ac(); // time, best lap and place into the tile buffer; gives 0
// The upper and lower row of the time block at block from the first eight time cells.
void results_window_digit_rows(u32 cells, u32 block);

// ---- Course extras ----
void f_06017814(); // course 0: the reel machine, drawn and advanced
void f_06017c78(); // two-reel check
void f_06017bf4(); // three-reel check and time bonus
u32 f_06017cec();  // course 1: animations and the ring; gives the pad sequence's result

// Puts Machine::inRealTick back as it was, on return or on unwinding.
class restore_tick_guard {
  public:
    restore_tick_guard();
    ~restore_tick_guard();
    restore_tick_guard(const restore_tick_guard&) = delete;
    restore_tick_guard& operator=(const restore_tick_guard&) = delete;

  private:
    uint8_t saved_;
};

uint32_t entry_060170fc(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06017116(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0601712c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_060171ac(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_060172bc(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_060172e4(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06017330(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06017372(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0601772e(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06017784(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06017c9c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_060173ac(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06017814(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06017bf4(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06017c78(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06017cec(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);

} // namespace kel::vtr
