#pragma once
// The one-time keys the back end has handed to remote bridges in this run (bridge_key.h).
#include <chrono>
#include <cstddef>
#include <deque>
#include <string>
#include <memory>
#include <unordered_map>

namespace quorvane::session {
class WakeSignal;
}

namespace quorvane::coord {

struct BridgeKeys {
    using Clock = std::chrono::steady_clock;

    // How long a key signs after it was put on the host: a bridge signs the moment it finds the
    // key, so a request signed with it and shown later, in a log or a typescript, runs no more.
    static constexpr std::chrono::seconds key_lifetime{10};
    // Keys handed out and not yet used, per session: a screen of forged key requests cannot fill
    // the memory, and the oldest go first.
    static constexpr std::size_t keys_kept_per_session = 64;
    // Key requests of one session waiting for the one key being written: a screen of forged ones
    // costs one SFTP session at a time, and those beyond are dropped.
    static constexpr std::size_t writes_queued_per_session = 8;

    struct Issued {
        std::string key;
        Clock::time_point at;  // when the key was in place on the host
    };
    struct Session {
        std::unordered_map<std::string, Issued> by_id;  // bridge request id → its key
        std::deque<std::string> order;                  // ids, oldest first
        bool writing = false;                           // a key of this session is being put on its host
        std::size_t queued = 0;                         // key requests waiting for that
        std::shared_ptr<session::WakeSignal> written;   // fired when it is done
    };
    std::unordered_map<std::string, Session> sessions;

    // Notes the key written for request `id` of `session_id`; a later key for the same id replaces it.
    void issue(const std::string& session_id, const std::string& id, std::string key, Clock::time_point at) {
        Session& s = sessions[session_id];
        if (s.by_id.insert_or_assign(id, Issued{std::move(key), at}).second) s.order.push_back(id);
        while (s.order.size() > keys_kept_per_session || (!s.order.empty() && at - s.by_id.at(s.order.front()).at > key_lifetime)) {
            s.by_id.erase(s.order.front());
            s.order.pop_front();
        }
    }

    // Drops the keys of a pane that is gone; while a key of it is being written, that write's
    // waiters still need the entry, and the keys go stale by themselves.
    void forget(const std::string& session_id) {
        auto s = sessions.find(session_id);
        if (s != sessions.end() && !s->second.writing && s->second.queued == 0) sessions.erase(s);
    }

    // Whether the key handed out for request `id` of `session_id` satisfies `signs` and is no older
    // than its lifetime at `now`. A key that signs is used up, so no request runs twice; one that
    // does not is kept, so that a forged request of a real one's id cannot spend its key.
    template <class Signs>
    bool use(const std::string& session_id, const std::string& id, Clock::time_point now, Signs&& signs) {
        auto s = sessions.find(session_id);
        if (s == sessions.end()) return false;
        auto it = s->second.by_id.find(id);
        if (it == s->second.by_id.end()) return false;
        const bool fresh = now - it->second.at <= key_lifetime;
        const bool used = fresh && signs(it->second.key);
        if (used || !fresh) {
            s->second.by_id.erase(it);
            std::erase(s->second.order, id);
        }
        return used;
    }
};

}  // namespace quorvane::coord
