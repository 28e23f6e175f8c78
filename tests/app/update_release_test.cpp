/*
 * Checks the parts of the update code that turn text into values: reading and ordering versions,
 * building names and addresses, splitting URLs and finding a package's digest in the release
 * record. No connection is opened. The larger tests run through tables and print the row that
 * failed. Unusable input gives an empty optional, except in update_endpoints_for, which falls back
 * to the real service. The version comes first in this chain, since the asset name is built from
 * it and the digest is looked up by that name.
 */
#include "app/update_release.h"

#include <gtest/gtest.h>

namespace kel::app {
namespace {

TEST(UpdateReleaseTest, ParsesVersions) {
    struct Case {
        const char* text;
        std::optional<ReleaseVersion> version;
    };
    // A version is three groups of digits with dots between them and at most one v or V in front.
    // Nothing may follow, not even a space. Leading zeros are dropped, so v01.002.0 is 1.2.0. A
    // group of nine digits passes and one of ten is refused, which keeps the value within 32 bits.
    const Case cases[] = {
        {"v1.2.3", ReleaseVersion{1, 2, 3}},
        {"V1.2.3", ReleaseVersion{1, 2, 3}},
        {"1.2.3", ReleaseVersion{1, 2, 3}},
        {"v01.002.0", ReleaseVersion{1, 2, 0}},
        {"999999999.0.0", ReleaseVersion{999999999, 0, 0}},
        {"1.2", std::nullopt},
        {"1.2.3.4", std::nullopt},
        {"1.2.", std::nullopt},
        {".1.2", std::nullopt},
        {"1..2", std::nullopt},
        {"1.2.3-rc1", std::nullopt},
        {"1.2.3 ", std::nullopt},
        {" 1.2.3", std::nullopt},
        {"vv1.2.3", std::nullopt},
        {"1.2.1234567890", std::nullopt},
        {"+1.2.3", std::nullopt},
        {"", std::nullopt},
        {"v", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_version(c.text), c.version) << c.text;
}

TEST(UpdateReleaseTest, VersionTextAndOrder) {
    EXPECT_EQ(version_text({1, 0, 10}), "1.0.10");
    EXPECT_EQ(version_text(*parse_version("v01.2.3")), "1.2.3");
    struct Case {
        ReleaseVersion a, b;
        int order; // -1 a < b, 0 equal, 1 a > b
    };
    // The parts are compared as numbers from the left. As text, 1.0.10 would come before 1.0.9 and
    // 1.10.0 before 1.2.0; the first and third rows rule that out.
    const Case cases[] = {
        {{1, 0, 10}, {1, 0, 9}, 1},  {{1, 0, 0}, {1, 0, 0}, 0},  {{1, 2, 0}, {1, 10, 0}, -1},
        {{2, 0, 0}, {1, 99, 99}, 1}, {{0, 0, 1}, {0, 1, 0}, -1}, {{999999999, 0, 0}, {1, 0, 0}, 1},
    };
    for (const Case& c : cases) {
        int got = c.a < c.b ? -1 : (c.a == c.b ? 0 : 1);
        EXPECT_EQ(got, c.order) << version_text(c.a) << " vs " << version_text(c.b);
    }
    // Holds only while program_version is below 1.0.1, so raising the program's version to that or
    // beyond means raising this literal too.
    EXPECT_GT(ReleaseVersion({1, 0, 1}), program_version);
}

TEST(UpdateReleaseTest, NamesAndPaths) {
    ReleaseVersion v{1, 2, 3};
    EXPECT_EQ(release_asset_name(v), "Pellix-1.2.3-linux-x64.zip");
    // The tag in the path is built anew from the numbers with a small v, so the capital V that was
    // read does not come back.
    EXPECT_EQ(release_download_path(*parse_version("V1.2.3")),
              std::string("/") + release_repository +
                  "/releases/download/v1.2.3/Pellix-1.2.3-linux-x64.zip");
    EXPECT_EQ(release_api_url(), std::string("https://") + release_api_host + "/repos/" +
                                     release_repository + "/releases/latest");
    EXPECT_EQ(release_page_url(), std::string("https://") + release_web_host + "/" +
                                      release_repository + "/releases/latest");
}

TEST(UpdateReleaseTest, LocalTestServerOnlyOnPlainHttpLoopback) {
    const std::string query = std::string("/repos/") + release_repository + "/releases/latest";
    UpdateEndpoints real = update_endpoints_for(nullptr);
    EXPECT_TRUE(real.api.secure);
    EXPECT_EQ(real.api.host, release_api_host);
    EXPECT_EQ(real.api.port, 443);
    EXPECT_EQ(real.api.path, query);
    EXPECT_TRUE(real.web.secure);
    EXPECT_EQ(real.web.host, release_web_host);
    EXPECT_EQ(real.web.path, "/");
    EXPECT_EQ(real.local_host, "");

    // Only the host and port of the base are used: /some/path?q gives way to the API query and to
    // "/" for the web endpoint. The host may be written in capitals.
    for (const char* base :
         {"http://localhost:8000/some/path?q", "http://LOCALHOST:8000", "http://127.0.0.1:8000/"}) {
        UpdateEndpoints local = update_endpoints_for(base);
        EXPECT_FALSE(local.api.secure) << base;
        EXPECT_EQ(local.api.port, 8000) << base;
        EXPECT_EQ(local.api.path, query) << base;
        EXPECT_FALSE(local.web.secure) << base;
        EXPECT_EQ(local.web.port, 8000) << base;
        EXPECT_EQ(local.web.path, "/") << base;
        // Compared with the API host and not with a literal, because the rows use two different
        // host names.
        EXPECT_EQ(local.local_host, local.api.host) << base;
        EXPECT_EQ(local.web.host, local.api.host) << base;
    }
    EXPECT_EQ(update_endpoints_for("http://localhost").api.port, 80);

    for (const char* base :
         {"", "https://localhost:8000", "http://127.0.0.2:8000", "http://127.1:8000",
          "http://localhost.:8000", "http://[::1]:8000", "http://example.com", "localhost:8000",
          "HTTP://localhost:8000", "http://user@localhost:8000", "http://localhost:0"}) {
        UpdateEndpoints e = update_endpoints_for(base);
        EXPECT_TRUE(e.api.secure) << base;
        EXPECT_EQ(e.api.host, release_api_host) << base;
        EXPECT_EQ(e.local_host, "") << base;
    }
}

TEST(UpdateReleaseTest, SplitsUrls) {
    struct Case {
        const char* text;
        bool ok;
        // The defaults let a row for a refused URL end after ok; the fields from here on are not
        // compared for it.
        bool secure = false;
        const char* host = "";
        uint16_t port = 0;
        const char* path = "";
    };
    const Case cases[] = {
        {"https://Example.COM", true, true, "example.com", 443, "/"},
        {"http://h:8080/a/b?c=d#frag", true, false, "h", 8080, "/a/b?c=d"},
        {"http://h?x=1", true, false, "h", 80, "/?x=1"},
        {"http://h#only", true, false, "h", 80, "/"},
        {"http://h:65535", true, false, "h", 65535, "/"},
        {"HTTPS://h", false},
        {"Http://h", false},
        {"ftp://h", false},
        {"http://", false},
        {"http:///path", false},
        {"http://u@h", false},
        {"http://h:0", false},
        {"http://h:65536", false},
        {"http://h:", false},
        {"http://h:0000000080", false},
        {"http://:80", false},
        {"http://a_b", false},
        {"http://a%20b", false},
        {"http://[::1]", false},
        {"http://h\xc3\xa9", false},
    };
    for (const Case& c : cases) {
        std::optional<UrlParts> url = parse_url(c.text);
        // Ends the test on a wrong verdict, so the lines below read the URL only where one was
        // expected and found.
        ASSERT_EQ(url.has_value(), c.ok) << c.text;
        if (!url) continue;
        EXPECT_EQ(url->secure, c.secure) << c.text;
        EXPECT_EQ(url->host, c.host) << c.text;
        EXPECT_EQ(url->port, c.port) << c.text;
        EXPECT_EQ(url->path, c.path) << c.text;
    }
}

TEST(UpdateReleaseTest, FindsThePackageDigest) {
    const std::string name = "Pellix-1.2.3-linux-x64.zip";
    const std::string hex(64, 'a');
    // Both helpers paste their text in without escaping, so a row must pass valid JSON pieces and
    // names without quotes.
    auto record = [&](const std::string& assets) { return "{\"assets\":" + assets + "}"; };
    auto asset = [](const std::string& n, const std::string& digest) {
        return "{\"name\":\"" + n + "\",\"digest\":\"" + digest + "\"}";
    };
    // Has 64 digits, half of its letters in capitals. The expected digest is all in small letters,
    // the form sha256_hex gives, so the two can be compared as plain text.
    const std::string upper = "0123456789ABCDEF0123456789abcdef0123456789ABCDEF0123456789abcdef";
    struct Case {
        const char* what;
        std::string record;
        std::optional<std::string> digest;
    };
    // The first asset with the exact name decides: when its digest is sha1, a good sha256 under
    // the same name further on is not used. Entries that are not objects or have no name are
    // passed over. The prefix must be sha256: in small letters, with exactly 64 hex digits after
    // it. A broken record gives no digest, just like a missing one.
    const Case cases[] = {
        {"plain", record("[" + asset(name, "sha256:" + hex) + "]"), hex},
        {"upper case lowered", record("[" + asset(name, "sha256:" + upper) + "]"),
         "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"},
        {"after others",
         record("[1,\"x\",{\"digest\":\"sha256:" + std::string(64, 'b') + "\"}," +
                asset("other.zip", "sha256:" + std::string(64, 'c')) + "," +
                asset(name, "sha256:" + hex) + "]"),
         hex},
        {"only the first of two",
         record("[" + asset(name, "sha1:" + hex) + "," + asset(name, "sha256:" + hex) + "]"),
         std::nullopt},
        {"other prefix", record("[" + asset(name, "SHA256:" + hex) + "]"), std::nullopt},
        {"too long", record("[" + asset(name, "sha256:" + hex + "0") + "]"), std::nullopt},
        {"too short", record("[" + asset(name, "sha256:" + hex.substr(1)) + "]"), std::nullopt},
        {"not hex", record("[" + asset(name, "sha256:" + hex.substr(1) + "g") + "]"), std::nullopt},
        {"digest not a string", record("[{\"name\":\"" + name + "\",\"digest\":7}]"), std::nullopt},
        {"name differs in case",
         record("[" + asset("pellix-1.2.3-linux-x64.zip", "sha256:" + hex) + "]"), std::nullopt},
        {"assets not an array", record("{}"), std::nullopt},
        {"no assets", "{\"tag_name\":\"v1.2.3\"}", std::nullopt},
        {"not json", "assets", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(release_asset_digest(c.record, name), c.digest) << c.what;
}

} // namespace
} // namespace kel::app
