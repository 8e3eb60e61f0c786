#pragma once
#include <libssh/libssh.h>

#include <expected>
#include <string>

#include "ssh/connect_params.h"

namespace quorvane::ssh::detail {

// Logs a connected session in by `params.auth`: "password" (with the keyboard-interactive
// fallback), "key" or "agent". Texts containing "authentication failed" are the server's definite refusal.
// Runs on the connection's owner thread.
std::expected<void, std::string> ssh_authenticate(ssh_session session, const ConnectParams& params);

}  // namespace quorvane::ssh::detail
