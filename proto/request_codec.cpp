// Requests: written by the application, read by the daemon.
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

// The order must match the alternatives of DaemonRequest: serialize_daemon_request picks the name
// by variant index, and read_daemon_request switches on the position found here. "ack" stands at
// 3, as request::Ack is alternative 3 and case 3 calls read_ack.
constexpr std::array<std::string_view, 9> op_names = {"hello", "open", "resize", "ack", "close",
                                                      "list", "attach", "detach", "shutdown"};

// Writes a request's own members into the object that serialize_daemon_request has opened. Member
// names must agree with those the readers below ask for, such as "pathPrepend" for path_prepend.
struct RequestWriter {
    CompactJsonWriter& w;
    void operator()(const request::Hello& r) const { w.member("version", r.version); }
    void operator()(const request::Open& r) const {
        w.member("req", r.req);
        w.member("shell", r.shell);
        w.member("cwd", r.cwd);
        w.member("cols", r.cols);
        w.member("rows", r.rows);
        w.member("startup", r.startup);
        // Written as an array of two-string arrays, so order and repeated keys survive: the pair
        // A, 1 becomes [["A","1"]]. An empty list still writes the member, as an empty array.
        w.key("env");
        w.begin_array();
        for (const auto& [k, v] : r.env) {
            w.begin_array();
            w.string(k);
            w.string(v);
            w.end_array();
        }
        w.end_array();
        w.member("pathPrepend", r.path_prepend);
    }
    void operator()(const request::Resize& r) const {
        w.member("cols", r.cols);
        w.member("rows", r.rows);
    }
    void operator()(const request::Ack& r) const { w.member("bytes", r.bytes); }
    void operator()(const request::Attach& r) const { w.member("since", r.since); }
    void operator()(const request::Close&) const {}
    void operator()(const request::List&) const {}
    void operator()(const request::Detach&) const {}
    void operator()(const request::Shutdown&) const {}
};

// Reads the pairs RequestWriter writes. A null pointer means the member is absent and gives an
// empty list; a JSON null is a value that is present, and is refused as not being a sequence.
std::expected<std::vector<std::pair<std::string, std::string>>, std::string> read_env(const JsonValue* v) {
    std::vector<std::pair<std::string, std::string>> env;
    if (!v) return env;
    if (v->kind != JsonValue::Kind::array) {
        return std::unexpected("invalid type: " + detail::describe(*v) + ", expected a sequence");
    }
    for (const auto& entry : v->elements) {
        // The size is checked before elements 0 and 1 are touched. An entry such as ["A"] is
        // refused with "invalid type: sequence, expected a tuple of size 2".
        if (entry.kind != JsonValue::Kind::array || entry.elements.size() != 2) {
            return std::unexpected("invalid type: " + detail::describe(entry) + ", expected a tuple of size 2");
        }
        QV_PROTO_TAKE(key, detail::read_string(entry.elements[0]));
        QV_PROTO_TAKE(value, detail::read_string(entry.elements[1]));
        // Appended in order with no look at earlier keys, so duplicates are kept.
        env.emplace_back(std::move(key), std::move(value));
    }
    return env;
}

// Only decodes the number; it is not compared with protocol_version here, so another version still
// yields a Hello.
std::expected<DaemonRequest, std::string> read_hello(Members members) {
    static constexpr std::array<std::string_view, 1> fields = {"version"};
    QV_PROTO_TAKE(m, MemberReader::make(std::move(members), fields));
    QV_PROTO_TAKE(version, m.u32("version"));
    return request::Hello{version};
}

std::expected<DaemonRequest, std::string> read_open(Members members) {
    // A new member has to be added here as well as read below, since make refuses duplicates only
    // for the names in this list.
    static constexpr std::array<std::string_view, 8> fields = {"req", "shell", "cwd", "cols",
                                                               "rows", "startup", "env", "pathPrepend"};
    QV_PROTO_TAKE(m, MemberReader::make(std::move(members), fields));
    request::Open r;
    QV_PROTO_TAKE(req, m.string("req"));
    QV_PROTO_TAKE(shell, m.optional_string("shell"));
    QV_PROTO_TAKE(cwd, m.optional_string("cwd"));
    // Both sizes are required on the wire: the defaults of 80 and 24 in request::Open do not fill
    // in for a missing member.
    QV_PROTO_TAKE(cols, m.u32("cols"));
    QV_PROTO_TAKE(rows, m.u32("rows"));
    QV_PROTO_TAKE(startup, m.optional_string("startup"));
    // Uses find, not require, so that a missing "env" reaches read_env as a null pointer and is
    // not an error.
    QV_PROTO_TAKE(env, read_env(m.find("env")));
    QV_PROTO_TAKE(path_prepend, m.optional_string("pathPrepend"));
    r.req = std::move(req);
    r.shell = std::move(shell);
    r.cwd = std::move(cwd);
    r.cols = cols;
    r.rows = rows;
    r.startup = std::move(startup);
    r.env = std::move(env);
    r.path_prepend = std::move(path_prepend);
    return r;
}

std::expected<DaemonRequest, std::string> read_resize(Members members) {
    static constexpr std::array<std::string_view, 2> fields = {"cols", "rows"};
    QV_PROTO_TAKE(m, MemberReader::make(std::move(members), fields));
    QV_PROTO_TAKE(cols, m.u32("cols"));
    QV_PROTO_TAKE(rows, m.u32("rows"));
    return request::Resize{cols, rows};
}

std::expected<DaemonRequest, std::string> read_ack(Members members) {
    static constexpr std::array<std::string_view, 1> fields = {"bytes"};
    QV_PROTO_TAKE(m, MemberReader::make(std::move(members), fields));
    QV_PROTO_TAKE(bytes, m.u64("bytes"));
    return request::Ack{bytes};
}

// The result stays optional, so a request without a starting position remains distinct from one
// with since 0.
std::expected<DaemonRequest, std::string> read_attach(Members members) {
    static constexpr std::array<std::string_view, 1> fields = {"since"};
    QV_PROTO_TAKE(m, MemberReader::make(std::move(members), fields));
    QV_PROTO_TAKE(since, m.optional_u64("since"));
    return request::Attach{since};
}

}  // namespace

// The tag goes first, then the visitor's members: request::Resize{80, 24} becomes
// {"op":"resize","cols":80,"rows":24}.
std::string serialize_daemon_request(const DaemonRequest& request) {
    CompactJsonWriter w;
    w.begin_object();
    w.member("op", op_names[request.index()]);
    std::visit(RequestWriter{w}, request);
    w.end_object();
    return w.take();
}

// Parses, splits off the tag, then decodes by kind. The readers get pointers to members of the
// tree, so root has to live until they return; the request built from them owns its strings.
std::expected<DaemonRequest, std::string> read_daemon_request(std::string_view payload) {
    QV_PROTO_TAKE(root, detail::parse_strict_json(payload));
    QV_PROTO_TAKE(tagged, detail::split_tagged(root, "op", "internally tagged enum DaemonRequest", op_names));
    switch (tagged.kind) {
        case 0: return read_hello(std::move(tagged.others));
        case 1: return read_open(std::move(tagged.others));
        case 2: return read_resize(std::move(tagged.others));
        case 3: return read_ack(std::move(tagged.others));
        // Kinds without members are built directly. No MemberReader runs for them, so whatever
        // else the object holds is ignored, duplicates included.
        case 4: return request::Close{};
        case 5: return request::List{};
        case 6: return read_attach(std::move(tagged.others));
        case 7: return request::Detach{};
        // Only index 8, "shutdown", gets here. A name added to op_names without its own case would
        // be taken for a shutdown request.
        default: return request::Shutdown{};
    }
}

}  // namespace quorvane::proto
