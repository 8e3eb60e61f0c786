/*
 * Answers the page's two updater calls by joining the build's update settings to the blocking
 * check and install functions. Each coroutine prepares what the job needs, hands a lambda to
 * run_waiting, and turns the outcome into a Result once it resumes. Nothing is remembered between
 * a check and an install, so the install repeats the check and compares versions before it
 * downloads the package.
 */
#include "update/update_commands.h"

#include <algorithm>

#include "command/identity.h"
#include "command/runtime.h"
#include "config/store.h"
#include "update/restart.h"
#include "update/updater.h"

#ifndef QUORVANE_UPDATE_MANIFEST_URL
#error "QUORVANE_UPDATE_MANIFEST_URL must be set by the build"
#endif
#ifndef QUORVANE_UPDATE_PUBKEY
#error "QUORVANE_UPDATE_PUBKEY must be set by the build"
#endif

namespace quorvane::update {
namespace {

constexpr std::chrono::milliseconds default_check_limit{15'000};
constexpr std::chrono::milliseconds longest_check_limit{120'000};

// The #error guards only ensure that the macros exist. One defined as an empty text still compiles
// and is turned into an error here, before any request is made.
std::expected<UpdateSource, std::string> configured_source() {
    UpdateSource source{QUORVANE_UPDATE_MANIFEST_URL, QUORVANE_UPDATE_PUBKEY, ""};
    if (source.manifest_url.empty() || source.public_key.empty()) {
        return std::unexpected(std::string("updates are not configured in this build"));
    }
    return source;
}

// When the executable's path can't be found this answers false, so a check that found a release
// still reports it.
bool running_copy_is_portable() {
    auto exe = running_executable();
    return exe && is_portable(config::store_file_path(), *exe);
}

}  // namespace

boost::asio::awaitable<command::Result> updater_check(const command::CallWith<UpdaterCheckArgs>& call) {
    auto source = configured_source();
    if (!source) co_return std::unexpected(source.error());
    auto limit = default_check_limit;
    if (auto ms = call.args.timeout) {
        // A timeout of 0 becomes 1 ms and 300000 becomes 120000.
        limit = std::clamp(std::chrono::milliseconds(*ms), std::chrono::milliseconds(1), longest_check_limit);
    }
    // The portable test reads the file system too, so it runs with the check off the workers, on the
    // pool of jobs that wait on the network.
    auto check = [source = *source, limit]() -> command::Result {
        auto found = check_for_update(source, command::product_version, limit);
        if (!found) return std::unexpected(found.error());
        // Two layers: the outer expected holds a failure, the inner optional is empty when there
        // is nothing newer.
        if (!*found) return Json(nullptr);
        const Release& release = **found;
        return Json{{"version", release.version},
                    {"currentVersion", std::string(command::product_version)},
                    {"date", release.pub_date},
                    {"body", release.notes},
                    {"portable", running_copy_is_portable()}};
    };
    co_return co_await command::run_waiting(call.app.runtime, check);
}

boost::asio::awaitable<command::Result> updater_download_and_install(const command::CallWith<DownloadAndInstallArgs>& call) {
    auto source = configured_source();
    if (!source) co_return std::unexpected(source.error());
    auto exe = running_executable();
    if (!exe) co_return std::unexpected(exe.error());
    auto install = [source = *source, version = call.args.version, exe = *exe]()
        -> std::expected<void, std::string> {
        auto found = check_for_update(source, command::product_version, default_check_limit);
        if (!found) return std::unexpected(found.error());
        // The emptiness test must come first, since the second operand dereferences the release.
        // Versions are compared as text, so "v1.2.0" doesn't match an offered "1.2.0".
        if (!*found || (*found)->version != version) {
            return std::unexpected("version " + version + " is no longer offered; check again");
        }
        // The address and signature come from the manifest just fetched, not from the page.
        return install_update(source, **found, exe);
    };
    auto installed = co_await command::run_waiting(call.app.runtime, install);
    if (!installed) co_return std::unexpected(installed.error());
    co_return Json(nullptr);
}

}  // namespace quorvane::update
