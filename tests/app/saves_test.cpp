#include "app/saves.h"

#include "app/file_io.h"
#include "vtr/backup.h"
#include "vtr/save_file.h"

#include "fixtures/backup_image.h"
#include "fixtures/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace kel::app {
namespace {

std::string as_text(const std::vector<uint8_t>& bytes) {
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

std::string slurp(const std::filesystem::path& p) {
    std::string out, error;
    EXPECT_TRUE(read_file(p, out, error)) << error;
    return out;
}

std::vector<uint8_t> one_save_file(size_t trailer_bytes) {
    auto internal = fixtures::backup_image(64, 512, {{"REC", "C", 0, 9, {1, 2, 3}, {2}}});
    std::vector<uint8_t> trailer(trailer_bytes);
    for (size_t i = 0; i < trailer_bytes; ++i) trailer[i] = static_cast<uint8_t>(0xA0 + i);
    return fixtures::save_file(internal, std::vector<uint8_t>(0x80000), trailer);
}

class SavesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        vtr::backup_device(0) = vtr::BackupDevice::internal();
        vtr::backup_device(1) = vtr::BackupDevice::cartridge();
        vtr::save_file_trailer().fill(0);
    }
    fixtures::TempDir tmp;
};

TEST_F(SavesTest, MissingFileLoadsNothing) {
    vtr::backup_device(0).saves["KEEP"].data = {1};
    std::string error;
    bool missing = false;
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
    bool missing = true;

    auto file = one_save_file(0);
    file.pop_back();
    auto short_path = tmp.write("short.sav", as_text(file));
    EXPECT_FALSE(load_save_file(short_path, error, &missing));
    EXPECT_EQ(error, short_path.string() + ": shorter than a save-RAM image (32 KB + 512 KB)");
    EXPECT_TRUE(vtr::backup_device(0).saves.empty());

    auto exact = tmp.write("exact.sav", as_text(one_save_file(0)));
    ASSERT_TRUE(load_save_file(exact, error, &missing)) << error;
    EXPECT_FALSE(missing);
    EXPECT_EQ(vtr::backup_device(0).saves.at("REC").data, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(vtr::save_file_trailer(), (std::array<uint8_t, 12>{}));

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
    std::filesystem::create_directories(tmp / "folder.sav/inner");
    EXPECT_FALSE(load_save_file(tmp / "folder.sav", error, &missing));
    EXPECT_EQ(error, "cannot open " + (tmp / "folder.sav").string() + ": is a directory");

    auto blocker = tmp.write("file", "x");
    EXPECT_FALSE(load_save_file(blocker / "pellix.sav", error, &missing));
    EXPECT_EQ(error, "cannot open " + (blocker / "pellix.sav").string() + ": not a directory");

    if (geteuid() != 0) {
        auto locked = tmp.write("locked.sav", as_text(one_save_file(12)));
        ASSERT_EQ(chmod(locked.c_str(), 0), 0);
        EXPECT_FALSE(load_save_file(locked, error, &missing));
        EXPECT_EQ(error, "cannot open " + locked.string() + ": permission denied");
    }
    EXPECT_TRUE(vtr::backup_device(0).saves.empty());
}

TEST_F(SavesTest, UnusableFileNamesThePath) {
    auto path = tmp.write("blank.sav", std::string(vtr::save_file_bytes, '\0'));
    std::string error;
    EXPECT_FALSE(load_save_file(path, error));
    EXPECT_EQ(error, path.string() + ": the internal backup memory is not formatted");
}

} // namespace
} // namespace kel::app
