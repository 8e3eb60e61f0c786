#include "sftp/detail/session.h"

namespace quorvane::sftp::detail {
namespace {

constexpr std::uint32_t protocol_version = 3;

std::unexpected<std::string> init_failed(const std::string& cause) { return std::unexpected("sftp init failed: " + cause); }

}  // namespace

boost::asio::awaitable<std::expected<std::shared_ptr<Session>, std::string>> start_session(std::shared_ptr<Engine> engine) {
    // Whatever version the server reports, the packets stay those of version 3.
    auto version = co_await engine->init(protocol_version);
    if (!version) co_return init_failed(version.error());
    auto offers = offers_of(version->extensions);
    if (offers.limits_offered) {
        auto reply = co_await engine->request(fxp::extended, BodyWriter().str("limits@openssh.com").take());
        if (!reply) co_return init_failed(reply.error());
        if (reply->type != fxp::extended_reply) co_return init_failed(failure_of(*reply));
        auto limits = decode_limits(reply->body);
        if (!limits) co_return init_failed(limits.error());
        apply_limits(offers.settings, *limits);
    }
    co_return std::make_shared<Session>(Session{std::move(engine), offers.settings});
}

}  // namespace quorvane::sftp::detail
