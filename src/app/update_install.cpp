/*
 * Downloads a release package, compares its SHA-256 with the expected digest, unpacks it and swaps
 * the new program in for the running one. download_and_install drives these steps in order and
 * stops at the first failure with a text in error, so nothing is written to disk until the bytes
 * match and the zip is read. install_update then writes the new program beside the old and
 * exchanges them with two moves, putting the old one back if the second fails. The companion files
 * come last, and trouble with them gives warnings rather than a failure.
 */
#include "app/update_install.h"

#include "app/file_io.h"

#include <cerrno>
#include <chrono>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <system_error>

namespace kel::app {

const char* const release_download_domain = "githubusercontent.com";

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint64_t max_package_bytes = 0x4000000; // 64 MiB

std::string system_text(int err) {
    std::string text = std::generic_category().message(err);
    // Trailing blanks and line ends are cut because callers place the text inside a longer
    // message.
    while (!text.empty() && (text.back() == ' ' || text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text.empty() ? "unknown error" : text;
}

bool ends_with(std::string_view text, std::string_view tail) {
    // The size test comes first; without it the subtraction would wrap for a text shorter than the
    // tail and substr would throw.
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

#if defined(__x86_64__)
constexpr uint16_t own_machine = 62; // EM_X86_64
#elif defined(__aarch64__)
constexpr uint16_t own_machine = 183; // EM_AARCH64
#else
#error "the update knows no ELF machine number for this processor"
#endif

constexpr std::string_view elf_magic{"\x7f\x45\x4c\x46", 4};

uint16_t le16(std::string_view bytes, size_t at) {
    // The casts stop a byte of 0x80 or more from being sign-extended. The bytes b7 00 give 183;
    // with a signed char they would give 0xffb7. The caller must make sure that at + 1 is inside
    // the text.
    return static_cast<uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                 (static_cast<unsigned char>(bytes[at + 1]) << 8));
}

// An ELF program this machine can run: 64-bit little-endian, an executable
// or position-independent program, for this processor. A program that could
// not start would leave no running version to undo the update.
bool is_own_program(std::string_view bytes) {
    // 64 bytes is the size of a 64-bit ELF header, so the reads below, up to offset 19, stay in
    // range.
    if (bytes.size() < 64 || bytes.substr(0, 4) != elf_magic) return false;
    if (bytes[4] != 2 || bytes[5] != 1) return false; // ELFCLASS64, ELFDATA2LSB
    uint16_t type = le16(bytes, 16);
    return (type == 2 || type == 3) && le16(bytes, 18) == own_machine; // ET_EXEC, ET_DYN
}

void remove_quietly(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

} // namespace

const std::vector<std::string>& package_file_names() {
    // The order is a rule: install_update takes entry 0 as the program and pairs the other entries
    // with these names by index.
    static const std::vector<std::string> names{"pellix", "README.txt", "LICENSE",
                                                "THIRD_PARTY_NOTICES.txt"};
    return names;
}

const std::vector<std::string>& package_member_names() {
    static const std::vector<std::string> names = [] {
        // Built from package_file_names so that both lists keep the same order.
        std::vector<std::string> out;
        for (const std::string& name : package_file_names()) out.push_back("Pellix/" + name);
        return out;
    }();
    return names;
}

std::filesystem::path path_with_suffix(const std::filesystem::path& path, std::string_view suffix) {
    std::filesystem::path out = path;
    // += appends to the last part of the path; /= would add a new one.
    out += std::string(suffix);
    return out;
}

std::string sha256_hex(std::string_view bytes) {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    if (!ctx) return {};
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    bool ok = EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) == 1;
    constexpr size_t chunk = 0x40000000; // the most fed to one update call
    // The loop feeds the data in pieces: 0x50000000 bytes go in as 0x40000000 and then 0x10000000.
    // Empty input skips the loop and still gets the valid hash of no bytes.
    for (size_t at = 0; ok && at < bytes.size(); at += chunk)
        ok = EVP_DigestUpdate(ctx, bytes.data() + at, std::min(chunk, bytes.size() - at)) == 1;
    ok = ok && EVP_DigestFinal_ex(ctx, digest, &size) == 1 && size == 32;
    // Freed before ok is tested, so success and failure both release the context.
    EVP_MD_CTX_free(ctx);
    if (!ok) return {};
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < size; ++i) {
        // High half first: the byte 0xa5 becomes "a5".
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

std::optional<UrlParts> redirect_target(const UrlParts& current, std::string_view location) {
    // A full address is tried first. What is left must begin with "/", so a relative "x.zip" gives
    // nothing.
    if (std::optional<UrlParts> absolute = parse_url(location)) return absolute;
    if (location.empty() || location.front() != '/') return std::nullopt;
    // The path as it stands; the host stays the current one, so "//other/x"
    // is a path on this host, never another host.
    return UrlParts{current.secure, current.host, current.port, std::string(location)};
}

bool download_redirect_allowed(const UpdateEndpoints& endpoints, const UrlParts& next) {
    // A local host replaces the rules below completely: in that mode even the real service's hosts
    // are refused.
    if (!endpoints.local_host.empty()) return !next.secure && next.host == endpoints.local_host;
    if (!next.secure) return false;
    if (next.host == release_web_host) return true;
    // The leading dot ties the match to a whole label: "objects.githubusercontent.com" passes,
    // "xgithubusercontent.com" does not. The strict size comparison also demands something before
    // the dot.
    std::string under = std::string(".") + release_download_domain;
    return next.host.size() > under.size() && ends_with(next.host, under);
}

FetchResult download_release_asset(const UpdateEndpoints& endpoints, const ReleaseVersion& version,
                                   std::string_view agent_version, const DownloadLimits& limits) {
    UrlParts current = endpoints.web;
    current.path = release_download_path(version);
    Clock::time_point start = Clock::now();
    for (int redirects = 0;; ++redirects) {
        // One clock covers all requests. If 20000 of 60000 ms are used, the next request gets
        // 40000. The test below comes before the subtraction, which therefore cannot wrap.
        auto used = static_cast<uint64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
        if (used >= limits.total_ms) return {false, {}, "the download took too long"};
        HttpResponse r =
            http_get(current, agent_version, "application/octet-stream", max_package_bytes,
                     limits.total_ms - used, limits.phase_timeout_ms);
        if (!r.ok) return {false, {}, r.error};
        if (r.status == 200) return {true, std::move(r.body), {}};
        // Tested after the answer, so a limit of 5 allows six requests: the first and five
        // redirects.
        if (redirects == limits.max_redirects) return {false, {}, "too many redirects"};
        std::optional<UrlParts> next = redirect_target(current, r.location);
        // Each new address is judged before it is contacted, not just the last one.
        if (!next || !download_redirect_allowed(endpoints, *next))
            return {false,
                    {},
                    "a redirect to a place that is not GitHub's (" + r.location.substr(0, 80) +
                        ")"};
        // A later Location that begins with "/" is resolved against this new address.
        current = std::move(*next);
    }
}

bool move_file(const std::filesystem::path& from, const std::filesystem::path& to,
               std::string& error) {
    // rename replaces an existing target in one step but works only within one file system.
    // install_update keeps its ".new" and ".old" names in the program's own folder.
    if (::rename(from.c_str(), to.c_str()) == 0) return true;
    error = system_text(errno);
    return false;
}

bool install_update(const std::filesystem::path& program, const std::vector<ZipEntry>& package,
                    std::vector<std::string>& warnings, std::string& error, const FileMove& move) {
    const std::vector<std::string>& names = package_file_names();
    // Equal sizes make package[0] and every package[i] below valid.
    if (package.empty() || package.size() != names.size()) {
        error = "the package's files are not all there";
        return false;
    }
    if (!is_own_program(package[0].data)) {
        error = "the new program is not one";
        return false;
    }
    std::filesystem::path fresh = path_with_suffix(program, ".new");
    std::filesystem::path old = path_with_suffix(program, ".old");

    std::string write_error;
    // Written under another name, so a full disk or a read-only folder leaves the current program
    // untouched.
    if (!write_file_atomic(fresh, package[0].data, write_error)) {
        error = "the folder cannot be written: " + write_error;
        return false;
    }
    // The running program's permission bits, and always the owner's execute bit.
    struct stat st {};
    // A program with mode 0640 gives 0740. The mask drops the set-user-ID, set-group-ID and sticky
    // bits, and 0755 stands in when the program cannot be read with stat.
    mode_t mode = ::stat(program.c_str(), &st) == 0 ? (st.st_mode & 0777) | S_IXUSR : 0755;
    // Done before the moves, so the file is already executable when it takes the program's name.
    if (::chmod(fresh.c_str(), mode) != 0) {
        error = "the new program cannot be made executable: " + system_text(errno);
        remove_quietly(fresh);
        return false;
    }

    remove_quietly(old);
    std::string move_error;
    // On Linux a running program can be renamed, since the process keeps its open file. Until the
    // next move succeeds, nothing bears the program's name.
    if (!move(program, old, move_error)) {
        error = "the program could not be moved aside: " + move_error;
        remove_quietly(fresh);
        return false;
    }
    if (!move(fresh, program, move_error)) {
        error = "the new program could not be put in place: " + move_error;
        std::string ignored;
        // Uses a separate error string, and error was filled before it, so the user sees why the
        // update failed and not how the undo went.
        move(old, program, ignored);
        remove_quietly(fresh);
        return false;
    }

    std::filesystem::path folder = program.parent_path();
    // Starts at 1 because the program is already in place. A stale text file does not undo the
    // update.
    for (size_t i = 1; i < names.size(); ++i) {
        if (!write_file_atomic(folder / names[i], package[i].data, write_error))
            warnings.push_back(names[i] + " not updated: " + write_error);
    }
    return true;
}

bool download_and_install(const UpdateEndpoints& endpoints, const ReleaseVersion& version,
                          std::string_view digest, const std::filesystem::path& program,
                          std::string& error, std::FILE* out, const DownloadLimits& limits) {
    std::fprintf(out, "update: downloading %s\n", release_asset_name(version).c_str());
    std::fflush(out);
    FetchResult download =
        download_release_asset(endpoints, version, version_text(program_version), limits);
    if (!download.ok) {
        error = "the download failed: " + download.error;
        return false;
    }
    std::string hash = sha256_hex(download.body);
    // sha256_hex returns an empty text on failure, which would equal an empty digest without the
    // first test. The digest must be in lower case, as release_asset_digest delivers it, because
    // the comparison is exact.
    if (hash.empty() || hash != digest) {
        error = "the download is not the release's file (SHA-256)";
        return false;
    }
    std::vector<ZipEntry> entries;
    std::string zip_error;
    if (!zip_extract(download.body, package_member_names(), entries, zip_error)) {
        error = "the package: " + zip_error;
        return false;
    }
    std::vector<std::string> warnings;
    if (!install_update(program, entries, warnings, error)) return false;
    // Warnings appear only once the program is installed, and the result stays true.
    for (const std::string& warning : warnings) std::fprintf(out, "update: %s\n", warning.c_str());
    std::fflush(out);
    return true;
}

} // namespace kel::app
