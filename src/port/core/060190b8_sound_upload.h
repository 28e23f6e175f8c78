// Module 0x060190B8..0x060192E8: the sound-data upload, which switches the
// sound bank in sound RAM while the driver stands still, the driver-ready
// wait, the channel commands and the sound-RAM clear.
#pragma once

#include <cstdint>

namespace kel::vtr {

// What the upload runs to put the new bank into sound RAM.
using BankSource = void (*)();

void f_060190b8(BankSource source); // the upload body shared by the six upload routines
void f_060192e8();                  // driver-ready wait
void f_060192ca();                  // channel commands
void f_060192b4();                  // sound-RAM clear

// The two banks kept in low work RAM, copied into the bank area.
void copy_first_staged_bank();
void copy_second_staged_bank();

// Polls of the driver-ready word, with a field end between two polls.
inline constexpr uint32_t kDriverReadyPolls = 7;

} // namespace kel::vtr
