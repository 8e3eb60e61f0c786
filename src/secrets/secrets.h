#pragma once
// Per-server secrets (a password or a key passphrase) in the desktop's credential store: one item
// per server with the attributes service "Quorvane" and account = the server id. Nothing here
// caches, copies or logs a secret, and no secret is ever written anywhere else: when no store
// answers, the call fails with the store's text.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane::secrets {

// The stored secret (the empty text included), nullopt when the server has none, or
// "keyring: <store text>" / "keyring get: <store text>".
std::expected<std::optional<std::string>, std::string> secret_get(std::string_view server_id);

// Creates or replaces the server's secret; "keyring: <store text>" / "keyring set: <store text>".
std::expected<void, std::string> secret_set(std::string_view server_id, std::string_view secret);

// Removes the server's secret; a server without one is no error. "keyring: <store text>" /
// "keyring delete: <store text>".
std::expected<void, std::string> secret_delete(std::string_view server_id);

}  // namespace quorvane::secrets
