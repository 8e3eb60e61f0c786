#pragma once
#include <expected>
#include <string>
#include <string_view>

namespace quorvane::update {

// What a release manifest offers this platform.
struct Release {
    std::string version;
    std::string notes;     // empty when the manifest has none
    std::string pub_date;  // empty when the manifest has none
    std::string url;       // https only
    std::string signature;
};

// The manifest's platform name for this build, e.g. "linux-x86_64".
std::string_view platform_target();

// Reads a manifest {version, notes?, pub_date?, platforms: {target: {url, signature}}} for
// `target`. Errors begin "manifest: ".
std::expected<Release, std::string> read_manifest(std::string_view text, std::string_view target);

}  // namespace quorvane::update
