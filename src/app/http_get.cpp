/*
 * Performs one time-limited HTTP GET through libcurl and returns a 200's body, a redirect's target
 * or an error text. http_get fills a Transfer and runs curl_easy_perform, during which the
 * callbacks share it: the connection marks the request as sent, header lines decide by status,
 * body pieces are collected, and the progress call watches the clock. A callback that ends the
 * transfer leaves its answer there with stopped set, and http_get looks at that before libcurl's
 * own code, which would just report an aborted transfer. Redirects are handed to the caller, not
 * followed.
 */
#include "app/http_get.h"

#include <algorithm>
#include <chrono>
#include <curl/curl.h>
#include <mutex>
#include <openssl/crypto.h>

namespace kel::app {
namespace {

using Clock = std::chrono::steady_clock;

// The largest Location taken from a redirect.
constexpr size_t max_location = 65536;

bool is_redirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

uint64_t ms_since(Clock::time_point from, Clock::time_point to) {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count());
}

// Where one GET stands, shared by the callbacks.
struct Transfer {
    const UrlParts* url = nullptr;
    CURL* curl = nullptr;
    Clock::time_point start;
    uint64_t max_body = 0;
    uint64_t max_read_ms = 0;
    // Longest wait for a single step: connecting, the next header line or the next body piece.
    uint32_t phase_ms = 0;

    bool sent = false;         // connected; the request is on its way
    bool headers_done = false; // a final 200 header block was read
    Clock::time_point last_activity;
    long status = 0;
    bool location_seen = false;
    std::string location; // as received, surrounding blanks removed
    std::string body;

    // Set when a callback ended the transfer on purpose.
    bool stopped = false;
    // Read by http_get only when stopped is set, which covers a redirect (ok true) as well as
    // errors; the answer for a finished 200 is put together in http_get.
    HttpResponse result;

    // The 1 makes on_progress end the transfer; on_header and on_body ignore it and return 0,
    // which libcurl takes as an error because it differs from the bytes handed over.
    int stop(std::string error) {
        stopped = true;
        result.ok = false;
        result.error = std::move(error);
        return 1;
    }
};

// Each UTF-8 character above ASCII becomes one "?".
std::string ascii_location(std::string_view raw) {
    std::string out;
    for (size_t i = 0; i < raw.size();) {
        auto c = static_cast<unsigned char>(raw[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        // The lead byte tells how many continuation bytes to swallow: C3 A9 is one character, so
        // a, C3, A9, b becomes a?b. A stray continuation byte has extra 0 and gives its own
        // question mark.
        size_t extra = c >= 0xF0 && c <= 0xF7 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        ++i;
        while (extra > 0 && i < raw.size() && (static_cast<unsigned char>(raw[i]) & 0xC0) == 0x80) {
            ++i;
            --extra;
        }
        out += '?';
    }
    return out;
}

bool starts_with_nocase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    // Just text is lowered, so prefix must be given in lower case.
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                             text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

int on_prereq(void* data, char*, char*, int, int) {
    auto* t = static_cast<Transfer*>(data);
    // libcurl calls this once the connection is made and before the request goes out, so the wait
    // for an answer starts here and not at the connect.
    t->sent = true;
    t->last_activity = Clock::now();
    return CURL_PREREQFUNC_OK;
}

// One header line. At the end of a final header block the status decides:
// 200 goes on to the body; a redirect or any other status ends the transfer
// here, so that no body but a 200's is ever read.
size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t n = size * count;
    std::string_view line(data, n);
    t->last_activity = Clock::now();
    // A status line opens a new header block; what an interim block said, a Location included, is
    // forgotten.
    if (starts_with_nocase(line, "http/")) {
        t->status = 0;
        t->location_seen = false;
        t->location.clear();
        return n;
    }
    if (line == "\r\n" || line == "\n") {
        long status = 0;
        curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &status);
        t->status = status;
        if (status >= 100 && status < 200) return n; // an interim answer; the real one follows
        t->result.status = static_cast<uint32_t>(status);
        if (status == 200) {
            t->headers_done = true;
            return n;
        }
        if (is_redirect(status)) {
            if (!t->location_seen || t->location.empty() || t->location.size() > max_location) {
                t->stop("a redirect from " + t->url->host + " with no place");
            } else {
                // A redirect is a success that still ends by returning 0: stopped tells http_get
                // that libcurl's write error was intended.
                t->stopped = true;
                t->result.ok = true;
                t->result.location = ascii_location(t->location);
            }
            return 0;
        }
        t->stop(t->url->host + " answered HTTP " + std::to_string(status));
        return 0;
    }
    if (!t->location_seen && starts_with_nocase(line, "location:")) {
        t->location_seen = true;
        t->location = std::string(trim(line.substr(9)));
    }
    return n;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t n = size * count;
    Clock::time_point now = Clock::now();
    // Reading time counts from the start of the GET, connecting included.
    if (ms_since(t->start, now) > t->max_read_ms) {
        t->stop("the answer from " + t->url->host + " took too long");
        return 0;
    }
    // Tested before appending, so body never exceeds max_body: with a limit of 1000 and 900 held,
    // 100 more bytes fit and 101 end the transfer.
    if (t->body.size() + n > t->max_body) {
        t->stop("the answer from " + t->url->host + " is longer than " +
                std::to_string(t->max_body) + " bytes");
        return 0;
    }
    t->body.append(data, n);
    t->last_activity = now;
    return n;
}

// Called by libcurl while it waits: the reading time and the wait for the
// server are bounded here. Connecting is bounded by the connect time-out.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(user);
    if (!t->sent) return 0;
    Clock::time_point now = Clock::now();
    if (!t->headers_done) {
        // Each header line renews last_activity, so this bounds the gap between lines, not the
        // whole header block.
        if (ms_since(t->last_activity, now) > t->phase_ms)
            return t->stop("no answer from " + t->url->host);
        return 0;
    }
    if (ms_since(t->start, now) > t->max_read_ms)
        return t->stop("the answer from " + t->url->host + " took too long");
    if (ms_since(t->last_activity, now) > t->phase_ms) return t->stop("the answer stopped");
    return 0;
}

std::string with_code(const std::string& text, CURLcode code) {
    return text + " (" + std::to_string(static_cast<int>(code)) + ")";
}

// status is kept so the caller can tell an HTTP error from a lost connection; body and location
// are emptied so nothing partial gets out.
HttpResponse failed(HttpResponse result, std::string error) {
    result.ok = false;
    result.body.clear();
    result.location.clear();
    result.error = std::move(error);
    return result;
}

} // namespace

void http_global_init() {
    static std::once_flag once;
    std::call_once(once, [] {
        // OpenSSL takes this option at its first initialisation, so the call must precede
        // libcurl's start. call_once makes threads that arrive together wait until both are done.
        OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
        curl_global_init(CURL_GLOBAL_DEFAULT);
    });
}

HttpResponse http_get(const UrlParts& url, std::string_view agent_version, std::string_view accept,
                      uint64_t max_body, uint64_t max_read_ms, uint32_t phase_timeout_ms) {
    http_global_init();
    Transfer t;
    t.url = &url;
    t.start = Clock::now();
    t.max_body = max_body;
    t.max_read_ms = max_read_ms;
    t.phase_ms = phase_timeout_ms;

    CURL* curl = curl_easy_init();
    if (!curl) return failed({}, "libcurl did not start");
    t.curl = curl;

    std::string address = std::string(url.secure ? "https://" : "http://") + url.host + ":" +
                          std::to_string(url.port) + url.path;
    std::string agent = "Pellix/" + std::string(agent_version);
    std::string accept_line = "Accept: " + std::string(accept);
    // libcurl keeps a pointer to this list rather than a copy, so it is freed after the transfer.
    curl_slist* headers = curl_slist_append(nullptr, accept_line.c_str());
    // Every wait is bounded on its own; this caps the whole call as well, so
    // that a server trickling header lines cannot hold it for ever.
    long total_ms = static_cast<long>(
        std::min<uint64_t>(3ull * phase_timeout_ms + max_read_ms, 24ull * 3600 * 1000));

    CURLcode code = CURLE_OK;
    // The first failure sticks and skips the later options. curl_easy_setopt is variadic, so
    // numbers have to be passed as long: a plain 0 would have the wrong type.
    auto set = [&](CURLoption option, auto value) {
        if (code == CURLE_OK) code = curl_easy_setopt(curl, option, value);
    };
    set(CURLOPT_URL, address.c_str());
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_FOLLOWLOCATION, 0L);
    set(CURLOPT_PATH_AS_IS, 1L);
    set(CURLOPT_USERAGENT, agent.c_str());
    set(CURLOPT_HTTPHEADER, headers);
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(phase_timeout_ms));
    set(CURLOPT_TIMEOUT_MS, total_ms);
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    set(CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    // A proxy setting in the environment never carries loopback traffic.
    set(CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
    set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    set(CURLOPT_PREREQFUNCTION, on_prereq);
    set(CURLOPT_PREREQDATA, &t);
    set(CURLOPT_HEADERFUNCTION, on_header);
    set(CURLOPT_HEADERDATA, &t);
    set(CURLOPT_WRITEFUNCTION, on_body);
    set(CURLOPT_WRITEDATA, &t);
    set(CURLOPT_NOPROGRESS, 0L);
    set(CURLOPT_XFERINFOFUNCTION, on_progress);
    set(CURLOPT_XFERINFODATA, &t);
    // libcurl would accept a null list and send the request without the Accept line, so it is made
    // an error here.
    if (!headers) code = CURLE_OUT_OF_MEMORY;

    HttpResponse result;
    if (code != CURLE_OK) {
        result = failed({}, with_code("could not open the request", code));
    } else {
        code = curl_easy_perform(curl);
        if (t.stopped) {
            result = t.result;
            if (!result.ok) result = failed(result, result.error);
        } else if (code == CURLE_OK && t.headers_done) {
            result.status = 200;
            // An empty body never reaches on_body, and the last piece may arrive just in time, so
            // the reading time is checked once more.
            if (ms_since(t.start, Clock::now()) > max_read_ms) {
                result = failed(result, "the answer from " + url.host + " took too long");
            } else {
                result.ok = true;
                result.body = std::move(t.body);
            }
        } else {
            // Here no callback ended the transfer and no complete 200 arrived. The flags show how
            // far it got, which picks the message; without a 200 header block the status stays 0.
            result.status = t.headers_done ? 200 : 0;
            if (!t.sent)
                result = failed(result, with_code("could not connect to " + url.host, code));
            else if (t.headers_done)
                result = failed(result, code == CURLE_OPERATION_TIMEDOUT
                                            ? "the answer from " + url.host + " took too long"
                                            : with_code("the answer stopped", code));
            else if (code == CURLE_WEIRD_SERVER_REPLY || code == CURLE_UNSUPPORTED_PROTOCOL)
                result = failed(result, with_code("no status from " + url.host, code));
            else
                result = failed(result, with_code("no answer from " + url.host, code));
        }
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return result;
}

} // namespace kel::app
