/*
 * Keeps two maps, from session id to input sender and to output flow, whose entries are added and
 * taken out together under one mutex. Commands look up the sender and queue a message for the
 * owner, who acts on it in its own task. Because a session's reader can end before the session is
 * registered, removals of unregistered ids are remembered, and a later registration is checked
 * against them first.
 */
#include "session/session_manager.h"

#include <optional>

namespace quorvane::session {

void SessionManager::register_session(const std::string& id, std::shared_ptr<OutputFlow> flow, InputSender input) {
    // Whatever is released here is released after the unlock: ending a queue wakes its owner.
    std::optional<InputSender> released_input;
    // Locals are destroyed in reverse order, so these holders must stay declared above the lock
    // guard to outlive it.
    std::shared_ptr<OutputFlow> released_flow;
    std::lock_guard lock(mutex_);
    if (auto it = removed_.find(id); it != removed_.end()) {
        // Its reader has already ended: registering it now would leave an entry nothing removes.
        removed_.erase(it);
        // The mark is used up by this one registration; the next one with the same id is entered
        // normally.
        released_input.emplace(std::move(input));
        released_flow = std::move(flow);
        return;
    }
    if (auto it = flows_.find(id); it != flows_.end()) {
        released_flow = std::exchange(it->second, std::move(flow));
    } else {
        flows_.emplace(id, std::move(flow));
    }
    if (auto it = inputs_.find(id); it != inputs_.end()) {
        // InputSender has no default constructor, so the map's operator[] cannot be used. Once its
        // last copy is gone, the replaced sender ends the earlier owner's queue.
        released_input.emplace(std::exchange(it->second, std::move(input)));
    } else {
        inputs_.emplace(id, std::move(input));
    }
}

std::expected<void, std::string> SessionManager::send_session_input(std::string_view id, std::string bytes) {
    std::lock_guard lock(mutex_);
    auto it = inputs_.find(id);
    if (it == inputs_.end()) return std::unexpected(std::string("no such session"));
    // The queue's mutex is taken inside the registry lock, so queue code must never call back into
    // the registry. A failed send leaves the entry in place until it is removed or disconnected.
    if (!it->second.send(input::Data{std::move(bytes)})) return std::unexpected(std::string("session closed"));
    return {};
}

void SessionManager::remove_session(std::string_view id) {
    std::optional<InputSender> released_input;
    std::shared_ptr<OutputFlow> released_flow;
    std::lock_guard lock(mutex_);
    if (auto it = flows_.find(id); it != flows_.end()) {
        released_flow = std::move(it->second);
        flows_.erase(it);
    }
    if (auto it = inputs_.find(id); it != inputs_.end()) {
        released_input.emplace(std::move(it->second));
        inputs_.erase(it);
        return;
    }
    // Reached when the id has no input entry: it was not registered yet, or disconnect has already
    // taken it out.
    remember_removed(std::string(id));
}

void SessionManager::remember_removed(const std::string& id) {
    // An id that is already remembered keeps its place in the order.
    if (!removed_.insert(id).second) return;
    removed_order_.push_back(id);
    // Bounds the memory used: when a 257th id is added, the oldest one is forgotten.
    while (removed_order_.size() > REMOVED_IDS_MAX) {
        removed_.erase(removed_order_.front());
        removed_order_.pop_front();
    }
}

void SessionManager::acknowledge_output(std::string_view id, std::uint64_t bytes) {
    std::lock_guard lock(mutex_);
    if (auto it = flows_.find(id); it != flows_.end()) it->second->acknowledge(bytes);
    // A closed queue is skipped: only a daemon-held session's owner reads these at all.
    if (auto it = inputs_.find(id); it != inputs_.end()) it->second.send(input::Ack{bytes});
}

std::expected<void, std::string> SessionManager::resize(std::string_view id, std::uint32_t cols, std::uint32_t rows) {
    std::lock_guard lock(mutex_);
    auto it = inputs_.find(id);
    if (it == inputs_.end()) return std::unexpected(std::string("no such session"));
    if (!it->second.send(input::Resize{cols, rows})) return std::unexpected(std::string("session closed"));
    return {};
}

void SessionManager::disconnect(std::string_view id) {
    std::optional<InputSender> released_input;
    std::shared_ptr<OutputFlow> released_flow;
    std::lock_guard lock(mutex_);
    if (auto it = inputs_.find(id); it != inputs_.end()) {
        // Close is queued before the sender is released, so the owner reads it ahead of the
        // queue's end. The result is ignored because an owner that has gone needs no request to
        // end.
        it->second.send(input::Close{});
        released_input.emplace(std::move(it->second));
        inputs_.erase(it);
    }
    if (auto it = flows_.find(id); it != flows_.end()) {
        released_flow = std::move(it->second);
        flows_.erase(it);
    }
}

bool SessionManager::is_registered(std::string_view id) {
    std::lock_guard lock(mutex_);
    return inputs_.contains(id);
}

std::vector<std::string> SessionManager::session_ids() {
    std::lock_guard lock(mutex_);
    std::vector<std::string> ids;
    ids.reserve(inputs_.size());
    for (const auto& [id, input] : inputs_) ids.push_back(id);
    return ids;
}

}  // namespace quorvane::session
