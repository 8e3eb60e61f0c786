#pragma once
// The JSON messages inside control frames: requests to the daemon (kind in "op") and events from
// it (kind in "event"). The session a message concerns travels in the frame header, never here.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace quorvane::proto {

inline constexpr std::uint32_t protocol_version = 2;

// The "closed" reason a client gets when another client attaches the session it had.
inline constexpr std::string_view taken_over_reason = "taken over";

namespace request {
struct Hello {
    std::uint32_t version = protocol_version;
    bool operator==(const Hello&) const = default;
};
struct Open {
    std::string req;
    std::optional<std::string> shell;
    std::optional<std::string> cwd;
    std::uint32_t cols = 80;
    std::uint32_t rows = 24;
    std::optional<std::string> startup;
    std::vector<std::pair<std::string, std::string>> env;
    std::optional<std::string> path_prepend;
    bool operator==(const Open&) const = default;
};
struct Resize {
    std::uint32_t cols = 0;
    std::uint32_t rows = 0;
    bool operator==(const Resize&) const = default;
};
struct Ack {
    std::uint64_t bytes = 0;
    bool operator==(const Ack&) const = default;
};
struct Close {
    bool operator==(const Close&) const = default;
};
struct List {
    bool operator==(const List&) const = default;
};
struct Attach {
    std::optional<std::uint64_t> since;
    bool operator==(const Attach&) const = default;
};
struct Detach {
    bool operator==(const Detach&) const = default;
};
struct Shutdown {
    bool operator==(const Shutdown&) const = default;
};
}  // namespace request

using DaemonRequest = std::variant<request::Hello, request::Open, request::Resize, request::Ack, request::Close,
                                   request::List, request::Attach, request::Detach, request::Shutdown>;

struct SessionInfo {
    std::string id;
    std::uint64_t age_secs = 0;
    bool attached = false;
    std::optional<std::string> cwd;
    bool operator==(const SessionInfo&) const = default;
};

namespace event {
struct Hello {
    std::uint32_t version = protocol_version;
    std::uint32_t pid = 0;
    bool operator==(const Hello&) const = default;
};
struct Opened {
    std::string req;
    std::string id;
    bool operator==(const Opened&) const = default;
};
struct Closed {
    std::string reason;
    bool operator==(const Closed&) const = default;
};
struct Sessions {
    std::vector<SessionInfo> sessions;
    bool operator==(const Sessions&) const = default;
};
struct Attached {
    std::uint64_t from = 0;
    std::uint64_t position = 0;
    bool lost = false;
    bool operator==(const Attached&) const = default;
};
struct Error {
    std::string message;
    std::optional<std::string> req;
    bool operator==(const Error&) const = default;
};
// Input for the session was thrown away: the shell left more than the daemon holds for it unread.
struct InputCut {
    bool operator==(const InputCut&) const = default;
};
}  // namespace event

using Event = std::variant<event::Hello, event::Opened, event::Closed, event::Sessions, event::Attached, event::Error,
                           event::InputCut>;

// The application's side: one compact JSON object with the members in their fixed order.
std::string serialize_daemon_request(const DaemonRequest& request);
// One event from a control payload; anything else (duplicate or missing members, floats or
// strings in integer fields, trailing text) is refused with a short text.
std::expected<Event, std::string> read_daemon_event(std::string_view payload);

// The daemon's side, by the same rules.
std::expected<DaemonRequest, std::string> read_daemon_request(std::string_view payload);
std::string serialize_daemon_event(const Event& event);

}  // namespace quorvane::proto
