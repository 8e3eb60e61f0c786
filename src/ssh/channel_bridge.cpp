/*
 * Carries bytes both ways between a socket and an SSH forwarding channel, in short non-blocking
 * steps. `advance()` drives everything: it first opens the channel, tells the outcome through the
 * `OpenedFn`, then shuttles data until both directions have ended or one fails, and answers false
 * when the bridge is finished. Each direction has its own buffer, refilled only once it is empty,
 * so a slow reader on one side holds back the other side's sender. `poll_events()` derives from
 * the same buffer state what the socket should be watched for.
 */
#include "ssh/detail/channel_bridge.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace quorvane::ssh::detail {
namespace {

// A pass reads at most one buffer in each direction, so with 64 KiB buffers one wake moves no more
// than 1 MiB each way.
constexpr int max_steps_per_wake = 16;

class ChannelBridge final : public ServedChannel {
public:
    ChannelBridge(ssh_session session, std::shared_ptr<BridgeRequest> request, OpenedFn opened)
        : session_(session), request_(std::move(request)), opened_(std::move(opened)), channel_(ssh_channel_new(session)), from_channel_(request_->buffer_bytes), from_socket_(request_->buffer_bytes) {
        // The steps rely on EAGAIN to learn that the socket has nothing to give or no room; a
        // blocking socket would stall the whole session here.
        const int fd = request_->socket.get();
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }

    // A bridge dropped before its open was settled, by cancellation for instance, still answers
    // whoever waits for it. After an earlier report this call does nothing.
    ~ChannelBridge() override {
        report(std::unexpected(std::string("the connection closed")));
        if (channel_) ssh_channel_free(channel_);
    }

    ssh_channel libssh_channel() const override { return channel_; }

    bool advance() override {
        // The constructor cannot return an error, so a failed channel allocation is told at the
        // first step.
        if (!channel_) {
            report(std::unexpected(std::string(ssh_get_error(session_))));
            return false;
        }
        if (request_->cancelled && request_->cancelled->load()) return false;
        if (!open_) {
            if (lost_) {
                report(std::unexpected(std::string(ssh_get_error(session_))));
                return false;
            }
            int rc = ssh_channel_open_forward(channel_, request_->host.c_str(), static_cast<int>(request_->port),
                                              request_->originator_host.c_str(), static_cast<int>(request_->originator_port));
            // The open is still under way; the next call repeats it with the same arguments to
            // carry it on.
            if (rc == SSH_AGAIN) return true;
            if (rc != SSH_OK) {
                report(std::unexpected(std::string(ssh_get_error(session_))));
                return false;
            }
            open_ = true;
            report({});
        }
        if (lost_) return false;
        // Bounded, so one busy bridge cannot starve the connection's other channels.
        for (int i = 0; i < max_steps_per_wake && move_once(); ++i) {
        }
        if (failed_) return false;
        // Both directions ended: each side's end of stream reached the other.
        return !(socket_shut_ && channel_eof_sent_);
    }

    void connection_lost() override { lost_ = true; }

    int poll_fd() const override { return request_->socket.get(); }
    short poll_events() const override {
        // Poll is level-triggered: asking for POLLIN while socket bytes wait for channel window,
        // or for POLLOUT with nothing to send, would wake the loop again and again for no work.
        if (!open_ || failed_) return 0;
        short events = 0;
        if (socket_pending_ == 0 && !socket_eof_) events |= POLLIN;
        if (channel_pending_ > 0) events |= POLLOUT;
        return events;
    }

private:
    // Tells the outcome of the open at most once. The callback is taken out of the member before
    // it runs, so a later report, including the destructor's, finds it empty.
    void report(std::expected<void, std::string> result) {
        if (!opened_) return;
        auto fn = std::exchange(opened_, nullptr);
        fn(std::move(result));
    }

    // One step each way; true while something moved.
    bool move_once() {
        bool moved = false;
        const int fd = request_->socket.get();

        // Channel to socket.
        if (channel_pending_ == 0 && !channel_eof_) {
            int n = ssh_channel_read_nonblocking(channel_, from_channel_.data(), static_cast<std::uint32_t>(from_channel_.size()), 0);
            if (n > 0) {
                channel_pending_ = static_cast<std::size_t>(n);
                channel_offset_ = 0;
                moved = true;
            } else if (n == SSH_EOF) {
                channel_eof_ = true;
                moved = true;
            } else if (n == SSH_ERROR) {
                failed_ = true;
                return false;
            }
        }
        // A short send keeps the rest for the next pass: of 1000 bytes with 600 taken, the offset
        // becomes 600 and 400 stay pending, and no new channel read happens until those are gone.
        if (channel_pending_ > 0) {
            auto w = ::send(fd, from_channel_.data() + channel_offset_, channel_pending_, MSG_NOSIGNAL);
            if (w > 0) {
                channel_offset_ += static_cast<std::size_t>(w);
                channel_pending_ -= static_cast<std::size_t>(w);
                moved = true;
            } else if (w < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                failed_ = true;
                return false;
            }
        }
        // The channel's end is passed on only after its last bytes are sent. Just the writing half
        // is shut, so the local side can still send its answer.
        if (channel_eof_ && channel_pending_ == 0 && !socket_shut_) {
            ::shutdown(fd, SHUT_WR);
            socket_shut_ = true;
            moved = true;
        }

        // Socket to channel.
        if (socket_pending_ == 0 && !socket_eof_) {
            auto r = ::recv(fd, from_socket_.data(), from_socket_.size(), 0);
            if (r > 0) {
                socket_pending_ = static_cast<std::size_t>(r);
                socket_offset_ = 0;
                moved = true;
            } else if (r == 0) {
                socket_eof_ = true;
                moved = true;
            } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                failed_ = true;
                return false;
            }
        }
        if (socket_pending_ > 0) {
            // Writing no more than the peer's window keeps the write from depending on the window
            // growing. With 65536 bytes pending and a window of 32768, at most 32768 go now; with
            // a window of zero they all stay pending.
            auto room = std::min<std::size_t>(ssh_channel_window_size(channel_), socket_pending_);
            if (room > 0) {
                int w = ssh_channel_write(channel_, from_socket_.data() + socket_offset_, static_cast<std::uint32_t>(room));
                if (w == SSH_ERROR) {
                    failed_ = true;
                    return false;
                }
                if (w > 0) {
                    socket_offset_ += static_cast<std::size_t>(w);
                    socket_pending_ -= static_cast<std::size_t>(w);
                    moved = true;
                }
            }
        }
        // As in the other direction, the end of stream must follow the buffered bytes, or the tail
        // of the data would be lost.
        if (socket_eof_ && socket_pending_ == 0 && !channel_eof_sent_) {
            ssh_channel_send_eof(channel_);
            channel_eof_sent_ = true;
            moved = true;
        }
        return moved;
    }

    ssh_session session_;
    std::shared_ptr<BridgeRequest> request_;
    OpenedFn opened_;
    ssh_channel channel_;
    bool open_ = false;
    // Only recorded by `connection_lost()`; the next `advance()` acts on it.
    bool lost_ = false;
    bool failed_ = false;

    std::vector<char> from_channel_;
    // The unsent part of the buffer starts at the offset and is `channel_pending_` bytes long; the
    // socket direction keeps the same rule.
    std::size_t channel_offset_ = 0, channel_pending_ = 0;
    bool channel_eof_ = false;
    bool socket_shut_ = false;

    std::vector<char> from_socket_;
    std::size_t socket_offset_ = 0, socket_pending_ = 0;
    bool socket_eof_ = false;
    bool channel_eof_sent_ = false;
};

}  // namespace

ChannelMaker channel_bridge(BridgeRequest request) {
    // The request owns its socket, so the maker holds it by shared pointer and stays copyable.
    // Bridges made from one maker would share that one socket.
    auto shared = std::make_shared<BridgeRequest>(std::move(request));
    return [shared](ssh_session s, OpenedFn opened) -> std::unique_ptr<ServedChannel> {
        return std::make_unique<ChannelBridge>(s, shared, std::move(opened));
    };
}

}  // namespace quorvane::ssh::detail
