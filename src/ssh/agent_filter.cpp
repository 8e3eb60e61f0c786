#include "ssh/agent_filter.h"

#include <fcntl.h>
#include <sys/socket.h>

#include <utility>

#include "ssh/agent_socket.h"
#include "util/os_error.h"

namespace quorvane::ssh::detail::agent {

std::expected<std::unique_ptr<OneKeyAgent>, std::string> OneKeyAgent::start(int upstream_fd, int give_up_fd) {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return std::unexpected(util::last_os_error_text());
    util::UniqueFd ours(pair[0]), theirs(pair[1]);
    // libssh reads its end blocking; ours is polled beside the transport.
    ::fcntl(ours.get(), F_SETFL, ::fcntl(ours.get(), F_GETFL) | O_NONBLOCK);
    return std::unique_ptr<OneKeyAgent>(new OneKeyAgent(std::move(ours), std::move(theirs), upstream_fd, give_up_fd));
}

OneKeyAgent::OneKeyAgent(util::UniqueFd ours, util::UniqueFd theirs, int upstream_fd, int give_up_fd)
    : ours_(std::move(ours)), client_end_(std::move(theirs)), upstream_fd_(upstream_fd), give_up_fd_(give_up_fd) {
    thread_ = std::thread([this] { serve(); });
}

OneKeyAgent::~OneKeyAgent() {
    // Wakes the thread wherever it waits: on libssh's next request or on the real agent's reply.
    ::shutdown(ours_.get(), SHUT_RDWR);
    ::shutdown(upstream_fd_, SHUT_RDWR);
    thread_.join();
}

void OneKeyAgent::offer(Identity identity) {
    std::lock_guard lock(mutex_);
    offered_ = std::move(identity);
    failure_.reset();
}

std::optional<std::string> OneKeyAgent::take_failure() {
    std::lock_guard lock(mutex_);
    return std::exchange(failure_, std::nullopt);
}

void OneKeyAgent::serve() {
    for (;;) {
        auto request = receive_message(ours_.get(), give_up_fd_);
        if (!request) break;
        std::string reply = answer(*request);
        if (reply.empty()) break;
        if (!send_message(ours_.get(), reply, give_up_fd_)) break;
    }
    // libssh, waiting for a reply, sees the end of stream and fails its request.
    ::shutdown(ours_.get(), SHUT_RDWR);
}

// The reply to one of libssh's requests; empty when the real agent broke off.
std::string OneKeyAgent::answer(const std::string& request) {
    const std::string refuse(1, static_cast<char>(msg_failure));
    Identity offered;
    {
        std::lock_guard lock(mutex_);
        offered = offered_;
    }
    const auto type = static_cast<std::uint8_t>(request[0]);
    if (type == msg_request_identities) return identities_answer({offered});
    if (type != msg_sign_request) return refuse;
    auto sign = read_sign_request(std::string_view(request).substr(1));
    if (!sign || sign->key_blob != offered.blob) return refuse;
    return forward_sign_request(request);
}

std::string OneKeyAgent::forward_sign_request(const std::string& request) {
    auto fail = [this](std::string why) {
        std::lock_guard lock(mutex_);
        failure_ = std::move(why);
    };
    auto sent = send_message(upstream_fd_, request, give_up_fd_);
    auto reply = sent ? receive_message(upstream_fd_, give_up_fd_) : std::unexpected(sent.error());
    if (!reply) {
        fail(reply.error());
        return {};
    }
    if (static_cast<std::uint8_t>((*reply)[0]) != msg_sign_response) fail("the agent refused to sign");
    return *reply;
}

}  // namespace quorvane::ssh::detail::agent
