#include <libssh/callbacks.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <mutex>

#include "ssh/detail/connection.h"
#include "ssh/subsystem.h"
#include "util/unique_fd.h"

namespace quorvane::ssh {

// The owner thread's own libssh calls poll every descriptor of the connection and may swallow
// its shared wake-up; this channel's readiness is a descriptor of its own, which only it drains.
struct SubsystemChannel::Shared {
    std::mutex mutex;
    std::deque<std::string> outgoing;
    bool closing = false;
    util::UniqueFd ready{::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)};

    void signal() {
        std::uint64_t one = 1;
        (void)!::write(ready.get(), &one, sizeof one);
    }
    void drain() {
        std::uint64_t count;
        while (::read(ready.get(), &count, sizeof count) > 0) {
        }
    }
};

namespace {

// libssh by itself keeps a channel's window between 0.64 and 1.28 MB, topping it up from a read
// only once it has fallen under the lower mark; on a loaded machine the server used that up long
// before the top-up reached it, and a download spent most of its time waiting for window. A read
// that asks for more than the window and what is buffered grows the window to the size asked for.
constexpr std::uint32_t receive_window_bytes = 4 * 1024 * 1024;
// What a read asks for while less than half of the window has been taken: no more than the window
// then still admits, so the window is grown once per half window rather than by every read.
constexpr std::uint32_t plain_read_bytes = receive_window_bytes / 2;
constexpr std::uint32_t max_write_bytes = 32 * 1024;
// The timeout of a read that takes only what the transport already holds.
constexpr int no_wait_ms = 0;

class Served final : public detail::ServedChannel {
public:
    Served(ssh_session session, std::string name, std::shared_ptr<SubsystemChannel::Shared> shared,
           std::weak_ptr<SubsystemListener> listener)
        : session_(session), name_(std::move(name)), shared_(std::move(shared)), listener_(std::move(listener)), channel_(ssh_channel_new(session)) {}

    ~Served() override {
        report(std::unexpected("open channel failed: the connection closed"));
        end(lost_ ? "the connection closed" : "the channel closed");
        if (channel_) ssh_channel_free(channel_);
    }

    bool advance() override {
        if (!channel_) {
            report(std::unexpected("open channel failed: " + std::string(ssh_get_error(session_))));
            return false;
        }
        {
            std::lock_guard lock(shared_->mutex);
            if (shared_->closing) return false;
        }
        if (step_ != Step::serving) shared_->drain();  // nothing is sent before the subsystem starts
        if (step_ == Step::open) {
            if (lost_) {
                report(std::unexpected("open channel failed: " + std::string(ssh_get_error(session_))));
                return false;
            }
            int rc = ssh_channel_open_session(channel_);
            if (rc == SSH_AGAIN) return true;
            if (rc != SSH_OK) {
                report(std::unexpected("open channel failed: " + std::string(ssh_get_error(session_))));
                return false;
            }
            step_ = Step::request;
        }
        if (step_ == Step::request) {
            // Asked again while the answer is pending: a server that refuses the subsystem says
            // so at once, and a caller told "opened" before that would wait for a subsystem that
            // never speaks.
            int rc = ssh_channel_request_subsystem(channel_, name_.c_str());
            if (rc == SSH_AGAIN) return true;
            if (rc != SSH_OK) {
                report(std::unexpected("request " + name_ + " failed: " + std::string(ssh_get_error(session_))));
                return false;
            }
            step_ = Step::serving;
            report({});
        }
        write_outgoing();
        return read_incoming();
    }

    void connection_lost() override { lost_ = true; }

    // Counted like a shell's, so a window left open with nothing moving lets its connection go.
    ssh_channel libssh_channel() const override { return channel_; }

    int poll_fd() const override { return shared_->ready.get(); }
    short poll_events() const override { return POLLIN; }

private:
    enum class Step { open,
                      request,
                      serving };

    std::shared_ptr<SubsystemListener> listener() const { return listener_.lock(); }

    void report(std::expected<void, std::string> result) {
        if (reported_) return;
        reported_ = true;
        if (!result) ended_ = true;  // a channel that never opened has nothing to end
        if (auto l = listener()) l->opened(std::move(result));
    }

    void end(const char* reason) {
        if (ended_) return;
        ended_ = true;
        if (auto l = listener()) l->ended(reason);
    }

    // Only as much as the server's window admits, so the thread never waits on it.
    void write_outgoing() {
        std::deque<std::string> queue;
        shared_->drain();
        {
            std::lock_guard lock(shared_->mutex);
            queue.swap(shared_->outgoing);
        }
        write_queue(queue);
        if (queue.empty()) return;
        // What did not fit goes back in front of anything sent meanwhile.
        std::lock_guard lock(shared_->mutex);
        for (auto it = queue.rbegin(); it != queue.rend(); ++it) shared_->outgoing.push_front(std::move(*it));
    }

    void write_queue(std::deque<std::string>& queue) {
        while (!queue.empty()) {
            auto& front = queue.front();
            while (offset_ < front.size()) {
                auto room = std::min<std::uint32_t>(ssh_channel_window_size(channel_), max_write_bytes);
                if (room == 0) break;
                auto n = std::min<std::size_t>(room, front.size() - offset_);
                int rc = ssh_channel_write(channel_, front.data() + offset_, static_cast<std::uint32_t>(n));
                if (rc == SSH_ERROR) {
                    write_failed_ = true;
                    return;
                }
                if (rc <= 0) break;
                offset_ += static_cast<std::size_t>(rc);
            }
            if (offset_ < front.size()) return;
            offset_ = 0;
            queue.pop_front();
        }
    }

    // False once the channel has ended; everything that came before its end was told.
    bool read_incoming() {
        for (;;) {
            // The subsystem's error output is read only so it cannot fill the window. It goes
            // first: reading a stream may take further packets off the transport, and what the
            // last read of a round took in must not wait in libssh for the next wake-up.
            int err = ssh_channel_read_nonblocking(channel_, buffer_.get(), plain_read_bytes, 1);
            if (err > 0) taken_since_grown_ += static_cast<std::uint32_t>(err);
            const bool grow = taken_since_grown_ >= plain_read_bytes;
            int n = ssh_channel_read_timeout(channel_, buffer_.get(), grow ? receive_window_bytes : plain_read_bytes, 0,
                                             no_wait_ms);
            if (grow && n >= 0) taken_since_grown_ = 0;
            if (n > 0) {
                taken_since_grown_ += static_cast<std::uint32_t>(n);
                if (auto l = listener()) l->received(std::string_view(buffer_.get(), static_cast<std::size_t>(n)));
                continue;
            }
            if (err > 0) continue;
            if ((n < 0 && n != SSH_AGAIN) || lost_ || write_failed_ || ssh_channel_is_eof(channel_) ||
                ssh_channel_is_closed(channel_)) {
                end(lost_ ? "the connection closed" : "the channel closed");
                return false;
            }
            return true;
        }
    }

    ssh_session session_;
    std::string name_;
    std::shared_ptr<SubsystemChannel::Shared> shared_;
    std::weak_ptr<SubsystemListener> listener_;
    ssh_channel channel_;
    Step step_ = Step::open;
    bool lost_ = false;
    bool reported_ = false;
    bool ended_ = false;
    bool write_failed_ = false;
    std::size_t offset_ = 0;  // of the front of the outgoing queue, already written
    // Taken off the channel since its window was last grown to full size; the first read grows
    // the small window the channel opened with.
    std::uint32_t taken_since_grown_ = plain_read_bytes;
    // As large as the largest read may ask for.
    std::unique_ptr<char[]> buffer_ = std::make_unique_for_overwrite<char[]>(receive_window_bytes);
};

}  // namespace

SubsystemChannel::SubsystemChannel(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

SubsystemChannel::~SubsystemChannel() {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->closing = true;
        shared_->outgoing.clear();
    }
    shared_->signal();
}

void SubsystemChannel::send(std::string bytes) {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->outgoing.push_back(std::move(bytes));
    }
    shared_->signal();
}

std::unique_ptr<SubsystemChannel> open_subsystem(const SshConnection& connection, std::string name,
                                                 std::weak_ptr<SubsystemListener> listener) {
    auto shared = std::make_shared<SubsystemChannel::Shared>();
    detail::ChannelMaker make = [shared, name = std::move(name), listener = std::move(listener)](
                                    ssh_session s, detail::OpenedFn) -> std::unique_ptr<detail::ServedChannel> {
        return std::make_unique<Served>(s, name, shared, listener);
    };
    connection.handle->add_channel(std::move(make));
    return std::make_unique<SubsystemChannel>(std::move(shared));
}

}  // namespace quorvane::ssh
