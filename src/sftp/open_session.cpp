#include <mutex>

#include "sftp/detail/session.h"
#include "sftp/sftp.h"
#include "ssh/subsystem.h"

namespace quorvane::sftp {
namespace {

using Opened = std::expected<void, std::string>;

// Passes the channel's news to the engine once there is one; what came before it is kept.
class Relay final : public ssh::SubsystemListener {
public:
    std::shared_ptr<detail::ReplyCell<Opened>> opened_cell = std::make_shared<detail::ReplyCell<Opened>>();

    void attach(const std::shared_ptr<detail::Engine>& engine) {
        std::optional<std::string> ended;
        {
            std::lock_guard lock(mutex_);
            engine_ = engine;
            ended = ended_;
        }
        if (ended) engine->ended(*ended);
    }

    void opened(Opened result) override { opened_cell->set(std::move(result)); }

    void received(std::string_view bytes) override {
        if (auto e = engine()) e->received(bytes);
    }

    void ended(std::string reason) override {
        auto text = "I/O: " + reason;
        std::shared_ptr<detail::Engine> e;
        {
            std::lock_guard lock(mutex_);
            ended_ = text;
            e = engine_.lock();
        }
        if (e) e->ended(text);
    }

private:
    std::shared_ptr<detail::Engine> engine() {
        std::lock_guard lock(mutex_);
        return engine_.lock();
    }

    std::mutex mutex_;
    std::weak_ptr<detail::Engine> engine_;
    std::optional<std::string> ended_;
};

}  // namespace

boost::asio::awaitable<std::expected<SftpClient, std::string>> sftp_open_session(const ssh::SshConnection& connection) {
    auto relay = std::make_shared<Relay>();
    std::shared_ptr<ssh::SubsystemChannel> channel = ssh::open_subsystem(connection, "sftp", relay);
    auto opened = co_await detail::await_cell<Opened>(relay->opened_cell, detail::Clock::time_point::max(),
                                                      std::unexpected(std::string("open channel failed: Timeout")),
                                                      std::unexpected(std::string("abandoned")));
    if (!opened) co_return std::unexpected(opened.error());

    // The engine owns the channel and the relay, which only sees the engine: the session closes
    // when its last holder lets it go.
    detail::Engine::Send send = [channel, relay](std::string bytes) { channel->send(std::move(bytes)); };
    auto engine = std::make_shared<detail::Engine>(std::move(send), detail::request_limit);
    relay->attach(engine);
    auto session = co_await detail::start_session(std::move(engine));
    if (!session) co_return std::unexpected(session.error());
    co_return SftpClient(std::move(*session));
}

}  // namespace quorvane::sftp
