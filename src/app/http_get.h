// One HTTP or HTTPS GET on libcurl, with bounds on the body's size and the
// reading time, per-phase time-outs, one accepted media type, a fixed user
// agent, and redirects reported to the caller instead of followed.
#pragma once

#include "app/url.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace kel::app {

struct HttpResponse {
    bool ok = false;      // a complete 200 answer, or a redirect with a usable Location
    uint32_t status = 0;  // 0 when no status was received
    std::string body;     // only for 200; empty after any failure
    std::string location; // a redirect's Location, non-ASCII characters as "?"
    std::string error;    // the failure text when not ok
};

// What the release query and the package download hand back.
struct FetchResult {
    bool ok = false;
    std::string body;
    std::string error;
};

// Sets up libcurl (and OpenSSL beneath it) once for the process. OpenSSL is
// told not to clean up at exit, so that a detached update worker still inside
// a TLS exchange when the program ends does not touch freed library state.
// Called by main; http_get calls it too, so the order never matters.
void http_global_init();

// Blocks until an answer or a failure. The agent is "Pellix/" + agent_version.
// max_body: the largest body accepted (a body of exactly that size is);
// max_read_ms: reading the body stops with a failure once this much time has
// passed since the call; phase_timeout_ms: the bound on connecting and on
// every wait for the server. Loopback hosts never go through a proxy.
HttpResponse http_get(const UrlParts& url, std::string_view agent_version, std::string_view accept,
                      uint64_t max_body, uint64_t max_read_ms, uint32_t phase_timeout_ms);

} // namespace kel::app
