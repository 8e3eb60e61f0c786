/*
 * Builds one list of user and assistant messages from the JSON-lines logs of several agents. Each
 * line is offered to read_typed_line first; if that doesn't claim it, the line is tried as a
 * "$set" snapshot, a "$push" snapshot and an event, in that order. All of them append to the same
 * list in file order, and only "$set" may empty it. session_log_tail_text prepares the text
 * beforehand when only the end of a file was read, and write_session_message turns the list into
 * JSON afterwards.
 */
#include "insight/detail/json_lines.h"
#include "insight/session_log.h"

namespace quorvane::insight {
namespace {

using simdjson::dom::element;
using detail::json_get_string;
using detail::json_member;

// A missing value, a non-object and {} all count as nothing to read, so callers can dereference
// the value once this is true.
bool is_non_empty_object(std::optional<element> value) {
    return value && value->is_object() && value->get_object().size() > 0;
}

bool has(element value, std::string_view key) { return json_member(value, key).has_value(); }

// Content from which content_text gets no text adds no message.
void push_content(std::vector<SessionMessage>& log, std::string_view role, element content) {
    if (auto text = content_text(content)) push_session_message(log, role, std::string(*text));
}

// The "type", "message", "isMeta" and "content" forms of Claude and Gemini lines; false when the
// line may still hold a snapshot or an event.
bool read_typed_line(std::vector<SessionMessage>& log, element line) {
    auto type = json_get_string(line, "type");
    if (!type) return false;
    if (*type == "assistant") {
        auto message = json_member(line, "message");
        if (is_non_empty_object(message) && has(*message, "content")) {
            push_content(log, "assistant", *json_member(*message, "content"));
        }
        // The line is claimed even when it held no usable content, so it isn't tried as a snapshot
        // or event as well.
        return true;
    }
    if (*type == "gemini") {
        if (auto content = json_member(line, "content")) push_content(log, "assistant", *content);
        return true;
    }
    // Other types, such as "event_msg" and "response_item", must return false here, or read_event
    // would never see them.
    if (*type != "user") return false;
    auto message = json_member(line, "message");
    auto meta = json_member(line, "isMeta");
    bool is_meta = false;
    // An "isMeta" that is not a boolean counts as false, so the line is still read as an ordinary
    // user message.
    if (meta && meta->get_bool().get(is_meta) != simdjson::SUCCESS) is_meta = false;
    if (message && !is_meta) {
        if (is_non_empty_object(message) && has(*message, "content")) {
            push_content(log, "user", *json_member(*message, "content"));
        }
        return true;
    }
    // Reached by user lines without a "message" and by those marked meta; their text can only come
    // from a "content" on the line itself.
    if (auto content = json_member(line, "content")) {
        push_content(log, "user", *content);
        return true;
    }
    return false;
}

void read_snapshot(std::vector<SessionMessage>& log, element line, std::string_view key) {
    auto snapshot = json_member(line, key);
    if (!is_non_empty_object(snapshot)) return;
    auto messages = json_member(*snapshot, "messages");
    if (!messages || !messages->is_array()) return;
    // "$set" replaces the conversation, "$push" extends it: after five messages, a "$set" with two
    // leaves two, and a "$push" with one then makes three. The clearing waits until a messages
    // array is found, so a "$set" of other fields keeps the log.
    if (key == "$set") log.clear();
    for (element m : messages->get_array()) {
        if (!is_non_empty_object(m)) continue;
        auto type = json_get_string(m, "type");
        auto content = json_member(m, "content");
        if (!type || !content) continue;
        if (*type == "user") push_content(log, "user", *content);
        else if (*type == "gemini") push_content(log, "assistant", *content);
    }
}

std::optional<std::string_view> event_role(std::string_view payload_type) {
    if (payload_type == "user_message") return "user";
    if (payload_type == "agent_message") return "assistant";
    return std::nullopt;
}

void read_event(std::vector<SessionMessage>& log, element line) {
    auto payload = json_member(line, "payload");
    auto type = json_get_string(line, "type");
    if (!payload || !type || !is_non_empty_object(payload)) return;
    if (*type == "event_msg") {
        auto role = event_role(json_get_string(*payload, "type").value_or(""));
        auto message = json_member(*payload, "message");
        if (!role || !message) return;
        std::string_view text;
        // A plain string is taken as it is; any other form goes through content_text.
        if (message->get_string().get(text) == simdjson::SUCCESS) push_session_message(log, *role, std::string(text));
        else push_content(log, *role, *message);
    } else if (*type == "response_item") {
        if (json_get_string(*payload, "type") != "message") return;
        auto role = json_get_string(*payload, "role");
        // An absent role differs from both names and returns here too, so the dereference below
        // always has a value.
        if (role != "user" && role != "assistant") return;
        if (auto content = json_member(*payload, "content")) push_content(log, *role, *content);
    }
}

}  // namespace

std::vector<SessionMessage> parse_session_log(std::string_view text) {
    std::vector<SessionMessage> log;
    // simdjson may read beyond the end of its input, so it gets a padded copy; text.size() still
    // marks where the real text ends.
    detail::PaddedText padded{std::string(text)};
    simdjson::dom::parser parser;
    detail::for_each_json_line(parser, padded, text.size(), [&](element line) {
        if (!is_non_empty_object(line)) return;
        if (read_typed_line(log, line)) return;
        read_snapshot(log, line, "$set");
        read_snapshot(log, line, "$push");
        read_event(log, line);
    });
    // Keeps the newest messages: three over the limit drops the first three. The size test also
    // keeps the iterator from being moved before the beginning of a shorter log.
    if (log.size() > session_log_message_limit) log.erase(log.begin(), log.end() - session_log_message_limit);
    return log;
}

std::string session_log_tail_text(std::string_view bytes, bool from_start) {
    // A tail normally begins inside a line, so everything up to the first newline goes:
    // `b":1}\n{"c":2}` leaves `{"c":2}`. Without a newline nothing is left. Cutting before the
    // UTF-8 conversion also drops a character split by the start of the tail.
    if (!from_start) {
        auto nl = bytes.find('\n');
        bytes.remove_prefix(nl == std::string_view::npos ? bytes.size() : nl + 1);
    }
    return util::utf8_lossy(bytes);
}

Json write_session_message(const std::vector<SessionMessage>& log) {
    Json out = Json::array();
    for (const auto& m : log) out.push_back({{"role", m.role}, {"text", m.text}});
    return out;
}

}  // namespace quorvane::insight
