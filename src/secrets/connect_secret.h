#pragma once
// The secret a connection may fill in, read from the per-server store.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane::secrets {

// A saved server's secret as read for a connection (the server itself and each jump server) or to
// tell whether one is stored. A system without any reachable secret storage reads as "no secret"
// here, so a server whose key has no passphrase still connects and a password is asked for as
// usual; other store failures are errors. Storing a secret never comes this way: it fails with the
// store's text.
std::expected<std::optional<std::string>, std::string> secret_for_connect(std::string_view server_id);

}  // namespace quorvane::secrets
