/*
 * Checks how the disc image is chosen, on throwaway folder trees whose .chd files hold a single
 * byte, since only names and places count. A place named by option, environment or settings is
 * final, found or not. Without one the search looks beside the program, then in local/ folders of
 * the current folder and upward from the program's folder. Each step is checked through the
 * DiscChoice it returns: the path, its source, the problem text and the list of places tried,
 * which disc_failure_text turns into the message for the player.
 */
#include "app/disc_discovery.h"

#include "fixtures/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kel::app {
namespace {

using Paths = std::vector<std::filesystem::path>;

// The file name that is preferred beside the program and the one looked for in local/ folders;
// tests build paths and messages from it.
const std::string kExpected = "Belvane GTR (USA).chd";

TEST(DiscDiscoveryTest, NamedPlacesStandFoundOrNot) {
    fixtures::TempDir dir;
    const auto image = dir.write("images/game.chd", "x");
    const auto program = dir / "bin";
    std::filesystem::create_directories(program);
    dir.write("bin/" + kExpected, "x"); // never reached while a place is named

    // The arguments are the option, the environment value, the setting, the folder a relative
    // setting starts from, the program's folder and the current folder. The option wins though the
    // environment names a place too.
    DiscChoice c =
        find_disc_image(image.string(), "/elsewhere.chd", "", dir.path(), program, dir.path());
    EXPECT_TRUE(c.found);
    EXPECT_EQ(c.path, image);
    EXPECT_EQ(c.source, "--disc");
    EXPECT_EQ(c.tried, Paths{image});

    // The missing file named by the environment ends the search: neither the setting nor the image
    // beside the program is used in its place.
    c = find_disc_image("", (dir / "missing.chd").string(), "game.chd", dir.path(), program,
                        dir.path());
    EXPECT_FALSE(c.found);
    EXPECT_EQ(c.source, "KEL_DISC");
    EXPECT_EQ(c.problem,
              "KEL_DISC names " + (dir / "missing.chd").string() + ", which is not a file");

    // A relative setting is taken from the settings folder and normalised.
    c = find_disc_image("", "", "sub/../images/./game.chd", dir.path(), program, dir.path());
    // The folder "sub" does not exist, so the path only works because "sub/.." is removed from its
    // text before the file is looked up.
    EXPECT_TRUE(c.found);
    EXPECT_EQ(c.source, "settings");
    EXPECT_EQ(c.path, image);

    c = find_disc_image("", "", "image.chd", dir / "cfg", program, dir.path());
    EXPECT_FALSE(c.found);
    EXPECT_EQ(c.problem,
              "settings names " + (dir / "cfg" / "image.chd").string() + ", which is not a file");
    EXPECT_EQ(c.tried, Paths{dir / "cfg" / "image.chd"});

    // A folder is not a file.
    c = find_disc_image((dir / "images").string(), "", "", dir.path(), program, dir.path());
    EXPECT_FALSE(c.found);
}

TEST(DiscDiscoveryTest, BesideTheProgram) {
    fixtures::TempDir dir;
    const auto program = dir / "bin";
    std::filesystem::create_directories(program);
    const auto cwd = dir / "cwd";
    std::filesystem::create_directories(cwd);

    // The only image, its extension in capitals.
    const auto only = dir.write("bin/Game.CHD", "x");
    // tried lists the expected name first and then the pattern that stands for a look at all
    // images in the folder.
    DiscChoice c = find_disc_image("", "", "", dir.path(), program, cwd);
    EXPECT_TRUE(c.found);
    EXPECT_EQ(c.path, only);
    EXPECT_EQ(c.source, "beside the exe");
    EXPECT_EQ(c.tried, (Paths{program / kExpected, program / "*.chd"}));

    // Two images, neither with the expected name: a failure, the tree not searched.
    dir.write("bin/other.chd", "x");
    // This image would be found if the search went on to the current folder, so the failure below
    // shows that two candidates stop it.
    dir.write("cwd/local/" + kExpected, "x");
    c = find_disc_image("", "", "", dir.path(), program, cwd);
    EXPECT_FALSE(c.found);
    EXPECT_EQ(c.problem, "2 .chd files beside pellix and none named " + kExpected +
                             "; set disc= to the one to play");
    EXPECT_EQ(c.tried, (Paths{program / kExpected, program / "*.chd"}));

    // The expected name wins over the others.
    const auto expected = dir.write("bin/" + kExpected, "x");
    c = find_disc_image("", "", "", dir.path(), program, cwd);
    EXPECT_TRUE(c.found);
    EXPECT_EQ(c.path, expected);
    // The search ends at the first hit, so the pattern is not among the places tried.
    EXPECT_EQ(c.tried, Paths{expected});
}

TEST(DiscDiscoveryTest, WorkingTreeFolders) {
    fixtures::TempDir dir;
    const auto program = dir / "tree" / "build" / "bin";
    std::filesystem::create_directories(program);

    // Program folder equal to the current folder: its candidate is looked at once.
    DiscChoice c = find_disc_image("", "", "", dir.path(), program, program);
    EXPECT_FALSE(c.found);
    EXPECT_EQ(c.problem, "");
    // Two entries for the program's folder, then local/ in bin, build and tree make at least five;
    // the folders above the temporary one add more.
    ASSERT_GE(c.tried.size(), 5u);
    EXPECT_EQ(c.tried[2], program / "local" / kExpected);
    EXPECT_EQ(c.tried[3], program.parent_path() / "local" / kExpected);
    EXPECT_EQ(std::count(c.tried.begin(), c.tried.end(), program / "local" / kExpected), 1);
    // The walk upward stops short of the root, so /local is never a candidate.
    EXPECT_NE(c.tried.back(), std::filesystem::path("/local") / kExpected);

    const auto dev = dir.write("tree/local/" + kExpected, "x");
    // The image is two levels above the program, and the current folder has none, so only the walk
    // upward can find it.
    c = find_disc_image("", "", "", dir.path(), program, dir / "tree" / "build");
    EXPECT_TRUE(c.found);
    EXPECT_EQ(c.source, "dev tree");
    EXPECT_EQ(c.path, dev);

    // From a root folder only the current folder is searched.
    c = find_disc_image("", "", "", dir.path(), "/", program);
    EXPECT_EQ(c.tried.back(), program / "local" / kExpected);
    // Two places beside the program and the current folder's local/ make three; "/" adds none.
    EXPECT_EQ(c.tried.size(), 3u);
}

TEST(DiscDiscoveryTest, ExtensionTest) {
    // A name that is only ".chd" counts as a hidden file without extension, whereas "..chd" has
    // the stem "." and does have one.
    const std::pair<const char*, bool> cases[] = {
        {"a.chd", true},      {"a.CHD", true}, {"dir.x/a.Chd", true}, {".chd", false},
        {"a.chd.bak", false}, {"a", false},    {"a.chdx", false},     {"x/..chd", true},
    };
    for (const auto& [name, want] : cases) EXPECT_EQ(has_chd_extension(name), want) << name;
}

TEST(DiscDiscoveryTest, FailureText) {
    // With an empty problem the first sentence ends in a full stop; with a problem set, a colon
    // and that text come in between.
    DiscChoice c;
    c.tried = {"/a/" + kExpected, "/a/*.chd"};
    EXPECT_EQ(disc_failure_text(c, "/a/pellix.ini"),
              "No disc image found.\nPellix needs your own Belvane GTR (USA) disc image as a .chd "
              "file. Either put it beside pellix, or set its full path in /a/pellix.ini "
              "(section [game], disc = /path/to/image.chd).\nLooked at:\n  /a/" +
                  kExpected + "\n  /a/*.chd\n");
    c.problem = "settings names x, which is not a file";
    EXPECT_EQ(disc_failure_text(c, "p").rfind("No disc image found: settings names x, which is "
                                              "not a file.\nPellix needs",
                                              0),
              0u);
}

} // namespace
} // namespace kel::app
