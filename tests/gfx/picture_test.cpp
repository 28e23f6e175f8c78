// PPM files, the display size, the RBG0 line parameters, the record buffers' growth and the
// renderer's environment switches (no GPU).
#include "gfx/picture.h"
#include "gfx/rhi_renderer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

using namespace kel::gfx;

// The picture is 2 x 1 with six different byte values, so a swapped channel or pixel order would
// show in the comparison.
TEST(Ppm, WritesHeaderAndBytes) {
    const auto path = std::filesystem::temp_directory_path() / "pellix_picture_test.ppm";
    Rgb24Picture p{2, 1, {1, 2, 3, 4, 5, 6}};
    ASSERT_TRUE(write_ppm(path.string(), p));
    // Binary mode keeps the bytes as they were written, without newline translation.
    std::ifstream f(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(f), {}};
    // The length is 11 header bytes plus 2 x 1 x 3 = 6 pixel bytes.
    EXPECT_EQ(bytes, std::string("P6\n2 1\n255\n\x01\x02\x03\x04\x05\x06", 17));
    std::filesystem::remove(path);
}

// The picture itself is well formed, so a false result can only come from the path.
TEST(Ppm, FailsWhenTheFileCannotBeMade) {
    Rgb24Picture p{1, 1, {0, 0, 0}};
    EXPECT_FALSE(write_ppm("/nonexistent-folder/x.ppm", p));
    EXPECT_FALSE(write_ppm(std::filesystem::temp_directory_path().string(), p)); // a folder
}

TEST(DisplaySize, FromTheTvModeByte) {
    struct Case {
        uint8_t mode;
        int32_t w, h;
    };
    // The cases pin the width to bits 0-1 (0 to 3 give 320, 352, 640, 704) and the height to bits
    // 4-5 (0 gives 224, 1 gives 240, both 2 and 3 give 256). 0xCC sets only the other bits and
    // still gives 320 x 224.
    for (const Case& c : {Case{0x13, 704, 240}, Case{0x31, 352, 256}, Case{0x00, 320, 224},
                          Case{0x22, 640, 256}, Case{0xCC, 320, 224}, Case{0xFF, 704, 256}}) {
        int32_t w = 0, h = 0;
        display_native_size(c.mode, w, h);
        // Without the cast the byte would print as a character.
        EXPECT_EQ(w, c.w) << int(c.mode);
        EXPECT_EQ(h, c.h) << int(c.mode);
    }
}

// Register and VRAM images for rbg0_lines, zeroed at first. Call at() before w32() or identity(),
// because both write relative to base.
struct RotationTable {
    std::vector<uint8_t> regs = std::vector<uint8_t>(288, 0);
    std::vector<uint8_t> vram = std::vector<uint8_t>(0x80000, 0);
    uint32_t base = 0;
    void at(uint32_t byteAddress) {
        base = byteAddress;
        // The registers hold half the byte address, with its top three bits in 0xBD: 0x1000
        // becomes 0x800, stored as 00 08 00.
        const uint32_t w = byteAddress / 2;
        regs[0xBD] = uint8_t(w >> 16 & 7);
        regs[0xBE] = uint8_t(w >> 8);
        regs[0xBF] = uint8_t(w);
    }
    void w32(uint32_t table, uint32_t offset, uint32_t v) {
        // Bit 7 selects the table: with base 0x2080, table 0 starts at 0x2000 and table 1 at
        // 0x2080. The mask wraps the sum within the 0x80000 bytes of VRAM and aligns it to four
        // bytes.
        const uint32_t a = ((table ? base | 0x80 : base & ~0x80u) + offset) & 0x7FFFC;
        // Most significant byte first.
        for (int k = 0; k < 4; ++k) vram[a + k] = uint8_t(v >> (24 - 8 * k));
    }
    // Writes only the fields that are 1.0 and relies on the rest still being zero. 1024 << 6 and 1
    // << 16 are both 65536.
    void identity(uint32_t table) {
        w32(table, 28, 1024 << 6); // A = 1.0
        w32(table, 44, 1024 << 6); // E = 1.0
        w32(table, 20, 1024 << 6); // dX = 1.0
        w32(table, 16, 1024 << 6); // dYst = 1.0
        w32(table, 76, 1 << 16);   // kx = 1.0
        w32(table, 80, 1 << 16);   // ky = 1.0
    }
};

TEST(Rbg0Lines, IdentityTable) {
    RotationTable t;
    t.at(0x1000);
    t.identity(0);
    Rbg0Line lines[256];
    rbg0_lines(t.regs.data(), t.vram.data(), 0, lines);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(lines[i].xStart, 0) << i;
        EXPECT_EQ(lines[i].yStart, i * 65536) << i;
        EXPECT_EQ(lines[i].xStep, 65536);
        EXPECT_EQ(lines[i].yStep, 0);
    }
    // Table B sits 128 bytes on and is empty here.
    rbg0_lines(t.regs.data(), t.vram.data(), 1, lines);
    EXPECT_EQ(lines[5].yStart, 0);
    EXPECT_EQ(lines[5].xStep, 0);
}

TEST(Rbg0Lines, TableBAndBit7OfTheAddress) {
    // The register names an address with bit 7 set: table A clears it, B keeps it.
    RotationTable t;
    t.at(0x2080);
    t.identity(1);
    Rbg0Line lines[256];
    rbg0_lines(t.regs.data(), t.vram.data(), 1, lines);
    EXPECT_EQ(lines[3].yStart, 3 * 65536);
    rbg0_lines(t.regs.data(), t.vram.data(), 0, lines);
    // Table A at 0x2000 was never filled, so a zero here shows that bit 7 was cleared.
    EXPECT_EQ(lines[3].yStart, 0);
}

TEST(Rbg0Lines, EveryParameterWrapsAtTheEndOfVram) {
    RotationTable t;
    t.at(0x7FFC0); // A at 0x7FFC0: offsets from 64 on wrap to the start
    t.identity(0);
    EXPECT_EQ(t.vram[(0x7FFC0 + 76) & 0x7FFFC], 0); // kx lies at byte 0x0C
    Rbg0Line lines[256];
    rbg0_lines(t.regs.data(), t.vram.data(), 0, lines);
    EXPECT_EQ(lines[2].yStart, 2 * 65536);
    EXPECT_EQ(lines[2].xStep, 65536);
}

TEST(Rbg0Lines, ViewpointCentreAndTranslation) {
    // Mx = 3.0 and a centre with Px = Cx: X start = 64 Mx + 64 Cx' on the first line.
    RotationTable t;
    // With the table at address 0, the field offsets 52 and 60 below are also VRAM indices.
    t.at(0);
    t.identity(0);
    t.w32(0, 68, uint32_t(3 * 1024) << 6); // Mx
    // Px and Cx are set as two bytes each, since w32 would overwrite the neighbouring two bytes as
    // well.
    t.vram[52] = 0, t.vram[53] = 10;       // Px = 10
    t.vram[60] = 0, t.vram[61] = 10;       // Cx = 10
    t.w32(0, 0, uint32_t(10 * 1024) << 6); // Xst = 10.0
    Rbg0Line lines[256];
    rbg0_lines(t.regs.data(), t.vram.data(), 0, lines);
    // The 10 stored in Xst, Px and Cx counts once, not three times.
    EXPECT_EQ(lines[0].xStart, (3 + 10) * 65536);
    EXPECT_EQ(lines[0].yStart, 0);
}

// A size that is already a power of two is kept, one byte more doubles it, and 0 still gets the
// minimum.
TEST(GrowBuffer, PowersOfTwoFrom64K) {
    EXPECT_EQ(grow_capacity(0), 65536u);
    EXPECT_EQ(grow_capacity(65536), 65536u);
    EXPECT_EQ(grow_capacity(65537), 131072u);
    EXPECT_EQ(grow_capacity(3u << 20), 4u << 20);
}

TEST(Environment, GpuCaps) {
    struct Case {
        const char* value;
        int32_t cap;
        bool norov, debug, gbv;
    };
    // "gbv" turns on the debug layer too, and "norov" is found with or without a comma before it.
    for (const Case& c :
         {Case{"gbv", 0, false, true, true}, Case{"sm65norov", 0x65, true, false, false},
          Case{"sm65,norov", 0x65, true, false, false}, Case{"debug", 0, false, true, false},
          Case{"nothing", 0, false, false, false}}) {
        // Fresh options for each case, so no switch carries over from the one before.
        ostrel::rhi::DeviceOptions o;
        apply_gpu_caps(c.value, o);
        EXPECT_EQ(o.shaderModelCap, c.cap) << c.value;
        EXPECT_EQ(o.noRasterizerOrderedViews, c.norov) << c.value;
        EXPECT_EQ(o.debugLayer, c.debug) << c.value;
        EXPECT_EQ(o.gpuValidation, c.gbv) << c.value;
    }
}

TEST(Environment, FilterSwitches) {
    // Cleared first, because a value inherited from the shell would hide the defaults.
    unsetenv("KEL_DUST_FILTER");
    unsetenv("KEL_PLANE_FILTER");
    unsetenv("KEL_EDGE_DITHER");
    FilterSwitches f = read_filter_switches();
    EXPECT_FALSE(f.dust);
    EXPECT_TRUE(f.plane);
    EXPECT_FALSE(f.dither);
    // "10" shows that the switch accepts more than a plain "1".
    setenv("KEL_DUST_FILTER", "10", 1);
    setenv("KEL_PLANE_FILTER", "0", 1);
    setenv("KEL_EDGE_DITHER", "1", 1);
    // The variables are read again on this call, unlike the depth tolerance below.
    f = read_filter_switches();
    EXPECT_TRUE(f.dust);
    EXPECT_FALSE(f.plane);
    EXPECT_TRUE(f.dither);
    // The environment belongs to the whole process, so later tests would see these values.
    unsetenv("KEL_DUST_FILTER");
    unsetenv("KEL_PLANE_FILTER");
    unsetenv("KEL_EDGE_DITHER");
}

// Needs to make the first call of depth_tolerance in the process, as an earlier one would already
// have fixed the value.
TEST(Environment, DepthToleranceNotANumberReadsZero) {
    setenv("KEL_DEPTH_TOL", "abc", 1);
    EXPECT_EQ(depth_tolerance(), 0.0); // read once, on the first call
    unsetenv("KEL_DEPTH_TOL");
    EXPECT_EQ(depth_tolerance(), 0.0);
}

} // namespace
