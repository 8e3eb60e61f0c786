/*
 * Looks for a newer release in the manifest and swaps the executable for that release's package.
 * check_for_update yields the Release that install_update takes; install_update downloads the
 * package into memory, verifies it, and passes the same bytes to replace_executable. No state is
 * kept between calls, and each failing step returns its error text at once, so later steps don't
 * run.
 */
#include "update/updater.h"

#include <sys/stat.h>
#include <unistd.h>

#include "update/https_fetch.h"
#include "update/signature.h"
#include "update/version_order.h"
#include "util/atomic_file.h"
#include "util/os_error.h"

namespace quorvane::update {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t max_manifest_bytes = 1 << 20;
// 512 << 20 is 536,870,912 bytes. The package is held in memory as a whole, so this limit concerns
// memory as well as the download.
constexpr std::size_t max_package_bytes = std::size_t{512} << 20;
constexpr auto package_limit = std::chrono::minutes(10);

}  // namespace

std::expected<std::optional<Release>, std::string> check_for_update(const UpdateSource& source,
                                                                    std::string_view running_version,
                                                                    std::chrono::milliseconds limit) {
    if (!source.manifest_url.starts_with("https://")) {
        return std::unexpected(std::string("the update address must start with https://"));
    }
    auto text = fetch_https(source.manifest_url, source.ca_file, {max_manifest_bytes, limit});
    if (!text) return std::unexpected(text.error());
    auto release = read_manifest(*text, platform_target());
    if (!release) return std::unexpected(release.error());
    auto order = compare_versions(release->version, running_version);
    if (!order) return std::unexpected("manifest: not a version: " + release->version);
    // Equal or older is a success with nothing inside: a manifest offering 1.2.0 to a running
    // 1.3.0 doesn't lead to a downgrade.
    if (*order <= 0) return std::optional<Release>();
    return std::optional<Release>(std::move(*release));
}

std::expected<void, std::string> install_update(const UpdateSource& source, const Release& release,
                                                const fs::path& executable) {
    auto package = fetch_https(release.url, source.ca_file, {max_package_bytes, package_limit});
    if (!package) return std::unexpected(package.error());
    // Must stay ahead of the replacement: up to here the package exists only in memory, and a bad
    // signature returns before the disk is touched.
    auto valid = verify_signature(source.public_key, release.signature, *package);
    if (!valid) return std::unexpected(valid.error());
    return replace_executable(executable, *package);
}

std::expected<void, std::string> replace_executable(const fs::path& executable, std::string_view contents) {
    // One stat serves both the file type test and the mode given to the new file, so the
    // executable must already exist.
    struct stat st {};
    if (::stat(executable.c_str(), &st) != 0) return std::unexpected("replace " + executable.string() + ": " + util::last_os_error_text());
    if (!S_ISREG(st.st_mode)) return std::unexpected("replace " + executable.string() + ": not a regular file");
    // The new file is renamed over the old one, so the folder must be writable as well as the file.
    if (::access(executable.c_str(), W_OK) != 0 || ::access(executable.parent_path().c_str(), W_OK) != 0) {
        return std::unexpected("replace " + executable.string() + ": this user may not replace the executable");
    }
    // The mask drops the file type bits and keeps the permissions: 0100755 becomes 0755, so the
    // new file stays executable.
    auto written = util::write_file_atomically(executable, contents, st.st_mode & 07777);
    if (!written) return std::unexpected("replace " + executable.string() + ": " + written.error().text);
    return {};
}

bool is_portable(const fs::path& config_file, const fs::path& executable) {
    std::error_code ec;
    // Resolving links and dot parts lets two spellings of one folder compare equal. The weak form
    // also accepts a folder that doesn't exist yet; any other error counts as not portable.
    fs::path config_dir = fs::weakly_canonical(config_file.parent_path(), ec);
    if (ec) return false;
    fs::path exe_dir = fs::weakly_canonical(executable.parent_path(), ec);
    if (ec) return false;
    return config_dir == exe_dir;
}

}  // namespace quorvane::update
