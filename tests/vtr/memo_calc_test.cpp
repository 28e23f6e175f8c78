/*
 * Checks the arithmetic behind the backup memory calls without a running machine: the six capacity
 * words of a device and the conversion of a five-byte date to minutes since 1980. The capacity
 * words are worked out from the saves a device holds, so the tests resize save data directly and
 * ask again.
 */
#include "vtr/memo_calc.h"

#include <gtest/gtest.h>

namespace kel::vtr {
namespace {

TEST(MemoCalcTest, StatWords) {
    BackupDevice internal = BackupDevice::internal();
    // Two of the 512 blocks are not available to saves, and 30 bytes of overhead come off the
    // total: 510 * 58 - 30 = 29550. The last word is how many saves of the given size fit.
    EXPECT_EQ(memo_stat_words(internal, 28),
              (std::array<uint32_t, 6>{32768, 512, 64, 29550, 510, 510}));
    EXPECT_EQ(memo_stat_words(internal, 0)[5], 0u);
    // 29 + 30 bytes need two blocks of 58, hence 510 / 2 = 255.
    EXPECT_EQ(memo_stat_words(internal, 29)[5], 255u);

    BackupDevice cartridge = BackupDevice::cartridge();
    cartridge.present = 1;
    cartridge.saves["A"].data.resize(476 + 506 * 9); // 10 blocks
    EXPECT_EQ(memo_stat_words(cartridge, 477),
              (std::array<uint32_t, 6>{524288, 1024, 512, 506 * 1012 - 30, 1012, 506}));

    // One block left, then none, then more saves than blocks (a damaged image).
    internal.saves["A"].data.resize(28 + 58 * 508);
    EXPECT_EQ(memo_stat_words(internal, 28), (std::array<uint32_t, 6>{32768, 512, 64, 28, 1, 1}));
    internal.saves["B"].data.resize(1);
    EXPECT_EQ(memo_stat_words(internal, 28), (std::array<uint32_t, 6>{32768, 512, 64, 0, 0, 0}));
    // The blocks in use now exceed the 510 available. The free counts stop at 0 and do not wrap.
    internal.saves["C"].data.resize(5000);
    EXPECT_EQ(memo_stat_words(internal, 0xFFFFFFFF),
              (std::array<uint32_t, 6>{32768, 512, 64, 0, 0, 0}));
}

TEST(MemoCalcTest, DateMinutes) {
    struct Case {
        uint8_t date[5];
        uint32_t minutes;
    } cases[] = {
        {{0, 1, 1, 0, 0}, 0},
        {{0, 3, 1, 0, 0}, 60 * 1440},                // 1980 is a leap year
        {{1, 3, 1, 0, 0}, 612000},                   // 1981-03-01
        {{0, 1, 0, 0, 0}, 0},                        // day 0 counts as day 1
        {{0, 13, 1, 0, 0}, 0},                       // month 13 adds nothing
        {{0, 0, 2, 0, 0}, 1440},                     // month 0 adds nothing either
        {{4, 3, 1, 0, 0}, (1461 + 60) * 1440},       // 1984 is a leap year too
        {{0, 1, 1, 23, 59}, 23 * 60 + 59},           //
        {{46, 12, 18, 21, 5}, 17153 * 1440u + 1265}, // 2026-12-18 21:05
        {{255, 255, 255, 255, 255}, (93139 + 254) * 1440u + 255 * 60 + 255},
    };
    for (const Case& c : cases)
        EXPECT_EQ(memo_date_minutes(c.date), c.minutes)
            << int(c.date[0]) << "-" << int(c.date[1]) << "-" << int(c.date[2]);
}

} // namespace
} // namespace kel::vtr
