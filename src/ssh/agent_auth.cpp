#include "ssh/agent_auth.h"

#include <unistd.h>

#include <cstdlib>

#include "ssh/agent_filter.h"
#include "ssh/agent_protocol.h"
#include "ssh/agent_socket.h"

namespace quorvane::ssh::detail {
namespace {

std::unexpected<std::string> unavailable(const std::string& reason) {
    return std::unexpected("ssh-agent not available (SSH_AUTH_SOCK is not set or the agent socket cannot be reached): " + reason);
}

std::unexpected<std::string> agent_error(const std::string& reason) {
    return std::unexpected("ssh-agent error: " + reason);
}

std::expected<std::vector<agent::Identity>, std::string> list_identities(int agent_fd, int give_up_fd) {
    const std::string request(1, static_cast<char>(agent::msg_request_identities));
    if (auto sent = agent::send_message(agent_fd, request, give_up_fd); !sent) return std::unexpected(sent.error());
    auto reply = agent::receive_message(agent_fd, give_up_fd);
    if (!reply) return std::unexpected(reply.error());
    return agent::read_identities_reply(*reply);
}

}  // namespace

std::expected<void, std::string> ssh_agent_auth(ssh_session session, const std::string& user) {
    const int transport = ssh_get_fd(session);
    const char* path = std::getenv("SSH_AUTH_SOCK");
    if (!path || !*path) return unavailable("SSH_AUTH_SOCK is not set");
    auto upstream = agent::connect_agent_socket(path, transport);
    if (!upstream) return unavailable(upstream.error());

    auto identities = list_identities(upstream->get(), transport);
    if (!identities) return agent_error(identities.error());
    if (identities->empty()) return std::unexpected(std::string("ssh-agent has no keys loaded (ssh-add <key>)"));

    auto filter = agent::OneKeyAgent::start(upstream->get(), transport);
    if (!filter) return agent_error(filter.error());
    const int client_end = (*filter)->release_client_end();
    if (ssh_set_agent_socket(session, client_end) != SSH_OK) {
        ::close(client_end);
        return agent_error(ssh_get_error(session));
    }

    // libssh signs an RSA key with rsa-sha2-512 or -256 as the server's server-sig-algs list them.
    std::string last_error;
    for (auto& identity : *identities) {
        if (agent::is_certificate_type(*agent::key_type_of(identity.blob))) continue;
        (*filter)->offer(std::move(identity));
        const int rc = ssh_userauth_agent(session, user.c_str());
        if (rc == SSH_AUTH_SUCCESS) return {};
        if (rc == SSH_AUTH_ERROR) {
            auto why = (*filter)->take_failure();
            last_error = " (last error: " + why.value_or(ssh_get_error(session)) + ")";
        }
    }
    return std::unexpected("authentication failed (agent: no key accepted)" + last_error);
}

}  // namespace quorvane::ssh::detail
