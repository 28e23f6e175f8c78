/*
 * Works out the status words and date values from its arguments and the backup devices, changing
 * neither.
 */
#include "vtr/memo_calc.h"

namespace kel::vtr {

BackupDevice* memo_device(uint32_t device) {
    if (device > 1) return nullptr;
    BackupDevice& d = backup_device(device);
    return d.present ? &d : nullptr;
}

std::array<uint32_t, 6> memo_stat_words(const BackupDevice& device, uint32_t size) {
    uint32_t free_blocks = backup_free_blocks(device);
    // With 10 free blocks of 64 bytes this gives 58 * 10 - 30 = 550. Without the zero case the
    // subtraction would wrap to a huge count.
    uint32_t free_bytes = free_blocks == 0 ? 0 : (device.blockSize - 6) * free_blocks - 30;
    uint32_t fitting = size == 0 ? 0 : free_blocks / backup_block_count(device.blockSize, size);
    return {device.blockCount * device.blockSize,
            device.blockCount,
            device.blockSize,
            free_bytes,
            free_blocks,
            fitting};
}

uint32_t memo_date_minutes(const uint8_t date[5]) {
    static constexpr uint32_t days_before_month[12] = {0,   31,  59,  90,  120, 151,
                                                       181, 212, 243, 273, 304, 334};
    uint32_t years = date[0], month = date[1], day = date[2], hour = date[3], minute = date[4];
    uint32_t days = 0;
    // Year 0 is a leap year, so the bytes 4, 3, 1, 2, 5 give 1461 days for the years, 59 + 1 for
    // the months, and (1521 * 24 + 2) * 60 + 5 = 2190365 minutes.
    for (uint32_t y = 0; y < years; ++y) days += (y % 4 == 0) ? 366 : 365;
    if (month >= 1 && month <= 12) {
        days += days_before_month[month - 1];
        if (years % 4 == 0 && month > 2) days += 1;
    }
    if (day > 0) days += day - 1;
    return (days * 24 + hour) * 60 + minute;
}

} // namespace kel::vtr
