// What the update check and the download share about the release service:
// its addresses (or a local test server), release versions, the package's
// name and download path, and the package's digest in the release record.
#pragma once

#include "app/url.h"

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kel::app {

struct ReleaseVersion {
    uint32_t major = 0;
    uint32_t minor = 0;
    uint32_t patch = 0;
    auto operator<=>(const ReleaseVersion&) const = default; // major, then minor, then patch
};

// The program's own version.
constexpr ReleaseVersion program_version{1, 0, 0};

// The release service (https, port 443) and the repository it holds.
extern const char* const release_api_host;
extern const char* const release_web_host;
extern const char* const release_repository;

struct UpdateEndpoints {
    UrlParts api;           // the latest-release query
    UrlParts web;           // where downloads start; path "/"
    std::string local_host; // the local test server's host when one is in force
};

// "v1.2.3", "V1.2.3" or "1.2.3": three runs of 1 to 9 digits.
std::optional<ReleaseVersion> parse_version(std::string_view text);
std::string version_text(const ReleaseVersion& version);

std::string release_api_url();
std::string release_page_url();

// The endpoints, with PELLIX_UPDATE_BASE read from the environment: a plain
// http URL on "localhost" or "127.0.0.1" puts a local test server in place of
// the service; any other value is ignored.
UpdateEndpoints update_endpoints();
// The same for a given value of the variable (null: unset).
UpdateEndpoints update_endpoints_for(const char* update_base);

// "Pellix-<version>-linux-x64.zip".
std::string release_asset_name(const ReleaseVersion& version);
// "/<repository>/releases/download/v<version>/<asset name>".
std::string release_download_path(const ReleaseVersion& version);

// The package's SHA-256 (64 lower-case hex digits) from the latest-release
// record: the "digest" of the first asset named asset_name.
std::optional<std::string> release_asset_digest(std::string_view record,
                                                std::string_view asset_name);

} // namespace kel::app
