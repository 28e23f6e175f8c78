/*
 * Checks how backup saves move between the devices in memory and a file on disk, first by direct
 * load, write and lock calls, then by MEMO calls made as the game makes them. The devices, the
 * trailer bytes and the changed-saves hook are global state, so the fixtures reset what they use
 * before each test. In the second half open_saves ties a path to the hook; a MEMO write or delete
 * then changes a device, the hook writes the file, and the call's status carries the outcome.
 * Results are judged by the file's bytes or by loading it into the devices again.
 */
#include "app/saves.h"

#include "app/file_io.h"
#include "vtr/backup.h"
#include "vtr/hooks.h"
#include "vtr/memo.h"
#include "vtr/save_file.h"

#include "fixtures/backup_image.h"
#include "fixtures/temp_dir.h"
#include "vtr/machine_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace kel::app {
namespace {

// The length is passed along, so the many zero bytes of an image do not end the string early.
// Bytes become text here because the temp folder's writer and read_file work on strings.
std::string as_text(const std::vector<uint8_t>& bytes) {
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Uses EXPECT, as gtest's ASSERT macros cannot stand in a function that returns a value; after a
// failed read the caller still goes on to its comparison.
std::string slurp(const std::filesystem::path& p) {
    std::string out, error;
    EXPECT_TRUE(read_file(p, out, error)) << error;
    return out;
}

// Builds a file of a 32 KB internal image (64 * 512) holding the one save REC, an all-zero 512 KB
// cartridge image, and a trailer of the given length. The trailer counts up from 0xA0, so a byte
// that is lost or moved shows: byte 11 is 0xAB.
std::vector<uint8_t> one_save_file(size_t trailer_bytes) {
    auto internal = fixtures::backup_image(64, 512, {{"REC", "C", 0, 9, {1, 2, 3}, {2}}});
    std::vector<uint8_t> trailer(trailer_bytes);
    for (size_t i = 0; i < trailer_bytes; ++i) trailer[i] = static_cast<uint8_t>(0xA0 + i);
    return fixtures::save_file(internal, std::vector<uint8_t>(0x80000), trailer);
}

class SavesTest : public ::testing::Test {
  protected:
    // Devices and trailer outlive a test, so without this a save or trailer loaded by one test
    // would be seen by the next.
    void SetUp() override {
        vtr::backup_device(0) = vtr::BackupDevice::internal();
        vtr::backup_device(1) = vtr::BackupDevice::cartridge();
        vtr::save_file_trailer().fill(0);
    }
    fixtures::TempDir tmp;
};

TEST_F(SavesTest, MissingFileLoadsNothing) {
    // A save already in memory shows that a missing file leaves the device as it was instead of
    // clearing it.
    vtr::backup_device(0).saves["KEEP"].data = {1};
    std::string error;
    bool missing = false;
    // Missing counts as success: the call returns true and the flag tells the caller that nothing
    // was loaded.
    ASSERT_TRUE(load_save_file(tmp / "pellix.sav", error, &missing)) << error;
    EXPECT_TRUE(missing);
    EXPECT_EQ(vtr::backup_device(0).saves.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(tmp / "pellix.sav"));
    // A missing folder on the way is missing too.
    ASSERT_TRUE(load_save_file(tmp / "no/such/pellix.sav", error, &missing)) << error;
    EXPECT_TRUE(missing);
}

TEST_F(SavesTest, LengthRules) {
    std::string error;
    // Starts out true, so that the check after the exact-length load proves the flag is cleared
    // and not just left alone.
    bool missing = true;

    // One byte under 557056, the sum of both images (32768 + 524288). The file is refused as a
    // whole, although the internal image in it is complete.
    auto file = one_save_file(0);
    file.pop_back();
    auto short_path = tmp.write("short.sav", as_text(file));
    EXPECT_FALSE(load_save_file(short_path, error, &missing));
    EXPECT_EQ(error, short_path.string() + ": shorter than a save-RAM image (32 KB + 512 KB)");
    EXPECT_TRUE(vtr::backup_device(0).saves.empty());

    // The two images without a trailer are enough; the trailer in memory then reads as twelve
    // zeros.
    auto exact = tmp.write("exact.sav", as_text(one_save_file(0)));
    ASSERT_TRUE(load_save_file(exact, error, &missing)) << error;
    EXPECT_FALSE(missing);
    EXPECT_EQ(vtr::backup_device(0).saves.at("REC").data, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(vtr::save_file_trailer(), (std::array<uint8_t, 12>{}));

    // Of 40 trailer bytes the first 12 are kept and the rest dropped, so writing the file again
    // gives exactly what one_save_file(12) builds, REC and the zero cartridge image included.
    auto longer = tmp.write("long.sav", as_text(one_save_file(40)));
    ASSERT_TRUE(load_save_file(longer, error)) << error;
    EXPECT_EQ(vtr::save_file_trailer()[11], 0xAB);
    auto rebuilt = tmp / "rebuilt.sav";
    ASSERT_TRUE(write_save_file(rebuilt, error)) << error;
    EXPECT_EQ(slurp(rebuilt), as_text(one_save_file(12)));
}

// A file that is there but cannot be read is never taken for a missing one.
TEST_F(SavesTest, UnreadableFileIsNotMissing) {
    std::string error;
    bool missing = true;
    // The inner folder makes the path a directory with content. The load has to return false here,
    // since true would let a caller start with empty saves.
    std::filesystem::create_directories(tmp / "folder.sav/inner");
    EXPECT_FALSE(load_save_file(tmp / "folder.sav", error, &missing));
    EXPECT_EQ(error, "cannot open " + (tmp / "folder.sav").string() + ": is a directory");

    auto blocker = tmp.write("file", "x");
    // A plain file stands where a folder is needed. This differs from the absent folder in
    // MissingFileLoadsNothing, which counts as missing.
    EXPECT_FALSE(load_save_file(blocker / "pellix.sav", error, &missing));
    EXPECT_EQ(error, "cannot open " + (blocker / "pellix.sav").string() + ": not a directory");

    // Root can read a file whatever its mode bits say, so the permission case would not fail for
    // it and is skipped.
    if (geteuid() != 0) {
        auto locked = tmp.write("locked.sav", as_text(one_save_file(12)));
        ASSERT_EQ(chmod(locked.c_str(), 0), 0);
        EXPECT_FALSE(load_save_file(locked, error, &missing));
        EXPECT_EQ(error, "cannot open " + locked.string() + ": permission denied");
    }
    EXPECT_TRUE(vtr::backup_device(0).saves.empty());
}

// One save file, one instance: every spelling of its path shares the lock,
// which ends with its holder.
TEST_F(SavesTest, ASaveFileIsLockedForOneHolder) {
    auto path = tmp.write("saves/pellix.sav", as_text(one_save_file(12)));
    // Gives the same file a second name through a linked folder, so a lock that compared path
    // texts would let two holders in.
    std::filesystem::create_symlink(tmp / "saves", tmp / "link");
    std::string error;
    auto first = std::make_unique<SaveFileLock>();
    ASSERT_TRUE(first->lock(path, error)) << error;
    // Each spelling is tried while the first lock is held, in the same process, so the lock must
    // also hold between two objects of one program. The message names the path as it was asked
    // for, not its resolved form.
    for (const auto& other : {path, tmp / "saves/../saves/pellix.sav", tmp / "link/pellix.sav"}) {
        SaveFileLock second;
        EXPECT_FALSE(second.lock(other, error)) << other;
        EXPECT_EQ(error, other.string() + " is in use by another instance of pellix");
    }
    // Destroying the holder is what releases the lock. Taking it again through the link shows that
    // the release counts for the other spellings too.
    first.reset();
    SaveFileLock again;
    EXPECT_TRUE(again.lock(tmp / "link/pellix.sav", error)) << error;
    // Locking and releasing must leave the saves in the file untouched.
    EXPECT_EQ(slurp(path), as_text(one_save_file(12)));
    // A save file not made yet is locked too; its folder is made.
    SaveFileLock fresh;
    EXPECT_TRUE(fresh.lock(tmp / "new/pellix.sav", error)) << error;
    EXPECT_FALSE(std::filesystem::exists(tmp / "new/pellix.sav"));
}

TEST_F(SavesTest, UnusableFileNamesThePath) {
    // Zeros of the full file length pass the length rule, so the refusal comes from the format
    // check on the internal image.
    auto path = tmp.write("blank.sav", std::string(vtr::save_file_bytes, '\0'));
    std::string error;
    EXPECT_FALSE(load_save_file(path, error));
    EXPECT_EQ(error, path.string() + ": the internal backup memory is not formatted");
}

} // namespace
} // namespace kel::app

namespace kel::app {
namespace {

// Work addresses in the machine's memory: base and table go to memo_init, while dir and data hold
// the directory entry and the save bytes that the MEMO calls are given.
constexpr uint32_t base = 0x060A0000;
constexpr uint32_t table = 0x06087086;
constexpr uint32_t dir = 0x060877B4;
constexpr uint32_t data = 0x06090000;

// The game's side: MEMO calls through the vector table on the one machine.
class SavesHookTest : public vtr::testing::MachineTest {
  protected:
    void SetUp() override {
        MachineTest::SetUp();
        vtr::backup_device(0) = vtr::BackupDevice::internal();
        vtr::backup_device(1) = vtr::BackupDevice::cartridge();
        vtr::save_file_trailer().fill(0);
        // The hook is cleared before memo_init, so no change reaches a file until a test sets a
        // hook or calls open_saves.
        vtr::saves_changed_hook = nullptr;
        vtr::memo_init(base, 0, table, 0);
    }
    void TearDown() override {
        // The hook is global and works on a path in this test's temp folder, so it must not
        // outlive the test.
        vtr::saves_changed_hook = nullptr;
        MachineTest::TearDown();
    }
    // Finds the routine as the game does: a fixed word holds the table's address, and the slot's
    // entry, 4 bytes each, holds the routine's. Slot 6, for example, is read at table + 24. The
    // call's result is returned as the status; 0 is success.
    uint32_t memo(uint32_t slot, uint32_t r4, uint32_t r5 = 0, uint32_t r6 = 0) {
        return m.call(m.read32(m.read32(vtr::memo_vector_table_word) + 4 * slot), r4, r5, r6);
    }
    uint32_t write_save(const char* name, const std::vector<uint8_t>& bytes) {
        // Clears the entry first, so that a shorter name leaves no letters of an earlier one:
        // writing A after NEWER would otherwise leave AEWER.
        for (uint32_t i = 0; i < 34; ++i) m.write8(dir + i, 0);
        for (uint32_t i = 0; name[i]; ++i) m.write8(dir + i, static_cast<uint8_t>(name[i]));
        // The length field at offset 28 tells the write call how many bytes to take from data.
        m.write32(dir + 28, static_cast<uint32_t>(bytes.size()));
        for (size_t i = 0; i < bytes.size(); ++i)
            m.write8(data + static_cast<uint32_t>(i), bytes[i]);
        return memo(4, 0, dir, data);
    }
    // The saves a file holds, loaded into the devices afresh.
    std::vector<std::string> saves_in(const std::filesystem::path& path) {
        // Clears the internal device first, so the names returned come from the file and not from
        // memory. This replaces the test's live saves; changes made afterwards build on what the
        // file held.
        vtr::backup_device(0).saves.clear();
        std::string error;
        EXPECT_TRUE(load_save_file(path, error)) << error;
        std::vector<std::string> names;
        for (const auto& [name, save] : vtr::backup_device(0).saves) names.push_back(name);
        return names;
    }
    fixtures::TempDir tmp;
};

TEST_F(SavesHookTest, EveryChangeWritesTheWholeFile) {
    auto path = tmp / "pellix.sav";
    SavesLoaded loaded{};
    std::string error;
    ASSERT_TRUE(open_saves(path, {}, loaded, error)) << error;
    EXPECT_EQ(loaded, SavesLoaded::nothing);
    EXPECT_FALSE(std::filesystem::exists(path)) << "nothing is written before a change";

    ASSERT_EQ(write_save("A", {1, 2, 3}), 0u);
    EXPECT_EQ(std::filesystem::file_size(path), vtr::save_file_bytes);
    ASSERT_EQ(write_save("B", {4}), 0u);
    // The second write must carry A along with B, since the file is built from the whole device
    // and not from the one save that changed.
    EXPECT_EQ(saves_in(path), (std::vector<std::string>{"A", "B"}));

    // Opening the same path again now finds a file, so the source reported changes from nothing to
    // save_file.
    ASSERT_TRUE(open_saves(path, {}, loaded, error)) << error;
    EXPECT_EQ(loaded, SavesLoaded::save_file);
    m.write8(dir, 'A');
    m.write8(dir + 1, 0);
    ASSERT_EQ(memo(6, 0, dir), 0u);
    EXPECT_EQ(saves_in(path), (std::vector<std::string>{"B"}));
}

TEST_F(SavesHookTest, TheSeedIsLoadedButNeverWritten) {
    // The seed's bytes are kept aside so that it can be compared after the game has saved.
    auto seed_bytes = as_text(one_save_file(12));
    auto seed = tmp.write("seed.sav", seed_bytes);
    auto path = tmp / "pellix.sav";
    SavesLoaded loaded{};
    std::string error;
    ASSERT_TRUE(open_saves(path, seed, loaded, error)) << error;
    EXPECT_EQ(loaded, SavesLoaded::seed);
    ASSERT_EQ(write_save("NEW", {9}), 0u);
    EXPECT_EQ(slurp(seed), seed_bytes);
    // The new file holds the seed's REC next to NEW, so from the next start on it can stand
    // without the seed.
    EXPECT_EQ(saves_in(path), (std::vector<std::string>{"NEW", "REC"}));

    // A seed that is not there: an empty memory, still counted as the seed's.
    std::filesystem::remove(path);
    ASSERT_TRUE(open_saves(path, tmp / "no-seed.sav", loaded, error)) << error;
    EXPECT_EQ(loaded, SavesLoaded::seed);
}

// A save file that is there but cannot be loaded fails the start and is never
// written over, whatever the game changes afterwards.
TEST_F(SavesHookTest, AFileThatCannotBeLoadedIsNeverWrittenOver) {
    auto good = tmp.write("good.sav", as_text(one_save_file(12)));
    std::string file_cases[] = {
        std::string(vtr::save_file_bytes, '\0'),                          // not formatted
        as_text(one_save_file(12)).substr(0, vtr::save_images_bytes - 1), // short
    };
    for (const std::string& bytes : file_cases) {
        auto path = tmp.write("pellix.sav", bytes);
        SavesLoaded loaded{};
        std::string error;
        // Sets a working hook on purpose: a failed open_saves must take it away, or the next save
        // would overwrite the file that could not be loaded. The readable seed passed along must
        // not be used as a way out either.
        vtr::saves_changed_hook = write_saves_hook(path);
        EXPECT_FALSE(open_saves(path, good, loaded, error));
        EXPECT_EQ(error.rfind(path.string() + ": ", 0), 0u) << error;
        EXPECT_FALSE(vtr::saves_changed_hook);
        // The status does not matter here, just that the change does not reach the file.
        write_save("A", {1});
        EXPECT_EQ(slurp(path), bytes) << "byte-identical";
    }

    std::filesystem::remove(tmp / "pellix.sav");
    std::filesystem::create_directories(tmp / "pellix.sav/inner");
    SavesLoaded loaded{};
    std::string error;
    EXPECT_FALSE(open_saves(tmp / "pellix.sav", good, loaded, error));
    EXPECT_EQ(error, "cannot open " + (tmp / "pellix.sav").string() + ": is a directory");
    write_save("A", {1});
    EXPECT_TRUE(std::filesystem::is_directory(tmp / "pellix.sav/inner"));
}

// A save file that loads with damage is reported in one line naming what the
// next save would lose; the file as it was is kept beside it before the first
// save over it, and a later damaged file never replaces that copy.
TEST_F(SavesHookTest, ADamagedFileIsReportedAndKeptBeforeTheFirstSave) {
    const std::vector<uint8_t> internal =
        fixtures::backup_image(64, 512, {{"REC", "C", 0, 9, {1, 2, 3}, {2}}});
    // A data-size field asking for more than its blocks hold: the save cannot be read.
    const std::vector<uint8_t> listBroken = fixtures::backup_image(
        64, 512, {{"REC", "C", 0, 9, {1, 2, 3}, {2}}, {"LOST", "", 0, 0, {4}, {3}, 5000}});
    const std::vector<uint8_t> cartridge =
        fixtures::backup_image(512, 1024, {{"CART", "", 0, 0, {7}, {2}}});
    std::vector<uint8_t> markFlipped = cartridge;
    // One changed bit in the first byte breaks the format mark. An all-zero cartridge image, in
    // contrast, means there is no cartridge and is not reported as damage.
    markFlipped[0] ^= 0x01;
    const std::vector<uint8_t> absent(0x80000), trailer(12);
    const std::string cartridgeLost =
        "the backup cartridge's image has no format mark (its saves cannot be read)";
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        std::string lost; // empty: a sound file
    } const cases[] = {
        {"sound", fixtures::save_file(internal, cartridge, trailer), ""},
        {"no cartridge", fixtures::save_file(internal, absent, trailer), ""},
        {"flipped mark", fixtures::save_file(internal, markFlipped, trailer), cartridgeLost},
        {"broken save", fixtures::save_file(listBroken, cartridge, trailer),
         "1 save of the internal backup memory cannot be read"},
        {"both", fixtures::save_file(listBroken, markFlipped, trailer),
         "1 save of the internal backup memory cannot be read; " + cartridgeLost},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fixtures::TempDir folder;
        const auto path = folder.write("pellix.sav", as_text(c.file));
        const auto kept = folder / "pellix.sav.damaged";
        SavesLoaded loaded{};
        std::string error, report;
        ASSERT_TRUE(open_saves(path, {}, loaded, error, &report)) << error;
        EXPECT_EQ(report, c.lost.empty() ? ""
                                         : path.string() + " is damaged: " + c.lost +
                                               "; the file as it is now is kept as " +
                                               kept.string() + " before the first save");
        EXPECT_FALSE(std::filesystem::exists(kept)) << "nothing is written before a save";
        ASSERT_EQ(write_save("NEW", {5}), 0u);
        EXPECT_EQ(std::filesystem::exists(kept), !c.lost.empty());
        if (c.lost.empty()) continue;
        EXPECT_EQ(slurp(kept), as_text(c.file));
        // A second save must not copy again: by now the file is the rewritten one, and copying it
        // would destroy the original that was kept.
        ASSERT_EQ(write_save("NEWER", {6}), 0u);
        EXPECT_EQ(slurp(kept), as_text(c.file));

        // A later damaged file: the first copy stays, and the line says so.
        auto later = c.file;
        // The flipped trailer byte leaves the damage the same but makes the bytes differ from the
        // copy, so a replaced copy would be noticed.
        later[vtr::save_images_bytes] ^= 0xFF; // its trailer differs
        std::filesystem::remove(path);
        folder.write("pellix.sav", as_text(later));
        ASSERT_TRUE(open_saves(path, {}, loaded, error, &report)) << error;
        EXPECT_EQ(report, path.string() + " is damaged: " + c.lost + "; " + kept.string() +
                              " already holds an earlier damaged file and is kept as it is");
        ASSERT_EQ(write_save("LAST", {7}), 0u);
        EXPECT_EQ(slurp(kept), as_text(c.file));
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(folder.path()))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        // The exact listing shows that no second copy and no temporary file is left in the folder.
        EXPECT_EQ(names, (std::vector<std::string>{"pellix.sav", "pellix.sav.damaged"}));
    }
}

// A change the hook cannot write is reported to the game with the
// write-error status and printed once; it stays in memory, and the next
// change that can be written writes it too.
TEST_F(SavesHookTest, AnUnwrittenChangeIsReportedToTheGame) {
    auto path = tmp / "pellix.sav";
    vtr::saves_changed_hook = write_saves_hook(path);

    // Saves that no longer fit (only a damaged file can bring them) fail the build.
    vtr::backup_device(0).saves["Z"].data.resize(28 + 58 * 510);
    vtr::backup_device(0).saves["T"].data.resize(1);
    m.write8(dir, 'T');
    m.write8(dir + 1, 0);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(memo(6, 0, dir), 3u);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "play: saves not written: the internal backup memory's saves do not fit\n");
    // Z goes, so that the next failure can come from the folder in the file's place alone.
    vtr::backup_device(0).saves.erase("Z");
    EXPECT_FALSE(std::filesystem::exists(path));

    std::filesystem::create_directories(path / "inner"); // a folder cannot be replaced
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(write_save("A", {1}), 3u);
    std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed.rfind("play: saves not written: cannot replace " + path.string(), 0), 0u)
        << printed;
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;

    std::filesystem::remove_all(path);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(write_save("C", {3}), 0u);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    // A was refused with status 3 but stayed in memory, so the write for C brings it along. T is
    // absent, as its delete was kept in memory too.
    EXPECT_EQ(saves_in(path), (std::vector<std::string>{"A", "C"}));
}

} // namespace
} // namespace kel::app
