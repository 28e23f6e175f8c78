// An accepted update: the package's download (with its redirects checked
// here), its SHA-256 against the release record's digest, the zip's members,
// and the new program put in place of the running one, the old one kept
// beside it as "<program>.old" until the next start removes it.
#pragma once

#include "app/http_get.h"
#include "app/update_release.h"
#include "app/zip_reader.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kel::app {

// The domain under which the release service's download hosts lie.
extern const char* const release_download_domain;

// The files an update replaces: the program first, then its companions.
const std::vector<std::string>& package_file_names();
// The same under the package's folder "Pellix/".
const std::vector<std::string>& package_member_names();

// The path with the text appended to its last part ("pellix" -> "pellix.old").
std::filesystem::path path_with_suffix(const std::filesystem::path& path, std::string_view suffix);

// 64 lower-case hex digits; empty when the hash could not be made.
std::string sha256_hex(std::string_view bytes);

// Where a redirect of the download leads from the current address: an
// absolute http(s) Location, or one beginning with "/" on the current scheme,
// host and port. Nothing for anything else.
std::optional<UrlParts> redirect_target(const UrlParts& current, std::string_view location);

// Whether the download may follow a redirect there. With a local test server
// in force: plain http on exactly its host. Otherwise: https on the web host
// or on a host under the download domain. The port is not compared.
bool download_redirect_allowed(const UpdateEndpoints& endpoints, const UrlParts& next);

struct DownloadLimits {
    uint64_t total_ms = 60000;         // all requests together
    uint32_t phase_timeout_ms = 15000; // each connect and each wait
    int max_redirects = 5;
};

// The package from the web host, following at most max_redirects allowed redirects.
FetchResult download_release_asset(const UpdateEndpoints& endpoints, const ReleaseVersion& version,
                                   std::string_view agent_version,
                                   const DownloadLimits& limits = {});

// Moves a file onto another name, replacing it; error gets the system's text.
using FileMove = std::function<bool(const std::filesystem::path& from,
                                    const std::filesystem::path& to, std::string& error)>;
bool move_file(const std::filesystem::path& from, const std::filesystem::path& to,
               std::string& error);

// Puts the package's program (an ELF program for this machine; it gets the running program's
// permission bits, always with the owner's execute bit) in place of program,
// the old one kept as program.old, and writes the companions beside it; a
// companion that cannot be written adds a warning. A failed move is undone.
bool install_update(const std::filesystem::path& program, const std::vector<ZipEntry>& package,
                    std::vector<std::string>& warnings, std::string& error,
                    const FileMove& move = move_file);

// The whole update: download, digest, unpack, install. Progress and warnings
// go to out as "update: " lines.
bool download_and_install(const UpdateEndpoints& endpoints, const ReleaseVersion& version,
                          std::string_view digest, const std::filesystem::path& program,
                          std::string& error, std::FILE* out = stdout,
                          const DownloadLimits& limits = {});

} // namespace kel::app
