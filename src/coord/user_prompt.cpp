#include <boost/asio/this_coro.hpp>

#include "coord/asker.h"
#include "coord/detail/prompts.h"
#include "coord/detail/user_prompt.h"

namespace quorvane::coord {
namespace detail {
namespace {

// Takes the prompt's slot out of the registry; the slot closes, and so wakes its waiter, only
// when the caller lets go of it, after the unlock.
std::optional<ReplySender> take_slot(CoordState& state, const std::string& request_id) {
    std::optional<ReplySender> slot;
    state.pending_approvals.with([&](SlotMap& pending) {
        if (auto node = pending.extract(request_id)) slot.emplace(std::move(node.mapped()));
    });
    return slot;
}

}  // namespace

boost::asio::awaitable<std::optional<std::string>> ask_user(command::AppContext& app, CoordState& state, Asker& asker,
                                                            const std::string& request_id, const Json& payload) {
    auto [sender, receiver] = make_reply_slot(co_await boost::asio::this_coro::executor);
    // In the map before the page hears of it, so an answer that comes at once finds its entry.
    state.pending_approvals.with([&](SlotMap& pending) { pending.insert_or_assign(request_id, std::move(sender)); });
    emit_to_main(app, "coord-approve", payload);
    // Held only once shown, so that the page hears of the prompt's end after it heard of the
    // prompt; an agent that left before is caught here.
    std::optional<std::string> decision;
    if (asker.hold_prompt(request_id)) {
        decision = co_await receiver.wait(prompt_answer_limit);
        asker.release_prompt(request_id);
    }
    if (!decision) {
        take_slot(state, request_id);
        // An answer could only act for a request that has ended: the page takes the prompt down.
        emit_to_main(app, "coord-approve-dropped", Json{{"reqId", request_id}});
    }
    co_return decision;
}

}  // namespace detail

void drop_prompts_of(CoordState& state, Asker& asker) {
    // Each prompt's waiter wakes as its slot closes, and ends the prompt as unanswered.
    for (const std::string& id : asker.leave()) detail::take_slot(state, id);
}

}  // namespace quorvane::coord
