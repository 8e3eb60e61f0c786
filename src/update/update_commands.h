#pragma once
// The page's updater calls, run as tasks because they wait on the network and the disk:
//
//   plugin:updater|check                {timeout?}  -> null, or {version, currentVersion, date, body, portable}
//   plugin:updater|download_and_install {version}   -> null once the executable has been replaced
//
// `timeout` is in milliseconds. The install fetches the manifest again and refuses when it no
// longer offers `version`, so the page never names what gets downloaded.
#include "command/call.h"

namespace quorvane::update {

struct UpdaterCheckArgs {
    std::optional<std::uint64_t> timeout;
    static constexpr auto fields() {
        return std::tuple{command::arg("timeout", &UpdaterCheckArgs::timeout)};
    }
};

struct DownloadAndInstallArgs {
    std::string version;
    static constexpr auto fields() {
        return std::tuple{command::arg("version", &DownloadAndInstallArgs::version)};
    }
};

boost::asio::awaitable<command::Result> updater_check(const command::CallWith<UpdaterCheckArgs>& call);
boost::asio::awaitable<command::Result> updater_download_and_install(const command::CallWith<DownloadAndInstallArgs>& call);

}  // namespace quorvane::update
