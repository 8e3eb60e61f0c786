#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "coord/bridge_keys.h"
#include "coord/locked.h"
#include "coord/reply_slot.h"

namespace quorvane::coord {

// One pane as the page registers it.
struct CoordPane {
    std::string session_id;
    std::string name;
    std::string cwd;
    std::string state;  // the agent state last reported
    std::string kind;
    bool tui = false;
    bool allowed = false;
    std::string server_id;  // the saved server it was opened from; empty for none. Never listed
};

// One saved server as agents see it.
struct ServerMeta {
    std::string name;
    std::string kind;
    std::string cwd;
    bool operator==(const ServerMeta&) const = default;
};

using TextSet = std::unordered_set<std::string>;
using TextMap = std::unordered_map<std::string, std::string>;
using SlotMap = std::unordered_map<std::string, ReplySender>;

// The coordination registry: flags, panes, grants, remembered decisions and pending requests. One
// instance lives for the whole run; nothing in it is stored. Each collection has its own lock.
class CoordState {
public:
    CoordState() = default;
    CoordState(const CoordState&) = delete;
    CoordState& operator=(const CoordState&) = delete;

    // Each pane whose join prompt is open → that prompt's request id, so a prompt that wakes after a
    // reset cannot clear a newer prompt of the same pane.
    Locked<TextMap> join_pending;
    Locked<std::vector<ServerMeta>> servers;
    Locked<std::unordered_map<std::string, CoordPane>> panes;
    Locked<SlotMap> pending_spawns;    // request id → slot for the new pane's session id
    Locked<TextSet> spawned;           // panes opened for spawn requests
    Locked<TextMap> spawn_owners;      // spawned pane → the pane that asked for it
    Locked<TextMap> spawn_requesters;  // waiting spawn request id → the pane that asked
    Locked<TextSet> spawned_idle;
    Locked<SlotMap> pending_approvals;  // join and approval request id → decision slot
    Locked<TextSet> join_refused;
    Locked<TextSet> join_granted;
    Locked<std::unordered_map<std::string, std::uint64_t>> read_cursors;  // reader "\n" read pane → position
    Locked<std::unordered_map<std::string, bool>> remembered_decisions;   // approval key → always / never
    Locked<BridgeKeys> bridge_keys;                                       // the remote bridges' signing keys and the requests they signed

    std::atomic<std::uint64_t> request_counter{0};
    std::atomic<bool> enabled{false};
    std::atomic<bool> approve_required{true};
    std::atomic<bool> approved_for_session{false};

    // `prefix` ("jn", "ap", "sp") and the next number: the three kinds share one counter.
    std::string next_request_id(std::string_view prefix) {
        return std::string(prefix) + std::to_string(request_counter.fetch_add(1));
    }
};

}  // namespace quorvane::coord
