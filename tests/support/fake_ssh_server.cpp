#include "support/fake_ssh_server.h"

#include <libssh/libssh.h>
#include <libssh/server.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <stdexcept>

#include "support/run_program.h"

namespace quorvane::test {
namespace {

void ask_for_password(ssh_message msg) {
    const char* prompts[] = {"Password: "};
    char echo[] = {0};
    ssh_message_auth_interactive_request(msg, "", "", 1, prompts, echo);
}

}  // namespace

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

void FakeSshServer::serve_connection(ssh_session_struct* session) {
    {
        std::lock_guard lock(mutex_);
        current_fd_ = ssh_get_fd(session);
        // Stopped while accepting: the shutdown in the destructor missed this connection.
        pollfd stop{stop_.get(), POLLIN, 0};
        if (::poll(&stop, 1, 0) == 1) ::shutdown(current_fd_, SHUT_RDWR);
    }
    answer_sets_ = 0;
    if (ssh_handle_key_exchange(session) == SSH_OK) {
        ssh_set_auth_methods(session, SSH_AUTH_METHOD_INTERACTIVE);
        while (ssh_message msg = ssh_message_get(session)) {
            const bool kbdint =
                ssh_message_type(msg) == SSH_REQUEST_AUTH && ssh_message_subtype(msg) == SSH_AUTH_METHOD_INTERACTIVE;
            if (ssh_message_type(msg) == SSH_REQUEST_SERVICE) {
                ssh_message_service_reply_success(msg);
            } else if (kbdint && !ssh_message_auth_kbdint_is_response(msg)) {
                ask_for_password(msg);
            } else if (kbdint) {
                const int sets = ++answer_sets_;
                if (script_.accept_after_answer_sets && sets >= *script_.accept_after_answer_sets) {
                    ssh_message_auth_reply_success(msg, 0);
                } else {
                    ask_for_password(msg);
                }
            } else {
                if (ssh_message_type(msg) == SSH_REQUEST_AUTH) ssh_message_auth_set_methods(msg, SSH_AUTH_METHOD_INTERACTIVE);
                ssh_message_reply_default(msg);
            }
            ssh_message_free(msg);
        }
    }
    ssh_disconnect(session);
    std::lock_guard lock(mutex_);
    current_fd_ = -1;
}

}  // namespace quorvane::test
