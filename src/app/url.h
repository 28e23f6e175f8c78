// One http or https URL split into the parts a GET needs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kel::app {

struct UrlParts {
    bool secure = true; // https; false for plain http
    std::string host;   // lower-case letters, digits, "-" and "." only
    uint16_t port = 443;
    std::string path = "/"; // with its query, never empty, without a fragment
};

// An absolute "http://" or "https://" URL (scheme in lower case) with a plain
// host name or address, an optional port 1..65535 and no user information;
// nothing for anything else.
std::optional<UrlParts> parse_url(std::string_view text);

} // namespace kel::app
