#pragma once
// The registry of live terminal sessions of every kind, keyed by session id (compared byte for byte).
// For each session it holds the sending end of the session's input queue, through which every
// command that writes to, resizes, acknowledges or closes the session reaches its owner, and the
// session's `OutputFlow`.
//
// How an owner plugs in (an SSH channel, an in-process local shell, a daemon-held shell):
//   auto flow = std::make_shared<OutputFlow>();
//   auto [sender, receiver] = make_input_queue();
//   sessions.register_session(id, flow, std::move(sender));
//   // one task reads `receiver` and applies each SessionInput for its kind;
//   // the reader pushes output (output_path.h), counting it in `flow` unless the daemon paces it;
//   // when the session ends: session_closed_emit(app, id, reason); sessions.remove_session(id);
//   // (a daemon-held session is removed by the daemon client once the daemon reports its end or
//   // is found gone).
//
// Every operation takes the one registry lock only for its map work and for queuing, which never
// waits, so they may be called from any thread or task.
#include <cstdint>
#include <deque>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "session/output_flow.h"
#include "session/session_input.h"

namespace quorvane::session {

class SessionManager {
public:
    // How many ids removed before they were registered are remembered.
    static constexpr std::size_t REMOVED_IDS_MAX = 256;

    SessionManager() = default;
    SessionManager(const SessionManager&) = delete;
    SessionManager& operator=(const SessionManager&) = delete;

    // Enters a new session, replacing (and so releasing) any earlier entry of the id. When the id was
    // removed before it got here (its reader ended first), nothing is entered and both are dropped,
    // which ends the owner's input handling unless it holds another sending end.
    void register_session(const std::string& id, std::shared_ptr<OutputFlow> flow, InputSender input);

    // Queues input bytes for the session. Errors: "no such session", "session closed" (its owner no
    // longer reads its queue).
    std::expected<void, std::string> send_session_input(std::string_view id, std::string bytes);

    // Takes the session out, after its reader has run the close path. Releasing the entry's sending end
    // closes the owner's queue. An id that is not registered is remembered as removed.
    void remove_session(std::string_view id);

    // The page consumed `bytes` of the session's output: lowers its count and wakes its reader, and
    // passes an `Ack` on to the owner while its queue is open. Unknown ids are ignored.
    void acknowledge_output(std::string_view id, std::uint64_t bytes);

    // Queues a `Resize`. Errors: "no such session", "session closed".
    std::expected<void, std::string> resize(std::string_view id, std::uint32_t cols, std::uint32_t rows);

    // Asks the owner to end the session (`Close`) and takes both entries out; the owner's reader then
    // runs the close path. Unknown ids are ignored.
    void disconnect(std::string_view id);

    // Whether the id has an entry (its owner may have ended it already).
    bool is_registered(std::string_view id);

    // The ids of every registered session.
    std::vector<std::string> session_ids();

private:
    void remember_removed(const std::string& id);

    std::mutex mutex_;
    std::map<std::string, InputSender, std::less<>> inputs_;
    std::map<std::string, std::shared_ptr<OutputFlow>, std::less<>> flows_;
    std::set<std::string, std::less<>> removed_;
    std::deque<std::string> removed_order_;
};

}  // namespace quorvane::session
