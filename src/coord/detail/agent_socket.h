#pragma once
#include <expected>
#include <filesystem>
#include <string>

#include "util/unique_fd.h"

namespace quorvane::coord::detail {

// The listening agent socket and the lock that makes this process its only server.
struct AgentSocket {
    util::UniqueFd lock;
    util::UniqueFd listener;
    std::filesystem::path path;
};

// Makes the socket at the configured place: its folder 0700, the socket 0600, one server at a time
// by an flock on "<socket>.lock". Fails with the operating system's text.
std::expected<AgentSocket, std::string> open_agent_socket();

// Whether the connected peer runs as this user.
bool peer_is_same_user(int fd);

}  // namespace quorvane::coord::detail
