#include "ssh/detail/shell_channel.h"

#include <libssh/callbacks.h>

#include <algorithm>
#include <array>

namespace quorvane::ssh::detail {
namespace {

constexpr std::size_t read_chunk_bytes = 64 * 1024;
constexpr std::uint32_t max_write_bytes = 32 * 1024;

class ShellChannel final : public ServedChannel {
public:
    ShellChannel(ssh_session session, PtyRequest pty, std::shared_ptr<ShellStream> stream, OpenedFn opened)
        : session_(session), pty_(std::move(pty)), stream_(std::move(stream)), opened_(std::move(opened)), channel_(ssh_channel_new(session)) {
        // Only the end messages are watched: data stays in libssh's buffers until it is read, so
        // an unread channel is not widened.
        ssh_callbacks_init(&callbacks_);
        callbacks_.userdata = this;
        callbacks_.channel_eof_function = [](ssh_session, ssh_channel, void* self) {
            static_cast<ShellChannel*>(self)->eof_seen_ = true;
        };
        callbacks_.channel_close_function = [](ssh_session, ssh_channel, void* self) {
            static_cast<ShellChannel*>(self)->close_seen_ = true;
        };
        if (channel_) ssh_set_channel_callbacks(channel_, &callbacks_);
    }

    ~ShellChannel() override {
        report(std::unexpected(std::string("open channel failed: the connection closed")));
        stream_->end(eof_seen_ ? "eof" : "closed");
        if (channel_) {
            // libssh may keep the channel until the server's close arrives: it must not call back
            // into this object after it is gone.
            ssh_remove_channel_callbacks(channel_, &callbacks_);
            ssh_channel_free(channel_);
        }
    }

    ssh_channel libssh_channel() const override { return channel_; }

    bool advance() override {
        if (!channel_) {
            report(std::unexpected("open channel failed: " + std::string(ssh_get_error(session_))));
            return false;
        }
        if (step_ != Step::serving && !open_step()) return false;
        if (step_ != Step::serving) return true;
        write_requests();
        return read_output();
    }

    void connection_lost() override { lost_ = true; }

private:
    enum class Step { open,
                      pty,
                      shell,
                      serving };

    void report(std::expected<void, std::string> result) {
        if (!opened_) return;
        auto fn = std::exchange(opened_, nullptr);
        fn(std::move(result));
    }

    // A request the server refused is no failure: the shell may still run without it.
    bool refused(int rc) const { return rc == SSH_ERROR && ssh_get_error_code(session_) == SSH_REQUEST_DENIED && !lost_; }

    // False when the opening failed (reported).
    bool open_step() {
        if (lost_) {
            report(std::unexpected("open channel failed: " + std::string(ssh_get_error(session_))));
            return false;
        }
        if (step_ == Step::open) {
            int rc = ssh_channel_open_session(channel_);
            if (rc == SSH_AGAIN) return true;
            if (rc != SSH_OK) {
                report(std::unexpected("open channel failed: " + std::string(ssh_get_error(session_))));
                return false;
            }
            step_ = Step::pty;
        }
        if (step_ == Step::pty) {
            int rc = ssh_channel_request_pty_size(channel_, pty_.term.c_str(), static_cast<int>(pty_.cols),
                                                  static_cast<int>(pty_.rows));
            if (rc == SSH_AGAIN) return true;
            if (rc != SSH_OK && !refused(rc)) {
                report(std::unexpected("request_pty failed: " + std::string(ssh_get_error(session_))));
                return false;
            }
            step_ = Step::shell;
        }
        if (step_ == Step::shell) {
            int rc = ssh_channel_request_shell(channel_);
            if (rc == SSH_AGAIN) return true;
            if (rc != SSH_OK && !refused(rc)) {
                report(std::unexpected("request_shell failed: " + std::string(ssh_get_error(session_))));
                return false;
            }
            step_ = Step::serving;
            report({});
        }
        return true;
    }

    // Input goes out only as far as the server's window admits, so the thread never waits on it.
    void write_requests() {
        auto requests = stream_->take_requests();
        while (!requests.empty()) {
            auto& front = requests.front();
            if (auto* w = std::get_if<ShellWrite>(&front)) {
                while (!w->bytes.empty()) {
                    auto room = std::min<std::uint32_t>(ssh_channel_window_size(channel_), max_write_bytes);
                    if (room == 0) break;
                    auto n = std::min<std::size_t>(room, w->bytes.size());
                    int rc = ssh_channel_write(channel_, w->bytes.data(), static_cast<std::uint32_t>(n));
                    if (rc == SSH_ERROR) {
                        stream_->write_failed();
                        return;
                    }
                    if (rc <= 0) break;
                    w->bytes.erase(0, static_cast<std::size_t>(rc));
                }
                if (!w->bytes.empty()) break;
            } else if (auto* r = std::get_if<ShellResize>(&front)) {
                // Failures are ignored: the next resize says the same again.
                ssh_channel_change_pty_size(channel_, static_cast<int>(r->cols), static_cast<int>(r->rows));
            } else {
                ssh_channel_close(channel_);
            }
            requests.pop_front();
        }
        if (!requests.empty()) stream_->put_back(std::move(requests));
    }

    // False once the channel has ended and everything before its end was delivered.
    bool read_output() {
        bool drained = false;
        while (stream_->wants_output()) {
            // What libssh has at once is gathered into one delivery: a flood comes as packets of a
            // few KiB (the server reads its PTY that way), and every delivery wakes the reader.
            std::size_t n = 0;
            bool more = true;
            while (more && n < buffer_.size()) {
                int out = ssh_channel_read_nonblocking(channel_, buffer_.data() + n, static_cast<std::uint32_t>(buffer_.size() - n), 0);
                n += static_cast<std::size_t>(std::max(out, 0));
                // The server's error output joins the same stream.
                int err = n < buffer_.size() ? ssh_channel_read_nonblocking(channel_, buffer_.data() + n,
                                                                            static_cast<std::uint32_t>(buffer_.size() - n), 1)
                                             : 0;
                n += static_cast<std::size_t>(std::max(err, 0));
                more = out > 0 || err > 0;
                if (!more) drained = out < 0 || err < 0 || lost_;
            }
            if (n > 0) stream_->deliver(std::string_view(buffer_.data(), n));
            // Nothing more for now (or the end): the connection's poll says when there is more.
            if (!more) break;
        }
        if (!drained) return true;
        // The server's end-of-file came first unless it closed without one, or the connection went.
        stream_->end(eof_seen_ ? "eof" : "closed");
        return false;
    }

    ssh_session session_;
    PtyRequest pty_;
    std::shared_ptr<ShellStream> stream_;
    OpenedFn opened_;
    ssh_channel channel_;
    ssh_channel_callbacks_struct callbacks_{};
    Step step_ = Step::open;
    bool eof_seen_ = false;
    bool close_seen_ = false;
    bool lost_ = false;
    std::array<char, read_chunk_bytes> buffer_;
};

}  // namespace

ChannelMaker shell_channel(PtyRequest pty, std::shared_ptr<ShellStream> stream) {
    return [pty = std::move(pty), stream = std::move(stream)](ssh_session s, OpenedFn opened) -> std::unique_ptr<ServedChannel> {
        return std::make_unique<ShellChannel>(s, pty, stream, std::move(opened));
    };
}

}  // namespace quorvane::ssh::detail
