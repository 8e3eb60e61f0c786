#pragma once
// Blocking message I/O on an agent socket that gives up when the SSH connection it serves ends:
// every wait also watches the connection's transport, so an abandoned connect leaves no thread
// waiting on an agent that never answers.
#include <expected>
#include <string>
#include <string_view>

#include "util/unique_fd.h"

namespace quorvane::ssh::detail::agent {

// Connects to the agent socket at `path`. While its listen queue is full the connect is tried
// again every 50 ms. The error is the system's text ("No such file or directory (os error 2)").
std::expected<util::UniqueFd, std::string> connect_agent_socket(const std::string& path, int give_up_fd);

// Writes one message: the length prefix, then `body`.
std::expected<void, std::string> send_message(int fd, std::string_view body, int give_up_fd);

// Reads one message and answers its body. The peer closing between messages is the error
// `peer_closed_text`.
std::expected<std::string, std::string> receive_message(int fd, int give_up_fd);

inline const std::string peer_closed_text = "the agent closed the connection";
inline const std::string gave_up_text = "the SSH connection ended";

}  // namespace quorvane::ssh::detail::agent
