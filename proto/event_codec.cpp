// Events: written by the daemon, read by the application.
#include <array>

#include "proto/detail/json_writer.h"
#include "proto/detail/message_reader.h"
#include "proto/messages.h"

namespace quorvane::proto {
namespace {

using detail::CompactJsonWriter;
using detail::JsonMember;
using detail::JsonValue;
using detail::MemberReader;
using Members = std::vector<const JsonMember*>;

// The order must match the alternatives of Event: the writer looks a name up by variant index, and
// read_daemon_event switches on the position found here. "closed" stands at 2, as event::Closed is
// alternative 2 and case 2 calls read_closed.
constexpr std::array<std::string_view, 7> event_names = {"hello", "opened", "closed", "sessions",
                                                         "attached", "error", "input_cut"};

// Writes only an event's own members; serialize_daemon_event has already opened the object and
// written the tag, and closes it afterwards. std::visit needs an overload for each alternative, so
// a new event without one does not compile.
struct EventWriter {
    CompactJsonWriter& w;
    void operator()(const event::Hello& e) const {
        w.member("version", e.version);
        w.member("pid", e.pid);
    }
    void operator()(const event::Opened& e) const {
        w.member("req", e.req);
        w.member("id", e.id);
    }
    void operator()(const event::Closed& e) const { w.member("reason", e.reason); }
    void operator()(const event::Sessions& e) const {
        w.key("sessions");
        w.begin_array();
        for (const auto& s : e.sessions) {
            w.begin_object();
            w.member("id", s.id);
            w.member("ageSecs", s.age_secs);
            w.member("attached", s.attached);
            w.member("cwd", s.cwd);
            w.end_object();
        }
        w.end_array();
    }
    void operator()(const event::Attached& e) const {
        w.member("from", e.from);
        w.member("position", e.position);
        w.member("lost", e.lost);
    }
    void operator()(const event::Error& e) const {
        w.member("message", e.message);
        w.member("req", e.req);
    }
    // Nothing to add, so the object holds the tag alone.
    void operator()(const event::InputCut&) const {}
};

// Reads one element of the "sessions" array. An element carries no tag, so the whole value goes to
// MemberReader::make, with the record's name for the text that refuses a value of the wrong type.
std::expected<SessionInfo, std::string> read_session_info(const JsonValue& v) {
    static constexpr std::array<std::string_view, 4> fields = {"id", "ageSecs", "attached", "cwd"};
    QV_PROTO_TAKE(m, MemberReader::make(v, fields, "struct SessionInfo"));
    QV_PROTO_TAKE(id, m.string("id"));
    QV_PROTO_TAKE(age, m.u64("ageSecs"));
    QV_PROTO_TAKE(attached, m.boolean("attached"));
    QV_PROTO_TAKE(cwd, m.optional_string("cwd"));
    return SessionInfo{std::move(id), age, attached, std::move(cwd)};
}

// Like the readers below, lists its fields so that make can refuse duplicates, then takes them one
// by one. QV_PROTO_TAKE returns from the function at the first failure, so the order of the lines
// decides which of several errors is reported.
std::expected<Event, std::string> read_hello(Members members) {
    static constexpr std::array<std::string_view, 2> fields = {"version", "pid"};
    QV_PROTO_TAKE(m, MemberReader::make(std::move(members), fields));
    QV_PROTO_TAKE(version, m.u32("version"));
    QV_PROTO_TAKE(pid, m.u32("pid"));
    return event::Hello{version, pid};
}

std::expected<Event, std::string> read_opened(Members members) {
    static constexpr std::array<std::string_view, 2> fields = {"req", "id"};
    QV_PROTO_TAKE(m, MemberReader::make(std::move(members), fields));
    QV_PROTO_TAKE(req, m.string("req"));
    QV_PROTO_TAKE(id, m.string("id"));
    return event::Opened{std::move(req), std::move(id)};
}

std::expected<Event, std::string> read_closed(Members members) {
    static constexpr std::array<std::string_view, 1> fields = {"reason"};
    QV_PROTO_TAKE(m, MemberReader::make(std::move(members), fields));
    QV_PROTO_TAKE(reason, m.string("reason"));
    return event::Closed{std::move(reason)};
}

std::expected<Event, std::string> read_sessions(Members members) {
    static constexpr std::array<std::string_view, 1> fields = {"sessions"};
    QV_PROTO_TAKE(m, MemberReader::make(std::move(members), fields));
    // MemberReader has no accessor for arrays, so the raw value is fetched and its kind checked
    // here, before its elements are used.
    QV_PROTO_TAKE(list, m.require("sessions"));
    if (list->kind != JsonValue::Kind::array) {
        return std::unexpected("invalid type: " + detail::describe(*list) + ", expected a sequence");
    }
    event::Sessions e;
    e.sessions.reserve(list->elements.size());
    for (const auto& item : list->elements) {
        // One bad entry refuses the whole event: the macro returns from read_sessions, and the
        // entries read so far are dropped. An empty array gives an empty list.
        QV_PROTO_TAKE(info, read_session_info(item));
        e.sessions.push_back(std::move(info));
    }
    return e;
}

std::expected<Event, std::string> read_attached(Members members) {
    static constexpr std::array<std::string_view, 3> fields = {"from", "position", "lost"};
    QV_PROTO_TAKE(m, MemberReader::make(std::move(members), fields));
    QV_PROTO_TAKE(from, m.u64("from"));
    QV_PROTO_TAKE(position, m.u64("position"));
    QV_PROTO_TAKE(lost, m.boolean("lost"));
    return event::Attached{from, position, lost};
}

std::expected<Event, std::string> read_error(Members members) {
    static constexpr std::array<std::string_view, 2> fields = {"message", "req"};
    QV_PROTO_TAKE(m, MemberReader::make(std::move(members), fields));
    QV_PROTO_TAKE(message, m.string("message"));
    QV_PROTO_TAKE(req, m.optional_string("req"));
    return event::Error{std::move(message), std::move(req)};
}

// It has no members of its own; others are ignored, as with every kind.
std::expected<Event, std::string> read_input_cut(Members) { return event::InputCut{}; }

}  // namespace

// The tag goes first, then the members the visitor writes: event::Closed with reason "taken over"
// becomes {"event":"closed","reason":"taken over"}.
std::string serialize_daemon_event(const Event& event) {
    CompactJsonWriter w;
    w.begin_object();
    w.member("event", event_names[event.index()]);
    std::visit(EventWriter{w}, event);
    w.end_object();
    return w.take();
}

// Parses the payload, splits off the tag and hands the remaining members to the reader for that
// kind. Those members are pointers, so the tree in root has to stay alive until the reader is
// done; the event returned holds strings of its own.
std::expected<Event, std::string> read_daemon_event(std::string_view payload) {
    QV_PROTO_TAKE(root, detail::parse_strict_json(payload));
    QV_PROTO_TAKE(tagged, detail::split_tagged(root, "event", "internally tagged enum Event", event_names));
    switch (tagged.kind) {
        case 0: return read_hello(std::move(tagged.others));
        case 1: return read_opened(std::move(tagged.others));
        case 2: return read_closed(std::move(tagged.others));
        case 3: return read_sessions(std::move(tagged.others));
        case 4: return read_attached(std::move(tagged.others));
        case 5: return read_error(std::move(tagged.others));
        // The kind is an index into event_names, so only 6, "input_cut", is left. A name added to
        // the list needs a case of its own, or its messages would be read as this event.
        default: return read_input_cut(std::move(tagged.others));
    }
}

}  // namespace quorvane::proto
