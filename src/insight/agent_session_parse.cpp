#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>

#include "insight/agent_sessions.h"
#include "insight/detail/json_lines.h"
#include "util/utf8.h"

namespace quorvane::insight {
namespace {

using simdjson::dom::element;
using detail::json_get_string;
using detail::json_member;

constexpr std::size_t head_line_limit = 120;
constexpr std::size_t title_chars = 100;
constexpr std::size_t min_id_bytes = 6;
constexpr std::size_t max_id_bytes = 128;

std::optional<std::string> non_empty_string(element value, std::string_view key) {
    auto text = json_get_string(value, key);
    if (!text || text->empty()) return std::nullopt;
    return std::string(*text);
}

bool is_string(element value, std::string_view key, std::string_view expected) {
    auto text = json_get_string(value, key);
    return text && *text == expected;
}

bool is_true(element value, std::string_view key) {
    auto member = json_member(value, key);
    bool b = false;
    return member && member->get_bool().get(b) == simdjson::SUCCESS && b;
}

// The title a content value gives, unless it is noise.
std::optional<std::string> title_of(std::optional<element> content) {
    if (!content) return std::nullopt;
    auto text = content_text(*content);
    if (!text || is_noise_text(*text)) return std::nullopt;
    return std::string(*text);
}

struct Found {
    std::optional<std::string> id, cwd, title, summary;
};

// Calls `f(line)` for each JSON line among the first 120 lines of `head` until `f` returns false.
template <class F>
void for_each_head_line(std::string_view head, F&& f) {
    detail::PaddedText padded{std::string(head)};
    simdjson::dom::parser parser;
    std::size_t lines = 0;
    detail::for_each_trimmed_line(padded.text(), [&](std::string_view line) {
        if (++lines > head_line_limit) return false;
        if (line.empty()) return true;
        auto value = detail::parse_json_line(parser, line);
        return !value || f(*value);
    });
}

// Nothing when the file is a side-chain.
std::optional<Found> read_claude(std::string_view head) {
    Found f;
    bool sidechain = false;
    for_each_head_line(head, [&](element line) {
        if (is_true(line, "isSidechain")) {
            sidechain = true;
            return false;
        }
        if (!f.id) f.id = non_empty_string(line, "sessionId");
        if (!f.cwd) f.cwd = non_empty_string(line, "cwd");
        if (!f.summary && is_string(line, "type", "summary")) {
            auto summary = json_get_string(line, "summary");
            if (summary && !util::trim_white_space(*summary).empty()) f.summary = std::string(*summary);
        }
        if (!f.title && is_string(line, "type", "user") && !is_true(line, "isMeta")) {
            auto message = json_member(line, "message");
            f.title = title_of(message ? json_member(*message, "content") : std::nullopt);
        }
        return !(f.id && f.cwd && (f.summary || f.title));
    });
    if (sidechain) return std::nullopt;
    if (f.summary) f.title = std::move(f.summary);
    return f;
}

bool is_sub_agent_source(element payload) {
    auto source = json_member(payload, "source");
    if (!source) return false;
    std::string_view text;
    if (source->get_string().get(text) == simdjson::SUCCESS) {
        std::string lower(text);
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
        return lower.find("subagent") != std::string::npos || lower.find("worker") != std::string::npos;
    }
    return json_member(*source, "subagent").has_value();
}

// Nothing when the file is a sub-agent's or a worker's.
std::optional<Found> read_codex(std::string_view head) {
    Found f;
    bool excluded = false;
    for_each_head_line(head, [&](element line) {
        if (!line.is_object()) return true;
        auto payload = json_member(line, "payload");
        if (!payload) return true;
        std::string_view type = json_get_string(line, "type").value_or("");
        if (type == "session_meta") {
            if (is_sub_agent_source(*payload)) {
                excluded = true;
                return false;
            }
            if (!f.id) f.id = non_empty_string(*payload, "id");
            if (!f.cwd) f.cwd = non_empty_string(*payload, "cwd");
        } else if (type == "turn_context") {
            if (!f.cwd) f.cwd = non_empty_string(*payload, "cwd");
        } else if (type == "event_msg") {
            if (!f.title && is_string(*payload, "type", "user_message")) {
                auto message = json_member(*payload, "message");
                std::string_view text;
                if (message && message->get_string().get(text) == simdjson::SUCCESS) {
                    if (!is_noise_text(text)) f.title = std::string(text);
                } else {
                    f.title = title_of(message);
                }
            }
        } else if (type == "response_item") {
            if (!f.title && is_string(*payload, "type", "message") && is_string(*payload, "role", "user")) {
                f.title = title_of(json_member(*payload, "content"));
            }
        }
        return !(f.id && f.cwd && f.title);
    });
    if (excluded) return std::nullopt;
    return f;
}

// The first user message of a snapshot's "messages" array that gives a title.
std::optional<std::string> snapshot_title(element line, std::string_view key) {
    auto snapshot = json_member(line, key);
    if (!snapshot) return std::nullopt;
    auto messages = json_member(*snapshot, "messages");
    if (!messages || !messages->is_array()) return std::nullopt;
    for (element m : messages->get_array()) {
        if (!m.is_object() || !is_string(m, "type", "user")) continue;
        if (auto title = title_of(json_member(m, "content"))) return title;
    }
    return std::nullopt;
}

// Nothing when the session is of another kind than the main one.
std::optional<Found> read_gemini(std::string_view head, const std::optional<std::string>& cwd_hint) {
    Found f;
    bool excluded = false;
    for_each_head_line(head, [&](element line) {
        if (!f.id) {
            if ((f.id = non_empty_string(line, "sessionId"))) {
                auto kind = json_get_string(line, "kind");
                excluded = kind && *kind != "main";
                return !excluded;
            }
        }
        if (!f.title && is_string(line, "type", "user")) f.title = title_of(json_member(line, "content"));
        if (!f.title) {
            auto pushed = snapshot_title(line, "$push");
            f.title = pushed ? pushed : snapshot_title(line, "$set");
        }
        return !(f.id && f.title);
    });
    if (excluded) return std::nullopt;
    if (cwd_hint && !util::trim_white_space(*cwd_hint).empty()) f.cwd = cwd_hint;
    return f;
}

bool is_valid_session_id(std::string_view id) {
    if (id.size() < min_id_bytes || id.size() > max_id_bytes) return false;
    auto alnum = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); };
    if (!alnum(id.front())) return false;
    return std::all_of(id.begin(), id.end(), [&](char c) { return alnum(c) || c == '.' || c == '_' || c == '-'; });
}

// A folder that reaches a command line must not carry control characters (C0, DEL or C1).
bool has_control_character(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x20 || b == 0x7f) return true;
        if (b == 0xc2 && i + 1 < text.size()) {
            auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9f) return true;
        }
    }
    return false;
}

const char* agent_name(AgentKind agent) {
    switch (agent) {
        case AgentKind::Claude: return "claude";
        case AgentKind::Codex: return "codex";
        case AgentKind::Gemini: return "gemini";
    }
    return "";
}

}  // namespace

std::optional<std::string_view> content_text(element content) {
    std::string_view text;
    if (content.get_string().get(text) == simdjson::SUCCESS) return text;
    if (!content.is_array()) return std::nullopt;
    for (element item : content.get_array()) {
        if (!item.is_object()) continue;
        auto type = json_member(item, "type");
        std::string_view type_text;
        bool text_item = !type || type->get_string().get(type_text) != simdjson::SUCCESS || type_text == "text" ||
                         type_text == "input_text" || type_text == "output_text";
        if (!text_item) continue;
        if (auto found = json_get_string(item, "text")) return found;
    }
    return std::nullopt;
}

bool is_noise_text(std::string_view text) {
    std::string_view t = util::trim_white_space(text);
    return t.empty() || t.starts_with("<") || t.starts_with("Caveat:") || t.starts_with("[Request interrupted");
}

std::string clean_title(std::string_view text) {
    std::string_view t = util::trim_white_space(text);
    std::string out;
    std::size_t chars = 0;
    bool in_space_run = false;
    for (int32_t i = 0, n = static_cast<int32_t>(t.size()); i < n;) {
        int32_t start = i;
        UChar32 c;
        U8_NEXT(t.data(), i, n, c);
        if (c >= 0 && u_isUWhiteSpace(c)) {
            if (in_space_run) continue;
            in_space_run = true;
            out += ' ';
        } else {
            in_space_run = false;
            out.append(t.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
        }
        if (++chars >= title_chars) {
            out += "\u2026";
            break;
        }
    }
    return out;
}

void push_session_message(std::vector<SessionMessage>& log, std::string_view role, std::string text) {
    std::string_view t = util::trim_white_space(text);
    if (t.empty() || (role == "user" && is_noise_text(t))) return;
    if (!log.empty() && log.back().role == role) {
        log.back().text.append("\n\n").append(t);
        return;
    }
    log.push_back({std::string(role), std::string(t)});
}

std::optional<AgentSessionInfo> agent_session_parse(AgentKind agent, std::string_view head, std::uint64_t mtime_ms,
                                                    std::string path, std::optional<std::string> cwd_hint) {
    std::optional<Found> found;
    switch (agent) {
        case AgentKind::Claude: found = read_claude(head); break;
        case AgentKind::Codex: found = read_codex(head); break;
        case AgentKind::Gemini: found = read_gemini(head, cwd_hint); break;
    }
    if (!found || !found->id || !found->title || !is_valid_session_id(*found->id)) return std::nullopt;
    AgentSessionInfo info{*found->id, agent_name(agent), clean_title(*found->title), found->cwd, mtime_ms,
                          std::move(path)};
    if (info.cwd && has_control_character(*info.cwd)) info.cwd.reset();
    return info;
}

Json write_agent_session(const std::vector<AgentSessionInfo>& sessions) {
    Json out = Json::array();
    for (const auto& s : sessions) {
        out.push_back({{"sessionId", s.session_id},
                       {"agent", s.agent},
                       {"title", s.title},
                       {"cwd", s.cwd ? Json(*s.cwd) : Json(nullptr)},
                       {"mtimeMs", s.mtime_ms},
                       {"path", s.path}});
    }
    return out;
}

}  // namespace quorvane::insight
