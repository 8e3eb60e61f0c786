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

boost::asio::awaitable<command::Result> updater_check(const command::Call& call);
boost::asio::awaitable<command::Result> updater_download_and_install(const command::Call& call);

}  // namespace quorvane::update
