/*
 * Drives the start-up update check against a local HTTP server and compares what it prints, shows
 * in boxes, writes to the settings file and installs. A test points PELLIX_UPDATE_BASE at its
 * server, starts the check, then makes the offer, which waits for the worker's answer and acts on
 * it through a fake UI. The worker and the test share the check's state, guarded by its mutex and
 * condition variable, so the fixture waits for the worker before the next test begins. The
 * environment is shared by the whole process, and the fixture clears both variables around a test.
 * The last two tests leave the fixture and start real child processes.
 */
#include "app/update_check.h"

#include "fixtures/elf_header.h"
#include "fixtures/http_server.h"
#include "fixtures/temp_dir.h"
#include "fixtures/zip_builder.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

// POSIX leaves this declaration to the program. It is handed to posix_spawn below so that the
// child inherits this process's environment.
extern char** environ;

namespace kel::app {
namespace {

namespace fs = std::filesystem;
using fixtures::HttpReply;
using fixtures::HttpRequest;
using fixtures::HttpServer;
using fixtures::TempDir;
using namespace std::chrono_literals;

// The path the check asks for under the base address. The install tests also use it to tell the
// query from the package download.
const char* const api_path = "/repos/pellix/pellix/releases/latest";

// Answers in order (false once they run out) and remembers what was shown.
struct FakeUi final : UpdateUi {
    struct Box {
        std::string message, first, second;
        bool warning;
    };
    // One answer per box, in the order the boxes appear. With {true}, the first box gets its first
    // button and a second box gets false; left empty, the user declines everything.
    std::vector<bool> answers;
    std::vector<Box> boxes;
    int pages = 0;
    std::vector<std::vector<std::string>> restarts;
    // Set to false to play a restart that fails; the list is recorded in either case.
    bool restart_works = true;

    bool ask(const std::string& message, const std::string& first, const std::string& second,
             bool warning) override {
        // The box is stored before the answer is looked up, so its answer sits at boxes.size() -
        // 1: the first box reads answers[0]. The size comparison comes first and keeps the index
        // in range.
        boxes.push_back({message, first, second, warning});
        return boxes.size() <= answers.size() && answers[boxes.size() - 1];
    }
    void openReleasePage() override { ++pages; }
    bool restart(const std::vector<std::string>& list) override {
        restarts.push_back(list);
        return restart_works;
    }
};

// What a stream received.
class Captured {
  public:
    // The stream writes through the addresses of text_ and size_, which are declared ahead of
    // file_ so that their initialisers have already run when the stream is opened.
    Captured() : file_(open_memstream(&text_, &size_)) {}
    ~Captured() {
        // Closing may still flush and move the buffer, so the stream is closed first and the final
        // buffer freed after it.
        std::fclose(file_);
        std::free(text_);
    }
    std::FILE* file() const { return file_; }
    std::string text() {
        // text_ and size_ are only current after a flush. The result is a copy, because later
        // writes may move the buffer; the text accumulates over the whole life of the object.
        std::fflush(file_);
        return std::string(text_, size_);
    }

  private:
    char* text_ = nullptr;
    size_t size_ = 0;
    std::FILE* file_;
};

// Binary mode keeps the bytes as they are, which the comparisons of line endings and of program
// contents rely on. A file that cannot be opened reads as an empty string.
std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The tag is passed as a whole JSON member, not as a value, so that a case can supply a number, an
// escape or another odd form.
std::string record(const std::string& tag_member, const std::string& assets = "") {
    return "{\"name\": \"a release\", " + tag_member + ", \"assets\": [" + assets + "]}";
}

std::string asset(const std::string& name, const std::string& digest) {
    return "{\"name\": \"" + name + "\", \"digest\": \"" + digest + "\"}";
}

// Has the form of a SHA-256 digest, 64 hex digits, for tests that stop at the box and never
// compare it with a download.
const std::string some_digest = "sha256:" + std::string(64, 'a');

// A user's settings file: comments and line endings of their own.
const std::string settings_text =
    "; my settings\r\n[game]\r\ncheck_updates = yes ; keep checking\r\nupdate_notified = "
    "%s\r\n[video]\r\naspect = fill\r\n";

// Gives both the file written before an offer and the one expected after it. Only the remembered
// version differs, so an equal comparison also shows that the comments, the CRLF endings and the
// other keys were kept.
std::string settings_with(const std::string& notified) {
    std::string text = settings_text;
    text.replace(text.find("%s"), 2, notified);
    return text;
}

class UpdateCheckTest : public ::testing::Test {
  protected:
    // Clears what the surrounding shell may have set, since either variable would change where the
    // check goes or whether it runs.
    void SetUp() override {
        ::unsetenv("PELLIX_NO_UPDATE_CHECK");
        ::unsetenv("PELLIX_UPDATE_BASE");
    }
    void TearDown() override {
        ::unsetenv("PELLIX_NO_UPDATE_CHECK");
        ::unsetenv("PELLIX_UPDATE_BASE");
        // A worker that outlived its test ends before the next one starts.
        if (check.state) {
            // The wait releases the mutex so that the worker can take it and set done. The
            // predicate covers a worker that finished earlier; the 15 s limit keeps a stuck worker
            // from hanging the run, and is longer than the 5 s given to the silent server.
            std::unique_lock lock(check.state->mutex);
            check.state->cond.wait_for(lock, 15s, [&] { return check.state->done; });
        }
    }

    // Points the check at the server and starts it as play's start-up does.
    void start(const HttpServer& server, const Settings& settings = {}) {
        ::setenv("PELLIX_UPDATE_BASE", server.base().c_str(), 1);
        // The last argument says that the command line allows the check; passing false leaves the
        // check without a state.
        start_update_check(check, settings, true);
    }

    // The default restart list names a program that is not there, for tests that never reach an
    // install. Output of repeated calls in one test collects in the same out.
    bool offer(Settings& settings, std::vector<std::string> restart = {"/nowhere/pellix"},
               std::chrono::nanoseconds wait = 10s) {
        OfferOptions options;
        options.ui = &ui;
        options.wait = wait;
        options.out = out.file();
        return offer_update(check, settings_file, settings, restart, options);
    }

    // Declared before settings_file, whose initialiser builds its path from it.
    TempDir dir;
    fs::path settings_file = dir / "pellix.ini";
    UpdateCheck check;
    FakeUi ui;
    Captured out;
};

TEST_F(UpdateCheckTest, SwitchesThatTurnTheCheckOff) {
    for (const char* option : {"--input", "--fields", "--frame-log", "--window", "--settings-shot",
                               "--out", "--hidden", "--unpaced"}) {
        SCOPED_TRACE(option);
        EXPECT_FALSE(update_check_allowed({"play", "--scale", "2", option, "x"}));
    }
    // Options are matched whole and by case: another capitalisation, the form with an equals sign
    // and a bare word all leave the check on.
    EXPECT_TRUE(update_check_allowed({"play", "--scale", "2", "--Input", "--out=x", "input"}));

    // The reply does not matter here; the server is there to show at the end that nobody
    // connected.
    HttpServer server([](const HttpRequest&) { return HttpReply{404}; });
    ::setenv("PELLIX_UPDATE_BASE", server.base().c_str(), 1);
    Settings off;
    off.check_updates = false;
    // Three separate ways to switch off: the caller's flag, the user's setting and the environment
    // variable. Each must leave the state empty, which means that no worker was started.
    start_update_check(check, Settings{}, false);
    EXPECT_FALSE(check.state);
    start_update_check(check, off, true);
    EXPECT_FALSE(check.state);
    ::setenv("PELLIX_NO_UPDATE_CHECK", "1", 1);
    start_update_check(check, Settings{}, true);
    EXPECT_FALSE(check.state);

    Settings settings;
    // Without a state there is nothing to wait for, so the offer has to return at once although
    // its wait is 10 s.
    auto begin = std::chrono::steady_clock::now();
    EXPECT_FALSE(offer(settings));
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 100ms);
    EXPECT_EQ(out.text(), "");
    EXPECT_TRUE(ui.boxes.empty());
    server.stop();
    EXPECT_EQ(server.connections(), 0);
}

TEST_F(UpdateCheckTest, EmptyNoCheckVariableLeavesTheCheckOn) {
    HttpServer server([](const HttpRequest&) { return HttpReply{404}; });
    ::setenv("PELLIX_NO_UPDATE_CHECK", "", 1);
    start(server);
    ASSERT_TRUE(check.state);
    Settings settings;
    EXPECT_FALSE(offer(settings));
    server.stop();
    // The failure line names the host without its port, and the offer returns false with no
    // version remembered.
    EXPECT_EQ(out.text(), "update check: 127.0.0.1 answered HTTP 404\n");
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].target, api_path);
    EXPECT_EQ(server.requests()[0].header("Accept"), "application/vnd.github+json");
    EXPECT_EQ(server.requests()[0].header("User-Agent"), "Pellix/1.0.0");
}

TEST_F(UpdateCheckTest, NoAnswerInTime) {
    HttpReply silent;
    silent.hold = true;
    // The server holds its reply far longer than the 200 ms the offer is willing to wait, so the
    // offer must give up by itself.
    HttpServer server([&](const HttpRequest&) { return silent; }, 1, 5s);
    start(server);
    Settings settings;
    auto begin = std::chrono::steady_clock::now();
    EXPECT_FALSE(offer(settings, {"/nowhere/pellix"}, 200ms));
    auto waited = std::chrono::steady_clock::now() - begin;
    // The lower bound shows that the offer really waited for the worker; the upper one, well under
    // the server's 5 s, that it did not wait for the server.
    EXPECT_GE(waited, 200ms);
    EXPECT_LT(waited, 2s);
    EXPECT_EQ(out.text(), "update check: no answer in time\n");
    EXPECT_TRUE(ui.boxes.empty());
    server.stop(); // the worker's late failure is stored and never read
}

TEST_F(UpdateCheckTest, RedirectOnTheQueryIsNotFollowed) {
    HttpServer server([](const HttpRequest& q) {
        if (q.target == api_path) return HttpReply{302, {{"Location", "/moved"}}};
        // The bait: had the redirect been followed, 9.0.0 would be offered and a second request
        // counted.
        return HttpReply{200, {}, record("\"tag_name\": \"v9.0.0\"")};
    });
    start(server);
    Settings settings;
    EXPECT_FALSE(offer(settings));
    server.stop();
    EXPECT_EQ(out.text(), "update check: 127.0.0.1 answered HTTP 302 (a redirect: not followed)\n");
    EXPECT_EQ(server.requests().size(), 1u);
}

// One release answer and its expected outcome. Where nothing is offered, notified_after equals
// notified, so the file must stay unchanged.
struct OfferCase {
    const char* name;
    std::string body;
    std::string notified;
    std::string printed;   // everything the offer prints
    std::string first_box; // the first button of the one box shown; empty: none
    std::string notified_after;
};

TEST_F(UpdateCheckTest, WhatIsOffered) {
    const std::string linux_asset = "Pellix-1.0.1-linux-x64.zip";
    const std::string with_digest = asset(linux_asset, some_digest);
    // The edges covered: a leading v of either case is dropped when the version is remembered
    // (V1.0.1 becomes 1.0.1); a remembered value that is no full version, such as 1.2, does not
    // hold back an offer; of two tag members the first counts; an escaped tag is unreadable, not
    // decoded. A newer version whose package is absent or lacks a SHA-256 digest is still offered,
    // but only by way of its page.
    const OfferCase cases[] = {
        {"same version", record("\"tag_name\": \"v1.0.0\"", with_digest), "",
         "update check: nothing to offer (this 1.0.0, the latest v1.0.0, offered before: none)\n",
         "", ""},
        {"older", record("\"tag_name\": \"0.9.9\""), "abc",
         "update check: nothing to offer (this 1.0.0, the latest 0.9.9, offered before: abc)\n", "",
         "abc"},
        {"newer, upper-case V", record("\"tag_name\": \"V1.0.1\"", with_digest), "",
         "update check: 1.0.1 is out\n", "Update", "1.0.1"},
        {"offered before", record("\"tag_name\": \"v1.0.1\"", with_digest), "1.0.1",
         "update check: nothing to offer (this 1.0.0, the latest v1.0.1, offered before: "
         "1.0.1)\n",
         "", "1.0.1"},
        {"newer than offered before",
         record("\"tag_name\": \"v1.0.2\"", asset("Pellix-1.0.2-linux-x64.zip", some_digest)),
         "1.0.1", "update check: 1.0.2 is out\n", "Update", "1.0.2"},
        {"offered before unreadable", record("\"tag_name\": \"v1.0.1\"", with_digest), "1.2",
         "update check: 1.0.1 is out\n", "Update", "1.0.1"},
        {"tag not a version", record("\"tag_name\": \"1.2.3-rc1\""), "",
         "update check: nothing to offer (this 1.0.0, the latest 1.2.3-rc1, offered before: "
         "none)\n",
         "", ""},
        {"escaped tag",
         record("\"tag_name\": \"\\u0076"
                "9.0.0\""),
         "",
         "update check: nothing to offer (this 1.0.0, the latest unreadable, offered before: "
         "none)\n",
         "", ""},
        {"tag of another kind", record("\"tag_name\": 9"), "",
         "update check: nothing to offer (this 1.0.0, the latest unreadable, offered before: "
         "none)\n",
         "", ""},
        {"two tag members", "{\"tag_name\": \"v1.0.0\", \"tag_name\": \"v9.0.0\"}", "",
         "update check: nothing to offer (this 1.0.0, the latest v1.0.0, offered before: none)\n",
         "", ""},
        {"not JSON", "<html>", "",
         "update check: nothing to offer (this 1.0.0, the latest unreadable, offered before: "
         "none)\n",
         "", ""},
        {"no digest", record("\"tag_name\": \"v1.0.1\"", asset(linux_asset, "md5:00")), "",
         "update check: 1.0.1 is out\n", "Open the page", "1.0.1"},
        {"no package asset",
         record("\"tag_name\": \"v1.0.1\"", asset("Pellix-1.0.1-win64.zip", some_digest)), "",
         "update check: 1.0.1 is out\n", "Open the page", "1.0.1"},
    };
    for (const OfferCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(settings_file, std::ios::binary) << settings_with(c.notified);
        HttpServer server([&](const HttpRequest&) { return HttpReply{200, {}, c.body}; });
        UpdateCheck fresh;
        // Drops the state of the previous case, so that this one cannot read the earlier answer.
        check = fresh;
        FakeUi answers_no;
        Captured printed;
        ::setenv("PELLIX_UPDATE_BASE", server.base().c_str(), 1);
        start_update_check(check, Settings{}, true);
        Settings settings;
        // The remembered version is given twice, in memory and in the file. The offer decides with
        // the settings object, and both copies are checked afterwards.
        settings.update_notified = c.notified;
        OfferOptions options;
        options.ui = &answers_no;
        options.out = printed.file();
        // The UI has no answers and so declines. The version is remembered all the same, because
        // showing the box is what counts as having offered it.
        EXPECT_FALSE(offer_update(check, settings_file, settings, {"/nowhere/pellix"}, options));
        server.stop();
        EXPECT_EQ(printed.text(), c.printed);
        EXPECT_EQ(settings.update_notified, c.notified_after);
        EXPECT_EQ(read(settings_file), settings_with(c.notified_after));
        if (c.first_box.empty()) {
            EXPECT_TRUE(answers_no.boxes.empty());
        } else {
            ASSERT_EQ(answers_no.boxes.size(), 1u);
            EXPECT_EQ(answers_no.boxes[0].first, c.first_box);
            EXPECT_FALSE(answers_no.boxes[0].warning);
        }
        EXPECT_TRUE(answers_no.restarts.empty());
        EXPECT_EQ(answers_no.pages, 0);
    }
}

TEST_F(UpdateCheckTest, PageDialogWithoutARestartList) {
    std::ofstream(settings_file, std::ios::binary) << settings_with("");
    HttpServer server([](const HttpRequest&) {
        return HttpReply{
            200,
            {},
            record("\"tag_name\": \"v1.0.1\"", asset("Pellix-1.0.1-linux-x64.zip", some_digest))};
    });
    start(server);
    ui.answers = {true};
    Settings settings;
    // The release has a package with a digest, yet an empty restart list leaves no program to
    // replace and start, so the box offers the page instead. Opening it returns false: this
    // version goes on.
    EXPECT_FALSE(offer(settings, {}));
    server.stop();
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].message,
              "Pellix 1.0.1 is out (this is 1.0.0).\n\nOpen its download page?");
    EXPECT_EQ(ui.boxes[0].second, "Not now");
    EXPECT_EQ(ui.pages, 1);
    EXPECT_EQ(settings.update_notified, "1.0.1");
}

TEST_F(UpdateCheckTest, SettingsFileThatCannotBeWritten) {
    // The settings "file" is a folder: the offer still happens and is remembered in memory.
    fs::create_directories(settings_file);
    HttpServer server([](const HttpRequest&) {
        return HttpReply{200, {}, record("\"tag_name\": \"v1.0.1\"")};
    });
    start(server);
    Settings settings;
    EXPECT_FALSE(offer(settings));
    server.stop();
    EXPECT_EQ(settings.update_notified, "1.0.1");
    std::string text = out.text();
    // rfind with position 0 tests for a prefix. The text after it is the reason for the failed
    // write, which depends on the system and is not compared.
    EXPECT_EQ(text.rfind("update check: 1.0.1 is out\nupdate: " + settings_file.string() +
                             " not written: ",
                         0),
              0u)
        << text;
}

// A release server with a real package, and a program folder to install into.
class UpdateOfferInstall : public UpdateCheckTest {
  protected:
    // The base set-up runs first to clear the environment. The old and new programs are ELF images
    // with different contents, so a later read tells which one is in place.
    void SetUp() override {
        UpdateCheckTest::SetUp();
        std::ofstream(settings_file, std::ios::binary) << settings_with("");
        program = dir.write("bin/pellix", fixtures::elf_program("old"));
        fs::permissions(program, fs::perms(0755));
        std::vector<fixtures::ZipMember> members{
            {"Pellix/pellix", fixtures::elf_program("new"), true},
            {"Pellix/README.txt", "r"},
            {"Pellix/LICENSE", "l"},
            {"Pellix/THIRD_PARTY_NOTICES.txt", "t"}};
        zip = fixtures::build_zip(members).bytes;
    }

    // The digest is a parameter so that a test can announce one that does not fit the package. The
    // lambda copies body, which is local to this function, but reaches zip through the fixture,
    // which outlives the server.
    HttpServer serve(const std::string& digest) {
        std::string body = record("\"tag_name\": \"v1.0.1\"",
                                  asset("Pellix-1.0.1-linux-x64.zip", "sha256:" + digest));
        return HttpServer([this, body](const HttpRequest& q) {
            // The query gets the release record; a request for another path gets the package
            // bytes.
            if (q.target == api_path) return HttpReply{200, {}, body};
            return HttpReply{200, {}, zip};
        });
    }

    fs::path program;
    std::string zip;
};

TEST_F(UpdateOfferInstall, UpdateChosenInstallsAndRestarts) {
    HttpServer server = serve(sha256_hex(zip));
    start(server);
    ui.answers = {true};
    Settings settings;
    std::vector<std::string> restart{program.string(), "--disc", "game.chd"};
    // True means that the new version is installed and this process should not go on to play.
    EXPECT_TRUE(offer(settings, restart));
    server.stop();
    EXPECT_EQ(out.text(), "update check: 1.0.1 is out\n"
                          "update: downloading Pellix-1.0.1-linux-x64.zip\n"
                          "update: 1.0.1 is in place; starting it\n");
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].message,
              "Pellix 1.0.1 is out (this is 1.0.0).\n\nUpdate now? Pellix downloads it from "
              "GitHub, puts it in place of this one and starts again (a few seconds). Your "
              "settings and saves are kept.");
    EXPECT_EQ(ui.boxes[0].second, "Not now");
    EXPECT_EQ(ui.restarts, std::vector<std::vector<std::string>>{restart});
    EXPECT_EQ(read(program), fixtures::elf_program("new"));
    // The replaced program is kept beside the new one under the suffix .old until a later start
    // removes it.
    EXPECT_EQ(read(path_with_suffix(program, ".old")), fixtures::elf_program("old"));
    EXPECT_EQ(read(dir / "bin/README.txt"), "r");
    EXPECT_EQ(read(settings_file), settings_with("1.0.1"));
    // One query and one download; the download address is built from the tag and the asset name.
    ASSERT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(server.requests()[1].target,
              "/pellix/pellix/releases/download/v1.0.1/Pellix-1.0.1-linux-x64.zip");

    // The next start of play removes the old program.
    remove_old_program(restart);
    EXPECT_FALSE(fs::exists(path_with_suffix(program, ".old")));
    EXPECT_TRUE(fs::exists(program));
}

TEST_F(UpdateOfferInstall, RestartThatFailsStillCountsAsInstalled) {
    HttpServer server = serve(sha256_hex(zip));
    start(server);
    // The first answer accepts the update, the second closes the box that asks the user to start
    // the program by hand.
    ui.answers = {true, true};
    ui.restart_works = false;
    Settings settings;
    EXPECT_TRUE(offer(settings, {program.string()}));
    server.stop();
    ASSERT_EQ(ui.boxes.size(), 2u);
    EXPECT_EQ(ui.boxes[1].message, "Pellix 1.0.1 is in place. Start Pellix again to play it.");
    EXPECT_EQ(ui.boxes[1].first, "OK");
    EXPECT_EQ(ui.boxes[1].second, "Close");
}

TEST_F(UpdateOfferInstall, FailedDownloadWarnsAndThisVersionPlays) {
    std::string digest = sha256_hex(zip);
    // Changes one digit and keeps the digest well formed: a leading 3 becomes f, a leading f
    // becomes e. The update therefore gets as far as the download and fails on the comparison, not
    // on an unreadable digest.
    digest[0] = digest[0] == 'f' ? 'e' : 'f';
    HttpServer server = serve(digest);
    start(server);
    // The second answer picks the first button of the warning, which opens the page once.
    ui.answers = {true, true};
    Settings settings;
    EXPECT_FALSE(offer(settings, {program.string()}));
    server.stop();
    EXPECT_EQ(out.text(), "update check: 1.0.1 is out\n"
                          "update: downloading Pellix-1.0.1-linux-x64.zip\n"
                          "update: the download is not the release's file (SHA-256)\n");
    ASSERT_EQ(ui.boxes.size(), 2u);
    EXPECT_EQ(ui.boxes[1].message,
              "The update did not complete: the download is not the release's file "
              "(SHA-256).\n\nThis version (1.0.0) starts now. Pellix 1.0.1 can be downloaded "
              "from its page.");
    EXPECT_EQ(ui.boxes[1].first, "Open the page");
    EXPECT_EQ(ui.boxes[1].second, "Play");
    EXPECT_TRUE(ui.boxes[1].warning);
    EXPECT_EQ(ui.pages, 1);
    EXPECT_TRUE(ui.restarts.empty());
    // The digest is compared before anything is replaced, so the old program is still in place.
    EXPECT_EQ(read(program), fixtures::elf_program("old"));
    EXPECT_EQ(settings.update_notified, "1.0.1");
}

TEST_F(UpdateOfferInstall, NotNowDownloadsNothingAndTheSameTagIsNotOfferedAgain) {
    HttpServer server = serve(sha256_hex(zip));
    start(server);
    Settings settings;
    EXPECT_FALSE(offer(settings, {program.string()}));
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(read(settings_file), settings_with("1.0.1"));

    // The next start of play, with the settings as the first one left them.
    start(server, settings);
    EXPECT_FALSE(offer(settings, {program.string()}));
    server.stop();
    // One query for each start and no download in between. The single box below shows that the
    // second start kept quiet.
    EXPECT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(out.text(), "update check: 1.0.1 is out\n"
                          "update check: nothing to offer (this 1.0.0, the latest v1.0.1, "
                          "offered before: 1.0.1)\n");
}

// The real restart starts a program with the list as its arguments, no shell between.
TEST(UpdateUi, RestartStartsTheProgramDirectly) {
    TempDir dir;
    fs::path marker = dir / "started";
    // An empty list and a program that does not exist must both be reported as failures, since the
    // offer relies on this result to tell the user to start by hand.
    EXPECT_FALSE(system_update_ui().restart({}));
    EXPECT_FALSE(system_update_ui().restart({(dir / "missing").string()}));
    // A shell would split the argument at the semicolon and create "started". Passed on directly,
    // it stays one argument and the file is named "started;x".
    ASSERT_TRUE(system_update_ui().restart({"/usr/bin/touch", marker.string() + ";x"}));
    // The restart does not wait for the program it starts, so the file is polled for, up to 200
    // times 10 ms, or 2 s.
    for (int i = 0; i < 200 && !fs::exists(fs::path(marker.string() + ";x")); ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(fs::exists(fs::path(marker.string() + ";x")));
    EXPECT_FALSE(fs::exists(marker));
}

// A program whose start-up ends at once (no disc) while the worker waits for
// the release service exits normally, over plain http and inside TLS.
TEST(UpdateWorker, ProgramEndsCleanlyWhileACheckIsInFlight) {
    for (const char* scheme : {"http", "https"}) {
        SCOPED_TRACE(scheme);
        HttpReply silent;
        silent.hold = true;
        HttpServer server([&](const HttpRequest&) { return silent; }, 1, 10s);
        std::string port = std::to_string(server.port());
        // The argument vector takes mutable pointers and must end in a null one. port is a named
        // string because its buffer has to live until the spawn.
        std::vector<char*> argv{const_cast<char*>(UPDATE_EXIT_HELPER), const_cast<char*>(scheme),
                                port.data(), nullptr};
        pid_t pid = 0;
        ASSERT_EQ(::posix_spawn(&pid, UPDATE_EXIT_HELPER, nullptr, nullptr, argv.data(), environ),
                  0);
        int status = 0;
        pid_t done = 0;
        // WNOHANG makes waitpid return 0 while the child runs, so the loop allows about 10 s
        // before giving up.
        for (int i = 0; i < 1000 && done == 0; ++i) {
            done = ::waitpid(pid, &status, WNOHANG);
            if (done == 0) std::this_thread::sleep_for(10ms);
        }
        // The child is killed and reaped before FAIL, which leaves the function at once; otherwise
        // the process would remain behind.
        if (done == 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            FAIL() << "the program did not end";
        }
        // Shows that the helper had reached the server. Without a connection, a normal exit would
        // say nothing about a check in flight.
        EXPECT_TRUE(server.waitConnections(1, 1s));
        server.stop();
        // False if a signal ended the program, as in a crash or an abort during exit; only a
        // normal exit has a status to compare.
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 2);
    }
}

} // namespace
} // namespace kel::app
