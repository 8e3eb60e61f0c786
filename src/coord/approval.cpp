#include "coord/approval.h"

#include <boost/asio/this_coro.hpp>
#include <optional>

#include "coord/detail/prompts.h"

namespace quorvane::coord {

boost::asio::awaitable<std::expected<void, std::string>> coord_request_approval(command::AppContext& app,
                                                                                CoordState& state, std::string key,
                                                                                Json payload) {
    if (!state.approve_required.load()) co_return std::expected<void, std::string>{};
    if (state.approved_for_session.load()) co_return std::expected<void, std::string>{};
    auto remembered = state.remembered_decisions.with([&](auto& decisions) -> std::optional<bool> {
        auto it = decisions.find(key);
        if (it == decisions.end()) return std::nullopt;
        return it->second;
    });
    if (remembered) {
        if (*remembered) co_return std::expected<void, std::string>{};
        co_return std::unexpected(std::string("refused — you chose to always refuse this for this session"));
    }

    std::string id = state.next_request_id("ap");
    auto [sender, receiver] = make_reply_slot(co_await boost::asio::this_coro::executor);
    // In the map before the page hears of it, so an answer that comes at once finds its entry.
    state.pending_approvals.with([&](auto& pending) { pending.insert_or_assign(id, std::move(sender)); });
    if (payload.is_object()) payload["reqId"] = id;
    detail::emit_to_main(app, "coord-approve", payload);

    std::optional<std::string> decision = co_await receiver.wait(detail::prompt_answer_limit);
    if (!decision) {
        // Dropped outside the lock: closing a slot must not run under the registry's lock.
        std::optional<ReplySender> left;
        state.pending_approvals.with([&](auto& pending) {
            if (auto node = pending.extract(id)) left.emplace(std::move(node.mapped()));
        });
        co_return std::unexpected(std::string("no answer — the approval prompt went unanswered"));
    }
    const std::string& d = *decision;
    if (d == "allow") co_return std::expected<void, std::string>{};
    if (d == "session") {
        state.approved_for_session.exchange(true);
        co_return std::expected<void, std::string>{};
    }
    if (d == "always" || d == "never") {
        const bool allow = d == "always";
        state.remembered_decisions.with([&](auto& decisions) { decisions.insert_or_assign(key, allow); });
        if (allow) co_return std::expected<void, std::string>{};
    }
    co_return std::unexpected(std::string("refused"));
}

}  // namespace quorvane::coord
