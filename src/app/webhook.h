#pragma once
#include <expected>
#include <optional>
#include <string>

#include "command/call.h"

namespace quorvane::app {

// Command `send_webhook`: checks the address, then posts on the blocking pool.
boost::asio::awaitable<command::Result> send_webhook(const command::Call&);

// Builds, sends and judges one POST with a fresh client, bounded by 10 seconds up to the answer's
// head. Failures read "webhook: " and the client's description. Blocking.
std::expected<void, std::string> webhook_post(std::string url, std::string text, std::optional<std::string> format);

}  // namespace quorvane::app
