/*
 * Drives http_get over real loopback connections and checks the response it hands back. Most tests
 * start a fixture server whose handler returns a prepared reply, send a request through a helper
 * that fills in the limits, and stop the server before comparing status, body, location and error.
 * A failure comes back inside the response, with ok false and an error text. The server is stopped
 * before the checks because a failing ASSERT leaves the test at once.
 */
#include "app/http_get.h"

#include "fixtures/http_server.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kel::app {
namespace {

using fixtures::HttpReply;
using fixtures::HttpRequest;
using fixtures::HttpServer;
using std::chrono::milliseconds;

UrlParts local(uint16_t port, std::string path = "/") {
    return UrlParts{false, "127.0.0.1", port, std::move(path)};
}

HttpResponse get(uint16_t port, std::string path = "/", uint64_t max_body = 1 << 20,
                 uint64_t max_read_ms = 5000, uint32_t phase_ms = 2000) {
    return http_get(local(port, std::move(path)), "1.0.0", "application/test", max_body,
                    max_read_ms, phase_ms);
}

// A loopback port with nothing listening on it.
uint16_t closed_port() {
    // The zeroed address asks bind for port 0, which makes the system pick a free port, and
    // getsockname reads back which one. The socket never listens and is closed before the return,
    // so connecting to the port is refused.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

TEST(HttpGet, SendsTheAgentTheMediaTypeAndThePathAsGiven) {
    HttpServer server([](const HttpRequest&) { return HttpReply{200, {}, "hello"}; });
    HttpResponse r = get(server.port(), "/a/../b%20c?x=1");
    server.stop();
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.status, 200u);
    EXPECT_EQ(r.body, "hello");
    EXPECT_TRUE(r.location.empty());
    std::vector<HttpRequest> requests = server.requests();
    // The size is asserted before requests[0] is used, since an empty vector has no first element.
    // The target must arrive unchanged: /a/../ is not folded and %20 is not decoded.
    ASSERT_EQ(requests.size(), 1u);
    const HttpRequest& q = requests[0];
    EXPECT_EQ(q.method, "GET");
    EXPECT_EQ(q.target, "/a/../b%20c?x=1");
    EXPECT_EQ(q.header("User-Agent"), "Pellix/1.0.0");
    EXPECT_EQ(q.header("Accept"), "application/test");
}

struct StatusCase {
    int status;
    std::vector<std::pair<std::string, std::string>> headers;
    bool ok;
    std::string location;
    std::string error;
};

TEST(HttpGet, StatusesOtherThan200AndRedirects) {
    // A redirect counts as ok and is handed back, not followed, so its own status and location are
    // what the test sees. In the /caf case a two-byte and a three-byte UTF-8 character each become
    // one question mark. A missing Location and an empty one give the same error.
    const StatusCase cases[] = {
        {304, {}, false, "", "127.0.0.1 answered HTTP 304"},
        {404, {}, false, "", "127.0.0.1 answered HTTP 404"},
        {500, {}, false, "", "127.0.0.1 answered HTTP 500"},
        {301, {{"Location", "https://example.test/a"}}, true, "https://example.test/a", ""},
        {302, {{"Location", "/relative?q"}}, true, "/relative?q", ""},
        {303, {{"Location", "/x"}}, true, "/x", ""},
        {307, {{"Location", "/x"}}, true, "/x", ""},
        {308, {{"Location", "/x"}}, true, "/x", ""},
        {302, {{"Location", "/caf\xc3\xa9/\xe2\x82\xac"}}, true, "/caf?/?", ""},
        {302, {}, false, "", "a redirect from 127.0.0.1 with no place"},
        {302, {{"Location", ""}}, false, "", "a redirect from 127.0.0.1 with no place"},
    };
    for (const StatusCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + c.location);
        HttpServer server([&](const HttpRequest&) {
            return HttpReply{c.status, c.headers, "a body that must not be read"};
        });
        HttpResponse r = get(server.port());
        server.stop();
        EXPECT_EQ(r.ok, c.ok);
        EXPECT_EQ(r.status, static_cast<uint32_t>(c.status));
        EXPECT_EQ(r.location, c.location);
        EXPECT_EQ(r.error, c.error);
        EXPECT_TRUE(r.body.empty());
    }
}

TEST(HttpGet, BodyAtTheLimitIsTakenAndOneByteMoreIsNot) {
    const std::string body(100000, 'z');
    HttpServer server([&](const HttpRequest&) { return HttpReply{200, {}, body}; });
    // The limit is inclusive: 100000 bytes pass with a limit of 100000 and fail with 99999, the
    // number the error quotes. The refused answer keeps its status but returns no partial body.
    HttpResponse at = get(server.port(), "/", body.size());
    HttpResponse over = get(server.port(), "/", body.size() - 1);
    server.stop();
    ASSERT_TRUE(at.ok) << at.error;
    EXPECT_EQ(at.body, body);
    EXPECT_FALSE(over.ok);
    EXPECT_EQ(over.status, 200u);
    EXPECT_EQ(over.error, "the answer from 127.0.0.1 is longer than 99999 bytes");
    EXPECT_TRUE(over.body.empty());
}

TEST(HttpGet, SlowTrickleStopsOnceTheReadingTimeIsUsed) {
    HttpReply reply{200, {}, std::string(40, 'x')};
    reply.trickle_bytes = 1;
    reply.trickle_ms = 40; // 1.6 s for the whole body
    HttpServer server([&](const HttpRequest&) { return reply; });
    auto start = std::chrono::steady_clock::now();
    // Gaps of 40 ms stay far below the 2000 ms of phase_ms, so only the 300 ms total can end this
    // read. The few bytes received by then are not returned. The 1200 ms bound allows for a slow
    // machine but stays under the 1600 ms of the full body.
    HttpResponse r = get(server.port(), "/", 1 << 20, 300, 2000);
    auto spent = std::chrono::steady_clock::now() - start;
    server.stop();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "the answer from 127.0.0.1 took too long");
    EXPECT_TRUE(r.body.empty());
    EXPECT_LT(spent, milliseconds(1200));
}

TEST(HttpGet, ServerThatStopsMidwayOrNeverAnswers) {
    {
        HttpReply stalled{200, {}, "0123456789"};
        stalled.trickle_bytes = 5;
        stalled.trickle_ms = 10000; // the body never comes within the test
        HttpServer server([&](const HttpRequest&) { return stalled; }, 1, std::chrono::seconds(8));
        // Here the 20000 ms of reading time cannot run out first, so the 300 ms of phase_ms ends
        // the wait. The status line had already arrived, so status is 200 despite the failure; in
        // the next block it stays 0.
        HttpResponse r = get(server.port(), "/", 1 << 20, 20000, 300);
        server.stop();
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, "the answer stopped");
        EXPECT_EQ(r.status, 200u);
    }
    {
        HttpReply silent;
        silent.hold = true;
        HttpServer server([&](const HttpRequest&) { return silent; }, 1, std::chrono::seconds(8));
        HttpResponse r = get(server.port(), "/", 1 << 20, 20000, 300);
        server.stop();
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, "no answer from 127.0.0.1");
        EXPECT_EQ(r.status, 0u);
    }
}

TEST(HttpGet, FailuresBeforeAnyStatus) {
    HttpResponse refused = get(closed_port());
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.status, 0u);
    // rfind with position 0 can match only at the start, so this checks a prefix and leaves the
    // detail in the parentheses open.
    EXPECT_EQ(refused.error.rfind("could not connect to 127.0.0.1 (", 0), 0u) << refused.error;

    HttpReply garbage;
    garbage.raw = "garbage without a status line\r\n\r\n";
    HttpServer server([&](const HttpRequest&) { return garbage; });
    HttpResponse r = get(server.port());
    server.stop();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error.rfind("no status from 127.0.0.1 (", 0), 0u) << r.error;

    HttpReply closed;
    closed.raw = " "; // one byte, then the connection closes
    HttpServer closing([&](const HttpRequest&) { return closed; });
    HttpResponse c = get(closing.port());
    closing.stop();
    EXPECT_FALSE(c.ok);
    EXPECT_NE(c.error.find("127.0.0.1 ("), std::string::npos) << c.error;
}

TEST(HttpGet, ProxySettingNeverCarriesLoopbackTraffic) {
    // This proxy address refuses connections, so a request sent through it would fail. The body
    // "direct" therefore shows that the server was reached without it, both by address and by the
    // name localhost.
    std::string dead_proxy = "http://127.0.0.1:" + std::to_string(closed_port());
    ::setenv("http_proxy", dead_proxy.c_str(), 1);
    ::setenv("HTTP_PROXY", dead_proxy.c_str(), 1);
    ::setenv("all_proxy", dead_proxy.c_str(), 1);
    HttpServer server([](const HttpRequest&) { return HttpReply{200, {}, "direct"}; });
    HttpResponse r = get(server.port());
    HttpResponse named = http_get(UrlParts{false, "localhost", server.port(), "/"}, "1.0.0",
                                  "application/test", 1024, 5000, 2000);
    server.stop();
    ::unsetenv("http_proxy");
    ::unsetenv("HTTP_PROXY");
    ::unsetenv("all_proxy");
    // The variables are unset before this point because a failing ASSERT returns at once and would
    // leave the dead proxy set for later tests in the process.
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.body, "direct");
    ASSERT_TRUE(named.ok) << named.error;
    EXPECT_EQ(named.body, "direct");
}

} // namespace
} // namespace kel::app
