#pragma once
// One command run on a session channel of a connection, its standard output collected.
#include <boost/asio/awaitable.hpp>
#include <cstddef>
#include <expected>
#include <string>

#include "ssh/ssh.h"

namespace quorvane::ssh {

// Runs `command` with an exec request and reads the channel until its end of file, its close or
// the end of the connection. Standard output is kept while fewer than `keep_bytes` are kept (the
// chunk that crosses the mark goes in whole); the rest, and all error output, is read and dropped.
// Errors: "open channel failed: …", "exec failed: …" (also when the server refuses the request).
boost::asio::awaitable<std::expected<std::string, std::string>> exec_capture(const SshConnection& connection,
                                                                             std::string command,
                                                                             std::size_t keep_bytes);

}  // namespace quorvane::ssh
