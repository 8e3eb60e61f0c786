#pragma once
// A small SSH server on libssh's server API for what a real sshd cannot be made to do: keep
// asking keyboard-interactive questions, or show a host key of any type we pick. Listens on
// 127.0.0.1 on a free port and serves one connection at a time until it goes.
#include <atomic>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "support/temp_home.h"
#include "util/unique_fd.h"

struct ssh_bind_struct;
struct ssh_session_struct;

namespace quorvane::test {

struct FakeSshServerScript {
    // The host key's type, as `ssh-keygen -t` names it.
    std::string host_key_type = "ed25519";
    // Keyboard-interactive is the only way in: every answer set gets another question with one
    // hidden prompt, until this many sets came in (none: never), which the server accepts.
    std::optional<int> accept_after_answer_sets;
};

class FakeSshServer {
public:
    explicit FakeSshServer(FakeSshServerScript script = {});
    ~FakeSshServer();
    FakeSshServer(const FakeSshServer&) = delete;
    FakeSshServer& operator=(const FakeSshServer&) = delete;

    int port() const { return port_; }
    std::filesystem::path host_public_key() const { return dir_.path() / "host_key.pub"; }
    // Answer sets of the latest connection; final once its client has the server's verdict.
    int answer_sets() const { return answer_sets_; }

private:
    void serve();
    void serve_connection(ssh_session_struct* session);

    FakeSshServerScript script_;
    TempDir dir_;
    ssh_bind_struct* bind_ = nullptr;
    int port_ = 0;
    util::UniqueFd stop_;
    std::atomic<int> answer_sets_{0};
    std::mutex mutex_;
    int current_fd_ = -1;
    std::thread thread_;
};

}  // namespace quorvane::test
