#include "ssh/detail/authenticate.h"

#include "keys/key_path.h"
#include "ssh/agent_auth.h"
#include "ssh/detail/private_key.h"

namespace quorvane::ssh::detail {
namespace {

// Replies of the keyboard-interactive fallback looked at, the answer to its start included.
constexpr int max_kbdint_replies = 5;

std::unexpected<std::string> auth_error(ssh_session session) {
    return std::unexpected("auth error: " + std::string(ssh_get_error(session)));
}

std::expected<void, std::string> password_auth(ssh_session session, const ConnectParams& params) {
    const std::string password = params.password.value_or("");
    int rc = ssh_userauth_password(session, params.user.c_str(), password.c_str());
    if (rc == SSH_AUTH_SUCCESS) return {};
    if (rc == SSH_AUTH_ERROR) return auth_error(session);

    // Servers that take passwords only through keyboard-interactive get the same password for
    // every hidden prompt; prompts themselves are never shown.
    rc = ssh_userauth_kbdint(session, params.user.c_str(), "");
    for (int examined = 1;; ++examined) {
        if (rc == SSH_AUTH_SUCCESS) return {};
        if (rc == SSH_AUTH_ERROR) return auth_error(session);
        if (rc != SSH_AUTH_INFO || examined == max_kbdint_replies) {
            return std::unexpected(std::string("authentication failed (password)"));
        }
        const int prompts = ssh_userauth_kbdint_getnprompts(session);
        for (int i = 0; i < prompts; ++i) {
            char echo = 0;
            ssh_userauth_kbdint_getprompt(session, static_cast<unsigned>(i), &echo);
            if (ssh_userauth_kbdint_setanswer(session, static_cast<unsigned>(i), echo ? "" : password.c_str()) < 0) {
                return auth_error(session);
            }
        }
        rc = ssh_userauth_kbdint(session, params.user.c_str(), "");
    }
}

std::expected<void, std::string> key_auth(ssh_session session, const ConnectParams& params) {
    if (!params.key_path) return std::unexpected(std::string("keyPath is required for key auth"));
    const auto path = keys::resolve_key_path(*params.key_path);
    auto key = load_private_key(path, params.passphrase);
    if (!key) return std::unexpected("failed to load key " + path.string() + ": " + key.error());
    // libssh signs an RSA key with rsa-sha2-512 or -256 as the server's server-sig-algs allow:
    // current servers refuse SHA-1 "ssh-rsa" signatures.
    int rc = ssh_userauth_publickey(session, params.user.c_str(), key->get());
    if (rc == SSH_AUTH_SUCCESS) return {};
    if (rc == SSH_AUTH_ERROR) return auth_error(session);
    return std::unexpected(std::string("authentication failed (key)"));
}

}  // namespace

std::expected<void, std::string> ssh_authenticate(ssh_session session, const ConnectParams& params) {
    if (params.auth == "password") return password_auth(session, params);
    if (params.auth == "key") return key_auth(session, params);
    if (params.auth == "agent") return ssh_agent_auth(session, params.user);
    return std::unexpected("unsupported auth method: " + params.auth);
}

}  // namespace quorvane::ssh::detail
