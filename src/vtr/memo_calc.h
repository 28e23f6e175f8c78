// The backup library's results and the arithmetic of its status and date
// routines, over the backup devices alone.
#pragma once

#include "vtr/backup.h"

#include <array>
#include <cstdint>

namespace kel::vtr {

// Results of the backup-library routines, as the game reads them.
namespace memo_status {
constexpr uint32_t ok = 0;
constexpr uint32_t no_device = 1;    // device number above 1, or a device not present
constexpr uint32_t write_failed = 3; // the change could not be kept (the save file was not written)
constexpr uint32_t full = 4;         // the save does not fit the device
constexpr uint32_t not_found = 5;    // no save of that name
constexpr uint32_t exists = 6;       // a save of that name exists (no-overwrite write)
} // namespace memo_status

// The device that a routine's device argument names, or null when there is
// no such device (above 1, or absent).
BackupDevice* memo_device(uint32_t device);

// The six words MEMO_Stat writes: total bytes, block count, block size, free
// bytes, free blocks, and how many saves of size bytes fit (0 for size 0).
std::array<uint32_t, 6> memo_stat_words(const BackupDevice& device, uint32_t size);

// Minutes since 1980-01-01 00:00 of five date bytes: years since 1980, month
// (1 to 12), day, hour, minute. Every year divisible by 4 is a leap year;
// day 0 counts as day 1 and a month outside 1 to 12 adds nothing.
uint32_t memo_date_minutes(const uint8_t date[5]);

} // namespace kel::vtr
