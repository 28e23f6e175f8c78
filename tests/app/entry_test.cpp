/*
 * Checks the way from the program's arguments to a command and its exit code. The --disc option is
 * taken out first, an empty rest becomes "play", and run_main then prints the usage, reports a
 * missing disc or goes on. Failure texts are followed to standard error and, for a desktop start,
 * to the message box. Several tests change state of the whole process, such as the current folder,
 * the environment, console_released or error_box_shower, so the order of changing, capturing and
 * restoring matters.
 */
#include "app/entry.h"

#include "fixtures/temp_dir.h"
#include "vtr/fatal.h"
#include "vtr/hooks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace kel::app {
namespace {

using Args = std::vector<std::string>;

// in is the argument list before the call, left what must remain of it, and disc the value taken
// out, empty when there was none.
struct DiscOptionCase {
    Args in;
    Args left;
    std::string disc;
};

TEST(EntryTest, DiscOptionIsTakenOutWhereverItStands) {
    // Only the first --disc with a word after it is removed, so a second pair stays in the list. A
    // last --disc without a value stays as well. The word after it is taken whatever it is, even
    // another "--disc".
    const DiscOptionCase cases[] = {
        {{"info", "--disc", "x.chd"}, {"info"}, "x.chd"},
        {{"--disc", "x.chd", "info"}, {"info"}, "x.chd"},
        {{"info", "--disc", "a.chd", "--disc", "b.chd"}, {"info", "--disc", "b.chd"}, "a.chd"},
        {{"--disc"}, {"--disc"}, ""},
        {{"ls", "--disc"}, {"ls", "--disc"}, ""},
        {{"--disc", "--disc"}, {}, "--disc"},
        {{}, {}, ""},
        {{"sha1", "track:1"}, {"sha1", "track:1"}, ""},
    };
    for (const auto& c : cases) {
        Args args = c.in;
        std::string disc;
        bool taken = take_disc_option(args, disc);
        EXPECT_EQ(args, c.left);
        EXPECT_EQ(disc, c.disc);
        // An empty disc can stand for "nothing taken" because no case passes an empty value.
        EXPECT_EQ(taken, !c.disc.empty());
    }
}

TEST(EntryTest, CommandLineKeepsTheRestartListAndDefaultsToPlay) {
    const char* argv_raw[] = {"pellix", "--disc", "x.chd"};
    char* argv[3];
    for (int i = 0; i < 3; ++i) argv[i] = const_cast<char*>(argv_raw[i]);
    CommandLine line = parse_command_line(3, argv);
    // "play" is filled in by the parser, and noCommand keeps the knowledge that the user gave no
    // command, which a typed "play" would not set.
    EXPECT_EQ(line.args, Args{"play"});
    EXPECT_EQ(line.disc, "x.chd");
    EXPECT_TRUE(line.noCommand);
    ASSERT_EQ(line.restart.size(), 3u);
    // The program entry is only required to be non-empty, as it need not be the word from argv.
    // The option, though removed from args, must still be in the restart list, or a restarted
    // program would lose its disc.
    EXPECT_FALSE(line.restart[0].empty());
    EXPECT_EQ(line.restart[1], "--disc");
    EXPECT_EQ(line.restart[2], "x.chd");
}

// A desktop start (no command, standard error read by no terminal) shows
// its failures in a message box too: report_fatal's, and the console side's
// fatal text.
TEST(EntryTest, ADesktopStartShowsItsFailuresInABox) {
    auto line_of = [](std::vector<const char*> words) {
        std::vector<char*> argv;
        for (const char* w : words) argv.push_back(const_cast<char*>(w));
        return parse_command_line(int(argv.size()), argv.data());
    };
    // The console is released only when both hold: no command was given and there is no terminal.
    // An explicit "play" keeps it, though it runs the same command.
    const struct {
        std::vector<const char*> words;
        bool terminal;
        bool released;
    } cases[] = {
        {{"pellix"}, false, true},          {{"pellix", "--disc", "x.chd"}, false, true},
        {{"pellix"}, true, false},          {{"pellix", "play"}, false, false},
        {{"pellix", "info"}, false, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(releases_console(line_of(c.words), c.terminal), c.released)
            << c.words.size() << " " << c.terminal;

    // Static, because the lambda below is stored in a plain function pointer and so cannot
    // capture. It outlives the test, hence the clear() for repeated runs.
    static std::vector<std::string> shown;
    shown.clear();
    auto* const before = error_box_shower;
    error_box_shower = [](const std::string& text) {
        shown.push_back(text);
        return true;
    };
    ::testing::internal::CaptureStderr();
    // Called before console_released is set, this message must reach standard error only. The
    // second one goes to both, and the box gets it without the "pellix: " prefix.
    report_fatal("not in a box");
    console_released = true;
    report_fatal("cannot open x.chd: a FIFO, not a disc image file");
    console_released = false;
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "pellix: not in a box\npellix: cannot open x.chd: a FIFO, not a disc image file\n");
    EXPECT_EQ(shown,
              (std::vector<std::string>{"cannot open x.chd: a FIFO, not a disc image file"}));
    // The shower and the flag are globals; left changed, they would send later failures into this
    // test's list.
    error_box_shower = before;
}

TEST(EntryDeathTest, TheFatalTextReachesTheFatalMessageHook) {
    fixtures::TempDir dir;
    EXPECT_EXIT(
        {
            vtr::crash_folder = (dir / "logs").string();
            vtr::fatal_message_hook = [](const std::string& text) {
                // The hook runs in the child process, where a variable would be lost to the
                // parent, so it writes to standard error, which the death test matches. The
                // pattern allows other lines between the message and the box text.
                std::fprintf(stderr, "box: %s\n", text.c_str());
            };
            vtr::fatal_exit("reached unported function 06001234");
        },
        ::testing::ExitedWithCode(3),
        "pellix: reached unported function 06001234\n(.|\n)*box: reached unported function "
        "06001234");
}

// n commas always give n + 1 pieces: "a,,b" has two and gives three, and the empty text gives one
// empty piece, not an empty list.
TEST(EntryTest, SplitListKeepsEmptyPieces) {
    const std::pair<std::string, Args> cases[] = {
        {"", {""}},        {"a", {"a"}},    {"a,b", {"a", "b"}}, {"a,,b", {"a", "", "b"}},
        {"a,", {"a", ""}}, {",", {"", ""}},
    };
    for (const auto& [text, pieces] : cases) EXPECT_EQ(split_list(text), pieces) << text;
}

int run(Args args) {
    std::vector<std::string> storage = {"pellix"};
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers are taken only after storage is complete; adding a string later could move the
    // others and leave argv pointing at freed memory.
    for (auto& s : storage) argv.push_back(s.data());
    return run_main(static_cast<int>(argv.size()), argv.data());
}

TEST(EntryTest, HelpPrintsTheUsageAndEndsWithTwo) {
    for (const char* word : {"help", "--help"}) {
        testing::internal::CaptureStderr();
        // The word after help is ignored, not reported as an error.
        int rc = run({word, "extra"});
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(rc, 2);
        EXPECT_EQ(err, usage_text);
    }
    std::string usage = usage_text;
    // A line added to or removed from the usage text has to be counted here as well.
    EXPECT_EQ(std::count(usage.begin(), usage.end(), '\n'), 24);
    EXPECT_EQ(usage.rfind("usage: pellix [--disc <path.chd>] [play] | info", 0), 0u);
}

TEST(EntryTest, UnknownCommandReportsTheMissingDiscFirstThenTheUsage) {
    // Without this, a KEL_DISC in the tester's environment would count as a disc and hide the
    // message. An image in a local/ folder has the same effect but cannot be unset, so the test is
    // skipped then.
    unsetenv("KEL_DISC");
    if (!resolve_disc_path("").empty()) GTEST_SKIP() << "a local disc image is present";
    testing::internal::CaptureStderr();
    // Exit code 1 and not 2: the disc is looked for before the command word is judged, so a bad
    // command without a disc is reported as a missing disc.
    EXPECT_EQ(run({"frobnicate"}), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "pellix: no disc image: pass --disc <path.chd>, set KEL_DISC, or put the .chd in "
              "local/\n");

    // The lone "--disc" is the command itself here.
    testing::internal::CaptureStderr();
    EXPECT_EQ(run({"--disc"}), 1);
    // The text is not compared, but the capture has to be ended before the next one can start.
    testing::internal::GetCapturedStderr();

    // default-settings with no path or two paths is an unknown command.
    testing::internal::CaptureStderr();
    EXPECT_EQ(run({"default-settings"}), 1);
    testing::internal::GetCapturedStderr();
}

// An option word is never a file name: default-settings --help writes no
// file named "--help".
TEST(EntryTest, DefaultSettingsTakesNoOptionAsItsPath) {
    fixtures::TempDir tmp;
    const auto before = std::filesystem::current_path();
    // A file wrongly written as "--help" would land in the current folder, so that is set to an
    // empty one where it can be seen. The old folder is restored before the checks and before tmp
    // is removed.
    std::filesystem::current_path(tmp.path());
    testing::internal::CaptureStderr();
    int rc = run({"default-settings", "--help"});
    std::string err = testing::internal::GetCapturedStderr();
    std::filesystem::current_path(before);
    EXPECT_EQ(rc, 2);
    EXPECT_EQ(err, usage_text);
    EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));
}

TEST(EntryTest, ResolveDiscPathOrder) {
    fixtures::TempDir tmp;
    auto cwd = tmp / "cwd";
    auto prog = tmp / "tree/build/bin";
    std::filesystem::create_directories(cwd);
    std::filesystem::create_directories(prog);

    // A path from the option or the environment is returned as given, without a look at whether
    // the file exists; neither does here.
    EXPECT_EQ(resolve_disc_path("opt.chd", "env.chd", cwd, prog), "opt.chd");
    EXPECT_EQ(resolve_disc_path("", "env.chd", cwd, prog), "env.chd");
    EXPECT_EQ(resolve_disc_path("", "", cwd, prog), "");

    // local/ of a parent of the program's folder; upper-case extensions are not taken.
    tmp.write("tree/local/B.CHD", "x");
    EXPECT_EQ(resolve_disc_path("", "", cwd, prog), "");
    // The program sits in tree/build/bin, so the image is found two folders up.
    auto tree_disc = tmp.write("tree/local/z.chd", "x");
    EXPECT_EQ(resolve_disc_path("", "", cwd, prog), tree_disc.string());

    // The current folder's local/ wins; the first in path order is taken.
    tmp.write("cwd/local/b.chd", "x");
    // Written after b.chd, so taking it shows that the name decides and not the age of the file.
    auto first = tmp.write("cwd/local/a.chd", "x");
    std::filesystem::create_directories(cwd / "local/dir.chd");
    EXPECT_EQ(resolve_disc_path("", "", cwd, prog), first.string());
}

TEST(EntryTest, ResolveDiscPathNeverSearchesTheRoot) {
    // "/" is the root part of "/" itself: nothing is searched from it.
    EXPECT_EQ(resolve_disc_path("", "", "/nonexistent-folder", "/"), "");
}

} // namespace
} // namespace kel::app
