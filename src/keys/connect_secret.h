#pragma once
// The secret a connection may fill in, read from the per-server store.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane::keys {

// A saved server's secret for filling in a missing password or passphrase before connecting.
// Unlike the secret commands, a system without any secret storage reads as "no secret" here, so a
// server whose key has no passphrase still connects; other store failures are errors.
std::expected<std::optional<std::string>, std::string> secret_for_connect(std::string_view server_id);

}  // namespace quorvane::keys
