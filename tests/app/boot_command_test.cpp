// The "boot" command's report over a synthetic disc, and the IP.BIN texts.
#include "app/boot_command.h"

#include "cd/chd_disc.h"
#include "cd/iso9660.h"
#include "fixtures/boot_disc.h"
#include "vtr/machine.h"

#include <gtest/gtest.h>

namespace kel::app {
namespace {

// Each test builds its own disc image in a temporary directory and runs the report on the one
// shared Machine, which is reset on both sides so that no memory carries over between tests.
class BootCommandTest : public ::testing::Test {
  protected:
    void SetUp() override { vtr::Machine::resetForTest(); }
    void TearDown() override { vtr::Machine::resetForTest(); }

    int report(const fixtures::BootIp& ip, const std::vector<fixtures::IsoFile>& files) {
        std::string err;
        auto disc = cd::ChdDisc::open(fixtures::write_boot_disc(dir, files, ip).string(), err);
        EXPECT_TRUE(disc) << err;
        auto index = cd::Iso9660::open(*disc, err);
        EXPECT_TRUE(index) << err;
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        // Capturing starts after the disc and its index are opened, so out and errors hold just
        // what the report prints.
        const int code = boot_report(*disc, *index);
        out = ::testing::internal::GetCapturedStdout();
        errors = ::testing::internal::GetCapturedStderr();
        return code;
    }

    fixtures::TempDir dir;
    std::string out, errors;
};

TEST_F(BootCommandTest, ReportsIpBinAndTheFirstFile) {
    fixtures::BootIp ip;
    // 0x1800 is the 6144 bytes expected in the report; the file's 1234 bytes come back in its last
    // line.
    ip.size = 0x1800;
    ASSERT_EQ(report(ip, {{"APROG.BIN", fixtures::pattern_bytes(1234, 0)}}), 0) << errors;
    EXPECT_EQ(out, "hardware:   QUEN QUENVANTOR\n"
                   "maker:      PELLIX TESTS\n"
                   "product:    T-00001  version V1.000  date 20261218\n"
                   "areas:      JU\n"
                   "title:      SYNTHETIC DISC\n"
                   "IP.BIN:     6144 bytes at 0x06002000\n"
                   "first file: APROG.BIN, 1234 bytes, loaded at 0x06003000 (its entry point)\n");
    EXPECT_EQ(errors, "");
}

TEST_F(BootCommandTest, BootFailureIsReported) {
    fixtures::BootIp ip;
    // A size of 0x9000 (36,864 bytes) is refused: exit code 1, the reason on stderr and not even a
    // partial report on stdout.
    ip.size = 0x9000;
    EXPECT_EQ(report(ip, {{"APROG.BIN", "x"}}), 1);
    EXPECT_EQ(out, "");
    EXPECT_EQ(errors, "pellix: IP.BIN size out of range\n");
}

TEST_F(BootCommandTest, IpTextIsPrintableAndTrimmed) {
    vtr::Machine& m = vtr::Machine::instance();
    // The bytes 0x00, 0x7F and 0x1F each read as one space, which gives the single and the double
    // gap in "A B  C". The 0xFF also turns into a space, so it is trimmed with the blanks around
    // it.
    const uint8_t bytes[] = {'A', 0x00, 'B', 0x7F, 0x1F, 'C', ' ', 0xFF, ' ', ' '};
    for (uint32_t i = 0; i < sizeof bytes; ++i) m.write8(0x06002000 + 0x40 + i, bytes[i]);
    EXPECT_EQ(read_ip_text(m, 0x40, sizeof bytes), "A B  C");
    EXPECT_EQ(read_ip_text(m, 0x40, 1), "A");
    // Offset 0x46 starts just after the C, where blanks and 0xFF are all that is left, so trimming
    // empties the text.
    EXPECT_EQ(read_ip_text(m, 0x46, 4), "");
    EXPECT_EQ(read_ip_text(m, 0x40, 0), "");
}

} // namespace
} // namespace kel::app
