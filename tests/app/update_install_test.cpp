/*
 * Runs an update's download and installation against servers on the loopback address and throwaway
 * folders, so no case needs the network or touches a real program. A served reply has to get
 * through the redirect policy, the SHA-256 check, the package's own checks and the file moves, and
 * the cases break that chain at one stage after another. Refused installs are judged by their
 * error text and by what is left in the folder, which shows whether anything was moved. Servers
 * are stopped before their recorded requests are read. Error texts are compared whole or by their
 * start, so new wording in the updater needs new wording here.
 */
#include "app/update_install.h"

#include "fixtures/elf_header.h"
#include "fixtures/http_server.h"
#include "fixtures/temp_dir.h"
#include "fixtures/zip_builder.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kel::app {
namespace {

namespace fs = std::filesystem;
using fixtures::HttpReply;
using fixtures::HttpRequest;
using fixtures::HttpServer;
using fixtures::TempDir;

// The version the downloads ask for. It sets the tag and the file name in the expected texts
// below, v1.0.1 and Pellix-1.0.1-linux-x64.zip, so changing it means changing those literals too.
const ReleaseVersion next_version{1, 0, 1};
// The two programs differ in their payload, so reading a file back tells which of them now sits
// under a given name.
const std::string new_program = fixtures::elf_program("the new program");
const std::string old_program = fixtures::elf_program("the running program");

// Takes the bytes as they are, whitespace included. A missing file gives an empty string and no
// error, so comparing it with real content still fails the test.
std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Gives the names directly in the folder, without descending. The iterator promises no order,
// hence the sort; it goes by bytes, so capitals come first and "LICENSE" stands before "pellix" in
// the expected lists.
std::vector<std::string> listing(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Keeps only the permission bits, without the file type. The struct starts zeroed so that a failed
// stat gives 0, which no test expects, and not a chance value.
mode_t mode_of(const fs::path& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 0777;
}

// Has the names and the order that package_member_names() is expected to return. Only the
// program's bytes can be chosen, so a case can spoil the program while the three companions stay
// good.
std::vector<ZipEntry> package(const std::string& program = new_program) {
    return {{"Pellix/pellix", program},
            {"Pellix/README.txt", "read me"},
            {"Pellix/LICENSE", "licence"},
            {"Pellix/THIRD_PARTY_NOTICES.txt", "notices"}};
}

// Packs the same entries into zip bytes for a server to hand out. Its digest has to be taken from
// these bytes, not from the members.
std::string package_zip(const std::string& program = new_program) {
    std::vector<fixtures::ZipMember> members;
    for (const ZipEntry& e : package(program)) members.push_back({e.name, e.data, true});
    return fixtures::build_zip(members).bytes;
}

// A program folder with the running program in it.
struct ProgramFolder {
    TempDir dir;
    fs::path program;
    // The mode is set with chmod after the write because the umask does not affect chmod; later
    // comparisons with exact values such as 0750 depend on that.
    explicit ProgramFolder(const std::string& name = "pellix", mode_t mode = 0755) {
        program = dir.write(name, old_program);
        ::chmod(program.c_str(), mode);
    }
};

// Puts the endpoints into their local mode, in which redirects may go only to the server's own
// host over plain http. The tests that expect GitHub's addresses to be refused rely on this.
UpdateEndpoints local_endpoints(const HttpServer& server) {
    return update_endpoints_for(server.base().c_str());
}

// The empty input covers the case where nothing but padding is hashed. The suffix is added after
// the whole file name and replaces no extension. The member names are compared in order, not as a
// set.
TEST(UpdateInstall, Sha256AndNames) {
    EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256_hex("abc"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(path_with_suffix("/opt/Pellix/pellix", ".old"), fs::path("/opt/Pellix/pellix.old"));
    EXPECT_EQ(package_member_names(),
              (std::vector<std::string>{"Pellix/pellix", "Pellix/README.txt", "Pellix/LICENSE",
                                        "Pellix/THIRD_PARTY_NOTICES.txt"}));
}

struct RedirectCase {
    const char* location;
    // Covers two steps at once: false means either that redirect_target found no place in the text
    // or that the policy turned the place down.
    bool allowed;
};

// The policy for the real service: https on the web host, or on a host below
// the download domain; relative places stay on the current host.
TEST(UpdateInstall, ProductionRedirectPolicy) {
    const UpdateEndpoints endpoints = update_endpoints_for(nullptr);
    // Stops the test here if a local host is set, since the table below would then be measured
    // against the other policy.
    ASSERT_TRUE(endpoints.local_host.empty());
    // The web endpoint has only "/" as its path, so the download's path is filled in to make this
    // the place a real redirect would come from.
    UrlParts current = endpoints.web;
    current.path = release_download_path(next_version);
    // Hosts are compared whole and without regard to case, and the port plays no part, as 8443
    // shows. Below the download domain a non-empty label must stand before the dot:
    // a.b.githubusercontent.com passes, while the bare domain, a leading dot and a longer name
    // with the same ending do not. A user name before the host is refused, and so is a relative
    // place that does not begin with a slash.
    const RedirectCase cases[] = {
        {"https://github.com/pellix/pellix/releases/download/v1.0.1/x.zip", true},
        {"https://GitHub.com/x", true},
        {"https://github.com:8443/x", true},
        {"https://objects.githubusercontent.com/x?sig=1", true},
        {"https://a.b.githubusercontent.com/x", true},
        {"/pellix/pellix/other.zip", true},
        {"//evil.test/x", true}, // a path on github.com, not a host
        {"http://github.com/x", false},
        {"http://objects.githubusercontent.com/x", false},
        {"https://githubusercontent.com/x", false},
        {"https://.githubusercontent.com/x", false},
        {"https://evilgithubusercontent.com/x", false},
        {"https://githubusercontent.com.evil.test/x", false},
        {"https://github.com.evil.test/x", false},
        {"https://api.github.com/x", false},
        {"https://user@github.com/x", false},
        {"https://127.0.0.1/x", false},
        {"ftp://github.com/x", false},
        {"relative/x", false},
        {"", false},
    };
    for (const RedirectCase& c : cases) {
        SCOPED_TRACE(c.location);
        std::optional<UrlParts> next = redirect_target(current, c.location);
        // The left side guards the right one: with no place found, the policy is not asked and the
        // empty optional is not read.
        EXPECT_EQ(next && download_redirect_allowed(endpoints, *next), c.allowed);
    }
    // The table only shows that this place is allowed. Here it is pinned down where it leads:
    // still the current host over https, with both slashes kept in the path.
    std::optional<UrlParts> relative = redirect_target(current, "//evil.test/x");
    ASSERT_TRUE(relative);
    EXPECT_EQ(relative->host, "github.com");
    EXPECT_TRUE(relative->secure);
    EXPECT_EQ(relative->path, "//evil.test/x");
}

TEST(UpdateInstall, LocalServerRedirectPolicy) {
    const UpdateEndpoints endpoints = update_endpoints_for("http://127.0.0.1:8000");
    ASSERT_EQ(endpoints.local_host, "127.0.0.1");
    // The host is fixed but the port is not: port 9 passes although the server is on 8000. The
    // host is compared as text, so localhost is refused even though it commonly means the same
    // machine, and the real service's hosts are refused as well.
    const RedirectCase cases[] = {
        {"http://127.0.0.1:9/x", true},     {"/x", true},
        {"http://localhost:8000/x", false}, {"https://127.0.0.1:8000/x", false},
        {"https://github.com/x", false},    {"https://objects.githubusercontent.com/x", false},
    };
    for (const RedirectCase& c : cases) {
        SCOPED_TRACE(c.location);
        std::optional<UrlParts> next = redirect_target(endpoints.web, c.location);
        EXPECT_EQ(next && download_redirect_allowed(endpoints, *next), c.allowed);
    }
}

// Follows two redirects of different kinds: the first names a path on the same server, the second
// a full address on another server, which differs only in its port and is therefore allowed.
TEST(UpdateInstall, DownloadFollowsAllowedRedirects) {
    HttpServer other([](const HttpRequest&) { return HttpReply{200, {}, "package bytes"}; });
    // Made before the server because the handler holds a reference to it and may use it for as
    // long as the server runs.
    std::string elsewhere = other.base() + "/elsewhere";
    HttpServer server([&](const HttpRequest& q) {
        if (q.target == "/relative") return HttpReply{302, {{"Location", elsewhere}}};
        return HttpReply{302, {{"Location", "/relative"}}};
    });
    FetchResult r = download_release_asset(local_endpoints(server), next_version, "1.0.0");
    server.stop();
    other.stop();
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.body, "package bytes");
    std::vector<HttpRequest> first = server.requests();
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].target,
              "/pellix/pellix/releases/download/v1.0.1/Pellix-1.0.1-linux-x64.zip");
    EXPECT_EQ(first[0].header("Accept"), "application/octet-stream");
    EXPECT_EQ(first[1].target, "/relative");
    ASSERT_EQ(other.requests().size(), 1u);
    EXPECT_EQ(other.requests()[0].target, "/elsewhere");
}

TEST(UpdateInstall, DownloadRefusesRedirectsItMustNotFollow) {
    // 19 characters of address and 100 of path make 119. The error quotes no more than the first
    // 80, so 61 of the p's are expected in it.
    const std::string long_place = "https://github.com/" + std::string(100, 'p');
    struct Case {
        std::string location;
        std::string error;
    };
    // GitHub's own addresses are refused here because the endpoints are local. A text that is no
    // http address at all, such as mailto:x, gets the same error as a host that is not allowed.
    const Case cases[] = {
        {"https://github.com/pellix/pellix/x.zip",
         "a redirect to a place that is not GitHub's (https://github.com/pellix/pellix/x.zip)"},
        {long_place,
         "a redirect to a place that is not GitHub's (" + long_place.substr(0, 80) + ")"},
        {"http://localhost:1/x",
         "a redirect to a place that is not GitHub's (http://localhost:1/x)"},
        {"mailto:x", "a redirect to a place that is not GitHub's (mailto:x)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location);
        HttpServer server([&](const HttpRequest&) {
            return HttpReply{302, {{"Location", c.location}}};
        });
        FetchResult r = download_release_asset(local_endpoints(server), next_version, "1.0.0");
        server.stop();
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, c.error);
        // One request means that the refusal ends the download at once, with no second try at the
        // first place.
        EXPECT_EQ(server.requests().size(), 1u);
    }
}

TEST(UpdateInstall, DownloadStopsAfterFiveRedirectsAndAtItsTimeBudget) {
    {
        // Each answer points back to the same server, so only the limit ends the chain. Six
        // requests are the first one plus five followed redirects; the redirect in the sixth
        // answer is one too many.
        HttpServer server([](const HttpRequest&) {
            return HttpReply{302, {{"Location", "/again"}}};
        });
        FetchResult r = download_release_asset(local_endpoints(server), next_version, "1.0.0");
        server.stop();
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, "too many redirects");
        EXPECT_EQ(server.requests().size(), 6u);
    }
    {
        // The budget spans the whole chain, not each request. The first answer uses 400 of the 600
        // ms, and the 200 left are too few for the next wait of 400, so the second request is the
        // last. The redirect limit is still far off.
        HttpReply slow{302, {{"Location", "/again"}}};
        slow.delay_ms = 400;
        HttpServer server([&](const HttpRequest&) { return slow; });
        DownloadLimits limits;
        limits.total_ms = 600;
        FetchResult r =
            download_release_asset(local_endpoints(server), next_version, "1.0.0", limits);
        server.stop();
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, "the download took too long");
        EXPECT_EQ(server.requests().size(), 2u);
    }
}

// The package served by a local server, installed into a temporary folder.
struct ServedPackage {
    // Stands before the server so that it is built first and destroyed last; the server's handler
    // reads it for each reply.
    std::string zip;
    HttpServer server;
    // Any path gets the same bytes. The handler keeps this object's address, so a ServedPackage
    // must stay where it was made and not be copied or moved.
    explicit ServedPackage(std::string bytes)
        : zip(std::move(bytes)), server([this](const HttpRequest&) {
              return HttpReply{200, {}, zip};
          }) {}
};

TEST(UpdateInstall, DownloadAndInstallPutsTheNewProgramInPlace) {
    // 0750 is not the helper's default of 0755, so finding it on the new program shows that the
    // mode was taken over from the old one.
    ProgramFolder folder("pellix", 0750);
    ServedPackage served(package_zip());
    std::string error;
    char* text = nullptr;
    size_t size = 0;
    std::FILE* out = open_memstream(&text, &size);
    bool ok = download_and_install(local_endpoints(served.server), next_version,
                                   sha256_hex(served.zip), folder.program, error, out);
    // Closing the stream brings text and size up to date; until then they may lag behind what was
    // written. The buffer belongs to the caller, so it is copied and then freed.
    std::fclose(out);
    std::string printed(text, size);
    std::free(text);
    served.server.stop();
    ASSERT_TRUE(ok) << error;
    EXPECT_EQ(printed, "update: downloading Pellix-1.0.1-linux-x64.zip\n");
    EXPECT_EQ(read(folder.program), new_program);
    EXPECT_EQ(mode_of(folder.program), 0750u);
    EXPECT_EQ(read(folder.dir / "pellix.old"), old_program);
    EXPECT_EQ(read(folder.dir / "README.txt"), "read me");
    EXPECT_EQ(read(folder.dir / "LICENSE"), "licence");
    EXPECT_EQ(read(folder.dir / "THIRD_PARTY_NOTICES.txt"), "notices");
    // The complete list also shows that no pellix.new is left over from the installation.
    EXPECT_EQ(listing(folder.dir.path()),
              (std::vector<std::string>{"LICENSE", "README.txt", "THIRD_PARTY_NOTICES.txt",
                                        "pellix", "pellix.old"}));
}

TEST(UpdateInstall, NothingIsWrittenWhenThePackageIsRefused) {
    std::string good = package_zip();
    std::string digest = sha256_hex(good);
    std::string off_by_one = digest;
    // Changes one digit into another valid one, a 0 into 1 and anything else into 0, so the digest
    // keeps its form and only the comparison can fail.
    off_by_one[10] = off_by_one[10] == '0' ? '1' : '0';
    std::string not_elf = package_zip("MZ a program for another system");
    // Gets all four members and then loses the last. The table takes the digest from the
    // incomplete zip itself, so the hash matches and the refusal has to come from the package's
    // contents.
    std::vector<fixtures::ZipMember> three;
    for (const ZipEntry& e : package()) three.push_back({e.name, e.data});
    three.pop_back();
    std::string incomplete = fixtures::build_zip(three).bytes;
    struct Case {
        const char* name;
        std::string zip;
        std::string digest;
        std::string error;
    };
    const Case cases[] = {
        {"digest off by one digit", good, off_by_one,
         "the download is not the release's file (SHA-256)"},
        {"program not ELF", not_elf, sha256_hex(not_elf), "the new program is not one"},
        {"member missing", incomplete, sha256_hex(incomplete), "the package: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramFolder folder;
        ServedPackage served(c.zip);
        std::string error;
        std::FILE* out = std::tmpfile();
        bool ok = download_and_install(local_endpoints(served.server), next_version, c.digest,
                                       folder.program, error, out);
        std::fclose(out);
        served.server.stop();
        EXPECT_FALSE(ok);
        // Tests for a beginning: the search may match at position 0 only. This leaves room for
        // details after "the package: ".
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
        EXPECT_EQ(listing(folder.dir.path()), std::vector<std::string>{"pellix"});
        EXPECT_EQ(read(folder.program), old_program);
    }
    {
        ProgramFolder folder;
        HttpServer server([](const HttpRequest&) { return HttpReply{404}; });
        std::string error;
        std::FILE* out = std::tmpfile();
        EXPECT_FALSE(download_and_install(local_endpoints(server), next_version, digest,
                                          folder.program, error, out));
        std::fclose(out);
        server.stop();
        EXPECT_EQ(error, "the download failed: 127.0.0.1 answered HTTP 404");
        EXPECT_EQ(listing(folder.dir.path()), std::vector<std::string>{"pellix"});
    }
}

TEST(UpdateInstall, ProgramMemberThatIsNotAProgramForThisMachine) {
    const std::string elf = fixtures::elf_program("x");
    // Good magic bytes are not enough: word size, file type and processor have a case each. In the
    // first case a whole ELF image is present but starts two bytes late. The empty member shows
    // that a size of zero gives the same error.
    const std::pair<const char*, std::string> cases[] = {
        {"another system's program", "MZ" + elf},
        {"only the magic", elf.substr(0, 4)},
        {"a 32-bit program", fixtures::elf_program("x", 1)},
        {"an object file", fixtures::elf_program("x", 2, 1)},
        {"another processor", fixtures::elf_program_for_machine(40, "x")},
        {"empty", ""},
    };
    for (const auto& [name, program] : cases) {
        SCOPED_TRACE(name);
        ProgramFolder folder;
        std::vector<std::string> warnings;
        std::string error;
        EXPECT_FALSE(install_update(folder.program, package(program), warnings, error));
        EXPECT_EQ(error, "the new program is not one");
        EXPECT_EQ(listing(folder.dir.path()), std::vector<std::string>{"pellix"});
    }
}

TEST(UpdateInstall, WrongMemberCountIsRefused) {
    ProgramFolder folder;
    std::vector<ZipEntry> short_package = package();
    short_package.pop_back();
    // Calls the installer directly, so the count has to be checked there and not just while
    // unpacking. Both the empty list and the one with three members use one folder, which is
    // listed once after the loop.
    for (const std::vector<ZipEntry>& p : {std::vector<ZipEntry>{}, short_package}) {
        std::vector<std::string> warnings;
        std::string error;
        EXPECT_FALSE(install_update(folder.program, p, warnings, error));
        EXPECT_EQ(error, "the package's files are not all there");
    }
    EXPECT_EQ(listing(folder.dir.path()), std::vector<std::string>{"pellix"});
}

TEST(UpdateInstall, OtherProgramNameOldFileAndExecuteBit) {
    // The installed program goes by a name other than the package's and lacks execute permission,
    // so the name must come from the target path and the permission from the installer.
    ProgramFolder folder("racer", 0644);
    folder.dir.write("racer.old", "left by an earlier update");
    std::vector<std::string> warnings;
    std::string error;
    ASSERT_TRUE(install_update(folder.program, package(), warnings, error)) << error;
    EXPECT_TRUE(warnings.empty());
    EXPECT_EQ(read(folder.program), new_program);
    // 0644 with the owner's execute bit 0100 added gives 0744; group and others gain nothing.
    EXPECT_EQ(mode_of(folder.program), 0744u);
    EXPECT_EQ(read(folder.dir / "racer.old"), old_program);
    EXPECT_FALSE(fs::exists(folder.dir / "pellix"));
    EXPECT_EQ(read(folder.dir / "README.txt"), "read me");
}

TEST(UpdateInstall, CompanionThatCannotBeWrittenIsAWarning) {
    ProgramFolder folder;
    // The slash makes README.txt a folder with a file in it, and a plain file cannot be moved onto
    // that.
    folder.dir.write("README.txt/in the way", "a folder where the file goes");
    std::vector<std::string> warnings;
    std::string error;
    ASSERT_TRUE(install_update(folder.program, package(), warnings, error)) << error;
    EXPECT_EQ(read(folder.program), new_program);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].rfind("README.txt not updated: cannot replace ", 0), 0u) << warnings[0];
    // LICENSE comes after README.txt in the package, so its new text shows that one failed
    // companion does not stop the rest.
    EXPECT_EQ(read(folder.dir / "LICENSE"), "licence");
}

TEST(UpdateInstall, FolderThatCannotBeWrittenMovesNothing) {
    {
        // The new program's file cannot be made: a folder holds its name.
        ProgramFolder folder;
        folder.dir.write("pellix.new/in the way", "x");
        std::vector<std::string> warnings;
        std::string error;
        EXPECT_FALSE(install_update(folder.program, package(), warnings, error));
        EXPECT_EQ(error.rfind("the folder cannot be written: ", 0), 0u) << error;
        EXPECT_EQ(read(folder.program), old_program);
        // With no pellix.old there, the running program was not moved: the new file must be
        // complete before the first move is made.
        EXPECT_FALSE(fs::exists(folder.dir / "pellix.old"));
    }
    if (::geteuid() != 0) { // permissions do not hold back the superuser
        ProgramFolder folder;
        ::chmod(folder.dir.path().c_str(), 0555);
        // The folder gets its write permission back straight after the call, before any check,
        // because entries cannot be removed from a folder with mode 0555.
        std::vector<std::string> warnings;
        std::string error;
        EXPECT_FALSE(install_update(folder.program, package(), warnings, error));
        ::chmod(folder.dir.path().c_str(), 0755);
        EXPECT_EQ(error.rfind("the folder cannot be written: ", 0), 0u) << error;
        EXPECT_EQ(listing(folder.dir.path()), std::vector<std::string>{"pellix"});
    }
}

TEST(UpdateInstall, FailedMovesAreRolledBack) {
    {
        // The old program's name is taken by a folder that cannot be removed.
        ProgramFolder folder;
        folder.dir.write("pellix.old/in the way", "x");
        std::vector<std::string> warnings;
        std::string error;
        EXPECT_FALSE(install_update(folder.program, package(), warnings, error));
        EXPECT_EQ(error.rfind("the program could not be moved aside: ", 0), 0u) << error;
        EXPECT_EQ(read(folder.program), old_program);
        EXPECT_EQ(mode_of(folder.program), 0755u);
        // The new program had already been written under this name when the move failed, so the
        // installer has to clear it away again.
        EXPECT_FALSE(fs::exists(folder.dir / "pellix.new"));
    }
    {
        // Moving the new program in fails: the running one comes back.
        ProgramFolder folder;
        int moves = 0;
        // Counts the moves and lets just the second fail. The first takes the program to
        // pellix.old, the second would bring pellix.new in, and the third brings pellix.old back.
        // The third has to work, or there would be no rollback to observe.
        FileMove failing_second = [&](const fs::path& from, const fs::path& to,
                                      std::string& error) {
            if (++moves == 2) {
                error = "no room";
                return false;
            }
            return move_file(from, to, error);
        };
        std::vector<std::string> warnings;
        std::string error;
        EXPECT_FALSE(install_update(folder.program, package(), warnings, error, failing_second));
        EXPECT_EQ(error, "the new program could not be put in place: no room");
        // Three moves show that the rollback goes through the same function as the other two, so a
        // replacement passed in sees it as well.
        EXPECT_EQ(moves, 3);
        EXPECT_EQ(read(folder.program), old_program);
        EXPECT_EQ(listing(folder.dir.path()), std::vector<std::string>{"pellix"});
    }
}

} // namespace
} // namespace kel::app
