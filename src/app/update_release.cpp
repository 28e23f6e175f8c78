/*
 * Builds the addresses, version values and package names that the check and the download use, and
 * picks the package's digest out of the release record. Versions are parsed strictly into three
 * numbers and written back in one plain form, from which asset names and paths are made, so the
 * name searched for in the record equals the name downloaded. The endpoints point at the public
 * service unless a given local http address replaces them.
 */
#include "app/update_release.h"

#include "app/json.h"

#include <cstdlib>

namespace kel::app {

const char* const release_api_host = "api.github.com";
const char* const release_web_host = "github.com";
const char* const release_repository = "pellix/pellix";

namespace {

// 1 to 9 decimal digits and nothing else.
bool parse_run(std::string_view run, uint32_t& out) {
    // Nine digits reach at most 999999999, which fits in 32 bits, so the sum below cannot
    // overflow. The empty test refuses texts such as "1..2".
    if (run.empty() || run.size() > 9) return false;
    uint32_t value = 0;
    for (char c : run) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<uint32_t>(c - '0');
    }
    // Written only on success, so a refused run leaves out untouched.
    out = value;
    return true;
}

std::string latest_release_path() {
    return std::string("/repos/") + release_repository + "/releases/latest";
}

bool is_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

} // namespace

std::optional<ReleaseVersion> parse_version(std::string_view text) {
    // One letter at most is dropped; "vv1.2.3" fails in the first run.
    if (!text.empty() && (text[0] == 'v' || text[0] == 'V')) text.remove_prefix(1);
    size_t first = text.find('.');
    if (first == std::string_view::npos) return std::nullopt;
    size_t second = text.find('.', first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    ReleaseVersion v;
    if (!parse_run(text.substr(0, first), v.major) ||
        !parse_run(text.substr(first + 1, second - first - 1), v.minor) ||
        !parse_run(text.substr(second + 1), v.patch))
        return std::nullopt;
    return v;
}

std::string version_text(const ReleaseVersion& version) {
    return std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
           std::to_string(version.patch);
}

std::string release_api_url() {
    return std::string("https://") + release_api_host + latest_release_path();
}

std::string release_page_url() {
    return std::string("https://") + release_web_host + "/" + release_repository +
           "/releases/latest";
}

UpdateEndpoints update_endpoints_for(const char* update_base) {
    UpdateEndpoints endpoints;
    endpoints.api = parse_url(release_api_url()).value_or(UrlParts{});
    endpoints.web = parse_url(std::string("https://") + release_web_host).value_or(UrlParts{});
    if (!update_base || !*update_base) return endpoints;
    std::optional<UrlParts> base = parse_url(update_base);
    if (!base || base->secure || (base->host != "localhost" && base->host != "127.0.0.1"))
        return endpoints;
    endpoints.api = UrlParts{false, base->host, base->port, latest_release_path()};
    endpoints.web = UrlParts{false, base->host, base->port, "/"};
    // A non-empty local_host is what makes download_redirect_allowed accept plain http, on this
    // host alone.
    endpoints.local_host = base->host;
    return endpoints;
}

UpdateEndpoints update_endpoints() {
    return update_endpoints_for(std::getenv("PELLIX_UPDATE_BASE"));
}

std::string release_asset_name(const ReleaseVersion& version) {
    // Must match the asset's name in the record exactly, for example "Pellix-1.2.0-linux-x64.zip";
    // otherwise no digest is found.
    return "Pellix-" + version_text(version) + "-linux-x64.zip";
}

std::string release_download_path(const ReleaseVersion& version) {
    return std::string("/") + release_repository + "/releases/download/v" + version_text(version) +
           "/" + release_asset_name(version);
}

std::optional<std::string> release_asset_digest(std::string_view record,
                                                std::string_view asset_name) {
    std::optional<JsonValue> root = parse_json(record);
    if (!root) return std::nullopt;
    const JsonValue* assets = root->find("assets");
    if (!assets || assets->kind != JsonKind::Array) return std::nullopt;
    for (const JsonValue& asset : assets->items) {
        if (asset.kind != JsonKind::Object) continue;
        const JsonValue* name = asset.find("name");
        if (!name || name->kind != JsonKind::String || name->text != asset_name) continue;
        const JsonValue* digest = asset.find("digest");
        // 71 is the 7 characters of "sha256:" plus 64 hex digits. A named asset with an unusable
        // digest ends the search, and offer_update then falls back to offering the page.
        if (!digest || digest->kind != JsonKind::String || digest->text.size() != 71 ||
            digest->text.compare(0, 7, "sha256:") != 0)
            return std::nullopt;
        std::string hex = digest->text.substr(7);
        for (char& c : hex) {
            if (!is_hex(c)) return std::nullopt;
            // Lowered because sha256_hex writes lower case and the two are compared as plain text.
            if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
        }
        return hex;
    }
    return std::nullopt;
}

} // namespace kel::app
