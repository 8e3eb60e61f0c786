#include "local/detail/local_session.h"
#include "local/local.h"
#include "session/session_manager.h"

namespace quorvane::local {

boost::asio::awaitable<app::Result> local_connect(const app::Call& call) {
    const auto& params = call.args.get<LocalParams>("params");
    auto launched = detail::local_pty_launch(call.app, params);
    if (!launched) co_return std::unexpected(launched.error());
    // A shell that has already ended is discarded here by the registry; the id is still the answer.
    call.app.sessions->register_session(launched->id, launched->flow, std::move(launched->input));
    co_return Json(launched->id);
}

}  // namespace quorvane::local
