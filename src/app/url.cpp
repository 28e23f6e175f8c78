#include "app/url.h"

namespace kel::app {

std::optional<UrlParts> parse_url(std::string_view text) {
    UrlParts url;
    std::string_view rest;
    // substr clamps its length, so a text shorter than the scheme compares unequal instead of
    // throwing.
    if (text.substr(0, 8) == "https://") {
        url.secure = true;
        url.port = 443;
        rest = text.substr(8);
    } else if (text.substr(0, 7) == "http://") {
        url.secure = false;
        url.port = 80;
        rest = text.substr(7);
    } else {
        return std::nullopt;
    }

    size_t authority_end = rest.find_first_of("/?#");
    if (authority_end == std::string_view::npos) authority_end = rest.size();
    std::string_view authority = rest.substr(0, authority_end);
    // Only the authority is searched, so an "@" in the path or query is accepted.
    if (authority.empty() || authority.find('@') != std::string_view::npos) return std::nullopt;

    std::string_view host = authority;
    if (size_t colon = authority.find(':'); colon != std::string_view::npos) {
        std::string_view port = authority.substr(colon + 1);
        // Nine digits reach at most 999999999, so the sum below cannot overflow 32 bits. Leading
        // zeros are fine: "0080" is port 80.
        if (port.empty() || port.size() > 9) return std::nullopt;
        uint32_t value = 0;
        for (char c : port) {
            if (c < '0' || c > '9') return std::nullopt;
            value = value * 10 + static_cast<uint32_t>(c - '0');
        }
        if (value < 1 || value > 65535) return std::nullopt;
        url.port = static_cast<uint16_t>(value);
        host = authority.substr(0, colon);
    }
    // An empty host (as in "http://:80/") names no server.
    if (host.empty()) return std::nullopt;
    url.host.clear();
    for (char c : host) {
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        bool digit = c >= '0' && c <= '9';
        if (!letter && !digit && c != '-' && c != '.') return std::nullopt;
        url.host += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }

    std::string_view path = rest.substr(authority_end);
    if (size_t hash = path.find('#'); hash != std::string_view::npos) path = path.substr(0, hash);
    // Built by append: GCC 12 warns (-Wrestrict) about "/" + std::string at -O2.
    url.path.clear();
    if (path.empty() || path.front() == '?') url.path.push_back('/');
    url.path.append(path);
    return url;
}

} // namespace kel::app
