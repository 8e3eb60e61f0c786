#pragma once
// A saved server as the login of a connection the back end opens by itself (a jump server, SFTP,
// a remote probe).
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane::config {

// The fields of the SSH connection parameters that a saved server fills. Every other field of
// those parameters keeps its default: term "xterm-256color", 80 x 24, no start-up command, folder,
// forwards or environment, no preset and no shell integration.
struct ServerLogin {
    std::string host;
    std::uint16_t port = 22;
    std::string user;
    std::string auth;
    std::optional<std::string> password;    // auth "password": the stored secret, if any
    std::optional<std::string> key_path;    // the server's keyRef, unresolved
    std::optional<std::string> passphrase;  // auth "key": the stored secret, if any
    std::string server_id;
    std::optional<std::string> jump_server_id;
};

// The first saved server with exactly this id. Reads servers.toml without the store lock and
// writes nothing. Errors: the store's read or parse text, "server not found", the credential
// store's text (no reachable credential store at all reads as no secret).
std::expected<ServerLogin, std::string> find_server(std::string_view id);

}  // namespace quorvane::config
