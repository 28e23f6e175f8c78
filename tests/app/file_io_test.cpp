#include "app/file_io.h"

#include "fixtures/temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/resource.h>

namespace kel::app {
namespace {

std::string slurp(const std::filesystem::path& p) {
    std::string out, error;
    EXPECT_TRUE(read_file(p, out, error)) << error;
    return out;
}

size_t entries_in(const std::filesystem::path& folder) {
    size_t n = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(folder)) ++n;
    return n;
}

TEST(FileIoTest, WritesAndReplacesMakingMissingFolders) {
    fixtures::TempDir tmp;
    auto target = tmp / "a/b/c.ini";
    std::string error;
    ASSERT_TRUE(write_file_atomic(target, "first", error)) << error;
    EXPECT_EQ(slurp(target), "first");
    ASSERT_TRUE(write_file_atomic(target, std::string("sec\0ond", 7), error)) << error;
    EXPECT_EQ(slurp(target), std::string("sec\0ond", 7));
    ASSERT_TRUE(write_file_atomic(target, "", error)) << error;
    EXPECT_EQ(slurp(target), "");
    EXPECT_EQ(entries_in(tmp / "a/b"), 1u) << "no temporary file is left behind";
}

// A file size limit makes the write fail after part of the data went out.
TEST(FileIoTest, AFailedWriteLeavesTheOldFileWhole) {
    fixtures::TempDir tmp;
    auto target = tmp.write("save.bin", "old contents");

    rlimit old_limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old_limit;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);

    std::string error;
    bool ok = write_file_atomic(target, std::string(100000, 'n'), error);

    setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);

    EXPECT_FALSE(ok);
    EXPECT_EQ(error.rfind("cannot write " + target.string() + ".tmp", 0), 0u) << error;
    EXPECT_EQ(slurp(target), "old contents");
    EXPECT_EQ(entries_in(tmp.path()), 1u) << "the temporary file is removed";
}

TEST(FileIoTest, FailuresNameThePath) {
    fixtures::TempDir tmp;
    auto blocker = tmp.write("file", "x");
    std::string error;

    EXPECT_FALSE(write_file_atomic(blocker / "sub/out.ini", "x", error));
    EXPECT_EQ(
        error.rfind("cannot make the folder of " + (blocker / "sub/out.ini").string() + ": ", 0),
        0u)
        << error;

    // A folder in the target's place cannot be replaced by a file.
    std::filesystem::create_directories(tmp / "taken/inner");
    EXPECT_FALSE(write_file_atomic(tmp / "taken", "x", error));
    EXPECT_EQ(error.rfind("cannot replace " + (tmp / "taken").string() + " (error ", 0), 0u)
        << error;
    EXPECT_EQ(entries_in(tmp.path()), 2u) << "the temporary file is removed";

    std::string out;
    EXPECT_FALSE(read_file(tmp / "missing", out, error));
    EXPECT_EQ(error, "cannot open " + (tmp / "missing").string());
    EXPECT_FALSE(read_file(tmp / "taken", out, error));
    EXPECT_EQ(error, "cannot read " + (tmp / "taken").string());
}

} // namespace
} // namespace kel::app
