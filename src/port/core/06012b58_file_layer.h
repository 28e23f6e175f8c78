// Module 0x06012B58..0x06012F60: the game's start-up of its CD file system, the
// check that the disc is the game's, the one file loader and the named-file loads.
#pragma once

#include <cstdint>

namespace kel::vtr {

// The file-system initialisation's arguments: within the library's limits
// (1..24 open files, a word-aligned work area).
inline constexpr uint32_t kFileSystemOpenFiles = 20;
inline constexpr uint32_t kFileSystemWorkArea = 0x06084360;
// Attempts after which every further failed attempt calls the BIOS retry slot.
inline constexpr uint32_t kFileRetryAttempts = 5;

void f_06012b58();                             // file-system start and disc check
void f_06012cf4();                             // start-up disc wait
void f_06012c3c(uint32_t name, uint32_t dest); // loads the whole file named at name

// Bank loads used as bank sources of the sound-data upload.
void f_06012f20();
void f_06012f50();
void f_06012f58();
void f_06012f60();

} // namespace kel::vtr
