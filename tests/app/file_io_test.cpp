#include "app/file_io.h"

#include "fixtures/temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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
    EXPECT_EQ(error, "cannot write " + target.string() + ": file too large");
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

    std::filesystem::create_directories(tmp / "taken/inner");
    std::string out;
    EXPECT_FALSE(read_file(tmp / "missing", out, error));
    EXPECT_EQ(error, "cannot open " + (tmp / "missing").string() + ": no such file or directory");
    EXPECT_FALSE(read_file(tmp / "taken", out, error));
    EXPECT_EQ(error, "cannot read " + (tmp / "taken").string() + ": is a directory");

    // A file over the limit is refused before it is read.
    auto big = tmp.write("big", std::string(2u << 20, 'b'));
    EXPECT_FALSE(read_file(big, out, error, 1u << 20));
    EXPECT_EQ(error, big.string() + " is larger than 1 MiB");
    EXPECT_TRUE(out.empty());
}

// A folder, a FIFO or a device in the target's place is refused and stays as
// it was; nothing else is left in the folder.
TEST(FileIoTest, OnlyRegularFilesAreReplaced) {
    fixtures::TempDir tmp;
    std::filesystem::create_directories(tmp / "folder/inner");
    ASSERT_EQ(::mkfifo((tmp / "fifo").c_str(), 0666), 0);
    std::filesystem::create_symlink("/dev/null", tmp / "device");
    struct Case {
        const char* name;
        std::filesystem::file_type type; // of the target, links followed
    } const cases[] = {{"folder", std::filesystem::file_type::directory},
                       {"fifo", std::filesystem::file_type::fifo},
                       {"device", std::filesystem::file_type::character}};
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(write_file_atomic(tmp / c.name, "x", error)) << c.name;
        EXPECT_EQ(error,
                  "cannot replace " + (tmp / c.name).string() + ": it is not a regular file");
        EXPECT_EQ(std::filesystem::status(tmp / c.name).type(), c.type) << c.name;
    }
    EXPECT_TRUE(std::filesystem::is_symlink(tmp / "device"));
    EXPECT_EQ(entries_in(tmp.path()), 3u) << "no temporary file is left behind";
}

// A link is written through: its target gets the bytes and the link stays.
TEST(FileIoTest, ALinkIsWrittenThroughAndStaysALink) {
    fixtures::TempDir tmp;
    auto real = tmp.write("real/settings.ini", "old");
    std::filesystem::create_symlink("real/settings.ini", tmp / "link.ini");
    std::string error;
    ASSERT_TRUE(write_file_atomic(tmp / "link.ini", "new", error)) << error;
    EXPECT_TRUE(std::filesystem::is_symlink(tmp / "link.ini"));
    EXPECT_EQ(slurp(real), "new");
    EXPECT_EQ(entries_in(tmp / "real"), 1u);
}

// The temporary file is made exclusively: a file already at that name is
// neither truncated nor written.
TEST(FileIoTest, TheTemporaryFileIsCreatedExclusively) {
    fixtures::TempDir tmp;
    auto there = tmp.write("x.tmp1", "someone else's");
    std::string error;
    EXPECT_FALSE(write_temp_file(there, "mine", error));
    EXPECT_EQ(error, "cannot open " + there.string() + " to write: file exists");
    EXPECT_EQ(slurp(there), "someone else's");
}

extern "C" void ignore_signal(int) {}

// The cleanup handler is installed only while a temporary file exists, and
// never over a handler of someone else (SDL's quit event).
TEST(FileIoTest, SignalsAreBorrowedOnlyWhileAFileIsOpen) {
    fixtures::TempDir tmp;
    auto handler = [](int sig) {
        struct sigaction now {};
        sigaction(sig, nullptr, &now);
        return now.sa_handler;
    };
    auto old_term = std::signal(SIGTERM, SIG_DFL);
    auto old_int = std::signal(SIGINT, ignore_signal);
    {
        AtomicFile file;
        std::string error;
        ASSERT_TRUE(file.open(tmp / "out.bin", error)) << error;
        EXPECT_NE(handler(SIGTERM), SIG_DFL);
        EXPECT_EQ(handler(SIGINT), ignore_signal);
        ASSERT_TRUE(file.commit(error)) << error;
    }
    EXPECT_EQ(handler(SIGTERM), SIG_DFL);
    EXPECT_EQ(handler(SIGINT), ignore_signal);
    std::signal(SIGTERM, old_term);
    std::signal(SIGINT, old_int);
}

// A child process opens target, writes part of it and is ended by sig before it commits.
void end_a_writer_by(const std::filesystem::path& target, int sig) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        AtomicFile file;
        std::string error;
        if (!file.open(target, error) || !file.write("partial", 7, error)) ::_exit(9);
        std::raise(sig);
        ::_exit(8);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    ASSERT_EQ(WTERMSIG(status), sig);
}

// SIGTERM or SIGINT while a file is being written leaves the old file and no
// temporary file; the process still ends by the signal.
TEST(FileIoTest, AnInterruptLeavesTheOldFileAndNoTemporaryFile) {
    for (int sig : {SIGTERM, SIGINT}) {
        fixtures::TempDir tmp;
        auto target = tmp.write("out.bin", "old contents");
        ASSERT_NO_FATAL_FAILURE(end_a_writer_by(target, sig));
        EXPECT_EQ(slurp(target), "old contents");
        EXPECT_EQ(entries_in(tmp.path()), 1u) << "the temporary file is removed";
    }
}

// A process killed while it wrote leaves its temporary file; the next write of
// that target removes it, but never one that a live writer holds, nor the
// temporary files of other targets or names that only look like one.
TEST(FileIoTest, TemporaryFilesOfAKilledWriterGoAtTheNextWrite) {
    fixtures::TempDir tmp;
    auto target = tmp.write("out.bin", "old");
    ASSERT_NO_FATAL_FAILURE(end_a_writer_by(target, SIGKILL));
    ASSERT_EQ(entries_in(tmp.path()), 2u) << "the killed writer left its temporary file";

    tmp.write("out.bin.tmp42", "stale");
    const auto others = {tmp.write("out.bin.tmp42x", "a"), tmp.write("out.bin.tmp", "b"),
                         tmp.write("other.bin.tmp7", "c"), tmp.write("out.bin2.tmp7", "d")};
    // A live writer of the same target: its temporary file is open and locked.
    AtomicFile live;
    std::string error;
    ASSERT_TRUE(live.open(target, error)) << error;

    ASSERT_TRUE(write_file_atomic(target, "new", error)) << error;
    EXPECT_EQ(slurp(target), "new");
    EXPECT_TRUE(std::filesystem::exists(live.temp_path()));
    for (const auto& other : others) EXPECT_TRUE(std::filesystem::exists(other)) << other;
    EXPECT_EQ(entries_in(tmp.path()), 1u + others.size() + 1u) << "both stale files are gone";
    ASSERT_TRUE(live.commit(error)) << error;
}

// No output replaces a guarded file, whatever the spelling of its path: a
// link, a hard link, "." and "..", or a file not made yet; the writer of the
// guarded file's own role still writes it.
TEST(FileIoTest, GuardedFilesAreRefusedUnderEveryName) {
    fixtures::TempDir tmp;
    auto disc = tmp.write("game.chd", "image");
    std::filesystem::create_symlink(disc, tmp / "link.chd");
    std::filesystem::create_hard_link(disc, tmp / "hard.chd");
    std::filesystem::create_directories(tmp / "sub");
    guard_file(disc, "the disc image");
    guard_file(tmp / "new.sav", "the save file");
    struct Case {
        std::filesystem::path path;
        const char* role; // in the message; null when the write goes through
    } const cases[] = {
        {disc, "the disc image"},
        {tmp / "link.chd", "the disc image"},
        {tmp / "hard.chd", "the disc image"},
        {tmp / "sub/../game.chd", "the disc image"},
        {tmp / "./new.sav", "the save file"},
        {tmp / "other.bin", nullptr},
    };
    for (const Case& c : cases) {
        std::string error;
        const bool written = write_file_atomic(c.path, "out", error);
        EXPECT_EQ(written, c.role == nullptr) << c.path;
        if (c.role) {
            EXPECT_EQ(error, "cannot write " + c.path.string() + ": it is " + c.role);
        }
        EXPECT_TRUE(check_output_path(c.path, error, c.role ? c.role : "")) << c.path;
    }
    EXPECT_EQ(slurp(disc), "image");
    EXPECT_FALSE(std::filesystem::exists(tmp / "new.sav"));
    std::string error;
    EXPECT_TRUE(write_file_atomic(tmp / "new.sav", "saves", error, "the save file")) << error;
    EXPECT_FALSE(write_file_atomic(tmp / "new.sav", "saves", error)) << "it exists now";
    clear_guarded_files();
    EXPECT_TRUE(check_output_path(disc, error));
}

// write_at changes bytes already written, before the file is committed.
TEST(FileIoTest, AHeaderIsWrittenAfterTheBody) {
    fixtures::TempDir tmp;
    AtomicFile file;
    std::string error;
    ASSERT_TRUE(file.open(tmp / "out.wav", error)) << error;
    ASSERT_TRUE(file.write("....body", 8, error)) << error;
    ASSERT_TRUE(file.write_at(0, "head", 4, error)) << error;
    ASSERT_TRUE(file.commit(error)) << error;
    EXPECT_EQ(slurp(tmp / "out.wav"), "headbody");
}

} // namespace
} // namespace kel::app
