/*
 * Builds small ISO9660 images in memory and checks what Iso9660 lists, finds and refuses in them.
 * IsoImage writes a volume descriptor at sector 16 and a root directory at sector 20 into a
 * MemorySource, and the tests then add records or damage bytes before they open it. A Dir only
 * remembers where the next record goes, while the bytes themselves live in the source. Changing
 * the size of the root therefore needs another setRoot call before the image is opened.
 */
#include "cd/iso9660.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace kel::cd {
namespace {

// 2048-byte sectors held in memory.
class MemorySource : public SectorSource {
  public:
    // The vector starts zeroed, so untouched parts of a directory sector read as length byte 0,
    // which means no further record in that sector.
    explicit MemorySource(uint32_t sectors) : bytes(size_t(sectors) * 2048) {}
    uint32_t sectorCount() const override { return uint32_t(bytes.size() / 2048); }
    bool readSector(uint32_t lba, uint8_t* dst) const override {
        if (lba >= sectorCount()) return false;
        std::memcpy(dst, bytes.data() + size_t(lba) * 2048, 2048);
        return true;
    }
    // Unchecked access for building images. The caller keeps lba below the sector count.
    uint8_t* sector(uint32_t lba) { return bytes.data() + size_t(lba) * 2048; }
    std::vector<uint8_t> bytes;
};

void put_le32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// Writes one directory record at p; returns its length.
size_t record(uint8_t* p, const std::string& name, uint32_t lba, uint32_t size, bool dir) {
    // Records have an even length. "DATA" gives 33 + 4 + 1 = 38 and "APROG.BIN;1" gives 33 + 11 =
    // 44 without padding. The length must fit one byte, so names can have at most 221 characters.
    size_t length = 33 + name.size() + (name.size() % 2 == 0 ? 1 : 0);
    std::memset(p, 0, length);
    p[0] = uint8_t(length);
    // ISO9660 stores these numbers in both byte orders. Only the little-endian copies are written,
    // and the big-endian ones at 6 and 14 stay zero, so the reader must go by the former.
    put_le32(p + 2, lba);
    put_le32(p + 10, size);
    p[25] = dir ? 0x02 : 0;
    p[32] = uint8_t(name.size());
    std::memcpy(p + 33, name.data(), name.size());
    return length;
}

// "D1", "D2", ...
std::string dir_name(int k) {
    char name[16];
    std::snprintf(name, sizeof name, "D%d", k);
    return name;
}

// A directory of the given records, self and parent first.
struct Dir {
    uint32_t lba;
    uint32_t size = 2048;
    // Offset of the next record, counted from the start of the first sector.
    size_t used = 0;
};

class IsoImage {
  public:
    explicit IsoImage(uint32_t sectors = 64) : src(sectors) {
        uint8_t* pvd = src.sector(16);
        pvd[0] = 1;
        std::memcpy(pvd + 1, "CD001", 5);
        root = makeDir(20);
        setRoot(root);
    }
    void setRoot(const Dir& d) {
        // The descriptor has its own copy of the root's record at offset 156. The walk takes
        // position and size from there.
        record(src.sector(16) + 156, std::string(1, '\0'), d.lba, d.size, true);
    }
    Dir makeDir(uint32_t lba, uint32_t size = 2048) {
        Dir d{lba, size};
        // The names of self and parent are the single bytes 0 and 1. The two records take 34 bytes
        // each, so the first added record lands at offset 68. The parent record points back to the
        // directory itself, whatever its real parent is.
        d.used += record(src.sector(lba), std::string(1, '\0'), lba, size, true);
        d.used += record(src.sector(lba) + d.used, std::string(1, '\1'), lba, size, true);
        return d;
    }
    // Appends without a check for the end of the sector, so the caller keeps the records within
    // 2048 bytes.
    void add(Dir& d, const std::string& name, uint32_t lba, uint32_t size, bool dir = false) {
        d.used += record(src.sector(d.lba) + d.used, name, lba, size, dir);
    }
    MemorySource src;
    Dir root;
};

TEST(Iso9660Test, ListsFilesDepthFirstInRecordOrder) {
    IsoImage iso;
    iso.add(iso.root, "APROG.BIN;1", 30, 5000);
    Dir sub = iso.makeDir(21);
    iso.add(sub, "FILE.BIN;1", 33, 10);
    iso.add(sub, "NOVERSION", 34, 11);
    // DATA stands between two files, so its contents must be listed before "A" and not after the
    // whole root.
    iso.add(iso.root, "DATA", 21, 2048, true);
    iso.add(iso.root, "A", 35, 1);
    std::string err;
    auto index = Iso9660::open(iso.src, err);
    ASSERT_TRUE(index) << err;
    // Four files and no entry for DATA itself. The listed paths also lose the ";1" version.
    ASSERT_EQ(index->entries().size(), 4u);
    const std::pair<const char*, uint32_t> want[] = {
        {"APROG.BIN", 30}, {"DATA/FILE.BIN", 33}, {"DATA/NOVERSION", 34}, {"A", 35}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(index->entries()[i].path, want[i].first);
        EXPECT_EQ(index->entries()[i].lba, want[i].second);
    }
    EXPECT_EQ(index->entries()[0].size, 5000u);

    // Lookup ignores case and leading slashes and accepts backslashes, but the entry keeps the
    // path from the disc.
    for (const char* name :
         {"data\\file.bin", "/DATA/FILE.BIN", "Data/File.Bin", "//data/FILE.bin"}) {
        const Iso9660::Entry* e = index->find(name);
        ASSERT_NE(e, nullptr) << name;
        EXPECT_EQ(e->path, "DATA/FILE.BIN");
    }
    EXPECT_EQ(index->find("DATA/FILE"), nullptr);
    EXPECT_EQ(normalise_disc_path("/apROG.bin"), "APROG.BIN");
    // Only ASCII letters change case, so the byte 0xE9 stays as it is.
    EXPECT_EQ(normalise_disc_path("\xe9t\xe9"), "\xe9T\xe9");
}

TEST(Iso9660Test, ZeroLengthByteMovesToTheNextSector) {
    IsoImage iso;
    Dir big = iso.makeDir(22, 3 * 2048);
    iso.add(big, "FIRST.BIN", 40, 1);
    // The rest of sector 22 is zero; sector 23 is all zero; sector 24 holds a record.
    record(iso.src.sector(24), "THIRD.BIN", 41, 2, false);
    // The size in this record makes the walk cover all three sectors. With 2048 it would stop
    // before THIRD.BIN.
    iso.add(iso.root, "BIG", 22, 3 * 2048, true);
    std::string err;
    auto index = Iso9660::open(iso.src, err);
    ASSERT_TRUE(index) << err;
    ASSERT_EQ(index->entries().size(), 2u);
    EXPECT_EQ(index->entries()[1].path, "BIG/THIRD.BIN");
}

TEST(Iso9660Test, RefusesDamagedStructures) {
    struct Case {
        const char* what;
        void (*damage)(IsoImage&);
        const char* error;
    };
    // Offset 68 in the texts is the first record after self and parent. The shortest valid record
    // has 34 bytes, 33 plus a name of one character, so 33 is just too small.
    const Case cases[] = {
        {"supplementary descriptor", [](IsoImage& i) { i.src.sector(16)[0] = 2; },
         "no ISO9660 primary volume descriptor at sector 16"},
        {"wrong identifier", [](IsoImage& i) { i.src.sector(16)[3] = 'X'; },
         "no ISO9660 primary volume descriptor at sector 16"},
        {"record of 33 bytes", [](IsoImage& i) { i.src.sector(20)[i.root.used] = 33; },
         "bad directory record at sector 20 offset 68"},
        {"record past the directory",
         [](IsoImage& i) {
             i.add(i.root, "X.BIN", 30, 1);
             // The record now ends at 68 + 250 = 318, past the directory size of 300 set below but
             // still inside the sector.
             i.src.sector(20)[68] = 250;
             i.root.size = 300;
             i.setRoot(i.root);
         },
         "bad directory record at sector 20 offset 68"},
        {"name past the record",
         [](IsoImage& i) {
             i.add(i.root, "X.BIN", 30, 1);
             // The record is 33 + 5 = 38 bytes long, and a name of 40 would need 73.
             i.src.sector(20)[68 + 32] = 40;
         },
         "bad name length in a directory record at sector 20"},
        {"directory listed inside itself",
         [](IsoImage& i) { i.add(i.root, "LOOP", 20, 2048, true); },
         "directory at sector 20 is listed more than once"},
        {"huge directory", [](IsoImage& i) { i.add(i.root, "HUGE", 21, 0xFFFFF800u, true); },
         "directory at sector 21 is too large (4294965248 bytes)"},
        {"directory past the track", [](IsoImage& i) { i.add(i.root, "FAR", 62, 8192, true); },
         "sectors 62+4 are past the end of the track"},
    };
    for (const Case& c : cases) {
        IsoImage iso;
        c.damage(iso);
        std::string err;
        EXPECT_FALSE(Iso9660::open(iso.src, err)) << c.what;
        EXPECT_EQ(err, c.error) << c.what;
    }
}

TEST(Iso9660Test, EightLevelsAreReadTheNinthIsRefused) {
    for (int levels : {8, 9}) {
        IsoImage iso;
        Dir parent = iso.root;
        std::string path;
        for (int k = 1; k <= levels; ++k) {
            Dir d = iso.makeDir(20 + uint32_t(k));
            const std::string name = dir_name(k);
            path += (path.empty() ? "" : "/") + name;
            // The record goes into the parent before parent moves on to d. The copied Dir is
            // enough, since the bytes are written to iso.src.
            iso.add(parent, name, d.lba, d.size, true);
            parent = d;
        }
        iso.add(parent, "LEAF.BIN", 50, 3);
        std::string err;
        auto index = Iso9660::open(iso.src, err);
        if (levels == 8) {
            ASSERT_TRUE(index) << err;
            EXPECT_EQ(index->entries().back().path, path + "/LEAF.BIN");
        } else {
            EXPECT_FALSE(index);
            // The path in the error ends with D9, the first directory too deep.
            EXPECT_EQ(err, "directory nesting deeper than 8 at " + path);
        }
    }
}

TEST(Iso9660Test, AllDirectoriesTogetherAreBounded) {
    // Nine overlapping directories of 4 MiB each: more than the walk reads in all.
    IsoImage iso(30 + 2048);
    for (uint32_t k = 1; k <= 9; ++k) {
        iso.makeDir(20 + k, Iso9660::kMaxDirectoryBytes);
        iso.add(iso.root, dir_name(int(k)), 20 + k, Iso9660::kMaxDirectoryBytes, true);
    }
    std::string err;
    EXPECT_FALSE(Iso9660::open(iso.src, err));
    EXPECT_EQ(err, "directories take more than 33554432 bytes in all");
}

TEST(Iso9660Test, ADiscWithoutSectorsFailsAtTheDescriptor) {
    MemorySource empty(0);
    std::string err;
    EXPECT_FALSE(Iso9660::open(empty, err));
    // The text gives first sector and count, so 16+1 is the descriptor alone.
    EXPECT_EQ(err, "sectors 16+1 are past the end of the track");
}

} // namespace
} // namespace kel::cd
