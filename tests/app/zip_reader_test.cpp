/*
 * Checks zip_extract against archives made by the zip tool and against small ones built in memory.
 * extract_ok and extract_error wrap the call, one for archives that must be read and one for those
 * that must be refused with an exact message. Built archives come with the offsets of their local
 * headers, directory entries and end record, so a test can overwrite one field and see which check
 * answers. Wanted names go in as a list, and the entries are expected back in the order of that
 * list, not of the archive.
 */
#include "app/file_io.h"
#include "app/zip_reader.h"

#include "fixtures/temp_dir.h"
#include "fixtures/zip_builder.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace kel::app {
namespace {

using fixtures::build_zip;
using fixtures::put_u16;
using fixtures::put_u32;
using fixtures::ZipMember;

// Hands back the message so that callers compare its whole text: an archive refused for the wrong
// reason fails the test too.
std::string extract_error(std::string_view archive, const std::vector<std::string>& wanted) {
    std::vector<ZipEntry> out;
    std::string error;
    EXPECT_FALSE(zip_extract(archive, wanted, out, error));
    return error;
}

std::vector<ZipEntry> extract_ok(std::string_view archive, const std::vector<std::string>& wanted) {
    std::vector<ZipEntry> out;
    std::string error;
    EXPECT_TRUE(zip_extract(archive, wanted, out, error)) << error;
    return out;
}

// The pattern repeats after 183 bytes (61 times 3), so it deflates well, and its values run from 0
// to 160, so some bytes lie above 127. The length of 20000 matters to the cases below that declare
// 19999 and 20001.
std::string program_bytes() {
    std::string bytes;
    for (int i = 0; i < 20000; ++i) bytes += static_cast<char>((i * 7) % 61 + (i % 3) * 50);
    return bytes;
}

// A package made by the zip tool, read back in the wanted order.
TEST(ZipReaderTest, ReadsWhatTheZipToolWrites) {
    fixtures::TempDir tmp;
    tmp.write("Pellix/pellix", program_bytes());
    tmp.write("Pellix/README.txt", "read me\n");
    tmp.write("Pellix/LICENSE", std::string(5000, 'L'));
    tmp.write("Pellix/empty", "");
    // The members go in as README, pellix, empty, LICENSE, which differs from the order asked for
    // below. The second archive uses -0, so its members are stored and the path without inflating
    // is read as well.
    std::string command = "cd '" + tmp.path().string() +
                          "' && zip -q -X out.zip Pellix/README.txt Pellix/pellix Pellix/empty "
                          "Pellix/LICENSE && zip -q -0 -X stored.zip Pellix/pellix Pellix/empty";
    ASSERT_EQ(std::system(command.c_str()), 0);

    std::string archive, error;
    ASSERT_TRUE(read_file(tmp / "out.zip", archive, error)) << error;
    auto out = extract_ok(archive,
                          {"Pellix/pellix", "Pellix/LICENSE", "Pellix/README.txt", "Pellix/empty"});
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0].name, "Pellix/pellix");
    EXPECT_EQ(out[0].data, program_bytes());
    EXPECT_EQ(out[1].data, std::string(5000, 'L'));
    EXPECT_EQ(out[2].data, "read me\n");
    EXPECT_EQ(out[3].data, "");
    // Names are matched with their case.
    EXPECT_EQ(extract_error(archive, {"Pellix/PELLIX"}), "the zip has no Pellix/PELLIX");

    ASSERT_TRUE(read_file(tmp / "stored.zip", archive, error)) << error;
    auto stored = extract_ok(archive, {"Pellix/empty", "Pellix/pellix"});
    EXPECT_EQ(stored[1].data, program_bytes());
}

TEST(ZipReaderTest, FindsTheLastEndRecord) {
    // 21 bytes is one less than the 22 of a bare end record, which is all that an empty zip
    // consists of.
    EXPECT_EQ(extract_error(std::string(21, '\0'), {}), "not a zip (too short)");
    std::string empty = build_zip({}).bytes;
    ASSERT_EQ(empty.size(), 22u);
    EXPECT_TRUE(extract_ok(empty, {}).empty());
    EXPECT_EQ(extract_error(empty, {"a"}), "the zip has no a");
    EXPECT_EQ(extract_error(std::string(100, 'x'), {}), "not a zip (no end record)");

    // A comment of 65,535 bytes is passed over; one byte further back is out of reach.
    std::string longest = build_zip({{"a", "1"}}, std::string(65535, 'c')).bytes;
    EXPECT_EQ(extract_ok(longest, {"a"})[0].data, "1");
    // With the extra byte the record starts 65,558 bytes before the last possible start, less 22:
    // one byte beyond what the longest comment can account for.
    std::string beyond = longest + "x";
    EXPECT_EQ(extract_error(beyond, {"a"}), "not a zip (no end record)");

    // An end record inside the comment is nearer the end and is the one taken.
    std::string inner = build_zip({}).bytes;
    // Offset 10 of an end record is the entry count, and 0xFFFF there marks ZIP64. The marked
    // record becomes the comment of a good archive, so the ZIP64 error proves that the inner
    // record was read; the outer one would have yielded "a".
    put_u16(inner, 10, 0xFFFF);
    std::string two = build_zip({{"a", "1"}}, inner).bytes;
    EXPECT_EQ(extract_error(two, {"a"}), "a ZIP64 zip");
}

TEST(ZipReaderTest, RefusesWhatItDoesNotRead) {
    // The lambdas capture nothing, so they convert to this plain function pointer. Each one breaks
    // a single thing through the recorded offsets.
    struct Case {
        const char* name;
        void (*damage)(fixtures::BuiltZip&);
        std::string error;
    };
    // Index 0 is the stored README and index 1 the deflated program. The values near 0xFFFFFFFF
    // are there for the bounds checks: 0xFFFFFFF0 added to an offset of 16 or more wraps to a
    // small number in 32 bits and would look as if it fitted.
    const Case cases[] = {
        {"disk number", [](fixtures::BuiltZip& z) { put_u16(z.bytes, z.end_at + 4, 1); },
         "a zip on several disks"},
        {"directory disk", [](fixtures::BuiltZip& z) { put_u16(z.bytes, z.end_at + 6, 1); },
         "a zip on several disks"},
        {"zip64 count", [](fixtures::BuiltZip& z) { put_u16(z.bytes, z.end_at + 10, 0xFFFF); },
         "a ZIP64 zip"},
        {"zip64 offset", [](fixtures::BuiltZip& z) { put_u32(z.bytes, z.end_at + 16, 0xFFFFFFFF); },
         "a ZIP64 zip"},
        {"directory size wraps in 32 bits",
         [](fixtures::BuiltZip& z) { put_u32(z.bytes, z.end_at + 12, 0xFFFFFFF0); },
         "the zip's directory lies outside it"},
        {"directory signature", [](fixtures::BuiltZip& z) { z.bytes[z.central_at[0]] = 'X'; },
         "a broken zip directory"},
        {"entry count beyond the directory",
         [](fixtures::BuiltZip& z) { put_u16(z.bytes, z.end_at + 10, 3); },
         "a broken zip directory"},
        {"name past the end record",
         [](fixtures::BuiltZip& z) { put_u16(z.bytes, z.central_at[1] + 28, 0xFFFF); },
         "a broken zip directory"},
        {"encrypted", [](fixtures::BuiltZip& z) { put_u16(z.bytes, z.central_at[1] + 8, 1); },
         "Pellix/pellix is encrypted"},
        {"method", [](fixtures::BuiltZip& z) { put_u16(z.bytes, z.central_at[1] + 10, 14); },
         "Pellix/pellix: compression method 14"},
        {"too large",
         [](fixtures::BuiltZip& z) { put_u32(z.bytes, z.central_at[1] + 24, 0x4000001); },
         "Pellix/pellix is too large"},
        {"local header offset wraps in 32 bits",
         [](fixtures::BuiltZip& z) { put_u32(z.bytes, z.central_at[1] + 42, 0xFFFFFFF0); },
         "Pellix/pellix: no local header"},
        {"local signature", [](fixtures::BuiltZip& z) { z.bytes[z.local_at[1]] = 'X'; },
         "Pellix/pellix: no local header"},
        {"compressed size past the directory",
         [](fixtures::BuiltZip& z) { put_u32(z.bytes, z.central_at[1] + 20, 0xFFFFFFFF); },
         "Pellix/pellix is cut short"},
        {"local extra past the directory",
         [](fixtures::BuiltZip& z) { put_u16(z.bytes, z.local_at[1] + 28, 0xFFFF); },
         "Pellix/pellix is cut short"},
        {"declared smaller than it inflates",
         [](fixtures::BuiltZip& z) { put_u32(z.bytes, z.central_at[1] + 24, 19999); },
         "Pellix/pellix does not inflate"},
        {"declared larger than it inflates",
         [](fixtures::BuiltZip& z) { put_u32(z.bytes, z.central_at[1] + 24, 20001); },
         "Pellix/pellix does not inflate"},
        {"stream cut early",
         [](fixtures::BuiltZip& z) {
             // Two bytes of the compressed size are enough, as 20000 input bytes deflate to less
             // than 65536. The mask is needed where char is signed: a byte such as 0x90 would
             // otherwise widen to 0xFFFFFF90 and spoil the sum.
             uint32_t packed = static_cast<uint32_t>(z.bytes[z.central_at[1] + 20] & 0xFF) |
                               static_cast<uint32_t>(z.bytes[z.central_at[1] + 21] & 0xFF) << 8;
             put_u32(z.bytes, z.central_at[1] + 20, packed / 2);
         },
         "Pellix/pellix does not inflate"},
        {"damaged stream",
         [](fixtures::BuiltZip& z) {
             // 30 is the fixed part of a local header and 13 the length of "Pellix/pellix", so the
             // stream's first bytes are hit. A first byte of 0xFF asks for deflate block type 3,
             // which is reserved, so inflating has to stop there. The stored case below uses 17,
             // the length of "Pellix/README.txt", in the same way.
             for (size_t i = 0; i < 8; ++i) z.bytes[z.local_at[1] + 30 + 13 + i] = '\xff';
         },
         "Pellix/pellix does not inflate"},
        {"crc", [](fixtures::BuiltZip& z) { z.bytes[z.central_at[1] + 16] ^= 1; },
         "Pellix/pellix: wrong CRC-32"},
        {"stored with two sizes",
         [](fixtures::BuiltZip& z) { put_u32(z.bytes, z.central_at[0] + 24, 2); },
         "Pellix/README.txt: stored with two sizes"},
        {"stored crc", [](fixtures::BuiltZip& z) { z.bytes[z.local_at[0] + 30 + 17] = 'X'; },
         "Pellix/README.txt: wrong CRC-32"},
    };
    // The archive is built anew for each case, so that damage does not add up and every message
    // belongs to one change.
    for (const Case& c : cases) {
        fixtures::BuiltZip zip =
            build_zip({{"Pellix/README.txt", "read me"}, {"Pellix/pellix", program_bytes(), true}});
        c.damage(zip);
        EXPECT_EQ(extract_error(zip.bytes, {"Pellix/pellix", "Pellix/README.txt"}), c.error)
            << c.name;
    }
}

TEST(ZipReaderTest, DirectoryRules) {
    // Unwanted members are only walked over, however broken their data.
    fixtures::BuiltZip zip = build_zip({{"Pellix/", ""},
                                        {"junk", "zzzz", true},
                                        {"b", "bee", true},
                                        {"a", "ay"},
                                        {"b2", ""},
                                        {"z", "", true}});
    // Index 1 is "junk": its directory entry gets an unknown method and its local header loses the
    // signature. Either would be an error if the member were wanted.
    put_u16(zip.bytes, zip.central_at[1] + 10, 99);
    zip.bytes[zip.local_at[1]] = 'X';
    // "b" and "b2" are both asked for, so a match on the start of a name alone would show up here.
    auto out = extract_ok(zip.bytes, {"b2", "a", "b", "z"});
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[3].data, "") << "an empty deflated member";
    EXPECT_EQ(out[0].name, "b2");
    EXPECT_EQ(out[0].data, "");
    EXPECT_EQ(out[1].data, "ay");
    EXPECT_EQ(out[2].data, "bee");

    // The central directory's values rule over the local header's.
    fixtures::BuiltZip local = build_zip({{"a", "payload", true}});
    // The local header now claims the stored method and sizes of 1. Believing any of it would give
    // a wrong result or an error instead of "payload".
    put_u16(local.bytes, local.local_at[0] + 8, 0);
    put_u32(local.bytes, local.local_at[0] + 18, 1);
    put_u32(local.bytes, local.local_at[0] + 22, 1);
    EXPECT_EQ(extract_ok(local.bytes, {"a"})[0].data, "payload");

    // A name held twice is refused even when both copies have the same content, since nothing says
    // which one is meant.
    EXPECT_EQ(extract_error(build_zip({{"a", "1"}, {"a", "1"}}).bytes, {"a"}),
              "the zip holds a twice");
    // One missing name fails the whole call, though "a" could be read.
    EXPECT_EQ(extract_error(build_zip({{"a", "1"}}).bytes, {"a", "b"}), "the zip has no b");
    EXPECT_EQ(extract_error(build_zip({{"a", "1"}}).bytes, {"A"}), "the zip has no A");
}

} // namespace
} // namespace kel::app
