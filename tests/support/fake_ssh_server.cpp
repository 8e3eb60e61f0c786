#include "support/fake_ssh_server.h"

#include <libssh/libssh.h>
#include <libssh/server.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <stdexcept>

#include "support/run_program.h"

// The message accessors for public keys are marked deprecated in favour of callbacks; the message
// loop keeps the whole script in one readable place.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace quorvane::test {

FakeSshServer::FakeSshServer(FakeSshServerScript script) : script_(std::move(script)), stop_(::eventfd(0, EFD_CLOEXEC)) {
    const auto key = dir_.path() / "host_key";
    auto made = run_program({"/usr/bin/ssh-keygen", "-q", "-t", script_.host_key_type, "-N", "", "-f", key.string()}, "");
    if (made.exit_code != 0) throw std::runtime_error("ssh-keygen failed: " + made.err);

    ssh_bind b = ssh_bind_new();
    bind_ = b;
    int any_port = 0;
    if (ssh_bind_options_set(b, SSH_BIND_OPTIONS_BINDADDR, "127.0.0.1") != SSH_OK ||
        ssh_bind_options_set(b, SSH_BIND_OPTIONS_BINDPORT, &any_port) != SSH_OK ||
        ssh_bind_options_set(b, SSH_BIND_OPTIONS_HOSTKEY, key.c_str()) != SSH_OK || ssh_bind_listen(b) != SSH_OK) {
        std::string error = ssh_get_error(b);
        ssh_bind_free(b);
        throw std::runtime_error("fake ssh server: " + error);
    }
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    ::getsockname(ssh_bind_get_fd(b), reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve(); });
}

FakeSshServer::~FakeSshServer() {
    std::uint64_t one = 1;
    (void)!::write(stop_.get(), &one, sizeof one);
    {
        // A client that stays connected must not keep the server's thread.
        std::lock_guard lock(mutex_);
        if (current_fd_ >= 0) ::shutdown(current_fd_, SHUT_RDWR);
    }
    thread_.join();
    ssh_bind_free(bind_);
}

int FakeSshServer::answer_sets() const {
    std::lock_guard lock(mutex_);
    return answer_sets_;
}

std::vector<std::string> FakeSshServer::last_answers() const {
    std::lock_guard lock(mutex_);
    return last_answers_;
}

std::vector<std::string> FakeSshServer::offered_keys() const {
    std::lock_guard lock(mutex_);
    return offered_keys_;
}

bool FakeSshServer::serving() const {
    std::lock_guard lock(mutex_);
    return current_fd_ != -1;
}

void FakeSshServer::serve() {
    for (;;) {
        pollfd fds[2] = {{ssh_bind_get_fd(bind_), POLLIN, 0}, {stop_.get(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno != EINTR) return;
        if (fds[1].revents) return;
        if (!fds[0].revents) continue;
        ssh_session session = ssh_new();
        if (ssh_bind_accept(bind_, session) == SSH_OK) serve_connection(session);
        ssh_free(session);
    }
}

void FakeSshServer::serve_connection(ssh_session session) {
    {
        std::lock_guard lock(mutex_);
        current_fd_ = ssh_get_fd(session);
        answer_sets_ = 0;
        last_answers_.clear();
        offered_keys_.clear();
        // Stopped while accepting: the shutdown in the destructor missed this connection.
        pollfd stop{stop_.get(), POLLIN, 0};
        if (::poll(&stop, 1, 0) == 1) ::shutdown(current_fd_, SHUT_RDWR);
    }
    if (ssh_handle_key_exchange(session) == SSH_OK) {
        const int methods = SSH_AUTH_METHOD_INTERACTIVE | SSH_AUTH_METHOD_PUBLICKEY;
        ssh_set_auth_methods(session, methods);
        while (ssh_message msg = ssh_message_get(session)) {
            const int type = ssh_message_type(msg), subtype = ssh_message_subtype(msg);
            if (type == SSH_REQUEST_SERVICE) {
                ssh_message_service_reply_success(msg);
            } else if (type == SSH_REQUEST_AUTH && subtype == SSH_AUTH_METHOD_INTERACTIVE) {
                answer_kbdint(msg, session);
            } else if (type == SSH_REQUEST_AUTH && subtype == SSH_AUTH_METHOD_PUBLICKEY) {
                answer_publickey(msg);
            } else if (type == SSH_REQUEST_CHANNEL_OPEN && script_.ignore_channel_opens) {
                // Freed unanswered: the client waits for a reply that never comes.
            } else {
                if (type == SSH_REQUEST_AUTH) ssh_message_auth_set_methods(msg, methods);
                ssh_message_reply_default(msg);
            }
            ssh_message_free(msg);
        }
    }
    ssh_disconnect(session);
    std::lock_guard lock(mutex_);
    current_fd_ = -1;
}

void FakeSshServer::answer_kbdint(ssh_message msg, ssh_session session) {
    if (ssh_message_auth_kbdint_is_response(msg)) {
        int sets = 0;
        {
            std::lock_guard lock(mutex_);
            sets = ++answer_sets_;
            last_answers_.clear();
            const int n = ssh_userauth_kbdint_getnanswers(session);
            for (int i = 0; i < n; ++i) last_answers_.emplace_back(ssh_userauth_kbdint_getanswer(session, static_cast<unsigned>(i)));
        }
        if (script_.accept_after_answer_sets && sets >= *script_.accept_after_answer_sets) {
            ssh_message_auth_reply_success(msg, 0);
            return;
        }
    }
    std::vector<const char*> texts;
    std::vector<char> echo;
    for (const auto& p : script_.prompts) {
        texts.push_back(p.text.c_str());
        echo.push_back(p.echo ? 1 : 0);
    }
    ssh_message_auth_interactive_request(msg, "", "", static_cast<unsigned>(texts.size()), texts.data(), echo.data());
}

void FakeSshServer::answer_publickey(ssh_message msg) {
    char* base64 = nullptr;
    if (ssh_pki_export_pubkey_base64(ssh_message_auth_pubkey(msg), &base64) != SSH_OK) {
        ssh_message_reply_default(msg);
        return;
    }
    const std::string key = base64;
    ssh_string_free_char(base64);
    const bool accepted = script_.accepted_key && key == *script_.accepted_key;
    switch (ssh_message_auth_publickey_state(msg)) {
        case SSH_PUBLICKEY_STATE_NONE: {
            std::lock_guard lock(mutex_);
            offered_keys_.push_back(key);
        }
            if (accepted) {
                ssh_message_auth_reply_pk_ok_simple(msg);
                return;
            }
            break;
        case SSH_PUBLICKEY_STATE_VALID:
            if (accepted) {
                ssh_message_auth_reply_success(msg, script_.partial_success ? 1 : 0);
                return;
            }
            break;
        default:
            break;
    }
    ssh_message_auth_set_methods(msg, SSH_AUTH_METHOD_INTERACTIVE | SSH_AUTH_METHOD_PUBLICKEY);
    ssh_message_reply_default(msg);
}

}  // namespace quorvane::test
