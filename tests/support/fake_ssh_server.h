#pragma once
// A small SSH server on libssh's server API for what a real sshd cannot be made to do: keep
// asking keyboard-interactive questions of any shape, grant partial success, show a host key of
// any type we pick, and tell which keys a client offered. Listens on 127.0.0.1 on a free port
// and serves one connection at a time until it goes.
#include <atomic>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_home.h"
#include "util/unique_fd.h"

struct ssh_bind_struct;
struct ssh_session_struct;
struct ssh_message_struct;

namespace quorvane::test {

struct FakePrompt {
    std::string text;
    bool echo = false;
};

struct FakeSshServerScript {
    // The host key's type, as `ssh-keygen -t` names it.
    std::string host_key_type = "ed25519";

    // Keyboard-interactive: every answer set gets another question with these prompts, until
    // this many sets came in (none: never), which the server accepts. Passwords are refused.
    std::vector<FakePrompt> prompts = {{"Password: ", false}};
    std::optional<int> accept_after_answer_sets;

    // Public keys: the one key the server takes, as the base64 field of its .pub line; with
    // `partial_success` a valid signature only earns partial success.
    std::optional<std::string> accepted_key;
    bool partial_success = false;

    // Channel opens get no answer at all, as from a server that hangs after the login.
    bool ignore_channel_opens = false;
};

class FakeSshServer {
public:
    explicit FakeSshServer(FakeSshServerScript script = {});
    ~FakeSshServer();
    FakeSshServer(const FakeSshServer&) = delete;
    FakeSshServer& operator=(const FakeSshServer&) = delete;

    int port() const { return port_; }
    std::filesystem::path host_public_key() const { return dir_.path() / "host_key.pub"; }

    // What the latest connection sent; final once its client has the server's last verdict.
    int answer_sets() const;
    std::vector<std::string> last_answers() const;
    // The keys offered, as base64 blobs, in order.
    std::vector<std::string> offered_keys() const;
    // Whether a client is connected now.
    bool serving() const;

private:
    void serve();
    void serve_connection(ssh_session_struct* session);
    void answer_kbdint(ssh_message_struct* msg, ssh_session_struct* session);
    void answer_publickey(ssh_message_struct* msg);

    FakeSshServerScript script_;
    TempDir dir_;
    ssh_bind_struct* bind_ = nullptr;
    int port_ = 0;
    util::UniqueFd stop_;
    std::thread thread_;

    mutable std::mutex mutex_;
    int current_fd_ = -1;
    int answer_sets_ = 0;
    std::vector<std::string> last_answers_;
    std::vector<std::string> offered_keys_;
};

}  // namespace quorvane::test
