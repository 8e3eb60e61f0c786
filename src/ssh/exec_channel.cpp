#include <array>

#include "ssh/detail/connection.h"
#include "ssh/detail/outcome.h"
#include "ssh/exec.h"

namespace quorvane::ssh {
namespace {

using Captured = std::expected<std::string, std::string>;

constexpr std::size_t read_chunk_bytes = 64 * 1024;

// Delivers the answer once; when the channel is never made or freed unanswered (the connection
// ended first), the waiting command still hears of it.
struct Delivery {
    std::shared_ptr<detail::Outcome<Captured>> cell = std::make_shared<detail::Outcome<Captured>>();
    ~Delivery() { cell->set(std::unexpected(std::string("open channel failed: the connection closed"))); }
};

class ExecServed final : public detail::ServedChannel {
public:
    ExecServed(ssh_session session, std::string command, std::size_t keep_bytes, std::shared_ptr<Delivery> delivery)
        : session_(session), command_(std::move(command)), keep_bytes_(keep_bytes), delivery_(std::move(delivery)), channel_(ssh_channel_new(session)) {}

    ~ExecServed() override {
        if (step_ == Step::reading) delivery_->cell->set(std::move(kept_));
        if (channel_) ssh_channel_free(channel_);
    }

    bool advance() override {
        if (!channel_ || (lost_ && step_ == Step::open)) return fail("open channel failed: ");
        if (step_ == Step::open) {
            int rc = ssh_channel_open_session(channel_);
            if (rc == SSH_AGAIN) return true;
            if (rc != SSH_OK) return fail("open channel failed: ");
            step_ = Step::exec;
        }
        if (step_ == Step::exec) {
            if (lost_) return fail("exec failed: ");
            int rc = ssh_channel_request_exec(channel_, command_.c_str());
            if (rc == SSH_AGAIN) return true;
            if (rc != SSH_OK) return fail("exec failed: ");
            step_ = Step::reading;
        }
        return read_output();
    }

    void connection_lost() override { lost_ = true; }
    ssh_channel libssh_channel() const override { return channel_; }

private:
    enum class Step { open,
                      exec,
                      reading,
                      done };

    bool fail(const char* prefix) {
        step_ = Step::done;
        delivery_->cell->set(std::unexpected(prefix + std::string(ssh_get_error(session_))));
        return false;
    }

    bool read_output() {
        for (;;) {
            // Error output is read first, only so it cannot fill the window and stall the output.
            int err = ssh_channel_read_nonblocking(channel_, buffer_.data(), static_cast<std::uint32_t>(buffer_.size()), 1);
            int n = ssh_channel_read_nonblocking(channel_, buffer_.data(), static_cast<std::uint32_t>(buffer_.size()), 0);
            if (n > 0) {
                if (kept_.size() < keep_bytes_) kept_.append(buffer_.data(), static_cast<std::size_t>(n));
                continue;
            }
            if (err > 0) continue;
            if (n < 0 || lost_ || ssh_channel_is_eof(channel_) || ssh_channel_is_closed(channel_)) {
                step_ = Step::done;
                delivery_->cell->set(std::move(kept_));
                return false;
            }
            return true;
        }
    }

    ssh_session session_;
    std::string command_;
    std::size_t keep_bytes_;
    std::shared_ptr<Delivery> delivery_;
    ssh_channel channel_;
    Step step_ = Step::open;
    bool lost_ = false;
    std::string kept_;
    std::array<char, read_chunk_bytes> buffer_;
};

}  // namespace

boost::asio::awaitable<std::expected<std::string, std::string>> exec_capture(const SshConnection& connection,
                                                                             std::string command,
                                                                             std::size_t keep_bytes) {
    auto delivery = std::make_shared<Delivery>();
    auto cell = delivery->cell;
    detail::ChannelMaker make = [delivery, command = std::move(command), keep_bytes](
                                    ssh_session s, detail::OpenedFn) -> std::unique_ptr<detail::ServedChannel> {
        return std::make_unique<ExecServed>(s, command, keep_bytes, delivery);
    };
    connection.handle->add_channel(std::move(make));
    delivery.reset();
    auto captured = co_await detail::await_outcome(std::move(cell), std::chrono::steady_clock::time_point::max());
    if (!captured) co_return std::unexpected(std::string("open channel failed: the connection closed"));
    co_return std::move(*captured);
}

}  // namespace quorvane::ssh
