#pragma once
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "command/call.h"

namespace quorvane::update {

// The running program's file, also after an update has renamed a new file over it (the kernel then
// names the old one "<path> (deleted)").
std::expected<std::filesystem::path, std::string> running_executable();

// `plugin:process|restart` {}: starts the program file again in this process with the arguments it
// was started with. It answers only when that fails ("restart: " and the cause): on success the
// page that asked ends with the old program.
boost::asio::awaitable<command::Result> process_restart(const command::Call& call);

}  // namespace quorvane::update
