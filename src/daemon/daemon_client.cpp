/*
 * Callers use this side of a daemon connection to queue requests and session input as frames and
 * to wait for the answers. A caller files a one-shot slot in the tables shared with the
 * connection's reader, sends its request, then waits on the receiver it got back. The slot must be
 * filed before the request goes out, or a quick answer would find nobody waiting. A refused frame
 * marks the connection as ended in those same tables.
 */
#include "daemon/client.h"
#include "daemon/detail/waiter_tables.h"

namespace quorvane::daemon {

DaemonClient::DaemonClient(detail::FrameSender sender, std::shared_ptr<detail::WaiterTables> tables)
    : sender_(std::move(sender)), tables_(std::move(tables)) {}

detail::OneShotReceiver<OpenOutcome> DaemonClient::add_open_waiter(const std::string& req) {
    auto [sender, receiver] = detail::make_one_shot<OpenOutcome>();
    std::optional<detail::OneShotSender<OpenOutcome>> replaced;  // closed after the unlock
    std::lock_guard lock(tables_->open_mutex);
    if (auto it = tables_->open.find(req); it != tables_->open.end()) {
        replaced.emplace(std::move(it->second));
        // The old sender was moved out above, so this assignment finds it empty and closes nothing
        // while the table is locked.
        it->second = std::move(sender);
    } else {
        tables_->open.emplace(req, std::move(sender));
    }
    // The move is needed: a structured binding is not moved implicitly on return, and the receiver
    // cannot be copied.
    return std::move(receiver);
}

void DaemonClient::remove_open_waiter(const std::string& req) {
    std::optional<detail::OneShotSender<OpenOutcome>> removed;
    std::lock_guard lock(tables_->open_mutex);
    if (auto it = tables_->open.find(req); it != tables_->open.end()) {
        removed.emplace(std::move(it->second));
        tables_->open.erase(it);
    }
}

// Waiters are keyed by session id alone, so of two overlapping calls for one session only the
// later keeps its slot.
detail::OneShotReceiver<AttachOutcome> DaemonClient::add_attach_waiter(const std::string& session_id) {
    auto [sender, receiver] = detail::make_one_shot<AttachOutcome>();
    std::optional<detail::OneShotSender<AttachOutcome>> replaced;
    std::lock_guard lock(tables_->attach_mutex);
    if (auto it = tables_->attach.find(session_id); it != tables_->attach.end()) {
        // Dropping it closes the earlier call's slot, which then ends at once.
        replaced.emplace(std::move(it->second));
        it->second = std::move(sender);
    } else {
        tables_->attach.emplace(session_id, std::move(sender));
    }
    return std::move(receiver);
}

void DaemonClient::remove_attach_waiter(const std::string& session_id) {
    std::optional<detail::OneShotSender<AttachOutcome>> removed;
    std::lock_guard lock(tables_->attach_mutex);
    if (auto it = tables_->attach.find(session_id); it != tables_->attach.end()) {
        removed.emplace(std::move(it->second));
        tables_->attach.erase(it);
    }
}

detail::OneShotReceiver<SessionList> DaemonClient::add_list_waiter() {
    auto [sender, receiver] = detail::make_one_shot<SessionList>();
    std::lock_guard lock(tables_->list_mutex);
    tables_->list.push_back(std::move(sender));
    return std::move(receiver);
}

detail::OneShotReceiver<AttachOutcome> DaemonClient::add_recovery_waiter(const std::string& session_id) {
    {
        // The id is marked before its waiter is filed, and this lock is released first, so the two
        // mutexes are not held together.
        std::lock_guard lock(tables_->attached_mutex);
        tables_->recovering.insert(session_id);
    }
    return add_attach_waiter(session_id);
}

void DaemonClient::note_attached(const std::string& session_id, std::shared_ptr<detail::SessionRoute> route) {
    std::lock_guard lock(tables_->attached_mutex);
    // Only a weak reference is stored, so the entry does not keep the route alive; attaching the
    // same id again replaces it.
    tables_->attached.insert_or_assign(session_id, std::move(route));
}

bool DaemonClient::ended() const { return tables_->ended.load(); }

bool DaemonClient::send_request(const std::string& session_id, const proto::DaemonRequest& request) const {
    return send_frame(proto::Frame{proto::FrameKind::control, session_id, proto::serialize_daemon_request(request)});
}

// Returns how many bytes were queued, in whole chunks. If the second of three chunks is refused,
// the result is one chunk's length, and the forwarder keeps the rest for the session's next
// connection. Empty input queues no frame and returns 0.
std::size_t DaemonClient::send_data(const std::string& session_id, std::string_view bytes) const {
    std::size_t queued = 0;
    while (queued < bytes.size()) {
        const std::string_view chunk = bytes.substr(queued, proto::input_chunk_bytes);
        if (!send_frame(proto::Frame{proto::FrameKind::input, session_id, std::string(chunk)})) break;
        queued += chunk.size();
    }
    return queued;
}

bool DaemonClient::send_frame(proto::Frame frame) const {
    if (sender_.send(std::move(frame))) return true;
    // Refused: the connection is over, whichever of its tasks saw that first, and a caller that
    // looks for a usable client must not be handed this one again.
    tables_->ended = true;
    return false;
}

bool DaemonClient::wait_written(std::chrono::milliseconds limit) const { return sender_.wait_written(limit); }

boost::asio::awaitable<std::optional<std::string>> open_daemon_session(DaemonClient& client, proto::request::Open open,
                                                                       std::chrono::steady_clock::duration limit) {
    const std::string req = open.req;
    auto answer = client.add_open_waiter(req);
    client.send_request("", open);
    auto got = co_await answer.receive(limit);
    // Whatever happened: a late "opened" must find no waiter, so that its session is closed.
    client.remove_open_waiter(req);
    // The outer optional is empty on timeout or a closed slot, the inner outcome when the answer
    // holds no value; callers get nullopt for both.
    if (got && *got) co_return std::move(**got);
    co_return std::nullopt;
}

}  // namespace quorvane::daemon
