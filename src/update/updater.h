#pragma once
// The application's self-update: a release manifest fetched over https, a package whose minisign
// signature must verify against the configured public key, and an in-place replacement of the
// running executable. All of it is blocking: callers run it on the blocking pool.
#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "update/manifest.h"

namespace quorvane::update {

struct UpdateSource {
    std::string manifest_url;
    std::string public_key;  // minisign public key (key line, or Base64 of the key file)
    std::string ca_file;     // empty: the system's certificate authorities
};

// The release the manifest offers when it is newer than `running_version`, else nullopt.
std::expected<std::optional<Release>, std::string> check_for_update(const UpdateSource& source,
                                                                    std::string_view running_version,
                                                                    std::chrono::milliseconds limit);

// Downloads the release's package, verifies its signature and puts it in place of `executable`.
// On any failure `executable` is left as it was.
std::expected<void, std::string> install_update(const UpdateSource& source, const Release& release,
                                                const std::filesystem::path& executable);

// Writes `contents` beside `executable` with its permission bits, flushes it and renames it over,
// refusing an executable the user may not replace.
std::expected<void, std::string> replace_executable(const std::filesystem::path& executable, std::string_view contents);

// A portable copy keeps servers.toml in the executable's own folder.
bool is_portable(const std::filesystem::path& config_file, const std::filesystem::path& executable);

}  // namespace quorvane::update
