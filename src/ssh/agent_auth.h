#pragma once
#include <libssh/libssh.h>

#include <expected>
#include <string>

namespace quorvane::ssh::detail {

// Logs a connected session in with the keys of the agent at $SSH_AUTH_SOCK, one key after
// another in the agent's order, certificates skipped. Runs on the connection's owner thread; an
// abandoned connection (its transport closed) ends every wait on the agent.
std::expected<void, std::string> ssh_agent_auth(ssh_session session, const std::string& user);

}  // namespace quorvane::ssh::detail
