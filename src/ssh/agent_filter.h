#pragma once
// An agent of our own that libssh is pointed at instead of the real one. It lists a single
// identity, the one currently offered, and passes sign requests for that key on to the real
// agent unchanged (libssh's RSA SHA-2 flag included). So each key gets an attempt, and a verdict,
// of its own, and keys we skip never reach the server.
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "ssh/agent_protocol.h"
#include "util/unique_fd.h"

namespace quorvane::ssh::detail::agent {

class OneKeyAgent {
public:
    // Serves on its own thread until destroyed. `upstream_fd` (the real agent) and `give_up_fd`
    // (the SSH transport) are borrowed and must outlive this.
    static std::expected<std::unique_ptr<OneKeyAgent>, std::string> start(int upstream_fd, int give_up_fd);
    ~OneKeyAgent();
    OneKeyAgent(const OneKeyAgent&) = delete;
    OneKeyAgent& operator=(const OneKeyAgent&) = delete;

    // The end libssh talks to; whoever takes it closes it (libssh does, when its session is freed).
    int release_client_end() { return client_end_.release(); }

    // What the next request for identities lists; forgets the failure of the previous key.
    void offer(Identity identity);

    // Why the real agent gave no signature for the offered key, if it did not: libssh reports
    // only that signing failed.
    std::optional<std::string> take_failure();

private:
    OneKeyAgent(util::UniqueFd ours, util::UniqueFd theirs, int upstream_fd, int give_up_fd);
    void serve();
    std::string answer(const std::string& request);
    std::string forward_sign_request(const std::string& request);

    util::UniqueFd ours_;
    util::UniqueFd client_end_;
    int upstream_fd_;
    int give_up_fd_;
    std::mutex mutex_;
    Identity offered_;
    std::optional<std::string> failure_;
    std::thread thread_;
};

}  // namespace quorvane::ssh::detail::agent
